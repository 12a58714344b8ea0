#include "CsvHandler.h"

#include <rapidjson/document.h>

#include "PluginLibrary.h"
#include "Progress.h"
#include "ReleaseSet.h"
#include "RunSummary.h"
#include "WireFormat.h"

namespace tarrow::tool {

namespace {

// A request counts as grouped only when its spell and every episode succeeded.
bool AllSucceeded(const rapidjson::Value& response) {
  if (!SuccessOf(response)) return false;
  auto episodes = response.FindMember("Episodes");
  if (episodes == response.MemberEnd() || !episodes->value.IsArray()) return true;
  for (const auto& episode : episodes->value.GetArray())
    if (!SuccessOf(episode)) return false;
  return true;
}

}  // namespace

CsvHandler::CsvHandler(PluginLibrary& plugin, const CsvLayout& layout)
    : plugin_(plugin), layout_(layout), requests_(layout), answers_(layout) {}

std::unique_ptr<WorkHandler> CsvHandler::Copy() const {
  auto copy = std::make_unique<CsvHandler>(plugin_, layout_);
  copy->summarise_ = summarise_;
  copy->UseReleases(releases_, dateColumn_);
  return copy;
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
    const CsvRow* malformed = nullptr;
    for (auto& row : rows_) {
      uint64_t cellCount = 0;
      GetU64(in, row.line);
      GetU64(in, cellCount);
      row.cells.resize(cellCount);
      for (auto& cell : row.cells) GetText(in, cell);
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
      Malformed(*malformed, output, counts);
      continue;
    }
    Answer(output, counts);
  }
  std::string_view notes;
  if (GetText(in, notes)) counts.messages.append(notes);
}

void CsvHandler::Malformed(const CsvRow& malformed, std::string& output, RunCounts& counts) {
  const size_t start = output.size();
  answers_.WriteMalformed(rows_, malformed, output);
  counts.Count(layout_.mode, false);
  if (summarise_) TallyFailure(layout_.mode, "", "malformed row", rows_.size(), counts.tallies);
  if (releases_ != nullptr) AppendCellToRows(output, start, "", layout_.delimiter);
}

void CsvHandler::Answer(std::string& output, RunCounts& counts) {
  const size_t start = output.size();
  const Release* release = nullptr;
  std::string outside;
  if (releases_ != nullptr) {
    const std::string_view date = dateColumn_ < rows_[0].cells.size() ? rows_[0].cells[dateColumn_] : "";
    release = releases_->Find(date);
    if (release == nullptr) outside = OutsideReleasesAnswer(layout_.header[dateColumn_], date, rows_.size());
  }
  PluginLibrary& plugin = release != nullptr ? *release->plugin : plugin_;
  std::string_view answer = outside.empty() ? plugin.Process(requests_.Build(rows_)) : std::string_view(outside);
  rapidjson::Document response;
  response.Parse(answer.data(), answer.size());
  if (response.HasParseError()) response.SetObject();
  answers_.WriteGrouped(rows_, response, output);
  counts.Count(layout_.mode, AllSucceeded(response));
  if (summarise_) TallyAnswer(layout_.mode, AnswerFacts::Read(response), counts.tallies);
  if (releases_ != nullptr) {
    AppendCellToRows(output, start, release != nullptr ? std::string_view(release->label) : "", layout_.delimiter);
    if (summarise_ && release != nullptr) TallyRelease(release->label, counts.tallies);
  }
}

}  // namespace tarrow::tool
