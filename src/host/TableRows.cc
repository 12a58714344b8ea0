/*
 * Carries a whole table through grouping in two steps. BuildTableRequests maps the columns, cuts
 * the rows into spans by spell key and builds one request per span. FlattenTableAnswers takes the
 * same layout, table and spans again, with the answers in the order of the requests, and writes
 * the output column by column through ColumnCells.
 */
#include "host/TableRows.h"

#include <rapidjson/document.h>

#include "host/AnswerColumns.h"
#include "host/Outcome.h"
#include "host/RequestBuilder.h"

namespace tarrow::host {

namespace {

// Fills the output columns one cell after another.
class ColumnCells : public AnswerSink {
 public:
  explicit ColumnCells(std::vector<std::vector<std::string>>& cells) : cells_(cells) {}
  // Each text goes to the next column, so a row may bring at most as many texts as there are
  // output columns before EndRow starts over.
  void Text(std::string_view text) override { cells_[column_++].emplace_back(text); }
  void EndRow() override { column_ = 0; }

 private:
  std::vector<std::vector<std::string>>& cells_;
  size_t column_ = 0;
};

std::vector<Row> RowsOf(const Table& table, SpellSpan span) {
  std::vector<Row> rows(span.count);
  for (size_t i = 0; i < span.count; ++i) {
    const auto& cells = table.rows[span.first + i];
    rows[i].line = span.first + i + 1;
    rows[i].cells.assign(cells.begin(), cells.end());
  }
  return rows;
}

}  // namespace

TableRequests BuildTableRequests(const Table& table, const ModeSchema& mode, const ColumnOptions& options,
                                 const std::string& tableName) {
  TableRequests result;
  LayoutResult mapped = MapColumns(table.columns, tableName, mode, options);
  // Taken before the status check, so that a refused table still hands back its warnings.
  result.warnings = std::move(mapped.warnings);
  if (!mapped.status.ok()) {
    result.status = mapped.status;
    return result;
  }
  result.layout = std::move(mapped.layout);
  const ColumnLayout& layout = *result.layout;
  // Every row is measured before the loop below indexes the key column, which has no bounds check
  // of its own.
  for (size_t i = 0; i < table.rows.size(); ++i) {
    if (table.rows[i].size() != table.columns.size()) {
      result.status = Status::Error(tableName + ": row " + std::to_string(i + 1) + " has " +
                                    std::to_string(table.rows[i].size()) + " cells where the table has " +
                                    std::to_string(table.columns.size()) + " columns");
      result.layout.reset();
      return result;
    }
  }
  const std::ptrdiff_t key = layout.keyColumn;
  uint64_t blankKeys = 0;
  for (size_t i = 0; i < table.rows.size(); ++i) {
    if (key >= 0 && BlankKey(table.rows[i][static_cast<size_t>(key)])) ++blankKeys;
    // The first row never continues a spell, so spells.back() has a span to extend. Keys a, a, "",
    // "", b give the spans {0,2}, {2,1}, {3,1} and {4,1}; with a negative key column each row is
    // its own spell.
    const bool continues = key >= 0 && i > 0 &&
                           ContinuesSpell(table.rows[i - 1][static_cast<size_t>(key)],
                                          table.rows[i][static_cast<size_t>(key)]);
    if (continues) ++result.spells.back().count;
    else result.spells.push_back({i, 1});
  }
  if (blankKeys > 0) result.warnings.push_back(BlankKeyWarning(tableName, layout.keyName, blankKeys));
  RequestBuilder builder(layout);
  result.requests.reserve(result.spells.size());
  for (SpellSpan span : result.spells) result.requests.emplace_back(builder.Build(RowsOf(table, span)));
  return result;
}

TableColumns FlattenTableAnswers(const ColumnLayout& layout, const Table& table, const std::vector<SpellSpan>& spells,
                                 const std::vector<std::string>& answers) {
  TableColumns out;
  out.names = OutputColumnNames(layout);
  out.cells.resize(out.names.size());
  ColumnCells sink(out.cells);
  for (size_t s = 0; s < spells.size(); ++s) {
    rapidjson::Document response;
    if (s < answers.size()) response.Parse(answers[s].data(), answers[s].size());
    // A missing or unparsable answer becomes an empty object, so its spell still passes through
    // flattening and the outcome count.
    if (s >= answers.size() || response.HasParseError()) response.SetObject();
    FlattenAnswer(layout, RowsOf(table, spells[s]), response, sink);
    out.counts.Count(layout.mode, ClassifyAnswer(response));
  }
  return out;
}

}  // namespace tarrow::host
