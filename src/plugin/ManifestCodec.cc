#include "plugin/ManifestCodec.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "refdata/TableFiles.h"

namespace tarrow {
namespace {

constexpr char kFormat[] = "TarrowManifest";
constexpr int kVersion = 1;
constexpr char kChecksum[] = "XXH3-64";
// A manifest of six entries takes under 1 KiB; anything near this size is
// not one, and is refused before it is read.
constexpr uint64_t kMaximumSize = 1 << 20;
// The object, its "Files" array and each entry's object.
constexpr int kMaximumDepth = 3;

// How deeply arrays and objects nest in `text`, strings skipped. The parse
// below is iterative, so depth cannot overflow the stack; the limit refuses
// what no manifest is before a document is built for it.
bool NestsWithin(const std::string& text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool IsTableFile(const std::string& name) {
  for (const TableFile& table : kTableFiles) {
    if (name == std::string(table.stem) + ".csv.enc") return true;
  }
  return false;
}

// The file names are appended to the directory text as it stands. When that
// text names a directory but lacks the separator, the tables were looked for
// beside it ("sets/aXValidationLists.csv.enc"), not in it, which is never
// what was meant even when such files exist.
std::string MissingSeparatorWarning(const std::string& directory) {
  if (directory.empty() || directory.back() == '/') return {};
#ifdef _WIN32
  if (directory.back() == '\\' || directory.back() == ':') return {};
#endif
  std::error_code code;
  if (!std::filesystem::is_directory(directory, code)) return {};
  return "the directory \"" + directory + "\" does not end with a path separator: the tables were looked for as \"" +
         directory + kTableFiles[0].stem + ".csv.enc\" and so on, beside it, not in it";
}

// Sixteen digits of four bits fill the 64-bit value exactly, so the shift cannot lose a digit:
// "00000000000000ff" gives 15, then 15 << 4 | 15 = 255. Upper-case digits are refused. On a bad
// digit `value` keeps what was read so far, so callers must heed the result.
bool ParseHex(const std::string& text, uint64_t& value) {
  if (text.size() != 16) return false;
  value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

bool ParseEntry(const rapidjson::Value& file, Manifest::Entry& entry) {
  if (!file.IsObject()) return false;
  auto name = file.FindMember("Name");
  auto size = file.FindMember("Size");
  auto checksum = file.FindMember("XXH3");
  auto records = file.FindMember("Records");
  // Each lookup is compared with MemberEnd before its value is read; the order of these tests
  // matters. A negative or fractional Size fails IsUint64.
  if (name == file.MemberEnd() || !name->value.IsString() || size == file.MemberEnd() || !size->value.IsUint64() ||
      checksum == file.MemberEnd() || !checksum->value.IsString() || records == file.MemberEnd() ||
      !records->value.IsInt64()) {
    return false;
  }
  entry.name = name->value.GetString();
  entry.size = size->value.GetUint64();
  entry.records = records->value.GetInt64();
  return ParseHex(checksum->value.GetString(), entry.checksum);
}

}  // namespace

// One line a file, so that a person can read the manifest and a diff of
// two shows which file changed.
std::string ManifestJson(const Manifest& manifest) {
  std::string text = std::string(R"({"Format":")") + kFormat + R"(","Version":)" + std::to_string(kVersion) +
                     R"(,"Checksum":")" + kChecksum + R"(","Files":[)";
  for (size_t i = 0; i < manifest.files.size(); ++i) {
    const Manifest::Entry& entry = manifest.files[i];
    char checksum[17];
    // Padded with zeros because ParseHex insists on 16 digits: 255 is written as 00000000000000ff.
    // The array's seventeenth byte holds the terminating NUL.
    std::snprintf(checksum, sizeof(checksum), "%016" PRIx64, entry.checksum);
    rapidjson::StringBuffer line;
    rapidjson::Writer<rapidjson::StringBuffer> writer(line);
    writer.StartObject();
    writer.Key("Name");
    writer.String(entry.name.c_str());
    writer.Key("Size");
    writer.Uint64(entry.size);
    writer.Key("XXH3");
    writer.String(checksum);
    writer.Key("Records");
    writer.Int64(entry.records);
    writer.EndObject();
    // The comma goes before every entry but the first, which leaves none after the last, as JSON
    // requires.
    text += i == 0 ? "\n" : ",\n";
    text.append(line.GetString(), line.GetSize());
  }
  return text + "\n]}\n";
}

Status ParseManifest(const std::string& text, Manifest& manifest) {
  manifest.files.clear();
  if (!NestsWithin(text, kMaximumDepth)) {
    return Status::Invalid("nested more than " + std::to_string(kMaximumDepth) + " levels deep");
  }
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
  if (document.HasParseError() || !document.IsObject()) return Status::Invalid("not JSON");
  auto format = document.FindMember("Format");
  auto version = document.FindMember("Version");
  auto checksum = document.FindMember("Checksum");
  auto files = document.FindMember("Files");
  if (format == document.MemberEnd() || !format->value.IsString() || format->value.GetString() != std::string(kFormat) ||
      version == document.MemberEnd() || !version->value.IsInt() || version->value.GetInt() != kVersion ||
      checksum == document.MemberEnd() || !checksum->value.IsString() ||
      checksum->value.GetString() != std::string(kChecksum)) {
    return Status::Invalid(std::string("not a manifest of format ") + kFormat + " version " +
                           std::to_string(kVersion) + " with checksums " + kChecksum);
  }
  if (files == document.MemberEnd() || !files->value.IsArray()) return Status::Invalid("no \"Files\" array");
  for (const rapidjson::Value& file : files->value.GetArray()) {
    Manifest::Entry entry;
    if (!ParseEntry(file, entry)) {
      return Status::Invalid("a file entry lacks its Name, Size, XXH3 (16 hexadecimal digits) or Records");
    }
    if (!IsTableFile(entry.name)) return Status::Invalid("\"" + entry.name + "\" is not one of the six tables");
    if (manifest.Find(entry.name) != nullptr) return Status::Invalid(entry.name + " is listed twice");
    manifest.files.push_back(std::move(entry));
  }
  return Status::Ok();
}

Status ReadManifestFile(const std::string& directory, bool& present, Manifest& manifest) {
  const std::string path = directory + kManifestFileName;
  const std::string name = kManifestFileName;
  // The link itself counts: a manifest that names nothing readable is a
  // manifest that cannot be read, not an unsealed set.
  std::error_code code;
  const std::filesystem::file_status link = std::filesystem::symlink_status(path, code);
  present = std::filesystem::exists(link);
  if (!present) {
    if (!code || code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory) {
      return Status::Ok();
    }
    present = true;
    return Status::IoError(name + ": cannot be read: " + code.message());
  }
  const std::filesystem::file_status target = std::filesystem::status(path, code);
  if (!std::filesystem::exists(target)) {
    return Status::IoError(name + ": cannot be read: " +
                           (!code || code == std::errc::no_such_file_or_directory ? std::string("a link to nothing")
                                                                                   : code.message()));
  }
  if (!std::filesystem::is_regular_file(target)) return Status::IoError(name + ": not a regular file");
  const uintmax_t size = std::filesystem::file_size(path, code);
  if (!code && size > kMaximumSize) {
    return Status::Invalid(name + ": " + std::to_string(size) + " bytes, where a manifest has at most " +
                           std::to_string(kMaximumSize));
  }
  // Read with the cap too, in case the file grows after its size was taken.
  std::ifstream in(path, std::ios::binary);
  std::string text(kMaximumSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in.is_open() || in.bad()) return Status::IoError(name + ": cannot be read");
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaximumSize) {
    return Status::Invalid(name + ": more than the " + std::to_string(kMaximumSize) + " bytes a manifest has at most");
  }
  return ParseManifest(text, manifest).Prefixed(name + ": ");
}

bool LoadReferenceSet(ReferenceData& data, const std::string& directory, const std::string& key,
                      ItemKindResolver itemKind, PrepareReport& report) {
  bool present = false;
  Manifest manifest;
  const Status read = ReadManifestFile(directory, present, manifest);
  const bool readable = read.ok();
  bool loaded = LoadReferenceData(data, directory, key, itemKind, &report, readable && present ? &manifest : nullptr);
  report.sealed = readable && present;
  if (!readable) {
    report.manifestFailure = read.message();
    report.loaded = false;
    loaded = false;
  }
  std::string separator = MissingSeparatorWarning(directory);
  if (!separator.empty()) report.warnings.insert(report.warnings.begin(), std::move(separator));
  return loaded;
}

}  // namespace tarrow
