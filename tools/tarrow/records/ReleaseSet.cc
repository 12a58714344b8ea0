/*
 * Turns a JSON file of dated reference sets into a sorted list of periods that do not overlap, and
 * finds the one covering a given date. Read comes first, then Prepare, which fills in the plug-in
 * of each release; until then that pointer is null and a release that Find returns cannot be asked
 * anything. Find hands out pointers into the list, so the list must stay unchanged while they are
 * in use. AppendCellToRows is separate and works on CSV text already written.
 */
#include "records/ReleaseSet.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/CsvAnswerWriter.h"
#include "loader/PluginCopies.h"

namespace tarrow::tool {

namespace {

// Digit strings of equal length sort as text in date order, so days are kept and compared as
// strings, without conversion.
bool IsDay(std::string_view text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool ReleaseSet::Read(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream read;
  if (file) read << file.rdbuf();
  const std::string text = read.str();
  if (!file || file.bad()) {
    error = "cannot read the releases file " + path;
    return false;
  }
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError() || !document.IsArray() || document.Empty()) {
    error = path + ": a releases file is a JSON array of {\"From\", \"To\", \"Refdata\"} objects";
    return false;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
    const auto& entry = document[i];
    const std::string where = path + ": release " + std::to_string(i + 1);
    // A missing member, a value that is no string and an entry that is no object all read as empty
    // text, which the checks below then reject for the required members.
    auto text = [&](const char* name) {
      auto member = entry.IsObject() ? entry.FindMember(name) : entry.MemberEnd();
      return entry.IsObject() && member != entry.MemberEnd() && member->value.IsString()
                 ? std::string(member->value.GetString(), member->value.GetStringLength())
                 : std::string();
    };
    Release release{text("From"), text("To"), text("Refdata"), text("Name"), nullptr};
    if (!IsDay(release.from) || !IsDay(release.to) || release.from > release.to) {
      error = where + ": From and To are days written YYYYMMDD, From not after To";
      return false;
    }
    if (release.refdata.empty()) {
      error = where + ": Refdata names no directory";
      return false;
    }
    // Must come before refdata is replaced by the resolved path, so that the default label is the
    // text written in the file.
    if (release.label.empty()) release.label = release.refdata;
    // Labels identify releases in the answers and the tallies, where two alike could not be told
    // apart.
    for (const Release& earlier : releases_)
      if (earlier.label == release.label) {
        error = where + ": the name " + release.label + " is another release's too";
        return false;
      }
    std::filesystem::path directory(release.refdata);
    if (directory.is_relative()) directory = folder / directory;
    // With an error code the check returns false on a file system error instead of throwing.
    std::error_code failure;
    if (!std::filesystem::is_directory(directory, failure)) {
      error = where + ": Refdata " + directory.string() + " is not a directory";
      return false;
    }
    release.refdata = directory.string();
    releases_.push_back(std::move(release));
  }
  std::sort(releases_.begin(), releases_.end(), [](const Release& a, const Release& b) { return a.from < b.from; });
  // After sorting by first day, comparing neighbours is enough: if each period ends before the
  // next begins, no two can meet. Both ends are inclusive, so a release up to 20240331 clashes
  // with one from 20240331.
  for (size_t i = 1; i < releases_.size(); ++i) {
    if (releases_[i].from <= releases_[i - 1].to) {
      error = path + ": the releases " + releases_[i - 1].label + " and " + releases_[i].label + " both cover " +
              releases_[i].from;
      return false;
    }
  }
  return true;
}

bool ReleaseSet::Prepare(const PluginOptions& options) {
  for (Release& release : releases_) {
    release.plugin = OpenPluginCopy(options, release.refdata);
    // Stops at the first failure, leaving the later releases without a plug-in.
    if (release.plugin == nullptr) return false;
  }
  return true;
}

const Release* ReleaseSet::Find(std::string_view date) const {
  date = Trimmed(date);
  if (!IsDay(date)) return nullptr;
  // At most one release can match, since Read refuses overlaps; a date in a gap between two
  // matches none.
  for (const Release& release : releases_)
    if (release.from <= date && date <= release.to) return &release;
  return nullptr;
}

void AppendCellToRows(std::string& out, size_t from, std::string_view cell, char delimiter) {
  std::string rows;
  rows.reserve(out.size() - from + 64);
  bool quoted = false;
  for (size_t i = from; i < out.size(); ++i) {
    const char c = out[i];
    // A doubled quote inside a quoted cell flips the flag twice and so leaves it as it was.
    if (c == '"') quoted = !quoted;
    // The cell goes in just before the line end, so text after the last line end gets none.
    if (c == '\n' && !quoted) AppendCsvCell(rows, cell, false, delimiter);
    rows.push_back(c);
  }
  out.replace(from, std::string::npos, rows);
}

}  // namespace tarrow::tool
