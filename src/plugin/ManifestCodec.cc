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
#include <iterator>
#include <system_error>

namespace tarrow {
namespace {

constexpr char kFormat[] = "TarrowManifest";
constexpr int kVersion = 1;
constexpr char kChecksum[] = "XXH3-64";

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
    text += i == 0 ? "\n" : ",\n";
    text.append(line.GetString(), line.GetSize());
  }
  return text + "\n]}\n";
}

bool ParseManifest(const std::string& text, Manifest& manifest, std::string& error) {
  manifest.files.clear();
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  if (document.HasParseError() || !document.IsObject()) {
    error = "not JSON";
    return false;
  }
  auto format = document.FindMember("Format");
  auto version = document.FindMember("Version");
  auto checksum = document.FindMember("Checksum");
  auto files = document.FindMember("Files");
  if (format == document.MemberEnd() || !format->value.IsString() || format->value.GetString() != std::string(kFormat) ||
      version == document.MemberEnd() || !version->value.IsInt() || version->value.GetInt() != kVersion ||
      checksum == document.MemberEnd() || !checksum->value.IsString() ||
      checksum->value.GetString() != std::string(kChecksum)) {
    error = std::string("not a manifest of format ") + kFormat + " version " + std::to_string(kVersion) +
            " with checksums " + kChecksum;
    return false;
  }
  if (files == document.MemberEnd() || !files->value.IsArray()) {
    error = "no \"Files\" array";
    return false;
  }
  for (const rapidjson::Value& file : files->value.GetArray()) {
    Manifest::Entry entry;
    if (!ParseEntry(file, entry)) {
      error = "a file entry lacks its Name, Size, XXH3 (16 hexadecimal digits) or Records";
      return false;
    }
    manifest.files.push_back(std::move(entry));
  }
  return true;
}

bool ReadManifestFile(const std::string& directory, bool& present, Manifest& manifest, std::string& error) {
  const std::string path = directory + kManifestFileName;
  std::error_code code;
  present = std::filesystem::exists(path, code);
  if (!present) return true;
  if (!std::filesystem::is_regular_file(path, code)) {
    error = std::string(kManifestFileName) + ": not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    error = std::string(kManifestFileName) + ": cannot be read";
    return false;
  }
  if (!ParseManifest(text, manifest, error)) {
    error = std::string(kManifestFileName) + ": " + error;
    return false;
  }
  return true;
}

bool LoadReferenceSet(ReferenceData& data, const std::string& directory, const std::string& key,
                      ItemKindResolver itemKind, PrepareReport& report) {
  bool present = false;
  Manifest manifest;
  std::string failure;
  const bool readable = ReadManifestFile(directory, present, manifest, failure);
  bool loaded = LoadReferenceData(data, directory, key, itemKind, &report, readable && present ? &manifest : nullptr);
  report.sealed = readable && present;
  if (!readable) {
    report.manifestFailure = failure;
    report.loaded = false;
    loaded = false;
  }
  return loaded;
}

}  // namespace tarrow
