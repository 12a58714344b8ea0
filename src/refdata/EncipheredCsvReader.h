// Reads one enciphered reference file as records of text fields. The file is
// read in 4096-byte blocks, each deciphered in place and split byte by byte:
// a line feed ends a record outside quotes, the separator starts a new field,
// and every quote byte toggles quoting and disappears. A carriage return is
// an ordinary byte. ReadRecord answers 0 once the data is exhausted, and on
// every call after. One reader serves one file and is then discarded.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "refdata/BlowfishCipher.h"

namespace tarrow {

struct CsvFormat {
  uint8_t skipFirstLine;  // 1: drop everything up to the first line feed of the first block
  char separator;
  char quote;
};

// Every file uses this format; the trigger and combination loaders copy it
// and set skipFirstLine.
inline constexpr CsvFormat kCsvFormat{0, ',', '"'};

class EncipheredCsvReader {
 public:
  static constexpr int32_t kBlockSize = 4096;

  EncipheredCsvReader();
  ~EncipheredCsvReader();
  EncipheredCsvReader(const EncipheredCsvReader&) = delete;
  EncipheredCsvReader& operator=(const EncipheredCsvReader&) = delete;

  // Before Open: also take the XXH3 checksum of the bytes read as they are
  // stored, for checking the file against a manifest.
  void KeepDigest();

  // Keys the cipher, opens `path` for binary reading and, when the format
  // asks, drops the first line. False when the file cannot be read or is
  // not a regular file.
  bool Open(const std::string& path, const std::string& passPhrase, const CsvFormat& format);

  // Reads the next record into fields() and returns its field count; 0 when
  // the data is exhausted.
  int32_t ReadRecord();

  const std::vector<std::string>& fields() const { return fields_; }
  // Line feeds consumed so far, quoted ones and the skipped header's included:
  // a record returned by ReadRecord started on line linesBeforeRecord() + 1.
  int64_t linesBeforeRecord() const { return linesBeforeRecord_; }

  // What has been read so far: the file's bytes, their checksum (0 unless
  // KeepDigest was called) and the records returned that hold a non-empty field.
  uint64_t bytesRead() const { return bytesRead_; }
  uint64_t checksum() const;
  int64_t recordsWithData() const { return recordsWithData_; }

  // Once ReadRecord has answered 0: whether the data ended at a line feed,
  // as every file the packer writes from lines ends (its padding is line
  // feeds). An empty file counts as ending so.
  bool exhausted() const { return exhausted_; }
  bool endsWithLineFeed() const { return bytesRead_ == 0 || lastByte_ == '\n'; }

 private:
  struct Digest;

  bool CanRead() const;
  void Fill();
  int32_t Finished(int32_t count);

  BlowfishCipher cipher_;
  std::ifstream stream_;
  int32_t position_ = 0;
  int32_t available_ = 0;
  uint8_t buffer_[kBlockSize] = {};
  std::vector<std::string> fields_;
  CsvFormat format_ = kCsvFormat;
  int64_t lines_ = 0;
  int64_t linesBeforeRecord_ = 0;
  uint64_t bytesRead_ = 0;
  int64_t recordsWithData_ = 0;
  uint8_t lastByte_ = 0;  // the last byte deciphered
  bool exhausted_ = false;
  std::unique_ptr<Digest> digest_;
};

}  // namespace tarrow
