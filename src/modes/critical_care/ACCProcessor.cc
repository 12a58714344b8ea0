#include "modes/critical_care/ACCProcessor.h"

#include <array>

#include "engine/TextRules.h"
#include "engine/TraceStep.h"
#include "modes/critical_care/CalendarDate.h"

namespace tarrow {
namespace {

// The day counts, in the order the rules see them in "ACCDays".
constexpr std::array<const char*, 10> kDayCountFields = {"BCSD", "ACSD", "BRSD", "ARSD", "RSD",
                                                         "NSD",  "DSD",  "LSD",  "CCL2D", "CCL3D"};

// Calendar days of the period, both ends counted; -1 when a date is missing
// or the discharge comes before the start.
int64_t PeriodDays(const DataRecord& period) {
  const std::string* start = period.FindItem("CC_Start_Date");
  const std::string* discharge = period.FindItem("CC_Discharge_Date");
  if (start == nullptr || discharge == nullptr || start->empty() || discharge->empty()) return -1;
  const int64_t difference = DayDifference(*start, *discharge);
  return difference >= 0 ? difference + 1 : -1;
}

// Sum of two day counts; 64 bits so that no text can overflow it.
int64_t SumOfDays(DataRecord& period, std::string_view first, std::string_view second) {
  return static_cast<int64_t>(ReadLeadingInt(period.Item(first))) + ReadLeadingInt(period.Item(second));
}

}  // namespace

bool ACCProcessor::Initialise(const ReferenceData& data) {
  ready_ = false;
  ClearFieldLists();
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddField("ACC_CCUF", "ACC_CCUF", false);
  for (const char* field : kDayCountFields) {
    // Invalid respiratory and level days fall back to 0 so that the
    // consistency tests still have a number to work with.
    const std::string_view name = field;
    const bool defaulted = name == "BRSD" || name == "ARSD" || name == "CCL2D" || name == "CCL3D";
    validator_->AddField(field, "ACCDays", true, defaulted ? "0" : "");
  }
  unitFunction_ = UnitFunctionStage();
  if (!PrepareContext(context_, data)) return false;
  if (!unitFunction_.Initialise(context_, data)) return false;
  inputEpisodeFields_ = {"ACC_CCUF", "BCSD", "ACSD",  "BRSD",  "ARSD",          "RSD",
                         "NSD",      "DSD",  "LSD",   "CCL2D", "CCL3D",         "CC_Start_Date",
                         "CC_Discharge_Date"};
  outputEpisodeFields_ = {"HRG", "Calc_CC_Days", "Flag"};
  ready_ = true;
  return true;
}

void ACCProcessor::GroupPeriod(DataRecord& period) const {
  RunStep(period, "Validation", [&] {
    if (validator_ != nullptr) validator_->Validate(period);
  });

  RunStep(period, "DayCounts", [&] {
    StringList& dayCounts = period.Array("ACCDays");
    for (const char* field : kDayCountFields) {
      const std::string* value = period.FindItem(field);
      dayCounts.push_back(value != nullptr ? *value : std::string());
    }
  });

  RunStep(period, "UnitFunction", [&] { unitFunction_.Run(period); });

  TraceStep step(period, "PeriodDays");
  const int64_t days = PeriodDays(period);
  const int64_t levels = SumOfDays(period, "CCL2D", "CCL3D");
  const int64_t respiratory = SumOfDays(period, "BRSD", "ARSD");
  if (days == -1 || levels > days || respiratory > days || respiratory > levels) period.SetItem("Flag", "F");
  period.SetItem("Calc_CC_Days", DecimalText(days));
}

bool ACCProcessor::Process(SpellData& data) {
  // After an incomplete preparation there is nothing to group with: report
  // an internal failure rather than successes without an HRG.
  if (!ready_) return false;
  bool allGrouped = true;
  for (DataRecord& period : data.episodes) {
    GroupPeriod(period);
    TraceStep outcome(period, "Outcome");
    if (!period.errors.empty()) {
      period.SetItem("HRG", "UZ01Z");
      period.success = false;
      allGrouped = false;
    } else {
      period.success = true;
    }
  }
  data.spell.success = allGrouped;
  return true;
}

}  // namespace tarrow
