#include "plugin/Processor.h"

#include <cstdlib>
#include <exception>
#include <memory>

#include "modes/Modes.h"
#include "record/FieldTypeCatalogue.h"
#include "record/ItemNames.h"
#include "plugin/ManifestCodec.h"
#include "plugin/PrepareReportWriter.h"
#include "plugin/RequestDecoder.h"
#include "plugin/ResponseWriter.h"
#include "plugin/SchemaWriter.h"

namespace tarrow {
namespace {

constexpr uint64_t kMinimumResponseCapacity = 256;
const char kUnknownMode[] = "Unknown grouping method, please use APC/ACC/PCC/NAC/EM/NCC/RENAL";
const char kInternalError[] = "Internal grouping processor error";

void AttachTraces(SpellData& data, std::vector<Trace>& traces) {
  traces.resize(1 + data.episodes.size());
  data.spell.trace = &traces[0];
  for (size_t i = 0; i < data.episodes.size(); ++i) data.episodes[i].trace = &traces[i + 1];
}

// The spell's trace begins with the mode the request named.
void NoteMode(SpellData& data, const std::string& group, bool registered) {
  Trace& trace = *data.spell.trace;
  trace.steps.emplace_front(std::string_view(), TraceValue::Kind::Object);
  TraceValue& step = trace.steps.front();
  step.Text("Stage", "Mode");
  step.Text("Group", group);
  step.Flag("Registered", registered);
}

// Registers a fresh object of every mode and initialises each, in name
// order, even after one fails; true when all prepared.
bool InitialiseModes(PreparedState& state) {
  for (const std::unique_ptr<IModeProcessor>& mode : state.ownedModes) {
    state.modes.emplace(mode->Info().name, RegisteredMode{mode.get(), false, {}});
  }
  bool result = true;
  for (auto& [name, entry] : state.modes) {
    const InitStatus status = entry.mode->Initialise(state.referenceData);
    entry.prepared = status.ok();
    if (entry.prepared) entry.outputFields = ResolveOutputFields(entry.mode->Info());
    state.report.modes.push_back({name, status.missing()});
    result = result && entry.prepared;
  }
  return result;
}

// Loads the reference data into a new state and prepares every mode on it;
// `result` says whether all of that succeeded. A state that failed to load
// registers no mode.
std::unique_ptr<PreparedState> BuildState(const char* directory, const std::string& key, bool& result) {
  auto state = std::make_unique<PreparedState>();
  result = false;
  if (directory == nullptr) return state;
  try {
    // The mode objects are made before the tables load (why: bench/HISTORY.md).
    state->ownedModes = MakeModes();
    // Rule clauses read record items; the field type catalogue says how, and
    // the known names give each its slot.
    const ItemKindResolver items(FieldType, [](const std::string& item) { return ItemKey::Of(item).slot; });
    if (!LoadReferenceSet(state->referenceData, std::string(directory), key, items, state->report)) {
      return state;
    }
    result = InitialiseModes(*state);
  } catch (const std::exception& error) {
    state->modes.clear();
    state->report.modes.clear();
    state->report.exception = error.what();
    result = false;
  } catch (...) {
    state->modes.clear();
    state->report.modes.clear();
    state->report.exception = "an exception that is not a std::exception";
    result = false;
  }
  return state;
}

}  // namespace

Processor::Processor() : state_(std::make_unique<PreparedState>()) {}

Processor& TheProcessor() {
  static Processor processor;
  return processor;
}

std::string RefdataKey() {
  const char* key = std::getenv("TARROW_REFDATA_KEY");
  return key != nullptr && *key != '\0' ? std::string(key) : std::string(TARROW_DEFAULT_REFDATA_KEY);
}

int32_t Processor::Process(int32_t /*reserved*/, const char* request, char* buffer, uint64_t capacity) {
  return Answer(request, buffer, capacity, false);
}

int32_t Processor::Explain(int32_t /*reserved*/, const char* request, char* buffer, uint64_t capacity) {
  return Answer(request, buffer, capacity, true);
}

int32_t Processor::Answer(const char* request, char* buffer, uint64_t capacity, bool explain) {
  if (buffer == nullptr || capacity < kMinimumResponseCapacity) return 0;
  try {
    const CurrentState::Pin state = state_.Read();
    return explain ? ProcessRequest<true>(*state, request, buffer, capacity)
                   : ProcessRequest<false>(*state, request, buffer, capacity);
  } catch (...) {
    // Out of memory while decoding or writing: the request is unusable.
    return WriteEmptyResponse(buffer, capacity);
  }
}

template <bool kExplain>
int32_t Processor::ProcessRequest(const PreparedState& state, const char* request, char* buffer, uint64_t capacity) {
  SpellData data;
  DecodedRequest decoded;
  if (!DecodeRequest(request, data, decoded)) return WriteEmptyResponse(buffer, capacity);
  // One trace per record, alive until the response is written.
  std::vector<Trace> traces;
  if constexpr (kExplain) AttachTraces(data, traces);

  const RegisteredMode* mode = nullptr;
  if (auto it = state.modes.find(decoded.group); it != state.modes.end()) mode = &it->second;

  bool grouped = false;
  if (mode == nullptr) {
    data.spell.errors.emplace_back("PLUGIN", kUnknownMode);
  } else {
    if (mode->prepared) {
      try {
        mode->mode->Process(data);
        grouped = true;
      } catch (...) {
        // Not grouped: the request gets the internal error below.
      }
    } else if (const char* message = mode->mode->Info().notInitialisedMessage; message != nullptr) {
      // A mode that did not prepare groups nothing; some say so first.
      data.spell.errors.emplace_back("PLUGIN", message);
    }
    if (!grouped) data.spell.errors.emplace_back("PLUGIN", kInternalError);
  }
  if constexpr (kExplain) NoteMode(data, decoded.group, mode != nullptr);
  return WriteResponse(data, decoded, grouped ? &mode->outputFields : nullptr, buffer, capacity);
}

int32_t Processor::GetSchema(char* buffer, uint64_t capacity) {
  try {
    return WriteSchema(state_.Read()->modes, buffer, capacity);
  } catch (...) {
    return 0;
  }
}

int32_t Processor::GetPrepareReport(char* buffer, uint64_t capacity) {
  try {
    return WritePrepareReport(state_.Read()->report, buffer, capacity);
  } catch (...) {
    return 0;
  }
}

bool Processor::Prepare(const char* directory) {
  try {
    return PrepareWithKey(directory, RefdataKey());
  } catch (...) {
    return false;  // no memory even for the key's text
  }
}

bool Processor::PrepareWithKey(const char* directory, const std::string& key) {
  const std::lock_guard turn(preparing_);
  bool result = false;
  // The new state is built beside the current one, which requests go on
  // reading; the swap then frees the old one once its last request is done.
  try {
    state_.Replace(BuildState(directory, key, result));
  } catch (...) {
    // Out of memory before the new state could hold its own failure: a
    // failed preparation still leaves no mode registered, when an empty
    // state can be made at all, and nothing escapes to the host.
    result = false;
    try {
      state_.Replace(std::make_unique<PreparedState>());
    } catch (...) {
    }
  }
  return result;
}

}  // namespace tarrow
