// Builds a reference directory for a test from plaintext rows written in the
// test, enciphered with the same code that packs the sample set. The header
// lines of the trigger and combination files are added here.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace tarrow::testing {

class RefdataFixture {
 public:
  RefdataFixture();
  ~RefdataFixture();
  RefdataFixture(const RefdataFixture&) = delete;
  RefdataFixture& operator=(const RefdataFixture&) = delete;

  // Appends rows (lines ended by '\n', added when missing) to one of the six
  // tables, named without extension: "ValidationLists", "Lists", "RuleDefs",
  // "TriggerAndRulesToHrg", "Combination", "Code".
  RefdataFixture& Add(const std::string& table, const std::string& rows);
  // Appends the sample set's rows (the plaintext tables in data/, without
  // their header lines) for which `keep(table, row)` holds.
  RefdataFixture& AddSample(const std::function<bool(const std::string& table, const std::string& row)>& keep);
  // Leaves a table out of the directory altogether.
  RefdataFixture& Omit(const std::string& table);

  // Writes the enciphered files and returns the directory with its trailing '/'.
  std::string Write();
  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
  std::map<std::string, std::string> tables_;
};

}  // namespace tarrow::testing
