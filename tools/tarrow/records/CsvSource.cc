/*
 * Turns the bytes of a descriptor into units of encoded spells. ReadRows reads a block, Feed hands
 * it to libcsv line by line, and the two callbacks build finished rows in rows_. ReadHeader must
 * succeed before the first Next, because it takes the header off rows_ and sets the layout that
 * names the key column. Next gathers rows into spell_ and encodes a spell once it is complete; one
 * still open when Next returns stays in spell_, so it is not split between units.
 */
#include "records/CsvSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch/Interruption.h"
#include "batch/WireFormat.h"
#include "host/SpellKey.h"

namespace tarrow::tool {

namespace {

constexpr size_t kUnitBytes = 256 * 1024;
constexpr size_t kUnitRows = 4096;
constexpr size_t kReadBytes = 64 * 1024;
// libcsv's state before the first byte of a row; a line fed in this state
// starts a new row.
constexpr int kRowNotBegun = 0;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Also true for a row with no cells. With a comma as delimiter, the line ",," gives three empty
// cells and so counts as blank.
bool AllEmpty(const std::vector<std::string>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) { return cell.empty(); });
}

}  // namespace

CsvSource::CsvSource(int fd, std::string name, uint64_t totalBytes, bool streaming, char delimiter)
    : fd_(fd), name_(std::move(name)), totalBytes_(totalBytes), streaming_(streaming) {
  // Strict parsing: a stray quote is reported with its line rather than
  // swallowing the rows after it.
  csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
  csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
  // libcsv trims tabs around cells as white space; a tab that separates
  // cells must not be trimmed away.
  if (delimiter == '\t') csv_set_space_func(&parser_, [](unsigned char c) { return c == ' ' ? 1 : 0; });
}

CsvSource::~CsvSource() { csv_free(&parser_); }

void CsvSource::OnCell(void* text, size_t size, void* self) {
  auto& source = *static_cast<CsvSource*>(self);
  source.row_.cells.emplace_back(text != nullptr ? static_cast<const char*>(text) : "", size);
}

void CsvSource::OnRowEnd(int, void* self) {
  auto& source = *static_cast<CsvSource*>(self);
  source.row_.line = source.rowStart_;
  source.rows_.push_back(std::move(source.row_));
  source.row_ = Row();
}

// Cuts the block after each newline so that line_ is right when libcsv reports an error. A line
// split between two blocks is counted once, as atLineStart_ stays false until its newline has been
// fed.
void CsvSource::Feed(const char* data, size_t size) {
  while (size > 0 && error_.empty()) {
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', size));
    size_t piece = newline != nullptr ? static_cast<size_t>(newline - data) + 1 : size;
    if (atLineStart_) {
      ++line_;
      // Inside a quoted cell the row has begun, so rowStart_ keeps its first line and an empty
      // line there is cell text. Elsewhere libcsv skips empty lines without a callback, so they
      // are counted here.
      if (parser_.pstate == kRowNotBegun) {
        rowStart_ = line_;
        std::string_view text(data, piece);
        if (text == "\n" || text == "\r\n") ++blankLines_;
      }
    }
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

bool CsvSource::ReadRows() {
  if (ended_) return false;
  char block[kReadBytes];
  ssize_t got = ReadInterruptibly(fd_, block, sizeof block);
  if (got < 0 && errno == EINTR) {
    interrupted_ = true;
    ended_ = true;
    return false;
  }
  if (got < 0) {
    error_ = "cannot read " + name_ + ": " + std::strerror(errno);
    ended_ = true;
    return false;
  }
  if (got == 0) {
    // Completes a last row that has no line end, so rows_ can gain a row even though this call
    // returns false.
    if (csv_fini(&parser_, OnCell, OnRowEnd, this) != 0 && error_.empty())
      error_ = name_ + ":" + std::to_string(line_) + ": malformed CSV at the end of the input, probably an unmatched quote";
    ended_ = true;
    return false;
  }
  bytesRead_ += static_cast<uint64_t>(got);
  Feed(block, static_cast<size_t>(got));
  return !ended_;
}

std::unique_ptr<host::ColumnLayout> CsvSource::ReadHeader(const host::ModeSchema& mode,
                                                          const host::ColumnOptions& columns, std::string& error) {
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
  std::vector<std::string> header = std::move(rows_.front().cells);
  rows_.erase(rows_.begin());
  if (!header.empty() && header[0].starts_with(kByteOrderMark)) header[0].erase(0, kByteOrderMark.size());
  host::LayoutResult mapped = host::MapColumns(std::move(header), name_, mode, columns);
  for (const std::string& warning : mapped.warnings) std::fprintf(stderr, "tarrow group: %s\n", warning.c_str());
  if (!mapped.status.ok()) {
    error = mapped.status.message();
    return nullptr;
  }
  // The caller owns the layout and must keep it alive while Next is in use; moving the pointer
  // leaves the object where it is.
  layout_ = mapped.layout.get();
  return std::move(mapped.layout);
}

// The order of values must match what CsvHandler::Handle reads: row count, then for each row its
// line, cell count and cells.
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

// Needs spellKey_ to be this row's key already. With a limit of 3, the first three repeats are
// named, the fourth gives the closing line and later ones add nothing. The set affects warnings
// only, not the grouping.
void CsvSource::NoteKey(const Row& row) {
  if (!keysSeen_.insert(std::hash<std::string>()(spellKey_)).second && keysNoted_ <= host::kNamedKeysAgain) {
    notes_ += "tarrow: " + (keysNoted_ < host::kNamedKeysAgain
                                ? host::KeyAgainWarning(name_, row.line, spellKey_)
                                : name_ + ":" + std::to_string(row.line) +
                                      ": further spell keys that appear again are not named") +
              "\n";
    ++keysNoted_;
  }
}

Cut CsvSource::Next(std::string& unit) {
  // Unit layout: blank lines, spell count, each spell's rows, then notes.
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
      const bool blankKey = hasKey && host::BlankKey(row.cells[key]);
      if (blankKey) ++blankKeys_;
      // For keys A, A, B, A the third row closes a spell of two, and the fourth opens a third
      // spell and is noted as a repeat.
      const bool newSpell = spell_.empty() || (hasKey && !host::ContinuesSpell(spellKey_, row.cells[key]));
      if (newSpell) {
        if (!spell_.empty()) {
          FlushSpell(unit);
          ++spells;
        }
        spellKey_ = hasKey ? row.cells[key] : std::string();
        if (hasKey && !blankKey) NoteKey(row);
      }
      spell_.push_back(std::move(row));
    }
    rows_.clear();
    if (unit.size() >= kUnitBytes || unitRows >= kUnitRows) break;
    // From a pipe or a terminal the spells complete so far go at once.
    if (streaming_ && !ended_ && !Readable(fd_)) {
      // The open spell is held back, since the next row may continue it. With no finished spell
      // the caller is told to wait; open rows, notes and blank counts stay in members for the next
      // call.
      if (spells > 0) break;
      return Cut::kWait;
    }
    // Reading can end with rows still in rows_, so the loop places those before the last spell is
    // closed.
    if (!ReadRows() && ended_ && rows_.empty()) {
      if (!spell_.empty() && !interrupted_) {
        FlushSpell(unit);
        ++spells;
      }
      if (blankKeys_ > 0 && !interrupted_) {
        notes_ += "tarrow: " + host::BlankKeyWarning(name_, layout_->keyName, blankKeys_) + "\n";
        // Reset so that a further call after the end does not repeat the warning.
        blankKeys_ = 0;
      }
      break;
    }
  }
  // Rows cut by an interrupt are not answered.
  if (interrupted_) return Cut::kEnd;
  // Sends only the blank lines met since the last unit: 5 counted and 3 already sent leaves 2.
  const uint64_t blank = blankLines_ - blankLinesSent_;
  if (spells == 0 && blank == 0 && notes_.empty()) return Cut::kEnd;
  blankLinesSent_ = blankLines_;
  std::memcpy(unit.data(), &blank, 8);
  std::memcpy(unit.data() + 8, &spells, 8);
  PutText(unit, notes_);
  notes_.clear();
  return Cut::kUnit;
}

// ",", ";" or a tab (also given as "tab" or "\t"); 0 for anything else.
char CsvDelimiter(const std::string& text) {
  // An empty text selects the comma.
  if (text.empty() || text == ",") return ',';
  if (text == ";") return ';';
  if (text == "\t" || text == "tab" || text == "\\t") return '\t';
  return 0;
}

}  // namespace tarrow::tool
