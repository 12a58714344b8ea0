/*
 * Turns a parsed answer, or a spell that could not be sent, into output rows by pushing cells into
 * a sink from left to right. Both flatten functions share InputCells and OutputCells, then add two
 * flags and the errors, so their rows have the same columns. OutputColumnNames repeats that order
 * by hand and must change together with them.
 */
#include "host/AnswerColumns.h"

#include "host/ErrorText.h"
#include "host/Outcome.h"

namespace tarrow::host {

namespace {

using rapidjson::Value;

// A JSON null stands in for a missing episode or response: MemberOf finds no member in it, so its
// output fields are still sent, with null values.
const Value kNone;

const Value* MemberOf(const Value& object, const std::string& name) {
  if (!object.IsObject()) return nullptr;
  // StringRef points at the name without copying it, which is enough for a search.
  auto member = object.FindMember(rapidjson::StringRef(name.data(), name.size()));
  return member == object.MemberEnd() ? nullptr : &member->value;
}

void InputCells(const ColumnLayout& layout, const Row& row, AnswerSink& sink) {
  auto inputCell = [&](std::ptrdiff_t column) {
    // A row shorter than the header gives empty cells, which keeps later columns in place.
    sink.Text(static_cast<size_t>(column) < row.cells.size() ? row.cells[static_cast<size_t>(column)] : "");
  };
  if (layout.idColumn >= 0) inputCell(layout.idColumn);
  // One column may serve as both Id and key; it is then written once, and OutputColumnNames makes
  // the same test.
  if (layout.keyColumn >= 0 && layout.keyColumn != layout.idColumn) inputCell(layout.keyColumn);
  for (size_t column : layout.keptColumns) inputCell(static_cast<std::ptrdiff_t>(column));
}

void OutputCells(const ColumnLayout& layout, const Value& episode, const Value& response, AnswerSink& sink) {
  const ModeSchema* schema = layout.schema;
  if (schema == nullptr) return;
  for (const auto& field : schema->outputEpisodeFields) sink.Output(field, MemberOf(episode, field.name));
  if (!schema->hideSpellOutput)
    for (const auto& field : schema->outputSpellFields) sink.Output(field, MemberOf(response, field.name));
}

}  // namespace

void AnswerSink::Output(const SchemaField&, const Value* value) {
  Text(value != nullptr ? ValueText(*value) : std::string());
}

void AnswerSink::Errors(const Value* spell, const Value* episode, std::string_view note) {
  std::string text;
  if (spell != nullptr) AppendErrorText(text, *spell, "spell ");
  // A note replaces the whole text, including any spell errors gathered above.
  if (!note.empty()) text = note;
  else if (episode != nullptr) AppendErrorText(text, *episode, "");
  Text(text);
}

bool CountField(std::string_view name) {
  return name == "EpiDur" || name == "EpiCount" || name == "CRITICALCAREDAYS" || name == "Calc_CC_Days";
}

std::vector<std::string> OutputColumnNames(const ColumnLayout& layout) {
  std::vector<std::string> names;
  if (layout.idColumn >= 0) names.push_back("Id");
  if (layout.keyColumn >= 0 && layout.keyColumn != layout.idColumn) names.push_back(layout.keyName);
  for (size_t column : layout.keptColumns) names.push_back(layout.header[column]);
  if (layout.schema != nullptr) {
    for (const auto& field : layout.schema->outputEpisodeFields) names.push_back(field.name);
    if (!layout.schema->hideSpellOutput)
      for (const auto& field : layout.schema->outputSpellFields) names.push_back("Spell_" + field.name);
  }
  names.push_back("Success");
  names.push_back("Spell_Success");
  names.push_back("Errors");
  return names;
}

void FlattenAnswer(const ColumnLayout& layout, const std::vector<Row>& rows, const Value& response,
                   AnswerSink& sink) {
  const Value* episodes = MemberOf(response, "Episodes");
  // A member that is not an array is treated as absent, so the rows get the note below.
  if (episodes != nullptr && !episodes->IsArray()) episodes = nullptr;
  const bool spellSuccess = SuccessOf(response);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows and episodes are paired by index. With three rows and two episodes, the third row gets
    // kNone.
    const Value& episode =
        episodes != nullptr && i < episodes->Size() ? (*episodes)[static_cast<rapidjson::SizeType>(i)] : kNone;
    InputCells(layout, rows[i], sink);
    OutputCells(layout, episode, response, sink);
    sink.Flag(SuccessOf(episode));
    sink.Flag(spellSuccess);
    sink.Errors(&response, &episode, episodes == nullptr ? "the plug-in could not use the request" : "");
    sink.EndRow();
  }
}

void FlattenMalformed(const ColumnLayout& layout, const std::vector<Row>& rows, const Row& malformed,
                      AnswerSink& sink) {
  const size_t headerCells = layout.header.size();
  for (const Row& row : rows) {
    // A row of 4 cells under a header of 5 reports its own count; a well-formed row of the same
    // spell points to the malformed line instead.
    std::string note =
        row.cells.size() != headerCells
            ? std::to_string(row.cells.size()) + " columns where the header has " + std::to_string(headerCells)
            : "not grouped: line " + std::to_string(malformed.line) + " of this spell is malformed";
    InputCells(layout, row, sink);
    OutputCells(layout, kNone, kNone, sink);
    sink.Flag(false);
    sink.Flag(false);
    sink.Errors(nullptr, nullptr, note);
    sink.EndRow();
  }
}

}  // namespace tarrow::host
