/*
 * Works through a spell's days in list order, completing each valid day's activity codes before
 * the activity stage groups them. Days affect one another only through the "CCAC" list: a day can
 * append "16" to the following record, so that record must not be processed first. A day with
 * errors gets the error HRG and does not stop the days after it.
 */
#include "modes/ncc/NCCProcessor.h"

#include "engine/TextRules.h"
#include "engine/TraceStep.h"
#include "modes/shared/ErrorHrg.h"
#include "modes/shared/CalendarDate.h"
#include "modes/ncc/WeightBand.h"

namespace tarrow {
namespace {

const ActivityStageNames kActivityNames = {"NCCHier", "NCC1", "NCC2", "CCAC", true};

// The weight band's errors name the weight it was derived from.
constexpr FieldRegistration kRegistrations[] = {{"DISMETH", "DISMETH", false},
                                                {"Age_days", "Age_days", false, "0"},
                                                {"CCAC", "CCAC", true},
                                                {"NCC_CCUF", "NCC_CCUF", false},
                                                {"PerWtBand", "PerWtBand", false, "", "PerWt"},
                                                {"GestLen", "GestLen", false, "0"}};

constexpr const char* kInputEpisodeFields[] = {"CCDate",  "DISDATE", "NCC_CCUF", "Age_days",
                                               "DISMETH", "GestLen", "PerWt",    "CCAC"};
constexpr const char* kOutputEpisodeFields[] = {"HRG"};
constexpr ModeInfo kInfo{.name = "NCC",
                         .description = "Neonatal Critical Care (NCC)",
                         .maxEpisodes = 250,
                         .spellOutput = SpellOutput::kHidden,
                         .inputEpisodeFields = kInputEpisodeFields,
                         .outputEpisodeFields = kOutputEpisodeFields};

// Below both limits a baby counts as intensive care ("16") on every day.
constexpr int32_t kYoungAgeDays = 2;
constexpr int32_t kPretermWeeks = 29;

bool OnUnit13(DataRecord& day) { return day.FindOrAddItem(item::kNCC_CCUF) == "13"; }

void CarryIntoNextDay(DataRecord* next) {
  // The last day has no successor, so its carry is dropped. "16" is not itself a carrying code, so
  // a carry reaches one day ahead and no further.
  if (next != nullptr) next->FindOrAddArray(item::kCCAC).emplace_back("16");
}

// Completes the codes of a valid day and carries "16" into the next day when
// the day's care continues there.
void CompleteCodes(DataRecord& day, DataRecord* next) {
  const bool unit13 = OnUnit13(day);
  const int32_t age = ReadLeadingInt(day.FindOrAddItem(item::kAge_days));
  const int32_t gestation = ReadLeadingInt(day.FindOrAddItem(item::kGestLen));

  // Both limits are exclusive and both must hold: age 1 with gestation 28 qualifies, while age 2
  // or gestation 29 does not.
  bool sixteenHere = age < kYoungAgeDays && gestation < kPretermWeeks;
  if (!sixteenHere) {
    const std::string& dayDate = day.FindOrAddItem(item::kCCDate);
    const std::string& dischargeDate = day.FindOrAddItem(item::kDISDATE);
    // The second way to "16": the day of discharge, with method "4", on unit 13. The dates are
    // compared as text.
    sixteenHere = dayDate == dischargeDate && day.FindOrAddItem(item::kDISMETH) == "4" && unit13;
  }

  bool carryOver = false;
  bool ninetyNine = false;
  StringList& codes = day.FindOrAddArray(item::kCCAC);
  // The loop only sets flags, because appending to the list while iterating over it could
  // invalidate the iterators.
  for (const std::string& code : codes) {
    if (code == "01" || code == "06") {
      carryOver = true;
    } else if (code == "03") {
      // The unit decides what "03" means: on unit 13 it earns "16" today and tomorrow, elsewhere
      // it adds "99" to this day.
      if (unit13) {
        sixteenHere = true;
        carryOver = true;
      } else {
        ninetyNine = true;
      }
    } else if (code == "02") {
      // Code "02" carries over only in the lowest band: a weight of 0.85 falls into it, 1.0 does
      // not.
      if (day.FindOrAddItem(item::kPerWtBand) == "0001_0999") carryOver = true;
    }
  }

  // Tested before today's "16" is added, so an empty day that qualifies for it ends as "99", "16".
  // A "16" carried in from the day before already makes the list non-empty and prevents this "99".
  if (codes.empty() || ninetyNine) codes.emplace_back("99");
  if (sixteenHere) codes.emplace_back("16");
  if (carryOver) CarryIntoNextDay(next);
}

// An invalid day gains no code of its own but still hands its care on.
void CarryOverFromInvalidDay(DataRecord& day, DataRecord* next) {
  const bool unit13 = OnUnit13(day);
  bool carryOver = false;
  for (const std::string& code : day.FindOrAddArray(item::kCCAC)) {
    // Code "02" is not tested here, so it hands nothing on from an invalid day.
    if (code == "01" || code == "06" || (code == "03" && unit13)) carryOver = true;
  }
  if (carryOver) CarryIntoNextDay(next);
}

}  // namespace

const ModeInfo& NCCProcessor::Info() const { return kInfo; }

InitStatus NCCProcessor::Initialise(const ReferenceData& data) {
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddFields(kRegistrations);
  return InitialiseInOrder([&] { return PrepareContext(context_, data); },
                           [&] { return activity_.Initialise(data, context_, kActivityNames); });
}

bool NCCProcessor::ValidateDay(DataRecord& day) const {
  // Both checks run before their results are joined, so a day with wrong dates still has its
  // fields validated.
  const bool datesValid = CheckDayDates(day);
  const bool codesValid = validator_->Validate(day);
  return datesValid && codesValid;
}

void NCCProcessor::Process(SpellData& data) const {
  for (size_t i = 0; i < data.episodes.size(); ++i) {
    DataRecord& day = data.episodes[i];
    // The next day is simply the following record in the list.
    DataRecord* next = i + 1 < data.episodes.size() ? &data.episodes[i + 1] : nullptr;
    {
      TraceStep scope(day, "WeightBand");
      // Must precede validation, which checks the "PerWtBand" derived here.
      AddWeightBand(day);
      day.FindOrAddArray(item::kCCAC);
    }
    // The codes validated here include a "16" carried in from the previous day.
    if (RunStep(day, "Validation", [&] { return ValidateDay(day); })) {
      RunStep(day, "CompleteCodes", [&] { CompleteCodes(day, next); });
      RunStep(day, "Activity", [&] { activity_.Run(day); });
    } else {
      RunStep(day, "CarryOver", [&] { CarryOverFromInvalidDay(day, next); });
    }
    TraceStep outcome(day, "Outcome");
    if (day.errors.empty()) {
      day.success = true;
    } else {
      SetErrorHrgAndFlag(day);
    }
  }
  // The days' outcomes do not count here: only the spell record's own errors.
  data.spell.success = data.spell.errors.empty();
}

}  // namespace tarrow
