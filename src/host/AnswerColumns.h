// Flattens the plug-in's answers into one output row per input row, the same
// in every host: Id and the spell key, the kept columns, the mode's episode
// output fields, its spell output fields prefixed "Spell_" (for modes that
// show them), Success, Spell_Success and Errors. A host gives a sink that
// stores each cell as it likes (quoted CSV text, typed columns of a frame);
// the default forms are the tool's: arrays joined with ";", flags as
// true/false, errors as the text of ErrorText.h.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/ColumnLayout.h"
#include "host/RequestBuilder.h"

namespace tarrow::host {

// Receives the cells of the output rows, left to right, then EndRow.
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  // A cell copied from the input (Id, key, kept columns) or a text output.
  virtual void Text(std::string_view text) = 0;
  // An output field of the answer; `value` is null when the answer leaves it out.
  virtual void Output(const SchemaField& field, const rapidjson::Value* value);
  virtual void Flag(bool value) { Text(value ? "true" : "false"); }
  // The row's errors: the spell's (may be null) then the episode's (may be
  // null), or `note` when the row got no answer of its own.
  virtual void Errors(const rapidjson::Value* spell, const rapidjson::Value* episode, std::string_view note);
  virtual void EndRow() = 0;
};

// Whether an output field holds a count or a number of days (EpiDur,
// EpiCount, CRITICALCAREDAYS, Calc_CC_Days): a host with typed columns gives
// it an integer column that may hold missing values.
bool CountField(std::string_view name);

// The names of the output columns, in row order.
std::vector<std::string> OutputColumnNames(const ColumnLayout& layout);

// The rows of a spell that was grouped: `response` is the plug-in's parsed
// answer, an empty object when it could not use the request.
void FlattenAnswer(const ColumnLayout& layout, const std::vector<Row>& rows, const rapidjson::Value& response,
                   AnswerSink& sink);

// The rows of a spell that was not sent because `malformed` (one of them)
// does not have the layout's number of cells: each is a failed row.
void FlattenMalformed(const ColumnLayout& layout, const std::vector<Row>& rows, const Row& malformed,
                      AnswerSink& sink);

}  // namespace tarrow::host
