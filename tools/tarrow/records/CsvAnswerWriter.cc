/*
 * Turns a spell's rows and answer into CSV text. The host core decides which cells make up each
 * output row and sends them to a small sink, which separates and quotes them through AppendCsvCell
 * and ends the row. Header, grouped and malformed rows take the same path, so they share one
 * layout and delimiter.
 */
#include "records/CsvAnswerWriter.h"

#include <csv.h>

namespace tarrow::tool {

namespace {

// The host core's cells as CSV text, one line per row.
class CsvCells : public host::AnswerSink {
 public:
  CsvCells(std::string& out, char delimiter) : out_(out), delimiter_(delimiter) {}
  void Text(std::string_view text) override {
    AppendCsvCell(out_, text, first_, delimiter_);
    first_ = false;
  }
  void EndRow() override {
    out_ += '\n';
    first_ = true;
  }

 private:
  std::string& out_;
  char delimiter_;
  bool first_ = true;
};

}  // namespace

void AppendCsvCell(std::string& out, std::string_view cell, bool first, char delimiter) {
  if (!first) out += delimiter;
  const char special[] = {delimiter, '"', '\r', '\n'};
  if (cell.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos) {
    out.append(cell);
    return;
  }
  size_t at = out.size();
  // The worst case is a cell made wholly of quotes: each doubles, plus the two around it. For a"b
  // this reserves 3 * 2 + 2 = 8 bytes; csv_write fills 6 and the next resize drops the rest.
  out.resize(at + cell.size() * 2 + 2);
  size_t written = csv_write(out.data() + at, out.size() - at, cell.data(), cell.size());
  out.resize(at + written);
}

void CsvAnswerWriter::WriteHeader(std::string& out) const {
  CsvCells cells(out, layout_.delimiter);
  for (const std::string& name : host::OutputColumnNames(layout_)) cells.Text(name);
  cells.EndRow();
}

void CsvAnswerWriter::WriteGrouped(const std::vector<host::Row>& rows, const rapidjson::Value& response,
                                   std::string& out) const {
  CsvCells cells(out, layout_.delimiter);
  host::FlattenAnswer(layout_, rows, response, cells);
}

void CsvAnswerWriter::WriteMalformed(const std::vector<host::Row>& rows, const host::Row& malformed,
                                     std::string& out) const {
  CsvCells cells(out, layout_.delimiter);
  host::FlattenMalformed(layout_, rows, malformed, cells);
}

}  // namespace tarrow::tool
