// Groups the spells of one unit of a CSV extract: each spell whose rows all
// have the header's number of cells becomes one request; every input row
// comes back as one output row, failed rows included.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CsvAnswerWriter.h"
#include "CsvLayout.h"
#include "CsvRequestBuilder.h"
#include "WorkRunner.h"

namespace tarrow::tool {

class PluginLibrary;
class ReleaseSet;

class CsvHandler : public WorkHandler {
 public:
  CsvHandler(PluginLibrary& plugin, const CsvLayout& layout);
  void Handle(std::string& unit, std::string& output, RunCounts& counts) override;
  std::unique_ptr<WorkHandler> Copy() const override;

  // Adds each spell to the tallies of the run summary.
  void Summarise() { summarise_ = true; }
  // Groups each spell with the release covering its first row's date in
  // `dateColumn`, and writes the release's label in a last column.
  void UseReleases(const ReleaseSet* releases, size_t dateColumn) {
    releases_ = releases;
    dateColumn_ = dateColumn;
  }

 protected:
  // The output and counts of the spell in rows_: one that has a malformed
  // row, and one whose rows are all whole.
  virtual void Malformed(const CsvRow& malformed, std::string& output, RunCounts& counts);
  virtual void Answer(std::string& output, RunCounts& counts);

  PluginLibrary& plugin_;
  const CsvLayout& layout_;
  CsvRequestBuilder requests_;
  CsvAnswerWriter answers_;
  std::vector<CsvRow> rows_;
  bool summarise_ = false;

 private:
  const ReleaseSet* releases_ = nullptr;
  size_t dateColumn_ = 0;
};

}  // namespace tarrow::tool
