// The sample reference set and the example requests together: the set
// prepares every mode, and every example request is grouped by its mode.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PluginHost.h"
#include "support/ResponseView.h"

namespace tarrow::testing {
namespace {

std::vector<std::filesystem::path> ExampleFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARROW_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SampleSetTest, PreparesEveryModeAndGroupsEveryExample) {
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  const auto files = ExampleFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      SCOPED_TRACE(file.filename().string() + ":" + std::to_string(number));
      ResponseView response(PluginHost::Get().Process(line));
      ASSERT_TRUE(response.parsed());
      // An unknown mode, a mode that was not prepared or an internal failure
      // all surface as a spell error on "PLUGIN".
      for (const std::string& error : response.spellErrors()) EXPECT_NE(error.rfind("PLUGIN|", 0), 0u) << error;
    }
  }
}

}  // namespace
}  // namespace tarrow::testing
