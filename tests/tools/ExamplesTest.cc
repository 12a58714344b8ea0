// Every file in examples/ against its pinned answer in examples/expected/:
// the JSON Lines answers of `tarrow group` and the CSV output of `tarrow
// group --csv`, byte for byte. Then the field reference's table of the examples
// that fail on purpose (docs/field-reference.md): each named example's answer
// holds what the table says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/PluginHost.h"
#include "ToolRun.h"

namespace tarrow::testing {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(TARROW_SOURCE_DIR) + "/examples/";

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<fs::path> Examples() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kExamples))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Answers(const ToolRun& tool, const fs::path& file) {
  std::vector<std::string> args = {"group", "--refdata", SampleRefdata(), "--quiet", "--allow-failures"};
  if (file.extension() == ".csv") {
    // The file's mode is its name up to the first "-": apc-spell.csv is APC.
    std::string mode = file.stem().string().substr(0, file.stem().string().find('-'));
    std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::toupper(c); });
    args.insert(args.end(), {"--mode", mode, "--spell-key", "SpellId", "--csv"});
  }
  args.push_back(file.string());
  ToolResult result = tool.Run(args);
  EXPECT_EQ(result.status, 0) << file << result.err;
  return result.out;
}

TEST(Examples, EveryExampleGivesItsPinnedAnswer) {
  ToolRun tool;
  const auto files = Examples();
  ASSERT_GE(files.size(), 16u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string expected = kExamples + "expected/" + file.filename().string();
    ASSERT_TRUE(fs::is_regular_file(expected)) << "no pinned answer for " << file;
    EXPECT_EQ(Answers(tool, file), ReadWhole(expected));
  }
}

// The spell answer in `answers` (JSON Lines) whose spell Id is `id`.
std::string AnswerOf(const std::string& answers, const std::string& id) {
  std::istringstream lines(answers);
  for (std::string line; std::getline(lines, line);) {
    const std::string idMember = "\"Id\":\"" + id + "\"";
    const size_t at = line.find(idMember);
    if (at != std::string::npos && at < line.find("\"Episodes\"")) return line;
  }
  return {};
}

TEST(Examples, TheDocumentedExamplesThatFailOnPurposeDoSo) {
  const std::string page = ReadWhole(std::string(TARROW_SOURCE_DIR) + "/docs/field-reference.md");
  const std::string heading = "## Bundled examples that fail on purpose\n";
  const size_t section = page.find(heading);
  ASSERT_NE(section, std::string::npos);
  std::istringstream lines(page.substr(section + heading.size()));
  // | `file` `id` | answer | why |
  const std::regex row(R"(^\| `([a-z-]+\.jsonl)` `([^`]+)` \| ([^|]+) \|)");
  const std::regex backticked("`([^`]+)`");
  const std::regex code(R"(\bUZ[0-9]{2}[A-Z]?\b)");
  int rows = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#")) break;
    std::smatch match;
    if (!std::regex_search(line, match, row)) continue;
    ++rows;
    const std::string answer = AnswerOf(ReadWhole(kExamples + "expected/" + match[1].str()), match[2].str());
    ASSERT_FALSE(answer.empty()) << match[1] << " has no spell " << match[2];
    const std::string said = match[3].str();
    // Each code and each quoted name or message the table gives is in the answer.
    for (const std::regex& token : {backticked, code}) {
      for (auto it = std::sregex_iterator(said.begin(), said.end(), token); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[it->size() > 1 ? 1 : 0].str();
        EXPECT_NE(answer.find(text), std::string::npos) << match[2] << ": \"" << text << "\" not in " << answer;
      }
    }
  }
  EXPECT_GE(rows, 20);
}

}  // namespace
}  // namespace tarrow::testing
