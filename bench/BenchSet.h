// The generated reference set of real-world size, written and enciphered
// into a fresh temporary directory for one benchmark run and removed after.
#pragma once

#include <cstdint>
#include <string>

namespace tarrow::bench {

struct BenchSet {
  std::string root;        // the temporary directory that holds everything
  std::string plain;       // the plaintext tables
  std::string enciphered;  // with its trailing separator, as a host passes it
  uint64_t plaintextBytes = 0;
};

// Generates the set from the sample tables in `sampleDirectory` and packs it
// with the plug-in's pass phrase. False with `error` set when that fails.
bool BuildBenchSet(const std::string& sampleDirectory, BenchSet& set, std::string& error);

void RemoveBenchSet(const BenchSet& set);

}  // namespace tarrow::bench
