/*
 * Decodes a unit of work into spells, gets an answer for each and appends the rows as CSV. Handle
 * reads values in the order CsvSource wrote them and passes each spell to HandleSpell, or to
 * HandleMalformed when a row has the wrong number of cells. Derived handlers can replace those two
 * steps and keep the decoding. With a release set, the first row's date picks the plug-in and a
 * label column is added.
 */
#include "records/CsvHandler.h"

#include <rapidjson/document.h>

#include <typeinfo>

#include "loader/PluginLibrary.h"
#include "host/Outcome.h"
#include "batch/Progress.h"
#include "records/ReleaseSet.h"
#include "report/RunSummary.h"
#include "batch/WireFormat.h"

namespace tarrow::tool {

CsvHandler::CsvHandler(PluginLibrary& plugin, const host::ColumnLayout& layout)
    : plugin_(plugin), layout_(layout), requests_(layout), answers_(layout) {}

std::unique_ptr<WorkHandler> CsvHandler::Copy() const {
  // A handler derived from this one answers otherwise; a copy of this class
  // would not do its work.
  if (typeid(*this) != typeid(CsvHandler)) return nullptr;
  // The copy shares the plug-in and layout by reference but has its own row buffer. Settings made
  // by Summarise or UseReleases after this point do not reach it.
  auto copy = std::make_unique<CsvHandler>(plugin_, layout_);
  copy->summarise_ = summarise_;
  copy->UseReleases(releases_, dateColumn_);
  return copy;
}

void CsvHandler::HandleSpell(const std::vector<host::Row>& rows, std::string& output, RunCounts& counts) {
  // Where this spell's rows begin: the output may already hold earlier spells, and the release
  // cell must go only on rows added from here.
  const size_t start = output.size();
  const Release* release = nullptr;
  std::string outside;
  if (releases_ != nullptr) {
    const std::string_view date = dateColumn_ < rows[0].cells.size() ? rows[0].cells[dateColumn_] : "";
    release = releases_->Find(date);
    if (release == nullptr) outside = OutsideReleasesAnswer(layout_.header[dateColumn_], date, rows.size());
  }
  PluginLibrary& plugin = release != nullptr ? *release->plugin : plugin_;
  std::string_view answer = outside.empty() ? plugin.Process(requests_.Build(rows)) : std::string_view(outside);
  rapidjson::Document response;
  response.Parse(answer.data(), answer.size());
  // An answer that does not parse becomes an empty object, so the rows are still written and the
  // spell is still counted.
  if (response.HasParseError()) response.SetObject();
  answers_.WriteGrouped(rows, response, output);
  counts.Count(layout_.mode, host::ClassifyAnswer(response));
  if (summarise_) TallyAnswer(layout_.mode, AnswerFacts::Read(response), counts.tallies);
  if (releases_ != nullptr) {
    AppendCellToRows(output, start, release != nullptr ? std::string_view(release->label) : "", layout_.delimiter);
    if (summarise_ && release != nullptr) TallyRelease(release->label, counts.tallies);
  }
}

void CsvHandler::HandleMalformed(const std::vector<host::Row>& rows, const host::Row& malformed, std::string& output,
                                 RunCounts& counts) {
  const size_t start = output.size();
  answers_.WriteMalformed(rows, malformed, output);
  counts.Count(layout_.mode, host::Outcome::kFailed);
  if (summarise_) TallyFailure(layout_.mode, "", "malformed row", rows.size(), counts.tallies);
  // The empty release cell keeps these rows as wide as the grouped ones.
  if (releases_ != nullptr) AppendCellToRows(output, start, "", layout_.delimiter);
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
      // Keeps the first offender; the pointer stays valid because rows_ is not resized again
      // before it is used.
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
      HandleMalformed(rows_, *malformed, output, counts);
      continue;
    }
    HandleSpell(rows_, output, counts);
  }
  std::string_view notes;
  // Notes follow the last spell, so they can be reached only after all rows have been read.
  if (GetText(in, notes)) counts.messages.append(notes);
}

}  // namespace tarrow::tool
