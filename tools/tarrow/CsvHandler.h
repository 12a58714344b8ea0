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

 private:
  PluginLibrary& plugin_;
  const host::ColumnLayout& layout_;
  host::RequestBuilder requests_;
  CsvAnswerWriter answers_;
  std::vector<host::Row> rows_;
};

}  // namespace tarrow::tool
