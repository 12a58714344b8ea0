#include "refdata/PrepareReport.h"
#include "refdata/ReferenceData.h"
#include "refdata/TableLoader.h"

namespace tarrow {

bool LoadReferenceData(ReferenceData& data, const std::string& directory, const std::string& key,
                       ItemKindResolver itemKind, PrepareReport* report, const Manifest* manifest) {
  if (report != nullptr) {
    *report = PrepareReport();
    report->directory = directory;
  }
  LoadSettings settings{directory, key, itemKind, report, manifest};
  // The order matters: rule definitions point into the lists, and trigger
  // and combination rows point into the rules. Every loader runs, so the
  // report covers all six files even when one fails.
  bool loaded = LoadValidationLists(data, settings);
  loaded = LoadValuedLists(data, settings) && loaded;
  loaded = LoadRuleDefinitions(data, settings) && loaded;
  loaded = LoadTriggerTable(data, settings) && loaded;
  loaded = LoadCombinations(data, settings) && loaded;
  loaded = LoadCodeTexts(data, settings) && loaded;
  if (report != nullptr) {
    bool anyRecord = false;
    for (const PrepareReport::File& file : report->files) anyRecord = anyRecord || file.rowsLoaded > 0;
    report->loaded = loaded && anyRecord;
  }
  return loaded;
}

}  // namespace tarrow
