#include "plugin/Processor.h"

#include <cstdlib>
#include <exception>

#include "modes/Modes.h"
#include "record/FieldTypeCatalogue.h"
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

}  // namespace

Processor::Processor() : ownedModes_(MakeModes()) {}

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
    return ProcessRequest(request, buffer, capacity, explain);
  } catch (...) {
    // Out of memory while decoding or writing: the request is unusable.
    return WriteEmptyResponse(buffer, capacity);
  }
}

int32_t Processor::ProcessRequest(const char* request, char* buffer, uint64_t capacity, bool explain) {
  SpellData data;
  DecodedRequest decoded;
  if (!DecodeRequest(request, data, decoded)) return WriteEmptyResponse(buffer, capacity);
  // One trace per record, alive until the response is written.
  std::vector<Trace> traces;
  if (explain) AttachTraces(data, traces);

  const RegisteredMode* mode = nullptr;
  if (auto it = modes_.find(decoded.group); it != modes_.end()) mode = &it->second;

  bool grouped = false;
  if (mode == nullptr) {
    data.spell.errors.emplace_back("PLUGIN", kUnknownMode);
  } else {
    if (mode->prepared) {
      try {
        grouped = mode->mode->Process(data);
      } catch (...) {
        grouped = false;
      }
    } else if (const char* message = mode->mode->Info().notInitialisedMessage; message != nullptr) {
      // A mode that did not prepare groups nothing; some say so first.
      data.spell.errors.emplace_back("PLUGIN", message);
    }
    if (!grouped) data.spell.errors.emplace_back("PLUGIN", kInternalError);
  }
  if (explain) NoteMode(data, decoded.group, mode != nullptr);
  return WriteResponse(data, decoded, grouped ? &mode->outputFields : nullptr, buffer, capacity);
}

int32_t Processor::GetSchema(char* buffer, uint64_t capacity) {
  try {
    return WriteSchema(modes_, buffer, capacity);
  } catch (...) {
    return 0;
  }
}

int32_t Processor::GetPrepareReport(char* buffer, uint64_t capacity) {
  try {
    return WritePrepareReport(report_, buffer, capacity);
  } catch (...) {
    return 0;
  }
}

bool Processor::Prepare(const char* directory) {
  // Whatever happens below, no mode may stay reachable with tables that are
  // about to be replaced.
  modes_.clear();
  report_ = PrepareReport();
  if (directory == nullptr) return false;
  try {
    // Rule clauses read record items; the field type catalogue says how.
    if (!LoadReferenceSet(referenceData_, std::string(directory), RefdataKey(), FieldType, report_)) return false;
    return InitialiseModes();
  } catch (...) {
    modes_.clear();
    report_.modes.clear();
    return false;
  }
}

bool Processor::InitialiseModes() {
  for (const std::unique_ptr<IModeProcessor>& mode : ownedModes_) {
    modes_.emplace(mode->Info().name, RegisteredMode{mode.get()});
  }
  // Every mode is initialised, in name order, even after one fails.
  bool result = true;
  for (auto& [name, entry] : modes_) {
    const InitStatus status = entry.mode->Initialise(referenceData_);
    entry.prepared = status.ok();
    if (entry.prepared) entry.outputFields = ResolveOutputFields(entry.mode->Info());
    report_.modes.push_back({name, status.missing()});
    result = result && entry.prepared;
  }
  return result;
}

}  // namespace tarrow
