#include "modes/apc/APCProcessor.h"

#include <algorithm>
#include <utility>

#include "engine/TextRules.h"
#include "engine/TraceStep.h"
#include "modes/apc/AdmissionAttributes.h"
#include "modes/apc/DiagnosisCcList.h"
#include "modes/shared/ErrorHrg.h"
#include "modes/apc/SpellChecks.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

// The validator registrations, in the order they are checked.
constexpr FieldRegistration kRegistrations[] = {
    {"Age", "Age", false, "0"},
    {"SEX", "SEX", false, ""},
    {"ADMISORC", "ADMISORC", false, ""},
    {"ADMIMETH", "ADMIMETH", false, ""},
    {"DISDEST", "DISDEST", false, ""},
    {"DISMETH", "DISMETH", false, ""},
    {"MAINSPEF", "MAINSPEF", false, ""},
    {"TRETSPEF", "TRETSPEF", false, ""},
    {"NEOCARE", "NEOCARE", true, ""},
    {"Diagnosis", "ICD", true, ""},
    {"Procedure", "OPCS", true, ""},
    {"EpiDur", "EpiDur", false, "0"},
    {"CLASSPAT", "CLASSPAT", false, ""},
    {"CRITICALCAREDAYS", "EpiDur", true, "0"},
    {"REHABILITATIONDAYS", "EpiDur", true, "0"},
    {"SPCDAYS", "EpiDur", true, "0"},
    {"Id", "EPIORDER", true, ""},
};

constexpr const char* kInputEpisodeFields[] = {
    "Age",      "SEX",     "CLASSPAT", "ADMISORC",  "ADMIMETH",  "DISDEST",          "DISMETH",            "EpiDur",
    "MAINSPEF", "NEOCARE", "TRETSPEF", "Diagnosis", "Procedure", "CRITICALCAREDAYS", "REHABILITATIONDAYS", "SPCDAYS"};
constexpr const char* kOutputSpellFields[] = {"HRG",    "GroupingMethodFlag", "DGVP",         "PDiag",
                                          "SDiag",  "EpiCount",           "EpiDur",       "CRITICALCAREDAYS",
                                          "PBC",    "UnbundledHRG",       "SpellSSC",     "BP"};
constexpr const char* kOutputEpisodeFields[] = {"HRG",    "GroupingMethodFlag", "DGVP",         "PBC",
                                            "EpiDur", "SpellReportFlag",    "UnbundledHRG", "SSC"};

constexpr ModeInfo kInfo{.name = "APC",
                         .description = "Admitted Patient Care (APC)",
                         .maxEpisodes = kMaxSpellEpisodes,
                         .spellOutput = SpellOutput::kShown,
                         .inputEpisodeFields = kInputEpisodeFields,
                         .outputSpellFields = kOutputSpellFields,
                         .outputEpisodeFields = kOutputEpisodeFields};

// The UZ01 to UZ06 messages that a spell's own candidate stages raise.
bool IsCandidateError(const ErrorEntry& error) {
  switch (error.messageId) {
    case kMsgUZ01:
    case kMsgUZ02:
    case kMsgUZ03:
    case kMsgUZ04:
    case kMsgUZ05:
    case kMsgUZ06:
      return true;
    default:
      return false;
  }
}

// Why a record ends as it does: its errors, or a failure without one.
void NoteOutcome(TraceValue& step, const DataRecord& record, bool success, bool ok) {
  step.Flag("Success", success);
  if (!record.errors.empty()) step.Number("ErrorCount", static_cast<int64_t>(record.errors.size()));
  if (!ok && record.errors.empty()) step.Flag("FailedWithoutError", true);
  // The failure HRG is written whatever the record held, so it is always named.
  if (!success) {
    TraceSets(step, "HRG", record.FindItem(item::kHRG));
    TraceSets(step, "GroupingMethodFlag", record.FindItem(item::kGroupingMethodFlag));
  }
}

// EpiDur less the critical care, rehabilitation and palliative days, never
// below 0, and the four numbers behind it.
void ReduceDuration(DataRecord& episode) {
  std::string& duration = episode.FindOrAddItem(item::kEpiDur);
  const std::string& criticalCare = episode.ReadOrAddEmptyItem(item::kCRITICALCAREDAYS);
  const std::string& rehabilitation = episode.ReadOrAddEmptyItem(item::kREHABILITATIONDAYS);
  const std::string& palliative = episode.ReadOrAddEmptyItem(item::kSPCDAYS);
  int32_t reduced = WrapSub(ReadLeadingInt(duration), ReadLeadingInt(criticalCare));
  reduced = WrapSub(reduced, ReadLeadingInt(rehabilitation));
  reduced = WrapSub(reduced, ReadLeadingInt(palliative));
  std::string reducedText = DecimalText(std::max(reduced, 0));

  StringList& parts = episode.FindOrAddArray(item::kEpiDurArray);
  parts.reserve(parts.size() + 4);
  parts.push_back(reducedText);
  parts.push_back(criticalCare);
  parts.push_back(rehabilitation);
  parts.push_back(palliative.empty() ? std::string("0") : palliative);
  duration = std::move(reducedText);
}

void AddPrimaryAndSecondary(DataRecord& record, const StringList& diagnoses) {
  if (diagnoses.empty()) return;
  record.AddItem(item::kPDiag, diagnoses[0]);
  if (diagnoses.size() >= 2) record.AddItem(item::kSDiag, diagnoses[1]);
}

// Strings the episodes' procedure lists together for the spell: a run of
// emptied codes shrinks to one "" before the next code, trailing empties
// vanish and "|" separates episodes. Every element appended is matched by the
// episode behind it in episodeRefs, at the same position.
void AssembleProcedures(SpellData& data) {
  StringList& procedures = data.spell.FindOrAddArray(item::kProcedure);
  StringList& oldProcedures = data.spell.FindOrAddArray(item::kProcedureOld);
  // Room for every code and one separator per episode, so that the lists
  // mostly grow once (a run of emptied codes adds one more element).
  size_t codes = 0;
  size_t oldCodes = 0;
  for (size_t n = 0; n < data.episodes.size(); ++n) {
    DataRecord& episode = data.Episode(n);
    codes += episode.FindOrAddArray(item::kProcedure).size() + 1;
    oldCodes += episode.FindOrAddArray(item::kProcedureOld).size();
  }
  procedures.reserve(procedures.size() + codes);
  data.episodeRefs.reserve(data.episodeRefs.size() + codes);
  oldProcedures.reserve(oldProcedures.size() + oldCodes);
  for (size_t n = 0; n < data.episodes.size(); ++n) {
    DataRecord& episode = data.Episode(n);
    bool pending = false;
    for (const std::string& code : episode.FindOrAddArray(item::kProcedure)) {
      if (code.empty()) {
        pending = true;
        continue;
      }
      if (pending) {
        procedures.emplace_back();
        data.episodeRefs.push_back(&episode);
        pending = false;
      }
      procedures.push_back(code);
      data.episodeRefs.push_back(&episode);
    }
    if (n + 1 < data.episodes.size()) {
      procedures.emplace_back("|");
      data.episodeRefs.push_back(&episode);
    }
    const StringList& episodeOld = episode.FindOrAddArray(item::kProcedureOld);
    oldProcedures.insert(oldProcedures.end(), episodeOld.begin(), episodeOld.end());
  }
}

// The spell's SSC list is the record's own, copied in place on the
// record's memory; empty when the record has none.
void CopySsc(DataRecord& record) {
  const StringList* ssc = record.FindArray(item::kSSC);
  StringList& spellSsc = record.FindOrAddArray(item::kSpellSSC);
  if (ssc != nullptr) {
    spellSsc = *ssc;
  } else {
    spellSsc.clear();
  }
}

}  // namespace

const ModeInfo& APCProcessor::Info() const { return kInfo; }

InitStatus APCProcessor::Initialise(const ReferenceData& data) {
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddFields(kRegistrations);
  consistencyFields_ = std::make_unique<std::vector<std::string>>(
      std::initializer_list<std::string>{"SEX", "CLASSPAT", "ADMIMETH", "ADMISORC"});

  deleteLogic_.Init(context_);
  combiner_.Init(deleteLogic_, context_, data);
  return InitialiseInOrder([&] { return PrepareContext(context_, data); },
                           [&] { return unbundled_.Initialise(data, context_, deleteLogic_); },
                           [&] { return spc_.Initialise(data, context_, deleteLogic_); },
                           [&] { return trauma_.Initialise(data, context_); },
                           [&] { return procedureHrg_.Initialise(data, context_); },
                           [&] { return exception_.Initialise(data, context_); },
                           [&] { return diagnosisHrg_.Initialise(data, context_); },
                           [&] { return precedence_.Initialise(data); },
                           [&] { return episodePbc_.Initialise(data, context_); },
                           [&] { return spellBuilder_.Initialise(data); }, [&] { return ssc_.Initialise(data, context_); },
                           [&] { return bp_.Initialise(data, context_); },
                           [&] { return spellPbc_.Initialise(data, context_); });
}

void APCProcessor::Process(SpellData& data) const {
  // Episodes group each on their own, so a repeated episode of a spell too
  // long to group reads the record of its first occurrence.
  ShareRepeatedEpisodes(data, kInfo.maxEpisodes);
  for (size_t n = 0; n < data.episodes.size(); ++n) {
    if (!data.Shares(n)) GroupEpisode(data.episodes[n]);
  }
  if (data.episodes.size() == 1) {
    GroupSingleEpisodeSpell(data);
  } else {
    GroupAssembledSpell(data);
  }
}

bool APCProcessor::PrepareEpisode(DataRecord& episode) const {
  bool ok = true;
  if (!episode.HasValue(item::kId)) {
    episode.errors.emplace_back("Id", "", kMsgBlank);
    ok = false;
  }
  StringList* diagnoses = episode.FindArray(item::kDiagnosis);
  if (diagnoses != nullptr && !diagnoses->empty() && !diagnoses->front().empty()) {
    UpperCaseAscii(*diagnoses);
  } else {
    episode.FindOrAddArray(item::kDiagnosis);
    episode.errors.emplace_back("Diagnosis", "", 0, kMsgBlank);
    ok = false;
  }
  UpperCaseAscii(episode.FindOrAddArray(item::kProcedure));
  if (!validator_->Validate(episode)) ok = false;
  return ok;
}

void APCProcessor::GroupEpisode(DataRecord& episode) const {
  bool ok = RunStep(episode, "Validation", [&] { return PrepareEpisode(episode); });
  {
    TraceStep scope(episode, "Duration");
    episode.SetItem(item::kSpellReportFlag, "0");
    if (episode.FindArray(item::kProcedureOld) == nullptr) {
      StringList& old = episode.FindOrAddArray(item::kProcedureOld);
      old = episode.FindOrAddArray(item::kProcedure);
    }
    ReduceDuration(episode);
  }

  // Every stage runs whatever the earlier ones found, so that the candidate
  // items are filled even for an episode that will fail.
  RunStep(episode, "SSC", [&] { ssc_.Run(episode); });
  RunStep(episode, "DiagnosisCC", [&] { BuildDiagnosisCC(episode); });
  RunStep(episode, "Combination", [&] { combiner_.Apply(episode); });
  if (!RunStep(episode, "Unbundled", [&] { return unbundled_.Run(episode); })) ok = false;
  RunStep(episode, "SPC", [&] { spc_.Run(episode); });
  RunStep(episode, "Trauma", [&] { trauma_.Run(episode); });
  RunStep(episode, "ProcedureHrg", [&] { procedureHrg_.Run(episode); });
  RunStep(episode, "Exception", [&] { exception_.Run(episode); });
  RunStep(episode, "DiagnosisHrg", [&] { diagnosisHrg_.Run(episode); });
  RunStep(episode, "Precedence", [&] { precedence_.Run(episode); });
  RunStep(episode, "PBC", [&] { episodePbc_.RunEpisode(episode); });

  {
    TraceStep scope(episode, "Outcome");
    if (ok && episode.errors.empty()) {
      episode.success = true;
    } else {
      SetErrorHrgAndFlag(episode);
      episode.success = false;
    }
    if (TraceValue* step = OpenStep(episode)) [[unlikely]] NoteOutcome(*step, episode, episode.success, ok);
  }
}

template <typename Stage>
void APCProcessor::RunOnOldProcedures(DataRecord& record, Stage&& stage) const {
  StringList& procedures = record.FindOrAddArray(item::kProcedure);
  StringList kept = std::move(procedures);
  procedures = record.FindOrAddArray(item::kProcedureOld);
  stage(record);
  record.FindOrAddArray(item::kProcedure) = std::move(kept);
}

void APCProcessor::GroupSingleEpisodeSpell(SpellData& data) const {
  DataRecord& episode = data.episodes.front();
  data.outputSpell = &episode;
  // The spell's items are the episode's: the spell's trace tells what the
  // spell steps write there, starting from the episode's HRG.
  Trace* const episodeTrace = episode.trace;
  episode.trace = data.spell.trace;
  const bool failed = HasErrorHrg(episode);
  {
    TraceStep scope(episode, "SpellFromEpisode");
    if (TraceValue* step = OpenStep(episode)) [[unlikely]] {
      step->Number("Episode", 0);
      for (ItemName name : {item::kHRG, item::kGroupingMethodFlag}) {
        TraceSets(*step, name.text, episode.FindItem(name));
      }
    }
    episode.SetItem(item::kSpellReportFlag, "1");
    episode.AddItem(item::kEpiCount, "1");
    std::string& criticalCare = episode.FindOrAddItem(item::kCRITICALCAREDAYS);
    if (criticalCare.empty()) criticalCare = "0";
    AddPrimaryAndSecondary(episode, episode.FindOrAddArray(item::kDiagnosis));
    if (!failed) CopySsc(episode);
  }
  if (!failed) {
    RunOnOldProcedures(episode, [this](DataRecord& record) { RunStep(record, "BP", [&] { bp_.Run(record); }); });
  }
  {
    TraceStep scope(episode, "AdmissionAttributes");
    std::string classpat = episode.FindOrAddItem(item::kCLASSPAT);
    episode.SetItem(item::kPSSCLASSPAT, std::move(classpat));
    std::string age = episode.FindOrAddItem(item::kAge);
    episode.SetItem(item::kPSSAge, std::move(age));
    ComputeAdmissionAttributes(episode);
  }

  // The spell is its episode, so it succeeds exactly when the episode does.
  data.spell.success = episode.success;
  episode.trace = episodeTrace;
}

void APCProcessor::GroupAssembledSpell(SpellData& data) const {
  DataRecord& spell = data.spell;
  spell.AddItem(item::kEpiCount, DecimalText(static_cast<int64_t>(data.episodes.size())));

  bool episodesGrouped = true;
  for (size_t n = 0; n < data.episodes.size() && episodesGrouped; ++n) episodesGrouped = data.Episode(n).success;
  const bool checksPassed = RunStep(spell, "SpellChecks", [&] { return RunSpellChecks(data, *consistencyFields_); });
  const bool valid = episodesGrouped && checksPassed;

  // Lists that the request put on the spell itself are kept and the episodes'
  // codes follow them; the dominant episode is then chosen only from the
  // positions that have an episodeRefs entry.
  data.episodeRefs.clear();
  RunStep(spell, "ProcedureAssembly", [&] { AssembleProcedures(data); });

  RunStep(spell, "Combination", [&] { combiner_.Apply(spell); });
  RunStep(spell, "DominantEpisode", [&] { spellBuilder_.Run(data); });
  RunStep(spell, "DiagnosisCC", [&] { BuildDiagnosisCC(spell); });
  if (!data.episodes.empty() && data.episodes.front().FindItem(item::kTraumaHRG) != nullptr) {
    RunStep(spell, "Trauma", [&] { trauma_.Run(spell); });
  }
  RunStep(spell, "ProcedureHrg", [&] { procedureHrg_.Run(spell); });
  RunStep(spell, "Exception", [&] { exception_.Run(spell); });
  RunStep(spell, "DiagnosisHrg", [&] { diagnosisHrg_.Run(spell); });
  RunStep(spell, "Precedence", [&] { precedence_.Run(spell); });
  RunStep(spell, "PBC", [&] { spellPbc_.RunSpell(spell); });

  // The episodes carry their own UZ messages; the spell keeps only the failure.
  {
    TraceStep scope(spell, "CandidateErrorsRemoved");
    const size_t before = spell.errors.size();
    spell.errors.EraseIf(IsCandidateError);
    if (TraceValue* step = OpenStep(spell)) [[unlikely]] {
      step->Number("Removed", static_cast<int64_t>(before - spell.errors.size()));
    }
  }
  RunStep(spell, "AdmissionAttributes", [&] { ComputeAdmissionAttributes(spell); });
  {
    TraceStep scope(spell, "Outcome");
    if (!valid) SetErrorHrgAndFlag(spell);
    if (TraceValue* step = OpenStep(spell)) [[unlikely]] {
      step->Flag("EpisodesGrouped", episodesGrouped);
      step->Flag("SpellChecksPassed", checksPassed);
      NoteOutcome(*step, spell, !HasErrorHrg(spell), valid);
    }
  }

  if (!HasErrorHrg(spell)) {
    RunOnOldProcedures(spell, [this](DataRecord& record) {
      {
        TraceStep scope(record, "SSC");
        ssc_.Run(record);
        CopySsc(record);
      }
      RunStep(record, "BP", [&] { bp_.Run(record); });
    });
  }
  spell.success = !HasErrorHrg(spell);
}

}  // namespace tarrow
