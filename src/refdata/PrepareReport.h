// What a preparation saw, for the people who maintain reference data: per
// file, whether it opened, how many rows loaded or were skipped and why, and
// where a table ended early; plus rules that are named but never defined.
// Plain data filled by the loaders; the plug-in writes it out as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarrow {

struct PrepareReport {
  struct File {
    std::string name;
    bool opened = false;
  };
  std::vector<File> files;
};

}  // namespace tarrow
