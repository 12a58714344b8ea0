/*
 * Fills a ReferenceCodes from two enciphered tables. The lists are read first, because the second
 * pass keeps only rows whose first column names a list already found. Rows of another shape are
 * skipped silently; a table that cannot be opened fails the call, and the codes read until then
 * stay in place.
 */
#include "serve/ReferenceCodesReader.h"

#include <algorithm>

#include "refdata/EncipheredCsvReader.h"

namespace tarrow::tool {

namespace {

bool OpenTable(EncipheredCsvReader& reader, const std::string& directory, const char* name, const std::string& key,
               std::string& error) {
  const std::string path = directory + (directory.empty() || directory.back() == '/' ? "" : "/") + name;
  if (reader.Open(path, key, kCsvFormat)) return true;
  error = "cannot read " + path;
  return false;
}

}  // namespace

bool ReadReferenceCodes(const std::string& directory, const std::string& key, ReferenceCodes& codes,
                        std::string& error) {
  EncipheredCsvReader lists;
  if (!OpenTable(lists, directory, "ValidationLists.csv.enc", key, error)) return false;
  while (lists.ReadRecord() > 0) {
    const auto& fields = lists.fields();
    if (fields.size() != 2 || fields[0].empty() || fields[1].empty()) continue;
    std::vector<std::string>& list = codes.lists[fields[0]];
    // Repeats are dropped and file order is kept: A, B, A gives A, B.
    if (std::find(list.begin(), list.end(), fields[1]) == list.end()) list.push_back(fields[1]);
  }
  EncipheredCsvReader texts;
  if (!OpenTable(texts, directory, "Code.csv.enc", key, error)) return false;
  while (texts.ReadRecord() > 0) {
    const auto& fields = texts.fields();
    if (fields.size() != 4 || fields[2].empty() || !codes.lists.contains(fields[0])) continue;
    // A later row for the same list and code replaces the earlier meaning.
    codes.meanings[fields[0]][fields[2]] = fields[3];
  }
  return true;
}

}  // namespace tarrow::tool
