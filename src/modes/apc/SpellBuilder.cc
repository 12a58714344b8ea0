/*
 * Fills the spell record from its episodes and marks the dominant one. A trauma HRG in the first
 * episode decides the dominance ahead of the procedure hierarchy, which goes ahead of the
 * diagnosis hierarchy, and episode 0 is the fallback. One pass over the episodes joins diagnoses
 * and unbundled HRGs and sums the days, while the diagnosis ranks may still move the dominance.
 * Admission items then come from the first episode, discharge items from the last and patient
 * items from the dominant one. The spell's procedures and episodeRefs must be in place before Run,
 * because the procedure choice pairs them by position.
 */
#include "modes/apc/SpellBuilder.h"

#include <algorithm>
#include <cstdint>

#include "engine/TextRules.h"
#include "engine/TraceStep.h"

namespace tarrow {
namespace {

// A procedure must rank above this to make its episode dominant.
constexpr int32_t kProcHierThreshold = 2;
// The rank of a dominant episode that the diagnosis hierarchy may no longer replace.
constexpr int32_t kFixedRank = 9999;
constexpr size_t kNoEpisode = static_cast<size_t>(-1);

// The spell mirrors the episode's item: the value when present, absent otherwise.
void CopyItem(DataRecord& spell, ItemName to, const DataRecord& episode, ItemName from) {
  if (const std::string* value = episode.FindItem(from)) {
    spell.SetItem(to, *value);
  } else {
    // Erasing keeps a value already on the spell from standing where the episode has none.
    spell.items.erase(to);
  }
}

bool AnyInList(const StringList* codes, const ListMap& list) {
  if (codes == nullptr) return false;
  return std::any_of(codes->begin(), codes->end(), [&](const std::string& code) { return list.find(code) != list.end(); });
}

}  // namespace

InitStatus SpellBuilder::Initialise(const ReferenceData& data) {
  InitStatus status;
  pnco_ = RequireList(data, "PNCO", status);
  diagHier_ = RequireList(data, "DiagHier", status);
  procHier_ = RequireList(data, "ProcHier", status);
  return status;
}

// The index of the episode behind the highest-ranked spell procedure, the
// first on ties; none unless that rank is above the threshold. Codes that
// the request put on the spell itself stand ahead of the assembled ones and
// name no episode: assembled element j, behind those, is episodeRefs[j].
size_t SpellBuilder::ProcedureCandidate(const SpellData& data) const {
  const StringList* procedures = data.spell.FindArray(item::kProcedure);
  if (procedures == nullptr) return kNoEpisode;
  const size_t count = std::min(procedures->size(), data.episodeRefs.size());
  // With five procedures and three episodeRefs, count is 3 and carried is 2, so the procedure at
  // index 2 belongs to episodeRefs[0].
  const size_t carried = procedures->size() - count;
  int32_t top = -1;
  const DataRecord* candidate = nullptr;
  for (size_t j = 0; j < count; ++j) {
    auto found = procHier_->find((*procedures)[carried + j]);
    if (found != procHier_->end() && found->second > top) {
      top = found->second;
      candidate = data.episodeRefs[j];
    }
  }
  // A top rank of 2 is refused and 3 accepted; the starting -1, left when no code is listed, is
  // refused as well.
  if (top <= kProcHierThreshold) return kNoEpisode;
  // A shared record is read first by the episode it belongs to.
  for (size_t e = 0; e < data.episodes.size(); ++e) {
    if (&data.Episode(e) == candidate) return e;
  }
  return kNoEpisode;
}

// Codes are blanked in place, so the list keeps its length and positions. If the first code is
// itself a PNCO code and is blanked, its repeats are caught by the same list test.
void SpellBuilder::CleanDiagnoses(StringList& diagnoses, bool pncoRunEnded) const {
  for (size_t i = 0; i < diagnoses.size(); ++i) {
    std::string& code = diagnoses[i];
    if (i > 0 && code == diagnoses.front()) {
      code.clear();
    } else if (pncoRunEnded && pnco_->find(code) != pnco_->end()) {
      code.clear();
    }
  }
}

void SpellBuilder::ExplainDominant(const SpellData& data, size_t dominant, bool byProcedure, bool byTrauma,
                                   int32_t rank, TraceValue& step) const {
  step.Number("Episode", static_cast<int64_t>(dominant));
  // Tested in the order in which Run lets one choice override another; rank is still -1 only when
  // nothing chose.
  step.Text("By", byTrauma      ? "Trauma"
                  : byProcedure ? "ProcedureHierarchy"
                  : rank != -1  ? "DiagnosisHierarchy"
                                : "FirstEpisode");
  if (byTrauma) step.Text("TraumaHRG", *data.episodes.front().FindItem(item::kTraumaHRG));

  // The strongest spell procedure, as the procedure choice saw it.
  const StringList* procedures = data.spell.FindArray(item::kProcedure);
  const size_t count = procedures != nullptr ? std::min(procedures->size(), data.episodeRefs.size()) : 0;
  int32_t top = -1;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    auto found = procHier_->find((*procedures)[i]);
    if (found != procHier_->end() && found->second > top) {
      top = found->second;
      at = i;
    }
  }
  TraceValue& procedure = step.Object("ProcedureHierarchy");
  procedure.Text("List", "ProcHier");
  procedure.Number("Threshold", kProcHierThreshold);
  if (top >= 0) {
    procedure.Text("Code", (*procedures)[at]);
    procedure.Number("Position", static_cast<int64_t>(at));
    procedure.Number("Value", top);
    for (size_t e = 0; e < data.episodes.size(); ++e) {
      if (&data.episodes[e] == data.episodeRefs[at]) procedure.Number("Episode", static_cast<int64_t>(e));
    }
  }
  procedure.Flag("Decides", byProcedure);

  // Each episode's primary diagnosis and its rank, when the diagnoses decided.
  if (byTrauma || byProcedure) return;
  TraceValue& ranks = step.List("DiagnosisHierarchy");
  for (size_t e = 0; e < data.episodes.size(); ++e) {
    const StringList* diagnoses = data.episodes[e].FindArray(item::kDiagnosis);
    if (diagnoses == nullptr || diagnoses->empty()) continue;
    TraceValue& entry = ranks.Object({});
    entry.Number("Episode", static_cast<int64_t>(e));
    entry.Text("Code", diagnoses->front());
    auto found = diagHier_->find(diagnoses->front());
    if (found != diagHier_->end()) {
      entry.Number("Value", found->second);
    } else {
      entry.Flag("Listed", false);
    }
  }
}

bool SpellBuilder::Run(SpellData& data) const {
  DataRecord& spell = data.spell;
  // Everything below takes a first episode for granted, so an empty spell stops with an error
  // before any item is written.
  if (data.episodes.empty()) {
    spell.errors.emplace_back("SPELL", "Zero episode spell");
    return false;
  }
  spell.FindOrAddArray(item::kProcedure);
  StringList& spellDiagnoses = spell.FindOrAddArray(item::kDiagnosis);
  StringList& unbundled = spell.FindOrAddArray(item::kUnbundledHRG);

  size_t dominant = ProcedureCandidate(data);
  const bool byProcedure = dominant != kNoEpisode;
  int32_t rank = byProcedure ? kFixedRank : -1;

  const DataRecord& first = data.episodes.front();
  CopyItem(spell, item::kADMIMETH, first, item::kADMIMETH);
  CopyItem(spell, item::kADMISORC, first, item::kADMISORC);
  // ComputeAdmissionAttributes reads these two PSS items; the spell's own CLASSPAT and Age come
  // later from the dominant episode.
  CopyItem(spell, item::kPSSCLASSPAT, first, item::kCLASSPAT);
  CopyItem(spell, item::kPSSAge, first, item::kAge);
  if (first.HasValue(item::kTraumaHRG)) {
    dominant = 0;
    rank = kFixedRank;
  }

  bool pncoRunEnded = false;
  int32_t duration = 0;
  int32_t criticalCareDays = 0;
  for (size_t e = 0; e < data.episodes.size(); ++e) {
    const DataRecord& episode = data.Episode(e);
    const StringList* diagnoses = episode.FindArray(item::kDiagnosis);
    if (const StringList* codes = episode.FindArray(item::kUnbundledHRG)) {
      unbundled.insert(unbundled.end(), codes->begin(), codes->end());
    }
    if (diagnoses != nullptr && !diagnoses->empty()) {
      if (rank < kFixedRank) {
        auto found = diagHier_->find(diagnoses->front());
        if (found != diagHier_->end() && found->second > rank) {
          rank = found->second;
          dominant = e;
        }
      }
      // The dominant episode's diagnoses lead the spell's list.
      auto at = dominant == e ? spellDiagnoses.begin() : spellDiagnoses.end();
      // If diagnoses alone decide and three episodes with codes A, B and C rank 1, 5 and 3, the
      // list grows from A to B, A and then to B, A, C.
      spellDiagnoses.insert(at, diagnoses->begin(), diagnoses->end());
    } else if (spellDiagnoses.empty()) {
      // An episode without diagnoses leaves one blank code while the list is empty, so a later
      // episode's code does not move up to first place unless that episode is dominant.
      spellDiagnoses.emplace_back();
    }
    // The run covers the leading episodes that each hold a PNCO code. One episode without such a
    // code, or without diagnoses, ends it for good, and CleanDiagnoses then blanks PNCO codes
    // throughout; if every episode has one, they stay.
    if (!pncoRunEnded && !AnyInList(diagnoses, *pnco_)) pncoRunEnded = true;
    if (const std::string* days = episode.FindItem(item::kEpiDur)) duration = WrapAdd(duration, ReadLeadingInt(*days));
    if (const std::string* days = episode.FindItem(item::kCRITICALCAREDAYS)) {
      criticalCareDays = WrapAdd(criticalCareDays, ReadLeadingInt(*days));
    }
  }
  // Nothing chose, so dominant still holds kNoEpisode and has to become a real index before it is
  // used below.
  if (rank == -1) dominant = 0;
  if (TraceValue* step = OpenStep(spell)) [[unlikely]] {
    ExplainDominant(data, dominant, byProcedure, first.HasValue(item::kTraumaHRG), rank, *step);
  }

  // The flag is the dominant episode's alone, not that of episodes sharing its record.
  data.Unshare(dominant);
  DataRecord& reporting = data.episodes[dominant];
  reporting.SetItem(item::kSpellReportFlag, "1");
  for (ItemName name : {item::kAge, item::kSEX, item::kCLASSPAT, item::kMAINSPEF, item::kTRETSPEF, item::kNEOCARE}) {
    CopyItem(spell, name, reporting, name);
  }
  if (const StringList* diagnoses = reporting.FindArray(item::kDiagnosis)) {
    // PDiag comes from the episode's own list, not the cleaned spell list, so it can hold a code
    // that CleanDiagnoses blanks. PbcStage reads it for the spell.
    if (!diagnoses->empty()) spell.AddItem(item::kPDiag, diagnoses->front());
    if (diagnoses->size() >= 2) spell.AddItem(item::kSDiag, (*diagnoses)[1]);
  }
  const DataRecord& last = data.Episode(data.episodes.size() - 1);
  CopyItem(spell, item::kDISMETH, last, item::kDISMETH);
  CopyItem(spell, item::kDISDEST, last, item::kDISDEST);

  // Cleaning waits for the whole list, since the last episode can still change the leading code or
  // end the PNCO run.
  CleanDiagnoses(spellDiagnoses, pncoRunEnded);
  spell.SetItem(item::kEpiDur, DecimalText(duration));
  spell.SetItem(item::kCRITICALCAREDAYS, DecimalText(criticalCareDays));
  return true;
}

}  // namespace tarrow
