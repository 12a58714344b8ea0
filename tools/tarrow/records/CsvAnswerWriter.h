// Writes the output of a CSV extract in the host core's column layout (see
// host/AnswerColumns.h): the header row, then one row per input row. Cells
// are quoted when they need it.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/AnswerColumns.h"
#include "host/ColumnLayout.h"
#include "host/RequestBuilder.h"

namespace tarrow::tool {

class CsvAnswerWriter {
 public:
  explicit CsvAnswerWriter(const host::ColumnLayout& layout) : layout_(layout) {}

  void WriteHeader(std::string& out) const;

  // The rows of a spell that was grouped: `response` is the plug-in's parsed
  // answer, an empty object when it could not use the request.
  void WriteGrouped(const std::vector<host::Row>& rows, const rapidjson::Value& response, std::string& out) const;
  // The rows of a spell that was not sent because `malformed` (one of them)
  // does not have the header's number of cells.
  void WriteMalformed(const std::vector<host::Row>& rows, const host::Row& malformed, std::string& out) const;

 private:
  const host::ColumnLayout& layout_;
};

// Appends one cell, quoted when it holds the delimiter, a quote or a line end.
void AppendCsvCell(std::string& out, std::string_view cell, bool first, char delimiter);

}  // namespace tarrow::tool
