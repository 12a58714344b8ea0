/*
 * Groups critical care days in record order, with a running count of the days that kept activity
 * code 13. Each day is validated, then its codes and discharge method are adjusted, and only a
 * valid day goes on to the activity stage. The order matters: validation sees the activity codes
 * before the adjustment, the stage sees them after it. A day with an error row gets the error HRG
 * and makes the request fail, but later days are still processed.
 */
#include "modes/pcc/PCCProcessor.h"

#include "engine/TextRules.h"
#include "engine/TraceStep.h"
#include "modes/shared/ErrorHrg.h"
#include "modes/shared/CalendarDate.h"

namespace tarrow {
namespace {

// Activity code 13 is kept on this many days of a request; later days lose it.
constexpr int32_t kDaysWithCode13 = 7;

// The final false means that rows tagged "UZ11" or "UZ21" add no errors in this mode.
const ActivityStageNames kActivityNames = {"PCCHier", "PCC1", "PCC2", "Procedure", false};

constexpr FieldRegistration kRegistrations[] = {{"PCC_CCUF", "PCC_CCUF", false},
                                                {"CCAC", "CCAC", true},
                                                {"DISMETH", "DISMETH", false},
                                                {"Diagnosis", "ICD", true},
                                                {"Procedure", "OPCS", true}};

constexpr const char* kInputEpisodeFields[] = {"CCDate", "DISDATE", "DISMETH", "PCC_CCUF", "CCAC", "Procedure",
                                               "Diagnosis"};
constexpr const char* kOutputEpisodeFields[] = {"HRG"};
constexpr ModeInfo kInfo{.name = "PCC",
                         .description = "Paediatric Critical Care (PCC)",
                         .maxEpisodes = 87,
                         .spellOutput = SpellOutput::kHidden,
                         .inputEpisodeFields = kInputEpisodeFields,
                         .outputEpisodeFields = kOutputEpisodeFields};

// Empties code 13 once seven days have kept it and gives a day without any
// code left the code "99". Returns whether the day kept a 13.
bool NormaliseActivityCodes(StringList& codes, int32_t daysWithCode13) {
  bool kept13 = false;
  bool anyCode = false;
  for (std::string& code : codes) {
    if (code == "13") {
      if (daysWithCode13 >= kDaysWithCode13) {
        // The entry is emptied, not removed, so the other codes keep their positions. With seven
        // days already counted, a lone "13" becomes an empty entry followed by "99".
        code.clear();
      } else {
        // A flag and not a count: two 13s on one day use up one day.
        kept13 = true;
      }
    }
    if (!code.empty()) anyCode = true;
  }
  if (!anyCode) codes.emplace_back("99");
  return kept13;
}

}  // namespace

const ModeInfo& PCCProcessor::Info() const { return kInfo; }

InitStatus PCCProcessor::Initialise(const ReferenceData& data) {
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddFields(kRegistrations);
  return InitialiseInOrder([&] { return PrepareContext(context_, data); },
                           [&] { return activity_.Initialise(data, context_, kActivityNames); });
}

bool PCCProcessor::ValidateDay(DataRecord& day) const {
  const bool datesValid = CheckDayDates(day);
  // Rules and lists know the upper-case codes; absent arrays are created empty.
  UpperCaseAscii(day.FindOrAddArray(item::kDiagnosis));
  UpperCaseAscii(day.FindOrAddArray(item::kProcedure));
  // Held in its own variable so that a date fault does not skip the code checks, as joining the
  // two calls with && would.
  const bool codesValid = validator_->Validate(day);
  return datesValid && codesValid;
}

void PCCProcessor::Process(SpellData& data) const {
  bool allGrouped = true;
  int32_t daysWithCode13 = 0;
  for (DataRecord& day : data.episodes) {
    const bool valid = RunStep(day, "Validation", [&] { return ValidateDay(day); });

    {
      TraceStep scope(day, "ActivityCodes");
      // Days that failed validation count too, so the first seven records holding a 13 use up the
      // allowance.
      if (NormaliseActivityCodes(day.FindOrAddArray(item::kCCAC), daysWithCode13)) ++daysWithCode13;

      // Discharge method "4" belongs to the discharge day only.
      std::string& dischargeMethod = day.FindOrAddItem(item::kDISMETH);
      const std::string& dischargeDate = day.FindOrAddItem(item::kDISDATE);
      const std::string& dayDate = day.FindOrAddItem(item::kCCDate);
      // The dates are compared as text, so an empty discharge date also turns "4" into "9" on a
      // dated day.
      if (dischargeMethod == "4" && dayDate != dischargeDate) dischargeMethod = "9";
    }

    if (valid) RunStep(day, "Activity", [&] { activity_.Run(day); });

    TraceStep outcome(day, "Outcome");
    if (day.errors.empty()) {
      day.success = true;
    } else {
      SetErrorHrg(day);
      allGrouped = false;
    }
  }
  data.spell.success = allGrouped;
}

}  // namespace tarrow
