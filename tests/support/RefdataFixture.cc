/*
 * Gathers plaintext tables in memory under their names and writes them, enciphered, to a temporary
 * directory of its own. Add and AddSample append rows, Omit drops a table, and Write turns
 * whatever is left into files. Nothing reaches the disk before Write, and the directory goes with
 * the fixture, so the fixture must outlive the use of the returned path.
 */
#include "support/RefdataFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "plugin/Processor.h"
#include "refdata/RefdataPacker.h"

namespace tarrow::testing {

RefdataFixture::RefdataFixture() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarrow-fixture-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, hence the writable string.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a fixture directory");
  directory_ = pattern + "/";
  // Indexing creates an empty entry, so a table given no rows is still accepted by Add and written
  // by Write.
  tables_["ValidationLists"];
  tables_["Lists"];
  tables_["RuleDefs"];
  tables_["TriggerAndRulesToHrg"] = "GroupKey,TriggerSet,TriggerValue,RowRule,HRG,Unused,GateRule,Detail\n";
  tables_["Combination"] = "Procedure,Rule,Replacement\n";
  tables_["Code"];
}

RefdataFixture::~RefdataFixture() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

RefdataFixture& RefdataFixture::Add(const std::string& table, const std::string& rows) {
  auto it = tables_.find(table);
  // Also reached for a table dropped by Omit, which cannot be filled again.
  if (it == tables_.end()) throw std::invalid_argument("no such table: " + table);
  it->second += rows;
  if (!rows.empty() && rows.back() != '\n') it->second += '\n';
  return *this;
}

RefdataFixture& RefdataFixture::AddSample(
    const std::function<bool(const std::string& table, const std::string& row)>& keep) {
  for (auto& [table, rows] : tables_) {
    std::ifstream in(std::string(TARROW_SOURCE_DIR) + "/data/" + table + ".csv", std::ios::binary);
    if (!in) throw std::runtime_error("no sample table " + table);
    // The trigger and combination tables start with the header this fixture already wrote.
    const bool header = table == "TriggerAndRulesToHrg" || table == "Combination";
    std::string row;
    // `first` is cleared in the loop's step, which `continue` also runs, so just one header line
    // is skipped.
    for (bool first = true; std::getline(in, row); first = false) {
      if ((first && header) || !keep(table, row)) continue;
      rows += row;
      rows += '\n';
    }
  }
  return *this;
}

RefdataFixture& RefdataFixture::Omit(const std::string& table) {
  // Call before Write: a file already written is not removed.
  tables_.erase(table);
  return *this;
}

std::string RefdataFixture::Write() {
  for (const auto& [table, plaintext] : tables_) {
    std::ofstream out(directory_ + table + ".csv.enc", std::ios::binary | std::ios::trunc);
    out << EncipherTable(plaintext, RefdataKey());
  }
  return directory_;
}

}  // namespace tarrow::testing
