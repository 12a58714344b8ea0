/*
 * Measures the enciphered tables and puts into words how two measurements differ. SealTables reads
 * each table to its end through a reader of its own and stores the reader's totals as an entry;
 * Find picks an entry by file name, and ManifestDifference sets it against a measured one. Nothing
 * is kept between calls.
 */
#include "refdata/Manifest.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "refdata/EncipheredCsvReader.h"
#include "refdata/TableFiles.h"

namespace tarrow {
namespace {

std::string Hex(uint64_t value) {
  // Sixteen digits and the terminating NUL: 255 becomes 00000000000000ff.
  char text[17];
  std::snprintf(text, sizeof(text), "%016" PRIx64, value);
  return text;
}

void Differs(std::string& text, const std::string& what) {
  if (!text.empty()) text += "; ";
  text += what;
}

}  // namespace

const Manifest::Entry* Manifest::Find(const std::string& name) const {
  for (const Entry& entry : files) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::string ManifestDifference(const Manifest::Entry& entry, const Manifest::Entry& actual) {
  std::string text;
  if (actual.size != entry.size) {
    Differs(text, std::to_string(actual.size) + " bytes where the manifest says " + std::to_string(entry.size));
  }
  if (actual.records != entry.records) {
    Differs(text, std::to_string(actual.records) + " records where the manifest says " + std::to_string(entry.records));
  }
  if (actual.checksum != entry.checksum) {
    Differs(text, "checksum " + Hex(actual.checksum) + " where the manifest says " + Hex(entry.checksum));
  }
  return text;
}

Status SealTables(const std::string& directory, const std::string& key, Manifest& manifest) {
  manifest.files.clear();
  for (const TableFile& table : kTableFiles) {
    const std::string name = std::string(table.stem) + ".csv.enc";
    const std::string path = (std::filesystem::path(directory) / name).string();
    EncipheredCsvReader reader;
    // Must precede Open, which already reads the first block when it drops a header; that block
    // would otherwise be left out of the checksum.
    reader.KeepDigest();
    CsvFormat format = kCsvFormat;
    format.skipFirstLine = table.header ? 1 : 0;
    // On failure the entries of the tables read before this one stay in manifest.
    if (!reader.Open(path, key, format)) return Status::IoError("cannot read " + path);
    // The totals grow as blocks are read, so they are complete only at the end. A blank line
    // counts as one field and does not stop the loop.
    while (reader.ReadRecord() != 0) {
    }
    manifest.files.push_back({name, reader.bytesRead(), reader.checksum(), reader.recordsWithData()});
  }
  return Status::Ok();
}

}  // namespace tarrow
