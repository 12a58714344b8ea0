/*
 * Turns a CSV extract into grouped answers in two stages that share a private byte layout. The
 * source reads a descriptor in blocks, lets libcsv cut them into rows, and packs consecutive rows
 * with the same key into units; the handler unpacks a unit, sends one JSON request per well-formed
 * spell to the plug-in and writes one output row per input row. ReadHeader must succeed before
 * Next is called, because Next relies on the layout it records. What FlushSpell and Next write,
 * Handle reads back field by field in the same order, so a change on one side needs the same
 * change on the other.
 */
#include "CsvBatch.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "PluginLibrary.h"
#include "WireFormat.h"

namespace tarrow::tool {

namespace {

// Both limits are tested only between blocks, after the parsed rows have been drained, so a unit
// may end up somewhat larger than either of them.
constexpr size_t kUnitBytes = 256 * 1024;
constexpr size_t kUnitRows = 4096;
constexpr size_t kReadBytes = 64 * 1024;
// libcsv's state before the first byte of a row; a line fed in this state
// starts a new row.
constexpr int kRowNotBegun = 0;
// The UTF-8 encoding of the byte order mark, which some programs put at the start of a text file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

using rapidjson::Value;

bool AllEmpty(const std::vector<std::string>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) { return cell.empty(); });
}

// Strips spaces and tabs only, and returns a view into the caller's text, so nothing is copied.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "Diagnosis_12" -> ("Diagnosis", 12); number 0 when the name is not numbered.
std::pair<std::string, unsigned> SplitNumbered(const std::string& name) {
  // The last underscore decides, so "A_B_3" gives ("A_B", 3). A name that starts or ends with its
  // only underscore is not numbered.
  size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore == 0 || underscore + 1 == name.size()) return {name, 0};
  unsigned number = 0;
  const char* first = name.data() + underscore + 1;
  const char* last = name.data() + name.size();
  auto [end, status] = std::from_chars(first, last, number);
  // The digits must reach the end of the name: "Diagnosis_1x" stops early and "Diagnosis_0" gives
  // zero, so both come back whole with number 0, as does a number too large for unsigned.
  if (status != std::errc() || end != last || number == 0) return {name, 0};
  return {name.substr(0, underscore), number};
}

// The length is passed explicitly because a view need not end in a zero byte.
void WriteText(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::string_view text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// The readable text of a response cell: a string as it is, an array joined with ";".
std::string CellText(const Value& object, const std::string& name) {
  // Callers may pass a null value for an episode that the response lacks; it yields empty text, as
  // a missing member does.
  if (!object.IsObject()) return {};
  auto member = object.FindMember(rapidjson::StringRef(name.data(), name.size()));
  if (member == object.MemberEnd()) return {};
  const Value& value = member->value;
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  std::string joined;
  // An element that is not a string still takes its place: ["A", 1, "B"] becomes "A;;B". A value
  // that is neither string, boolean nor array, such as a number or null, leaves the text empty.
  if (value.IsArray()) {
    bool first = true;
    for (const auto& element : value.GetArray()) {
      if (!first) joined += ';';
      first = false;
      if (element.IsString()) joined.append(element.GetString(), element.GetStringLength());
    }
  }
  return joined;
}

bool SuccessOf(const Value& object) {
  // Anything but a boolean true counts as failure, including a null value, a missing member and
  // the string "true".
  if (!object.IsObject()) return false;
  auto member = object.FindMember("Success");
  return member != object.MemberEnd() && member->value.IsBool() && member->value.GetBool();
}

// "Field[Index]: Message 'Value'", joined with " | "; spell errors first.
void AppendErrors(std::string& out, const Value& object, const char* prefix) {
  if (!object.IsObject()) return;
  auto errors = object.FindMember("Errors");
  if (errors == object.MemberEnd() || !errors->value.IsArray()) return;
  for (const auto& error : errors->value.GetArray()) {
    // The separator depends on what is already in the text, so a second call can add episode
    // errors behind the spell errors.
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

// One unpacked input row. The cells are views and own no text, so the unit they were read from
// must stay unchanged until the spell's rows are written.
struct RowView {
  uint64_t line = 0;
  std::vector<std::string_view> cells;
};

}  // namespace

void AppendCsvCell(std::string& out, std::string_view cell, bool first) {
  if (!first) out += ',';
  if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(cell);
    return;
  }
  // In the worst case each byte is a quote that has to be doubled, plus the two enclosing quotes.
  // For a"b, 3 bytes, 8 are reserved, csv_write fills 6 and the rest is cut off again.
  size_t at = out.size();
  out.resize(at + cell.size() * 2 + 2);
  size_t written = csv_write(out.data() + at, out.size() - at, cell.data(), cell.size());
  out.resize(at + written);
}

// The order and conditions here must match those in Handle, or the values would stand under the
// wrong names. When the key column is also the Id column it is written once, as "Id".
void CsvLayout::WriteHeader(std::string& out) const {
  bool first = true;
  auto cell = [&](std::string_view text) {
    AppendCsvCell(out, text, first);
    first = false;
  };
  if (idColumn >= 0) cell("Id");
  if (keyColumn >= 0 && keyColumn != idColumn) cell(keyName);
  if (schema != nullptr) {
    for (const auto& field : schema->outputEpisodeFields) cell(field.name);
    if (!schema->hideSpellOutput)
      for (const auto& field : schema->outputSpellFields) cell("Spell_" + field.name);
  }
  cell("Success");
  cell("Spell_Success");
  cell("Errors");
  out += '\n';
}

CsvSource::CsvSource(int fd, std::string name, uint64_t totalBytes)
    : fd_(fd), name_(std::move(name)), totalBytes_(totalBytes) {
  // Strict parsing: a stray quote is reported with its line rather than
  // swallowing the rows after it.
  csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
}

// Frees the parser's buffer only; the descriptor is not closed here.
CsvSource::~CsvSource() { csv_free(&parser_); }

// Called by libcsv at the end of a cell. The bytes are copied because libcsv reuses its buffer for
// the next cell.
void CsvSource::OnCell(void* text, size_t size, void* self) {
  auto& source = *static_cast<CsvSource*>(self);
  source.row_.cells.emplace_back(text != nullptr ? static_cast<const char*>(text) : "", size);
}

void CsvSource::OnRowEnd(int, void* self) {
  auto& source = *static_cast<CsvSource*>(self);
  source.row_.line = source.rowStart_;
  source.rows_.push_back(std::move(source.row_));
  // A moved-from row has no defined content, so a fresh one is set up before the next cell
  // arrives.
  source.row_ = Row();
}

// Hands the block to libcsv one line at a time, so that line_ is right when a row ends or an error
// is found. A line may be split over two blocks; atLineStart_ carries that over, so the second
// half is not counted as a new line.
void CsvSource::Feed(const char* data, size_t size) {
  while (size > 0 && error_.empty()) {
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', size));
    size_t piece = newline != nullptr ? static_cast<size_t>(newline - data) + 1 : size;
    if (atLineStart_) {
      ++line_;
      // Inside a quoted cell the parser is in another state, so a line break there neither moves
      // the row's start nor counts as a blank line.
      if (parser_.pstate == kRowNotBegun) {
        rowStart_ = line_;
        std::string_view text(data, piece);
        // libcsv drops an empty line without calling OnRowEnd, so it has to be counted here. Rows
        // made up of empty cells, such as ",,", do arrive as rows and are counted where they are
        // skipped.
        if (text == "\n" || text == "\r\n") ++blankLines_;
      }
    }
    // libcsv stops at the offending byte, so a count below the piece's length means a parse error.
    // Rows completed before it stay in rows_.
    if (csv_parse(&parser_, data, piece, OnCell, OnRowEnd, this) != piece) {
      error_ = name_ + ":" + std::to_string(line_) + ": malformed CSV (" + csv_strerror(csv_error(&parser_)) +
               "), probably an unmatched quote";
      ended_ = true;
      return;
    }
    atLineStart_ = newline != nullptr;
    data += piece;
    size -= piece;
  }
}

// Reads and parses one block. False means that no more input will come, but rows_ may still hold
// rows that this very call delivered.
bool CsvSource::ReadRows() {
  if (ended_) return false;
  char block[kReadBytes];
  ssize_t got;
  // A read interrupted by a signal is simply tried again.
  do {
    got = read(fd_, block, sizeof block);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    error_ = "cannot read " + name_ + ": " + std::strerror(errno);
    ended_ = true;
    return false;
  }
  if (got == 0) {
    // Finishing the parser delivers a last row that has no line end, and fails when a quoted cell
    // is still open.
    if (csv_fini(&parser_, OnCell, OnRowEnd, this) != 0 && error_.empty())
      error_ = name_ + ":" + std::to_string(line_) + ": malformed CSV at the end of the input, probably an unmatched quote";
    ended_ = true;
    return false;
  }
  bytesRead_ += static_cast<uint64_t>(got);
  Feed(block, static_cast<size_t>(got));
  return !ended_;
}

// Reads up to the first row with any text, takes it as the header and maps its columns to request
// fields. Data rows parsed from the same block stay in rows_ for the first Next. On failure it
// returns null and sets the error.
std::unique_ptr<CsvLayout> CsvSource::ReadHeader(const std::string& mode, const ModeSchema* schema,
                                                 const std::string& spellKey, std::string& error) {
  while (true) {
    auto blank = std::find_if(rows_.begin(), rows_.end(), [](const Row& row) { return !AllEmpty(row.cells); });
    blankLines_ += static_cast<uint64_t>(blank - rows_.begin());
    rows_.erase(rows_.begin(), blank);
    if (!rows_.empty()) break;
    if (!ReadRows()) {
      error = !error_.empty() ? error_ : name_ + ": no header row";
      return nullptr;
    }
  }
  auto layout = std::make_unique<CsvLayout>();
  layout->inputName = name_;
  layout->mode = mode;
  layout->schema = schema;
  layout->header = std::move(rows_.front().cells);
  rows_.erase(rows_.begin());
  // Without this the first name would carry three extra bytes, and a column "Id" would not be
  // recognised.
  if (!layout->header.empty() && layout->header[0].starts_with(kByteOrderMark))
    layout->header[0].erase(0, kByteOrderMark.size());

  // Each field's parts with their column numbers, sorted into code order below.
  std::vector<std::vector<std::pair<unsigned, CsvLayout::Part>>> ordered;
  std::string unknown;
  // Finds or adds a field, keeping ordered and layout->fields the same length, so that one index
  // serves both.
  auto fieldFor = [&](const std::string& name, bool array) -> size_t {
    for (size_t i = 0; i < layout->fields.size(); ++i)
      if (layout->fields[i].name == name) return i;
    layout->fields.push_back({name, array, {}});
    ordered.emplace_back();
    return layout->fields.size() - 1;
  };
  for (size_t column = 0; column < layout->header.size(); ++column) {
    const std::string& name = layout->header[column];
    if (name == "Id" && layout->idColumn < 0) layout->idColumn = static_cast<std::ptrdiff_t>(column);
    const SchemaField* known = schema != nullptr ? schema->FindInput(name) : nullptr;
    if (!spellKey.empty() && name == spellKey && layout->keyColumn < 0) {
      layout->keyColumn = static_cast<std::ptrdiff_t>(column);
      layout->keyName = name;
      // The key groups rows; it is sent only when it is also an input field.
      if (known == nullptr && name != "Id") continue;
    }
    if (known != nullptr) {
      // A column named after an array field is marked as a list, which Handle splits at
      // semicolons; a numbered column holds a single code.
      ordered[fieldFor(name, known->array)].push_back({0, {column, known->array}});
      continue;
    }
    auto [base, number] = SplitNumbered(name);
    const SchemaField* array = schema != nullptr && number > 0 ? schema->FindInput(base) : nullptr;
    if (array != nullptr && array->array) {
      ordered[fieldFor(base, true)].push_back({number, {column, false}});
      continue;
    }
    if (schema != nullptr) unknown += (unknown.empty() ? "" : ", ") + name;
    ordered[fieldFor(name, false)].push_back({0, {column, false}});
  }
  for (size_t i = 0; i < layout->fields.size(); ++i) {
    // Sorting by number rather than by position puts Diagnosis_2 before Diagnosis_10 wherever they
    // stand in the header. Equal numbers keep their header order.
    std::stable_sort(ordered[i].begin(), ordered[i].end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, part] : ordered[i]) layout->fields[i].parts.push_back(part);
  }
  if (!spellKey.empty() && layout->keyColumn < 0) {
    error = name_ + ": the spell key column " + spellKey + " is not in the header";
    return nullptr;
  }
  if (!unknown.empty())
    std::fprintf(stderr, "tarrow: %s: columns not among the input fields of %s, sent as text items: %s\n",
                 name_.c_str(), mode.c_str(), unknown.c_str());
  // Only a plain pointer is kept while the caller owns the layout, so the layout must live as long
  // as Next is being called.
  layout_ = layout.get();
  return layout;
}

// Appends the row count, then for each row its line, cell count and cells. An empty spell is never
// written, so Handle may rely on a first row.
void CsvSource::FlushSpell(std::string& unit) {
  if (spell_.empty()) return;
  PutU64(unit, spell_.size());
  for (const Row& row : spell_) {
    PutU64(unit, row.line);
    PutU64(unit, row.cells.size());
    for (const auto& cell : row.cells) PutText(unit, cell);
  }
  spell_.clear();
}

// Only neighbouring rows are grouped: keys A, A, B, A make three spells. An unfinished spell stays
// in spell_ and spellKey_ between calls, so the end of a block or unit does not cut it in two.
bool CsvSource::Next(std::string& unit) {
  // Unit layout: blank lines, spell count, then each spell's rows.
  unit.assign(16, '\0');
  uint64_t spells = 0;
  size_t unitRows = 0;
  for (;;) {
    for (Row& row : rows_) {
      if (AllEmpty(row.cells)) {
        ++blankLines_;
        continue;
      }
      ++unitRows;
      // Without a key column each row is a spell of its own and can be written at once.
      if (layout_->keyColumn < 0) {
        spell_.push_back(std::move(row));
        FlushSpell(unit);
        ++spells;
        continue;
      }
      const size_t key = static_cast<size_t>(layout_->keyColumn);
      const bool hasKey = key < row.cells.size();
      // A row too short to hold the key joins the spell it sits in; it fails
      // that spell rather than splitting it in two.
      const bool newSpell = spell_.empty() || (hasKey && row.cells[key] != spellKey_);
      if (newSpell) {
        if (!spell_.empty()) {
          FlushSpell(unit);
          ++spells;
        }
        // If a row too short for the key opens a spell, the key is taken as empty, and the next
        // row with a non-empty key starts another spell.
        spellKey_ = hasKey ? row.cells[key] : std::string();
      }
      spell_.push_back(std::move(row));
    }
    rows_.clear();
    if (unit.size() >= kUnitBytes || unitRows >= kUnitRows) break;
    // The last call may report the end and still leave rows, from csv_fini or from before a parse
    // error. The loop then goes round once more, and the open spell is flushed only when nothing
    // is left.
    if (!ReadRows() && ended_ && rows_.empty()) {
      if (!spell_.empty()) {
        FlushSpell(unit);
        ++spells;
      }
      break;
    }
  }
  // blankLines_ is a running total, so a unit carries only the increase: with 5 counted and 3
  // already sent, it reports 2.
  const uint64_t blank = blankLines_ - blankLinesSent_;
  if (spells == 0 && blank == 0) return false;
  blankLinesSent_ = blankLines_;
  // The two counts are known only now and go into the 16 bytes reserved at the front.
  std::memcpy(unit.data(), &blank, 8);
  std::memcpy(unit.data() + 8, &spells, 8);
  return true;
}

CsvHandler::CsvHandler(PluginLibrary& plugin, const CsvLayout& layout) : plugin_(plugin), layout_(layout) {}

void CsvHandler::Handle(std::string& unit, std::string& output, RunCounts& counts) {
  std::string_view in(unit);
  uint64_t blank = 0;
  uint64_t spells = 0;
  GetU64(in, blank);
  GetU64(in, spells);
  counts.blankLines += blank;
  const size_t headerCells = layout_.header.size();
  const ModeSchema* schema = layout_.schema;
  std::vector<RowView> rows;
  std::vector<std::string_view> codes;
  std::string cells;
  for (uint64_t s = 0; s < spells; ++s) {
    uint64_t rowCount = 0;
    GetU64(in, rowCount);
    rows.resize(rowCount);
    const RowView* malformed = nullptr;
    for (auto& row : rows) {
      uint64_t cellCount = 0;
      GetU64(in, row.line);
      GetU64(in, cellCount);
      row.cells.resize(cellCount);
      for (auto& cell : row.cells) GetText(in, cell);
      // Points into rows, which is not resized again until the next spell. Only the first bad row
      // is remembered, but it holds back the whole spell.
      if (cellCount != headerCells && malformed == nullptr) malformed = &row;
    }
    counts.rows += rowCount;

    rapidjson::Document response;
    if (malformed == nullptr) {
      rapidjson::StringBuffer text;
      rapidjson::Writer<rapidjson::StringBuffer> writer(text);
      const RowView& first = rows.front();
      writer.StartObject();
      writer.Key("Group");
      WriteText(writer, layout_.mode);
      writer.Key("Spell");
      writer.StartObject();
      // The spell is named by its key, or by the row's Id when there is no key. The first row
      // speaks for all of them.
      std::ptrdiff_t spellId = layout_.keyColumn >= 0 ? layout_.keyColumn : layout_.idColumn;
      if (spellId >= 0) {
        writer.Key("Id");
        WriteText(writer, first.cells[static_cast<size_t>(spellId)]);
      }
      writer.Key("Episodes");
      writer.StartArray();
      for (const auto& row : rows) {
        writer.StartObject();
        for (const auto& field : layout_.fields) {
          if (!field.array) {
            // A field that is not an array uses one column, the leftmost if the header repeats the
            // name.
            std::string_view cell = row.cells[field.parts.front().column];
            // An empty cell is a field the extract does not give; "Id" is
            // always sent so that the response names the episode.
            if (cell.empty() && field.name != "Id") continue;
            WriteText(writer, field.name);
            WriteText(writer, cell);
            continue;
          }
          codes.clear();
          for (const auto& part : field.parts) {
            std::string_view cell = row.cells[part.column];
            if (!part.list) {
              codes.push_back(Trim(cell));
              continue;
            }
            // The bound includes the cell's size, so the piece after the last semicolon is taken
            // too: "A;B" gives A from 0 and B from 2, then start is 4 and the loop ends. An empty
            // cell gives one empty code.
            for (size_t start = 0; start <= cell.size();) {
              size_t semicolon = std::min(cell.find(';', start), cell.size());
              codes.push_back(Trim(cell.substr(start, semicolon - start)));
              start = semicolon + 1;
            }
          }
          // Trailing blanks are the unused columns of a shorter list; blanks
          // between codes keep their place.
          while (!codes.empty() && codes.back().empty()) codes.pop_back();
          // An array without codes is left out of the request, like an empty text cell.
          if (codes.empty()) continue;
          WriteText(writer, field.name);
          writer.StartArray();
          for (auto code : codes) WriteText(writer, code);
          writer.EndArray();
        }
        writer.EndObject();
      }
      writer.EndArray();
      writer.EndObject();
      writer.EndObject();
      std::string_view answer = plugin_.Process(text.GetString());
      // This form of Parse copies the strings, so the response does not depend on the answer's
      // memory afterwards.
      response.Parse(answer.data(), answer.size());
      // An unreadable answer becomes an empty object; having no episodes, it makes each row of the
      // spell report that the request could not be used.
      if (response.HasParseError()) response.SetObject();
    } else {
      response.SetObject();
      for (const auto& row : rows) {
        if (row.cells.size() != headerCells)
          counts.messages += layout_.inputName + ":" + std::to_string(row.line) + ": " +
                             std::to_string(row.cells.size()) + " columns where the header has " +
                             std::to_string(headerCells) + "; written as a failed row\n";
      }
    }

    // Episodes are matched to rows by position, so the first episode belongs to the spell's first
    // row.
    const Value* episodes = nullptr;
    if (response.IsObject()) {
      auto member = response.FindMember("Episodes");
      if (member != response.MemberEnd() && member->value.IsArray()) episodes = &member->value;
    }
    const bool spellSuccess = malformed == nullptr && SuccessOf(response);
    std::string spellErrors;
    if (malformed == nullptr) AppendErrors(spellErrors, response, "spell ");
    for (size_t i = 0; i < rows.size(); ++i) {
      const RowView& row = rows[i];
      // Stands in when the response has fewer episodes than there are rows. Being null, it gives
      // empty output cells, no success and no errors.
      static const Value kNone;
      const Value& episode = episodes != nullptr && i < episodes->Size() ? (*episodes)[static_cast<rapidjson::SizeType>(i)] : kNone;
      bool first = true;
      auto cell = [&](std::string_view text) {
        AppendCsvCell(output, text, first);
        first = false;
      };
      auto inputCell = [&](std::ptrdiff_t column) {
        // A malformed row may end before this column; an empty cell then keeps the output columns
        // aligned.
        cell(static_cast<size_t>(column) < row.cells.size() ? row.cells[static_cast<size_t>(column)] : "");
      };
      if (layout_.idColumn >= 0) inputCell(layout_.idColumn);
      if (layout_.keyColumn >= 0 && layout_.keyColumn != layout_.idColumn) inputCell(layout_.keyColumn);
      if (schema != nullptr) {
        for (const auto& field : schema->outputEpisodeFields) cell(CellText(episode, field.name));
        if (!schema->hideSpellOutput)
          for (const auto& field : schema->outputSpellFields) cell(CellText(response, field.name));
      }
      cell(SuccessOf(episode) && malformed == nullptr ? "true" : "false");
      cell(spellSuccess ? "true" : "false");
      std::string errors = spellErrors;
      if (malformed != nullptr) {
        // With a header of 10 and rows of 10 and 9 cells, the second row reports its own count,
        // while the first names the line that kept it from being grouped.
        errors = row.cells.size() != headerCells
                     ? std::to_string(row.cells.size()) + " columns where the header has " + std::to_string(headerCells)
                     : "not grouped: line " + std::to_string(malformed->line) + " of this spell is malformed";
      } else if (episodes == nullptr) {
        errors = "the plug-in could not use the request";
      } else {
        AppendErrors(errors, episode, "");
      }
      cell(errors);
      output += '\n';
    }
    // Counted once per spell, by the spell's own flag and not by those of its episodes.
    counts.Count(layout_.mode, spellSuccess);
  }
}

}  // namespace tarrow::tool
