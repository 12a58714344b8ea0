/*
 * Groups a data frame of text columns spell by spell into output vectors with as many rows. The
 * column names are first mapped to a layout, which fixes the output names and, through them, the
 * type of each vector. Neighbouring rows of one key then form a request, whose answer is parsed
 * and flattened through a sink into vectors the result list already holds. The sink keeps its own
 * column and row cursor, so the vectors, their kinds and the order of its calls must agree.
 * Refused columns come back as a message in the list, while a malformed frame raises an R error.
 */
#include "FrameGrouping.h"

#include <rapidjson/document.h>

#include <charconv>
#include <unordered_set>

#include "host/AnswerColumns.h"
#include "host/ColumnLayout.h"
#include "host/ErrorText.h"
#include "host/Outcome.h"
#include "host/RequestBuilder.h"
#include "host/RunCounts.h"
#include "host/SpellKey.h"

namespace tarrow::r {

namespace {

// Spells between checks for the user's interrupt.
constexpr size_t kInterruptEvery = 4096;

// Empty text takes R's shared blank string, so the data pointer of an empty view, which may be
// null, is not passed on.
SEXP Utf8(std::string_view text) {
  if (text.empty()) return R_BlankString;
  return Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_UTF8);
}

// The text of an R string in UTF-8, "" for NA; valid while the vector lives.
std::string_view CellText(SEXP cell) {
  // NA_STRING is a real string holding the letters NA, so without this test a missing cell would
  // read as that text.
  if (cell == NA_STRING) return {};
  // UTF-8 and ASCII strings come back as they are, without a copy.
  const char* text = Rf_translateCharUTF8(cell);
  // An unchanged pointer means the cell's own length holds and no scan is needed. A re-encoded
  // string sits in another buffer and can have another byte count, so it is measured.
  return std::string_view(text, text == CHAR(cell) ? static_cast<size_t>(LENGTH(cell)) : strlen(text));
}

// Picks both the R type a column is allocated with (character, logical, integer) and the way the
// sink writes it; the two must match, because INTEGER or LOGICAL on a vector of another type is an
// R error.
enum class Kind { kText, kFlag, kCount };

// Writes the flattened rows into the output vectors, one cell after another.
class VectorSink : public host::AnswerSink {
 public:
  // Keeps a reference to kinds, which must outlive the sink, and needs one kind per column in the
  // same order.
  VectorSink(const Rcpp::List& columns, const std::vector<Kind>& kinds) : kinds_(kinds) {
    for (R_xlen_t c = 0; c < columns.size(); ++c) columns_.push_back(columns[c]);
  }
  void Text(std::string_view text) override { SET_STRING_ELT(columns_[column_++], row_, Utf8(text)); }
  // The kind is read at the current column before the cursor moves. Each branch moves it exactly
  // once, the last one through Text. A null value still fills its cell with NA, so later cells
  // stay in their columns.
  void Output(const host::SchemaField&, const rapidjson::Value* value) override {
    if (kinds_[column_] == Kind::kCount) {
      INTEGER(columns_[column_++])[row_] = value != nullptr ? Count(host::ValueText(*value)) : NA_INTEGER;
    } else if (value == nullptr) {
      SET_STRING_ELT(columns_[column_++], row_, NA_STRING);
    } else {
      Text(host::ValueText(*value));
    }
  }
  // Does not consult kinds_: the call has to arrive when the cursor stands on a column allocated
  // as logical.
  void Flag(bool value) override { LOGICAL(columns_[column_++])[row_] = value ? 1 : 0; }
  void EndRow() override {
    column_ = 0;
    ++row_;
  }

 private:
  // A whole number that fits, else NA.
  static int Count(std::string_view text) {
    int value = 0;
    // The whole text must be consumed: "12" gives 12, but "12.5" stops at the point and gives NA,
    // as do "" and "3000000000", which overflows int.
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && value != NA_INTEGER ? value : NA_INTEGER;
  }

  std::vector<SEXP> columns_;  // protected by the list they belong to
  const std::vector<Kind>& kinds_;
  size_t column_ = 0;
  R_xlen_t row_ = 0;
};

// Builds the one list shape that both outcomes share, so the R side can read the same five names
// after success and refusal.
Rcpp::List Result(SEXP error, const std::vector<std::string>& warnings, SEXP columns, SEXP input, SEXP counts) {
  return Rcpp::List::create(Rcpp::Named("error") = error, Rcpp::Named("warnings") = Rcpp::wrap(warnings),
                            Rcpp::Named("columns") = columns, Rcpp::Named("input") = input,
                            Rcpp::Named("counts") = counts);
}

Rcpp::List Refused(const std::string& message, const std::vector<std::string>& warnings) {
  return Result(Rcpp::wrap(message), warnings, R_NilValue, R_NilValue, R_NilValue);
}

// Which input column each output column copies (Id, the key, the kept ones), 1-based.
Rcpp::IntegerVector CopiedColumns(const host::ColumnLayout& layout, size_t outputs) {
  // Starts as zeros, and 0 stays for outputs that copy nothing. The order here must be that of the
  // output names. With idColumn 0, keyColumn 2, kept column 4 and 8 outputs the result is 1, 3, 5,
  // 0, 0, 0, 0, 0.
  Rcpp::IntegerVector input(outputs);
  R_xlen_t at = 0;
  if (layout.idColumn >= 0) input[at++] = static_cast<int>(layout.idColumn) + 1;
  // A key that is also the Id column is listed once; a second entry would shift every kept column
  // by one.
  if (layout.keyColumn >= 0 && layout.keyColumn != layout.idColumn) input[at++] = static_cast<int>(layout.keyColumn) + 1;
  for (size_t column : layout.keptColumns) input[at++] = static_cast<int>(column) + 1;
  return input;
}

}  // namespace

Rcpp::List GroupFrame(Grouper& grouper, Rcpp::List columns, const std::vector<std::string>& names,
                      const FrameOptions& options) {
  std::string error;
  const host::ModeSchema* mode = grouper.schema().ParseModeName(options.mode, error);
  if (mode == nullptr) return Refused(error, {});
  host::LayoutResult mapped =
      host::MapColumns(names, options.tableName, *mode, host::ColumnOptions{options.spellKey, options.keep, ','});
  // Taken before the status check, so that a refusal also carries the warnings gathered while
  // mapping.
  std::vector<std::string> warnings = std::move(mapped.warnings);
  if (!mapped.status.ok()) return Refused(mapped.status.message(), warnings);
  // Refers into mapped, which therefore has to live as long as the layout, the builder and the
  // loop use it.
  const host::ColumnLayout& layout = *mapped.layout;
  // Lists the numeric columns that feed array fields, such as "A, B". The bounds test lets
  // options.numeric be shorter than the frame.
  std::string numbers;
  for (const auto& field : layout.fields)
    for (const auto& part : field.parts)
      if (field.array && part.column < options.numeric.size() && options.numeric[part.column])
        numbers += (numbers.empty() ? "" : ", ") + names[part.column];
  if (!numbers.empty())
    warnings.push_back(options.tableName + ": code columns held as numbers, so codes may have lost leading zeros: " +
                       numbers + " (read the extract with colClasses = \"character\")");

  const size_t width = names.size();
  // Bare handles without protection of their own; columns keeps the vectors alive during the call.
  std::vector<SEXP> cells(width);
  for (size_t c = 0; c < width; ++c) cells[c] = columns[static_cast<R_xlen_t>(c)];
  const R_xlen_t rows = width > 0 ? Rf_xlength(cells[0]) : 0;
  // The loops below use STRING_ELT with row numbers taken from the first column, so each column
  // must be a character vector of that same length.
  for (size_t c = 0; c < width; ++c)
    if (TYPEOF(cells[c]) != STRSXP || Rf_xlength(cells[c]) != rows)
      Rcpp::stop("tarrow: the column " + names[c] + " is not a text column of the frame's length");
  // The column must not be negative, the layout's mark for an absent one, so callers test it
  // first.
  auto cellAt = [&](std::ptrdiff_t column, R_xlen_t row) {
    return CellText(STRING_ELT(cells[static_cast<size_t>(column)], row));
  };

  const std::vector<std::string> outputNames = host::OutputColumnNames(layout);
  const Rcpp::IntegerVector copied = CopiedColumns(layout, outputNames.size());
  std::vector<Kind> kinds(outputNames.size(), Kind::kText);
  Rcpp::List out(outputNames.size());
  for (size_t c = 0; c < outputNames.size(); ++c) {
    std::string_view name = outputNames[c];
    // A spell-level output gets the same kind as its row-level namesake, because the prefix is
    // dropped before the name is looked up.
    if (name.starts_with("Spell_")) name.remove_prefix(6);
    // The last three columns are always Success, Spell_Success and Errors.
    if (c + 3 >= outputNames.size() && c + 1 < outputNames.size()) kinds[c] = Kind::kFlag;
    else if (copied[static_cast<R_xlen_t>(c)] == 0 && c + 3 < outputNames.size() && host::CountField(name))
      kinds[c] = Kind::kCount;
    // With 10 outputs, columns 7 and 8 (from 0) are flags and 9 is text. A column copied from the
    // input stays text even if its name is that of a count.
    const SEXPTYPE type = kinds[c] == Kind::kFlag ? LGLSXP : kinds[c] == Kind::kCount ? INTSXP : STRSXP;
    // Stored in the list at once, which protects the new vector from the collector during the next
    // allocation.
    out[static_cast<R_xlen_t>(c)] = Rf_allocVector(type, rows);
  }
  out.attr("names") = Rcpp::wrap(outputNames);

  host::RequestBuilder builder(layout);
  VectorSink sink(out, kinds);
  host::OutcomeCounts counts;
  std::vector<host::Row> spell;
  uint64_t blankKeys = 0;
  uint64_t keysNamed = 0;
  // Holds views of the key cells rather than copies, so it relies on the input strings staying
  // alive for the whole loop.
  std::unordered_set<std::string_view> keysSeen;
  size_t spells = 0;
  // Each pass takes the rows from first up to, but not including, end. Without a key column end
  // stays first + 1 and each row is its own spell.
  for (R_xlen_t first = 0; first < rows;) {
    R_xlen_t end = first + 1;
    if (layout.keyColumn >= 0) {
      // Only neighbouring rows are joined, so a key that returns later opens a new spell. That
      // repeat is found in keysSeen and warned about until kNamedKeysAgain warnings have been
      // given. Blank keys are counted once per spell and do not enter the set.
      const std::string_view key = cellAt(layout.keyColumn, first);
      const bool blank = host::BlankKey(key);
      if (blank) ++blankKeys;
      else if (!keysSeen.insert(key).second && keysNamed++ < host::kNamedKeysAgain)
        warnings.push_back(host::KeyAgainWarning(options.tableName, static_cast<uint64_t>(first) + 1, std::string(key)));
      while (end < rows && host::ContinuesSpell(key, cellAt(layout.keyColumn, end))) ++end;
    }
    // The vector is reused between spells; rows that remain keep their cell storage, and the loop
    // below overwrites each cell.
    spell.resize(static_cast<size_t>(end - first));
    for (R_xlen_t row = first; row < end; ++row) {
      host::Row& cellsOfRow = spell[static_cast<size_t>(row - first)];
      cellsOfRow.line = static_cast<uint64_t>(row) + 1;
      cellsOfRow.cells.resize(width);
      for (size_t c = 0; c < width; ++c) cellsOfRow.cells[c] = CellText(STRING_ELT(cells[c], row));
    }
    // The view points into the plug-in copy's buffer and lasts until its next call, so it is
    // parsed within the same pass.
    const std::string_view answer = grouper.plugin().Process(builder.Build(spell));
    rapidjson::Document response;
    response.Parse(answer.data(), answer.size());
    // An unreadable answer is replaced by an empty object, so this spell is still flattened and
    // counted and the run goes on.
    if (response.HasParseError()) response.SetObject();
    // Spells are flattened in frame order, which lets the sink's running row number match the
    // input row.
    host::FlattenAnswer(layout, spell, response, sink);
    counts.Count(layout.mode, host::ClassifyAnswer(response));
    first = end;
    if (++spells % kInterruptEvery == 0) Rcpp::checkUserInterrupt();
  }
  if (blankKeys > 0) warnings.push_back(host::BlankKeyWarning(options.tableName, layout.keyName, blankKeys));
  Rcpp::IntegerVector tally = {static_cast<int>(counts.records), static_cast<int>(counts.grouped),
                               static_cast<int>(counts.noHrg), static_cast<int>(counts.failed())};
  return Result(R_NilValue, warnings, out, copied, tally);
}

}  // namespace tarrow::r
