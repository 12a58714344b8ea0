/*
 * Fills a BenchSet step by step: the directory, the plaintext tables, the packed copy, then the
 * plaintext size. The root is stored before the steps that can fail, so a set left by a failed
 * build can still be passed to RemoveBenchSet.
 */
#include "BenchSet.h"

#include <stdlib.h>

#include <filesystem>

#include "RefdataGenerator.h"
#include "plugin/Processor.h"
#include "refdata/RefdataPacker.h"

namespace tarrow::bench {

namespace fs = std::filesystem;

bool BuildBenchSet(const std::string& sampleDirectory, BenchSet& set, std::string& error) {
  std::string pattern = (fs::temp_directory_path() / "tarrow-bench-XXXXXX").string();
  // mkdtemp writes the real name over the six X's, so it needs a writable string.
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "cannot create a temporary directory";
    return false;
  }
  set.root = pattern;
  set.plain = set.root + "/plain";
  const std::string& plain = set.plain;
  set.enciphered = set.root + "/refdata/";
  if (!GenerateReferenceSet(sampleDirectory, plain, error)) return false;
  if (Status packed = PackDirectory(plain, set.enciphered, RefdataKey()); !packed.ok()) {
    error = packed.message();
    return false;
  }
  set.plaintextBytes = 0;
  for (const auto& entry : fs::directory_iterator(plain)) set.plaintextBytes += entry.file_size();
  return true;
}

void RemoveBenchSet(const BenchSet& set) {
  std::error_code ignored;
  if (!set.root.empty()) fs::remove_all(set.root, ignored);
}

}  // namespace tarrow::bench
