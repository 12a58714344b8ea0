// Releases by date: a file names each reference set with the dates it covers,
//   [{"From":"20230401","To":"20240331","Refdata":"sets/2023/"}, ...]
// (an optional "Name" labels it; else its Refdata as written, a relative one
// read from the file's folder), and each record is grouped with the release
// in force at its date, by a prepared copy of the plug-in per release.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loader/PluginLibrary.h"

namespace tarrow::tool {

struct PluginOptions;

struct Release {
  std::string from;  // first day, YYYYMMDD
  std::string to;    // last day, YYYYMMDD
  std::string refdata;
  std::string label;
  std::unique_ptr<PluginLibrary> plugin;
};

class ReleaseSet {
 public:
  // False with a message naming the file and the entry at fault: not a JSON
  // array of releases, a date that is not YYYYMMDD, From after To, two
  // releases covering one day or named alike, a Refdata that is not a
  // directory.
  bool Read(const std::string& path, std::string& error);
  // Prepares a copy of the plug-in for every release; false, having said why.
  bool Prepare(const PluginOptions& options);

  // The release covering `date` (YYYYMMDD, surrounding spaces allowed); null
  // when the date is no such date or no release covers it.
  const Release* Find(std::string_view date) const;
  const std::vector<Release>& releases() const { return releases_; }

 private:
  std::vector<Release> releases_;  // by From
};

// The error of a record that no release covers, as the answers and the
// summary name it.
inline constexpr std::string_view kOutsideReleases = "is outside every release";

// The answer of a record that no release covers, shaped as the plug-in's
// failed answers are: a spell error naming the date's field (or column) and
// value, and `episodes` failed episodes.
std::string OutsideReleasesAnswer(std::string_view field, std::string_view date, size_t episodes,
                                  std::string_view id = {});

// Appends `cell` as the last cell of every CSV row written into `out` from
// `from` on (a line end inside a quoted cell does not end a row).
void AppendCellToRows(std::string& out, size_t from, std::string_view cell, char delimiter);

}  // namespace tarrow::tool
