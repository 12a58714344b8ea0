#include "modes/acc/ACCProcessor.h"

#include <array>

#include "engine/TextRules.h"
#include "engine/TraceStep.h"
#include "modes/shared/ErrorHrg.h"
#include "modes/shared/CalendarDate.h"

namespace tarrow {
namespace {

// The day counts, in the order the rules see them in "ACCDays".
constexpr std::array<ItemName, 10> kDayCountFields = {item::kBCSD, item::kACSD, item::kBRSD,  item::kARSD,
                                                      item::kRSD,  item::kNSD,  item::kDSD,   item::kLSD,
                                                      item::kCCL2D, item::kCCL3D};

// Invalid respiratory and level days fall back to 0 so that the consistency
// tests still have a number to work with.
constexpr FieldRegistration kRegistrations[] = {
    {"ACC_CCUF", "ACC_CCUF", false}, {"BCSD", "ACCDays", true},       {"ACSD", "ACCDays", true},
    {"BRSD", "ACCDays", true, "0"},  {"ARSD", "ACCDays", true, "0"},  {"RSD", "ACCDays", true},
    {"NSD", "ACCDays", true},        {"DSD", "ACCDays", true},        {"LSD", "ACCDays", true},
    {"CCL2D", "ACCDays", true, "0"}, {"CCL3D", "ACCDays", true, "0"},
};

constexpr const char* kInputEpisodeFields[] = {"ACC_CCUF", "BCSD",  "ACSD",  "BRSD",          "ARSD",
                                               "RSD",      "NSD",   "DSD",   "LSD",           "CCL2D",
                                               "CCL3D",    "CC_Start_Date", "CC_Discharge_Date"};
constexpr const char* kOutputEpisodeFields[] = {"HRG", "Calc_CC_Days", "Flag"};
constexpr ModeInfo kInfo{.name = "ACC",
                         .description = "Adult Critical Care (ACC)",
                         .maxEpisodes = 1,
                         .spellOutput = SpellOutput::kHidden,
                         .inputEpisodeFields = kInputEpisodeFields,
                         .outputEpisodeFields = kOutputEpisodeFields};

// Calendar days of the period, both ends counted; -1 when a date is missing
// or the discharge comes before the start.
int64_t PeriodDays(const DataRecord& period) {
  const std::string* start = period.FindItem(item::kCC_Start_Date);
  const std::string* discharge = period.FindItem(item::kCC_Discharge_Date);
  if (start == nullptr || discharge == nullptr || start->empty() || discharge->empty()) return -1;
  const int64_t difference = DayDifference(*start, *discharge);
  return difference >= 0 ? difference + 1 : -1;
}

// Sum of two day counts; 64 bits so that no text can overflow it.
int64_t SumOfDays(DataRecord& period, ItemName first, ItemName second) {
  return static_cast<int64_t>(ReadLeadingInt(period.FindOrAddItem(first))) + ReadLeadingInt(period.FindOrAddItem(second));
}

}  // namespace

const ModeInfo& ACCProcessor::Info() const { return kInfo; }

InitStatus ACCProcessor::Initialise(const ReferenceData& data) {
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddFields(kRegistrations);
  return InitialiseInOrder([&] { return PrepareContext(context_, data); },
                           [&] { return unitFunction_.Initialise(data, context_); });
}

void ACCProcessor::GroupPeriod(DataRecord& period) const {
  RunStep(period, "Validation", [&] { validator_->Validate(period); });

  {
    TraceStep scope(period, "DayCounts");
    StringList& dayCounts = period.FindOrAddArray(item::kACCDays);
    // Grown once: the list lives on the request's arena, where every
    // doubling would leave the smaller copy behind.
    dayCounts.reserve(dayCounts.size() + kDayCountFields.size());
    for (ItemName field : kDayCountFields) {
      const std::string* value = period.FindItem(field);
      dayCounts.push_back(value != nullptr ? *value : std::string());
    }
  }

  RunStep(period, "UnitFunction", [&] { unitFunction_.Run(period); });

  TraceStep scope(period, "PeriodDays");
  const int64_t days = PeriodDays(period);
  const int64_t levels = SumOfDays(period, item::kCCL2D, item::kCCL3D);
  const int64_t respiratory = SumOfDays(period, item::kBRSD, item::kARSD);
  if (days == -1 || levels > days || respiratory > days || respiratory > levels) period.SetItem(item::kFlag, "F");
  period.SetItem(item::kCalc_CC_Days, DecimalText(days));
}

void ACCProcessor::Process(SpellData& data) const {
  bool allGrouped = true;
  // A period that repeats an earlier one reads its grouped record.
  ShareRepeatedEpisodes(data, kEpisodesBeforeSharing);
  for (size_t n = 0; n < data.episodes.size(); ++n) {
    if (data.Shares(n)) continue;
    DataRecord& period = data.episodes[n];
    GroupPeriod(period);
    TraceStep outcome(period, "Outcome");
    if (!period.errors.empty()) {
      SetErrorHrg(period);
      period.success = false;
      allGrouped = false;
    } else {
      period.success = true;
    }
  }
  data.spell.success = allGrouped;
}

}  // namespace tarrow
