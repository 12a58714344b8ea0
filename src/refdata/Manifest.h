// What a sealed reference set says of its six enciphered files: each file's
// size, the XXH3 64-bit checksum of its bytes as stored, and how many of its
// records hold data (padding and a skipped header line not counted). It is
// written as Manifest.json beside the files; when one is present,
// preparation checks every file against it while reading, which catches a
// file cut cleanly at a record boundary that no reader could see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/Status.h"

namespace tarrow {

inline constexpr char kManifestFileName[] = "Manifest.json";

struct Manifest {
  struct Entry {
    std::string name;  // "Lists.csv.enc"
    uint64_t size = 0;
    uint64_t checksum = 0;
    int64_t records = 0;
  };
  std::vector<Entry> files;

  // The entry of `name`, or null.
  const Entry* Find(const std::string& name) const;
};

// What `entry` says and `actual` found differ in, as one text naming the
// values ("2048 bytes where the manifest says 4096; ..."); empty when they agree.
std::string ManifestDifference(const Manifest::Entry& entry, const Manifest::Entry& actual);

// Reads the six enciphered files of `directory` (the text used unchanged,
// as preparation does) with pass phrase `key` and fills `manifest` with what
// they hold; a failure names the file that could not be read.
Status SealTables(const std::string& directory, const std::string& key, Manifest& manifest);

}  // namespace tarrow
