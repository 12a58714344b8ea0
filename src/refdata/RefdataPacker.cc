#include "refdata/RefdataPacker.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "refdata/BlowfishCipher.h"
#include "refdata/TableFiles.h"
#include "util/Status.h"

namespace tarrow {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBlock = 8;
const std::string kPlainExtension = ".csv";
const std::string kEncipheredExtension = ".csv.enc";

BlowfishCipher KeyedCipher(const std::string& key) {
  BlowfishCipher cipher;
  cipher.SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
  return cipher;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool ReadFile(const fs::path& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  return !out.fail();
}

// Regular files of `directory` whose names end in `extension`, sorted so
// that a run reports its errors in a stable order.
Status ListTables(const std::string& directory, const std::string& extension, std::vector<fs::path>& tables) {
  std::error_code code;
  if (!fs::is_directory(directory, code)) return Status::IoError("not a directory: " + directory);
  for (fs::directory_iterator it(directory, code), end; !code && it != end; it.increment(code)) {
    if (it->is_regular_file(code) && EndsWith(it->path().filename().string(), extension)) {
      tables.push_back(it->path());
    }
  }
  if (code) return Status::IoError("cannot list " + directory + ": " + code.message());
  if (tables.empty()) return Status::Invalid("no *" + extension + " files in " + directory);
  std::sort(tables.begin(), tables.end());
  return Status::Ok();
}

std::string TableList() {
  std::string names;
  for (const TableFile& table : kTableFiles) names += (names.empty() ? "" : ", ") + std::string(table.stem) + kPlainExtension;
  return names;
}

// The six tables and nothing else: a set short of one would load without
// it, and a stray file would be packed as if it were a table.
Status CheckSixTables(const std::string& directory, const std::vector<fs::path>& tables) {
  for (const fs::path& table : tables) {
    const std::string name = table.filename().string();
    if (std::none_of(std::begin(kTableFiles), std::end(kTableFiles),
                     [&](const TableFile& known) { return name == known.stem + kPlainExtension; })) {
      return Status::Invalid(table.string() + ": not one of the six tables (" + TableList() + ")");
    }
  }
  for (const TableFile& known : kTableFiles) {
    const std::string name = known.stem + kPlainExtension;
    if (std::none_of(tables.begin(), tables.end(),
                     [&](const fs::path& table) { return table.filename().string() == name; })) {
      return Status::Invalid("missing table " + (fs::path(directory) / name).string());
    }
  }
  return Status::Ok();
}

Status MakeDirectory(const std::string& directory) {
  std::error_code code;
  fs::create_directories(directory, code);
  if (code) return Status::IoError("cannot create " + directory + ": " + code.message());
  return Status::Ok();
}

// Turns one file's contents into the other side's, or says why it cannot.
using Conversion = std::function<Status(const fs::path& table, std::string& contents)>;

// Converts the tables of `source` into `destination`, renamed from one
// extension to the other. Every file is read and converted before the
// first is written, so a run that fails leaves nothing behind.
Status ConvertTables(const std::vector<fs::path>& tables, const std::string& destination, const std::string& from,
                     const std::string& to, const Conversion& convert) {
  std::vector<std::pair<fs::path, std::string>> outputs;
  outputs.reserve(tables.size());
  for (const fs::path& table : tables) {
    std::string contents;
    if (!ReadFile(table, contents)) return Status::IoError("cannot read " + table.string());
    if (Status converted = convert(table, contents); !converted.ok()) return converted;
    std::string name = table.filename().string();
    name.resize(name.size() - from.size());
    outputs.emplace_back(fs::path(destination) / (name + to), std::move(contents));
  }
  if (Status made = MakeDirectory(destination); !made.ok()) return made;
  for (const auto& [target, contents] : outputs) {
    if (!WriteFile(target, contents)) return Status::IoError("cannot write " + target.string());
  }
  return Status::Ok();
}

// Deciphered with the wrong key, a table is random bytes: a NUL or another
// control byte that no CSV text holds shows up within a few blocks.
bool IsText(const std::string& plaintext, size_t& offset) {
  for (offset = 0; offset < plaintext.size(); ++offset) {
    const unsigned char byte = static_cast<unsigned char>(plaintext[offset]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f) return false;
  }
  return true;
}

// The padding is at most 7 line feeds after the last line's own line feed.
// Keeping one trailing line feed restores a file that ended with a line end;
// trailing empty lines that fell within the padding's reach are lost, which
// changes nothing a loader reads.
void RemovePadding(std::string& plaintext) {
  size_t end = plaintext.size();
  size_t limit = end >= kBlock - 1 ? end - (kBlock - 1) : 0;
  while (end > limit && end >= 2 && plaintext[end - 1] == '\n' && plaintext[end - 2] == '\n') --end;
  plaintext.resize(end);
}

}  // namespace

std::string EncipherTable(const std::string& plaintext, const std::string& key) {
  std::string bytes = plaintext;
  // Line feeds as padding read back as records of one empty field, which no
  // loader accepts, so the padding ends every table cleanly. A whole block of
  // them follows a last line without its line end, so that every file packed
  // ends with a line feed and a reader can tell one that was cut short.
  size_t padding = (kBlock - bytes.size() % kBlock) % kBlock;
  if (padding == 0 && !bytes.empty() && bytes.back() != '\n') padding = kBlock;
  bytes.append(padding, '\n');
  KeyedCipher(key).EncipherBuffer(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

std::string DecipherTable(const std::string& ciphertext, const std::string& key) {
  std::string bytes = ciphertext;
  // A partial last block is no part of the format; it is left as it stands
  // rather than deciphered with bytes that are not there.
  size_t whole = bytes.size() - bytes.size() % kBlock;
  KeyedCipher(key).DecipherBuffer(reinterpret_cast<uint8_t*>(bytes.data()), whole);
  return bytes;
}

Status PackDirectory(const std::string& source, const std::string& destination, const std::string& key) {
  std::vector<fs::path> tables;
  if (Status listed = ListTables(source, kPlainExtension, tables); !listed.ok()) return listed;
  if (Status six = CheckSixTables(source, tables); !six.ok()) return six;
  return ConvertTables(tables, destination, kPlainExtension, kEncipheredExtension,
                       [&](const fs::path&, std::string& contents) {
                         contents = EncipherTable(contents, key);
                         return Status::Ok();
                       });
}

Status UnpackDirectory(const std::string& source, const std::string& destination, const std::string& key) {
  std::vector<fs::path> tables;
  if (Status listed = ListTables(source, kEncipheredExtension, tables); !listed.ok()) return listed;
  return ConvertTables(tables, destination, kEncipheredExtension, kPlainExtension,
                       [&](const fs::path& table, std::string& contents) {
                         if (contents.size() % kBlock != 0) {
                           return Status::Invalid(table.string() + ": length is not a multiple of 8 bytes");
                         }
                         contents = DecipherTable(contents, key);
                         size_t offset = 0;
                         if (!IsText(contents, offset)) {
                           char byte[8];
                           std::snprintf(byte, sizeof(byte), "0x%02x", static_cast<unsigned char>(contents[offset]));
                           return Status::Invalid(table.string() + ": does not decipher to CSV text (byte " + byte +
                                                  " at offset " + std::to_string(offset) + "); is the key right?");
                         }
                         RemovePadding(contents);
                         return Status::Ok();
                       });
}

}  // namespace tarrow
