// Groups the spells of one unit of a CSV extract: each spell whose rows all
// have the header's number of cells becomes one request; every input row
// comes back as one output row, failed rows included.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/CsvAnswerWriter.h"
#include "host/ColumnLayout.h"
#include "host/RequestBuilder.h"
#include "batch/WorkRunner.h"

namespace tarrow::tool {

class PluginLibrary;
class ReleaseSet;

class CsvHandler : public WorkHandler {
 public:
  CsvHandler(PluginLibrary& plugin, const host::ColumnLayout& layout);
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
  // One spell whose rows all have the header's number of cells: grouped,
  // its rows written as CSV. `explain` and `compare` answer otherwise.
  virtual void HandleSpell(const std::vector<host::Row>& rows, std::string& output, RunCounts& counts);
  // A spell with a malformed row, which is not sent: written and counted as failed.
  virtual void HandleMalformed(const std::vector<host::Row>& rows, const host::Row& malformed, std::string& output,
                               RunCounts& counts);

  PluginLibrary& plugin_;
  const host::ColumnLayout& layout_;
  host::RequestBuilder requests_;
  CsvAnswerWriter answers_;
  bool summarise_ = false;

 private:
  std::vector<host::Row> rows_;
  const ReleaseSet* releases_ = nullptr;
  size_t dateColumn_ = 0;
};

}  // namespace tarrow::tool
