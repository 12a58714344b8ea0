// The loaders of the plain code tables: validation lists, valued lists and
// the texts of the failure HRGs.
#include <string>

#include "refdata/TableLoader.h"

namespace tarrow {

bool LoadValidationLists(ReferenceData& data, const LoadSettings& settings) {
  data.validationLists.clear();
  TableLoader loader(settings, "ValidationLists.csv.enc", kCsvFormat, 2, true);
  EntryByName list(data.validationLists);
  while (loader.NextRow()) {
    const std::vector<std::string>& row = loader.row();
    list(row[0]).insert(row[1]);
    loader.Loaded();
  }
  // Rows of one list may lie apart in the file, so spare capacity is released only after the last
  // row.
  for (auto& [name, codes] : data.validationLists) codes.shrink_to_fit();
  return loader.Finish();
}

bool LoadValuedLists(ReferenceData& data, const LoadSettings& settings) {
  data.lists.clear();
  TableLoader loader(settings, "Lists.csv.enc", kCsvFormat, 3, true);
  EntryByName list(data.lists);
  while (loader.NextRow()) {
    const std::vector<std::string>& row = loader.row();
    int32_t value = -1;
    // An empty or unparsable third column gives -1 and the row still loads; assigning again
    // overrides whatever a failed ParseInt32 left in value.
    if (row[2].empty() || !ParseInt32(row[2], value)) value = -1;
    // A code repeated within a list keeps the value of its last row.
    list(row[0])[row[1]] = value;
    loader.Loaded();
  }
  for (auto& [name, entries] : data.lists) entries.shrink_to_fit();
  return loader.Finish();
}

bool LoadCodeTexts(ReferenceData& data, const LoadSettings& settings) {
  data.codeTexts.clear();
  TableLoader loader(settings, "Code.csv.enc", kCsvFormat, 4, true);
  while (loader.NextRow()) {
    const std::vector<std::string>& row = loader.row();
    // All three tests must hold. Only the first two characters of the third column count, so UZ01A
    // passes while U or an empty text is skipped.
    if (row[0] != "HRG6" || row[1] != "40" || row[2].compare(0, 2, "UZ") != 0) {
      loader.Skipped("not an HRG6 attribute 40 code of chapter UZ");
      continue;
    }
    data.codeTexts[row[2]] = row[3];
    loader.Loaded();
  }
  return loader.Finish();
}

}  // namespace tarrow
