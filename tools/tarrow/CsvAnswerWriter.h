// Writes the output of a CSV extract: the header row, then one row per input
// row with its Id and key, the kept columns, the mode's output fields, the success flags and
// the errors as text. Cells are quoted when they need it.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>
#include <vector>

#include "CsvLayout.h"
#include "CsvRequestBuilder.h"

namespace tarrow::tool {

class CsvAnswerWriter {
 public:
  explicit CsvAnswerWriter(const CsvLayout& layout) : layout_(layout) {}

  void WriteHeader(std::string& out) const;

  // The rows of a spell that was grouped: `response` is the plug-in's parsed
  // answer, an empty object when it could not use the request.
  void WriteGrouped(const std::vector<CsvRow>& rows, const rapidjson::Value& response, std::string& out) const;
  // The rows of a spell that was not sent because `malformed` (one of them)
  // does not have the header's number of cells.
  void WriteMalformed(const std::vector<CsvRow>& rows, const CsvRow& malformed, std::string& out) const;

 private:
  void WriteRow(const CsvRow& row, const rapidjson::Value& episode, const rapidjson::Value& response,
                bool success, bool spellSuccess, std::string_view errors, std::string& out) const;

  const CsvLayout& layout_;
};

// Appends one cell, quoted when it holds the delimiter, a quote or a line end.
void AppendCsvCell(std::string& out, std::string_view cell, bool first, char delimiter);

// The spell's "Success", false when absent.
bool SuccessOf(const rapidjson::Value& object);

}  // namespace tarrow::tool
