#include "refdata/TableLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tarrow {
namespace {

// What the packer's padding reads back as: records of one empty field.
bool IsPadding(int32_t count, const std::vector<std::string>& fields) {
  return count == 1 && fields[0].empty();
}

bool HoldsData(const std::vector<std::string>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const std::string& field) { return !field.empty(); });
}

// Why `path` could not be opened as a table: "No such file or directory",
// "not a regular file", "Permission denied", ...
std::string OpenFailure(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) return error.message();
  if (!std::filesystem::is_regular_file(status)) return "not a regular file";
  errno = 0;
  std::ifstream probe(path, std::ios::in | std::ios::binary);
  if (!probe.is_open()) return errno != 0 ? std::strerror(errno) : "cannot be read";
  return "cannot be read";
}

}  // namespace

// Read digit by digit rather than through a conversion that throws on
// failure: a valued list's rows are converted one by one, and a failed
// conversion is an ordinary row.
bool ParseInt32(std::string_view text, int32_t& value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return false;
  // The magnitude is gathered in 64 bits: -2147483648 has one more than the largest value.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
    if (digit > 9) return false;
    magnitude = magnitude * 10 + digit;
    if (magnitude > limit) return false;
  }
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return true;
}

TableLoader::TableLoader(const LoadSettings& settings, const char* fileName, const CsvFormat& format,
                         int32_t width, bool exactWidth)
    : fileName_(fileName), report_(settings.report), manifest_(settings.manifest), width_(width),
      exactWidth_(exactWidth) {
  file_.name = fileName;
  file_.path = settings.directory + fileName;
  if (manifest_ != nullptr) reader_.KeepDigest();
  opened_ = reader_.Open(file_.path, settings.passPhrase, format);
  file_.opened = opened_;
  if (!opened_) {
    ended_ = true;
    file_.failure = "File could not be opened";
    file_.openReason = OpenFailure(file_.path);
  }
}

bool TableLoader::NextRow() {
  if (ended_) return false;
  int32_t count = reader_.ReadRecord();
  ++record_;
  if (exactWidth_ ? count == width_ : count >= width_) return true;
  ended_ = true;
  if (count != 0) ReadPastEnd(count);
  return false;
}

// The table ended on a record of the wrong width. What follows it may be
// padding (records of empty fields), never data: a record with data after
// the end means the table is damaged and the loader fails. When the ending
// record itself is not the packer's padding, the rows from there on are
// lost, and the report says where and how many.
void TableLoader::ReadPastEnd(int32_t fieldsFound) {
  PrepareReport::TableEnd end;
  end.record = record_;
  end.line = line();
  end.fieldsFound = fieldsFound;
  end.fieldsExpected = width_;
  end.exactWidth = exactWidth_;

  int64_t records = 1;
  int64_t trailingPadding = IsPadding(fieldsFound, reader_.fields()) ? 1 : 0;
  bool dataFollows = false;
  for (int32_t count; (count = reader_.ReadRecord()) != 0;) {
    ++records;
    trailingPadding = IsPadding(count, reader_.fields()) ? trailingPadding + 1 : 0;
    dataFollows = dataFollows || HoldsData(reader_.fields());
  }
  if (dataFollows) {
    Fail(("Damaged table: data follows record " + std::to_string(end.record) + " on line " +
          std::to_string(end.line) + ", which holds " + std::to_string(fieldsFound) +
          (fieldsFound == 1 ? " field where " : " fields where ") +
          (exactWidth_ ? "" : "at least ") + std::to_string(width_) + " are expected")
             .c_str());
  }
  if (trailingPadding == records) return;
  end.recordsIgnored = records - trailingPadding;
  file_.endedEarly = end;
}

void TableLoader::Skipped(const char* reason) {
  if (report_ == nullptr) return;
  for (PrepareReport::Skip& skip : file_.skipped) {
    if (skip.reason == reason) {
      ++skip.rows;
      return;
    }
  }
  file_.skipped.push_back({reason, 1});
}

void TableLoader::Fail(const std::string& failure) {
  ended_ = true;
  failed_ = true;
  file_.failure = failure;
}

// A sealed set's file must be what the manifest says, to the byte.
void TableLoader::CheckManifest() {
  const Manifest::Entry* entry = manifest_->Find(fileName_);
  std::string difference;
  if (entry == nullptr) {
    difference = "not listed";
  } else {
    while (reader_.ReadRecord() != 0) {
    }
    difference = ManifestDifference(*entry, {fileName_, reader_.bytesRead(), reader_.checksum(), reader_.recordsWithData()});
    file_.bytesAsSealed = entry->size == reader_.bytesRead() && entry->checksum == reader_.checksum();
  }
  if (difference.empty()) return;
  failed_ = true;
  const std::string failure = std::string(kManifestFileName) + ": " + difference;
  file_.failure = file_.failure.empty() ? failure : file_.failure + "; " + failure;
}

// The packer writes whole 8-byte blocks of lines padded with line feeds, so
// a file it wrote ends in a line feed; one that does not was most likely cut
// short at a block boundary, which may leave a last record that looks whole
// ("ACCDays,7" for "ACCDays,75"). Sets written elsewhere may end otherwise,
// so this is a warning: the table is loaded as it stands. A table that
// holds no row or ended early is reported as such already (and a wrong pass
// phrase gives both), so only one that looks whole is checked.
void TableLoader::CheckEnding() {
  if (report_ == nullptr || !opened_ || failed_ || !reader_.exhausted()) return;
  if (file_.rowsLoaded == 0 || file_.endedEarly) return;
  const uint64_t size = reader_.bytesRead();
  std::string warning = fileName_;
  if (size % 8 != 0) {
    warning += " is " + std::to_string(size) + " bytes long, where a packed file is a whole number of 8-byte blocks";
  } else if (!reader_.endsWithLineFeed()) {
    warning += " ends without a line feed, where a packed file ends with one";
  } else {
    return;
  }
  report_->warnings.push_back(warning + ": it may have been cut short");
}

bool TableLoader::Finish() {
  if (manifest_ != nullptr && opened_) CheckManifest();
  CheckEnding();
  if (report_ != nullptr) report_->files.push_back(std::move(file_));
  return opened_ && !failed_;
}

const Rule* RuleResolver::Resolve(const std::string& name, const TableLoader& loader, size_t column) {
  Resolved& last = last_[column];
  if (last.name == nullptr || *last.name != name) {
    last.reported = kNone;
    if (auto it = data_.rules.find(name); it != data_.rules.end()) {
      last.name = &it->first;
      last.rule = it->second;
    } else if (report_ != nullptr) {
      auto [reported, added] = reported_.try_emplace(name, report_->undefinedRules.size());
      if (added) report_->undefinedRules.push_back({name, loader.fileName(), 0, loader.line()});
      last = Resolved{&reported->first, nullptr, reported->second};
    } else {
      last = Resolved{};  // nothing to count, so nothing kept
      return nullptr;
    }
  }
  if (last.reported != kNone) ++report_->undefinedRules[last.reported].rows;
  return last.rule;
}

}  // namespace tarrow
