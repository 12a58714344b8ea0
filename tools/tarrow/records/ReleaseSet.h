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

#include "host/ReleaseAnswer.h"
#include "loader/PluginLibrary.h"

namespace tarrow::tool {

using host::kOutsideReleases;
using host::OutsideReleasesAnswer;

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

// Appends `cell` as the last cell of every CSV row written into `out` from
// `from` on (a line end inside a quoted cell does not end a row).
void AppendCellToRows(std::string& out, size_t from, std::string_view cell, char delimiter);

}  // namespace tarrow::tool
