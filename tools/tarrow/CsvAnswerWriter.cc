/*
 * Turns the plug-in's JSON answers into CSV rows, one for each input row. WriteGrouped pairs the
 * rows of a spell with the episodes of its response by position, and WriteMalformed fills in for a
 * spell that was not grouped; both go through WriteRow. WriteHeader and WriteRow choose their
 * columns by the same conditions in the same order, so a change to one must be made in the other
 * or cells end up under the wrong names.
 */
#include "CsvAnswerWriter.h"

#include <csv.h>

namespace tarrow::tool {

namespace {

using rapidjson::Value;

// The readable text of a response cell: a string as it is, an array joined with ";".
std::string CellText(const Value& object, const std::string& name) {
  if (!object.IsObject()) return {};
  auto member = object.FindMember(rapidjson::StringRef(name.data(), name.size()));
  // A missing member gives an empty cell, as do numbers, nulls and nested objects further down.
  if (member == object.MemberEnd()) return {};
  const Value& value = member->value;
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  std::string joined;
  if (value.IsArray()) {
    bool first = true;
    for (const auto& element : value.GetArray()) {
      if (!first) joined += ';';
      // Cleared before the type check, so an element that is no string still keeps its place:
      // ["A", 1, "B"] gives "A;;B".
      first = false;
      if (element.IsString()) joined.append(element.GetString(), element.GetStringLength());
    }
  }
  return joined;
}

// "Field[Index]: Message 'Value'", joined with " | "; spell errors first.
void AppendErrors(std::string& out, const Value& object, const char* prefix) {
  if (!object.IsObject()) return;
  auto errors = object.FindMember("Errors");
  if (errors == object.MemberEnd() || !errors->value.IsArray()) return;
  for (const auto& error : errors->value.GetArray()) {
    // Tests the text gathered so far, so episode errors are also separated from spell errors
    // already in `out`.
    if (!out.empty()) out += " | ";
    out += prefix;
    out += CellText(error, "Field");
    std::string index = CellText(error, "Index");
    if (!index.empty()) out += "[" + index + "]";
    out += ": " + CellText(error, "Message");
    std::string value = CellText(error, "Value");
    if (!value.empty()) out += " '" + value + "'";
  }
}

// A null value standing for an absent episode or response: CellText reads it as empty and
// SuccessOf as false.
const Value kNone;

}  // namespace

void AppendCsvCell(std::string& out, std::string_view cell, bool first, char delimiter) {
  if (!first) out += delimiter;
  // The delimiter in use counts as special, so "a;b" is quoted in a semicolon file but not in a
  // comma file. The array has no terminating NUL, hence the explicit size below.
  const char special[] = {delimiter, '"', '\r', '\n'};
  if (cell.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos) {
    out.append(cell);
    return;
  }
  size_t at = out.size();
  // Room for the worst case, a cell of nothing but quotes: each is doubled and two enclose the
  // cell, so 3 bytes need up to 8. The unused part is cut off after writing.
  out.resize(at + cell.size() * 2 + 2);
  size_t written = csv_write(out.data() + at, out.size() - at, cell.data(), cell.size());
  out.resize(at + written);
}

bool SuccessOf(const Value& object) {
  if (!object.IsObject()) return false;
  auto member = object.FindMember("Success");
  // Only a JSON boolean true counts; a missing member or the string "true" does not.
  return member != object.MemberEnd() && member->value.IsBool() && member->value.GetBool();
}

void CsvAnswerWriter::WriteHeader(std::string& out) const {
  bool first = true;
  auto cell = [&](std::string_view text) {
    AppendCsvCell(out, text, first, layout_.delimiter);
    first = false;
  };
  if (layout_.idColumn >= 0) cell("Id");
  // When one column is both identifier and spell key, it is written once, under "Id".
  if (layout_.keyColumn >= 0 && layout_.keyColumn != layout_.idColumn) cell(layout_.keyName);
  for (size_t column : layout_.keptColumns) cell(layout_.header[column]);
  if (layout_.schema != nullptr) {
    for (const auto& field : layout_.schema->outputEpisodeFields) cell(field.name);
    if (!layout_.schema->hideSpellOutput)
      for (const auto& field : layout_.schema->outputSpellFields) cell("Spell_" + field.name);
  }
  cell("Success");
  cell("Spell_Success");
  cell("Errors");
  out += '\n';
}

void CsvAnswerWriter::WriteRow(const CsvRow& row, const Value& episode, const Value& response, bool success,
                               bool spellSuccess, std::string_view errors, std::string& out) const {
  bool first = true;
  auto cell = [&](std::string_view text) {
    AppendCsvCell(out, text, first, layout_.delimiter);
    first = false;
  };
  auto inputCell = [&](std::ptrdiff_t column) {
    // A row shorter than the header gives empty cells for the columns it lacks, so later cells
    // stay aligned.
    cell(static_cast<size_t>(column) < row.cells.size() ? row.cells[static_cast<size_t>(column)] : "");
  };
  if (layout_.idColumn >= 0) inputCell(layout_.idColumn);
  if (layout_.keyColumn >= 0 && layout_.keyColumn != layout_.idColumn) inputCell(layout_.keyColumn);
  for (size_t column : layout_.keptColumns) inputCell(static_cast<std::ptrdiff_t>(column));
  if (const ModeSchema* schema = layout_.schema) {
    for (const auto& field : schema->outputEpisodeFields) cell(CellText(episode, field.name));
    if (!schema->hideSpellOutput)
      for (const auto& field : schema->outputSpellFields) cell(CellText(response, field.name));
  }
  cell(success ? "true" : "false");
  cell(spellSuccess ? "true" : "false");
  cell(errors);
  out += '\n';
}

void CsvAnswerWriter::WriteGrouped(const std::vector<CsvRow>& rows, const Value& response, std::string& out) const {
  const Value* episodes = nullptr;
  if (response.IsObject()) {
    auto member = response.FindMember("Episodes");
    if (member != response.MemberEnd() && member->value.IsArray()) episodes = &member->value;
  }
  const bool spellSuccess = SuccessOf(response);
  std::string spellErrors;
  AppendErrors(spellErrors, response, "spell ");
  for (size_t i = 0; i < rows.size(); ++i) {
    // With fewer episodes than rows, the remaining rows get the null value and so report no
    // success.
    const Value& episode =
        episodes != nullptr && i < episodes->Size() ? (*episodes)[static_cast<rapidjson::SizeType>(i)] : kNone;
    // Spell errors are repeated on each row of the spell, ahead of that row's own errors.
    std::string errors = spellErrors;
    // Without an Episodes array this message replaces any spell errors.
    if (episodes == nullptr) errors = "the plug-in could not use the request";
    else AppendErrors(errors, episode, "");
    WriteRow(rows[i], episode, response, SuccessOf(episode), spellSuccess, errors, out);
  }
}

void CsvAnswerWriter::WriteMalformed(const std::vector<CsvRow>& rows, const CsvRow& malformed,
                                     std::string& out) const {
  const size_t headerCells = layout_.header.size();
  for (const CsvRow& row : rows) {
    // A row of 3 cells under a header of 5 reports its own column count; a row of the right width
    // points to the line of the malformed one.
    std::string errors =
        row.cells.size() != headerCells
            ? std::to_string(row.cells.size()) + " columns where the header has " + std::to_string(headerCells)
            : "not grouped: line " + std::to_string(malformed.line) + " of this spell is malformed";
    WriteRow(row, kNone, kNone, false, false, errors, out);
  }
}

}  // namespace tarrow::tool
