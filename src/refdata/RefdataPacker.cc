#include "refdata/RefdataPacker.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "refdata/BlowfishCipher.h"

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
bool ListTables(const std::string& directory, const std::string& extension, std::vector<fs::path>& tables,
                std::string& error) {
  std::error_code code;
  if (!fs::is_directory(directory, code)) {
    error = "not a directory: " + directory;
    return false;
  }
  for (fs::directory_iterator it(directory, code), end; !code && it != end; it.increment(code)) {
    if (it->is_regular_file(code) && EndsWith(it->path().filename().string(), extension)) {
      tables.push_back(it->path());
    }
  }
  if (code) {
    error = "cannot list " + directory + ": " + code.message();
    return false;
  }
  if (tables.empty()) {
    error = "no *" + extension + " files in " + directory;
    return false;
  }
  std::sort(tables.begin(), tables.end());
  return true;
}

bool MakeDirectory(const std::string& directory, std::string& error) {
  std::error_code code;
  fs::create_directories(directory, code);
  if (code) {
    error = "cannot create " + directory + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace

std::string EncipherTable(const std::string& plaintext, const std::string& key) {
  std::string bytes = plaintext;
  // Line feeds as padding read back as records of one empty field, which no
  // loader accepts, so the padding ends every table cleanly.
  bytes.append((kBlock - bytes.size() % kBlock) % kBlock, '\n');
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

bool PackDirectory(const std::string& source, const std::string& destination, const std::string& key,
                   std::string& error) {
  std::vector<fs::path> tables;
  if (!ListTables(source, kPlainExtension, tables, error) || !MakeDirectory(destination, error)) return false;
  for (const fs::path& table : tables) {
    std::string plaintext;
    if (!ReadFile(table, plaintext)) {
      error = "cannot read " + table.string();
      return false;
    }
    fs::path target = fs::path(destination) / (table.filename().string() + ".enc");
    if (!WriteFile(target, EncipherTable(plaintext, key))) {
      error = "cannot write " + target.string();
      return false;
    }
  }
  return true;
}

bool UnpackDirectory(const std::string& source, const std::string& destination, const std::string& key,
                     std::string& error) {
  std::vector<fs::path> tables;
  if (!ListTables(source, kEncipheredExtension, tables, error) || !MakeDirectory(destination, error)) return false;
  for (const fs::path& table : tables) {
    std::string ciphertext;
    if (!ReadFile(table, ciphertext)) {
      error = "cannot read " + table.string();
      return false;
    }
    if (ciphertext.size() % kBlock != 0) {
      error = table.string() + ": length is not a multiple of 8 bytes";
      return false;
    }
    std::string plaintext = DecipherTable(ciphertext, key);
    // The padding is at most 7 line feeds after the last line's own line
    // feed. Keeping one trailing line feed restores a file that ended with a
    // line end; trailing empty lines that fell within the padding's reach are
    // lost, which changes nothing a loader reads.
    size_t end = plaintext.size();
    size_t limit = end >= kBlock - 1 ? end - (kBlock - 1) : 0;
    while (end > limit && end >= 2 && plaintext[end - 1] == '\n' && plaintext[end - 2] == '\n') --end;
    plaintext.resize(end);

    std::string name = table.filename().string();
    name.resize(name.size() - (kEncipheredExtension.size() - kPlainExtension.size()));
    fs::path target = fs::path(destination) / name;
    if (!WriteFile(target, plaintext)) {
      error = "cannot write " + target.string();
      return false;
    }
  }
  return true;
}

}  // namespace tarrow
