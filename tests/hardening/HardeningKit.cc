/*
 * Collects the request lines the hardening tests replay, from JSON Lines files under the source
 * tree, and picks the buffer capacities worth trying on an answer.
 */
#include "HardeningKit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tarrow::testing {
namespace {

void ReadLines(const std::filesystem::path& file, std::vector<std::string>& requests) {
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) requests.push_back(line);
  }
}

std::vector<std::filesystem::path> JsonLinesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  // With an error code passed in, a folder that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting keeps the request order the same from run
  // to run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

const std::vector<std::string>& BundledRequests() {
  static const std::vector<std::string> requests = [] {
    const std::filesystem::path source = TARROW_SOURCE_DIR;
    std::vector<std::string> all;
    for (const auto& file : JsonLinesIn(source / "examples")) ReadLines(file, all);
    ReadLines(source / "tests" / "host" / "cases.jsonl", all);
    for (const auto& file : JsonLinesIn(source / "fuzz" / "seeds")) ReadLines(file, all);
    return all;
  }();
  return requests;
}

std::vector<uint64_t> SampledCapacities(uint64_t lowest, uint64_t length) {
  constexpr uint64_t kNear = 24;
  constexpr uint64_t kStride = 61;
  const uint64_t highest = length + 1;
  std::vector<uint64_t> capacities;
  for (uint64_t c = lowest; c <= highest; ++c) {
    // Adding kNear to c avoids the unsigned wrap of highest - kNear on short answers. From 0 with
    // length 200, this keeps 0-23, 61, 122 and 178-201.
    const bool nearAnEnd = c < lowest + kNear || c + kNear > highest;
    if (nearAnEnd || (c - lowest) % kStride == 0) capacities.push_back(c);
  }
  return capacities;
}

}  // namespace tarrow::testing
