// Reads a CSV extract: a header row of the mode's input field names, then one
// row per episode (or critical-care day). Rows that share the value of a key
// column, one after another, form one spell; without a key each row is one.
// libcsv parses the input (RFC 4180 quoting, separators and line ends inside
// quotes). Units of work carry whole spells, with the lines they came from.
#pragma once

#include <csv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/ColumnLayout.h"
#include "batch/WorkRunner.h"

namespace tarrow::tool {

class CsvSource : public WorkSource {
 public:
  // `streaming`: the input is a pipe or a terminal, read as it arrives.
  CsvSource(int fd, std::string name, uint64_t totalBytes, bool streaming, char delimiter);
  ~CsvSource() override;
  CsvSource(const CsvSource&) = delete;
  CsvSource& operator=(const CsvSource&) = delete;

  // Reads the header row and maps it (see host::MapColumns), printing the
  // mapping's warnings; null with a message when the input has no header,
  // cannot be read or its columns are refused.
  std::unique_ptr<host::ColumnLayout> ReadHeader(const host::ModeSchema& mode, const host::ColumnOptions& columns,
                                                 std::string& error);

  Cut Next(std::string& unit) override;
  int WaitDescriptor() const override { return fd_; }
  uint64_t BytesRead() const override { return bytesRead_; }
  uint64_t TotalBytes() const override { return totalBytes_; }

  struct Row {
    uint64_t line = 0;
    std::vector<std::string> cells;
  };

 private:
  bool ReadRows();  // feeds the parser one block; false at the end
  void Feed(const char* data, size_t size);
  void FlushSpell(std::string& unit);
  void NoteKey(const Row& row);  // notes a spell key met before, after others
  static void OnCell(void* text, size_t size, void* self);
  static void OnRowEnd(int terminator, void* self);

  int fd_;
  std::string name_;
  uint64_t totalBytes_;
  bool streaming_;
  bool interrupted_ = false;
  uint64_t bytesRead_ = 0;
  csv_parser parser_{};
  bool ended_ = false;
  uint64_t line_ = 0;      // the line being fed
  bool atLineStart_ = true;
  uint64_t rowStart_ = 0;  // the line the row being parsed began on
  Row row_;
  std::vector<Row> rows_;  // complete rows not yet placed in a unit
  std::vector<Row> spell_;
  std::string spellKey_;
  const host::ColumnLayout* layout_ = nullptr;
  uint64_t blankLines_ = 0;
  uint64_t blankLinesSent_ = 0;  // blank lines already counted in a unit
  std::unordered_set<size_t> keysSeen_;  // hashes of the spell keys met so far
  uint64_t keysNoted_ = 0;
  uint64_t blankKeys_ = 0;  // rows whose spell key is blank, each a spell of its own
  std::string notes_;  // lines for standard error, sent with the next unit
};

// ",", ";" or a tab (also given as "tab" or "\t"); 0 for anything else.
char CsvDelimiter(const std::string& text);

}  // namespace tarrow::tool
