// Groups the spells of one unit of a CSV extract: each spell whose rows all
// have the header's number of cells becomes one request; every input row
// comes back as one output row, failed rows included.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CsvAnswerWriter.h"
#include "host/ColumnLayout.h"
#include "host/RequestBuilder.h"
#include "WorkRunner.h"

namespace tarrow::tool {

class PluginLibrary;

class CsvHandler : public WorkHandler {
 public:
  CsvHandler(PluginLibrary& plugin, const host::ColumnLayout& layout);
  void Handle(std::string& unit, std::string& output, RunCounts& counts) override;
  std::unique_ptr<WorkHandler> Copy() const override;

 protected:
  // One spell whose rows all have the header's number of cells: grouped,
  // its rows written as CSV. `explain` answers instead with the traces.
  virtual void HandleSpell(const std::vector<host::Row>& rows, std::string& output, RunCounts& counts);
  // A spell with a malformed row, which is not sent.
  virtual void HandleMalformed(const std::vector<host::Row>& rows, const host::Row& malformed, std::string& output);

  PluginLibrary& plugin_;
  const host::ColumnLayout& layout_;
  host::RequestBuilder requests_;

 private:
  CsvAnswerWriter answers_;
  std::vector<host::Row> rows_;
};

}  // namespace tarrow::tool
