/*
 * Decodes a unit of work into spells and turns each one into CSV rows and counts. Handle reads the
 * unit front to back, checks the cell counts against the header, and passes each spell either to
 * HandleSpell, which asks the plug-in, or to HandleMalformed, which does not. The row buffer and
 * request builder are reused from spell to spell, so a handler works on one unit at a time.
 */
#include "CsvHandler.h"

#include <rapidjson/document.h>

#include <typeinfo>

#include "PluginLibrary.h"
#include "host/Outcome.h"
#include "Progress.h"
#include "WireFormat.h"

namespace tarrow::tool {

CsvHandler::CsvHandler(PluginLibrary& plugin, const host::ColumnLayout& layout)
    : plugin_(plugin), layout_(layout), requests_(layout), answers_(layout) {}

std::unique_ptr<WorkHandler> CsvHandler::Copy() const {
  // A handler derived from this one answers otherwise; a copy of this class
  // would not do its work.
  if (typeid(*this) != typeid(CsvHandler)) return nullptr;
  // The copy shares the plug-in and the layout by reference but has its own request builder and
  // row buffer.
  return std::make_unique<CsvHandler>(plugin_, layout_);
}

void CsvHandler::HandleSpell(const std::vector<host::Row>& rows, std::string& output, RunCounts& counts) {
  std::string_view answer = plugin_.Process(requests_.Build(rows));
  rapidjson::Document response;
  response.Parse(answer.data(), answer.size());
  // An answer that is not valid JSON becomes an empty object, so the rows are still written and
  // the spell still counted.
  if (response.HasParseError()) response.SetObject();
  answers_.WriteGrouped(rows, response, output);
  counts.Count(layout_.mode, host::ClassifyAnswer(response));
}

void CsvHandler::HandleMalformed(const std::vector<host::Row>& rows, const host::Row& malformed,
                                 std::string& output) {
  answers_.WriteMalformed(rows, malformed, output);
}

void CsvHandler::Handle(std::string& unit, std::string& output, RunCounts& counts) {
  std::string_view in(unit);
  uint64_t blank = 0;
  uint64_t spells = 0;
  GetU64(in, blank);
  GetU64(in, spells);
  counts.blankLines += blank;
  const size_t headerCells = layout_.header.size();
  for (uint64_t s = 0; s < spells; ++s) {
    uint64_t rowCount = 0;
    GetU64(in, rowCount);
    rows_.resize(rowCount);
    const host::Row* malformed = nullptr;
    for (auto& row : rows_) {
      uint64_t cellCount = 0;
      GetU64(in, row.line);
      GetU64(in, cellCount);
      row.cells.resize(cellCount);
      for (auto& cell : row.cells) GetText(in, cell);
      // Only the first bad row is remembered; the pointer stays good because rows_ is not resized
      // before the next spell.
      if (cellCount != headerCells && malformed == nullptr) malformed = &row;
    }
    counts.rows += rowCount;

    if (malformed != nullptr) {
      for (const auto& row : rows_) {
        if (row.cells.size() != headerCells)
          counts.messages += "tarrow: " + layout_.inputName + ":" + std::to_string(row.line) + ": " +
                             Counted(row.cells.size(), "column", "columns") + " where the header has " +
                             std::to_string(headerCells) + "; written as a failed row\n";
      }
      HandleMalformed(rows_, *malformed, output);
      // The spell counts as one failure however many of its rows are malformed.
      counts.Count(layout_.mode, host::Outcome::kFailed);
      continue;
    }
    HandleSpell(rows_, output, counts);
  }
  std::string_view notes;
  if (GetText(in, notes)) counts.messages.append(notes);
}

}  // namespace tarrow::tool
