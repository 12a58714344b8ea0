#include "refdata/RefdataPacker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace tarrow {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "K_4402lanterns";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RefdataPackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarrow-packer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST(RefdataPacker, EncipherTablePadsWithLineFeedsAndDeciphersBack) {
  for (const std::string plaintext : {"", "a,b\n", "abc,def\n", "a,b\ncd,e\n"}) {
    std::string enciphered = EncipherTable(plaintext, kKey);
    EXPECT_EQ(enciphered.size() % 8, 0u);
    std::string padded = plaintext + std::string((8 - plaintext.size() % 8) % 8, '\n');
    EXPECT_EQ(DecipherTable(enciphered, kKey), padded);
    if (!plaintext.empty()) EXPECT_NE(enciphered, padded);
  }
  // A whole block of padding after a last line that lacks its line end, so
  // that every packed file ends with a line feed.
  EXPECT_EQ(DecipherTable(EncipherTable("L,ABC,1\nL,DEF,22", kKey), kKey), "L,ABC,1\nL,DEF,22" + std::string(8, '\n'));
}

const char* const kSixTables[] = {"ValidationLists", "Lists", "RuleDefs", "TriggerAndRulesToHrg", "Combination", "Code"};

TEST_F(RefdataPackerTest, PackAndUnpackRoundTrip) {
  // Lengths chosen so that the padding is 0, 1 and 7 bytes.
  const std::string texts[] = {"abc,def\n", "ab,def\n", "abc,defg\n", "", "x,y\n", "\"a,b\",c\r\n"};
  fs::create_directory(root_ / "plain");
  for (size_t i = 0; i < 6; ++i) {
    std::ofstream(root_ / "plain" / (std::string(kSixTables[i]) + ".csv"), std::ios::binary) << texts[i];
  }
  std::ofstream(root_ / "plain" / "Notes.txt", std::ios::binary) << "left alone\n";

  std::string error;
  ASSERT_TRUE(PackDirectory((root_ / "plain").string(), (root_ / "enc" / "nested").string(), kKey, error)) << error;
  EXPECT_FALSE(fs::exists(root_ / "enc" / "nested" / "Notes.txt.enc"));
  EXPECT_EQ(ReadFile(root_ / "enc" / "nested" / "RuleDefs.csv.enc"), EncipherTable("abc,defg\n", kKey));

  ASSERT_TRUE(UnpackDirectory((root_ / "enc" / "nested").string(), (root_ / "back").string(), kKey, error)) << error;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(ReadFile(root_ / "back" / (std::string(kSixTables[i]) + ".csv")), texts[i]) << kSixTables[i];
  }
}

// Every failure names the file at fault and writes nothing.
TEST_F(RefdataPackerTest, FailuresNameTheFileAndWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // given the source directory, holding the six tables
    bool pack;                                  // false: unpack the packed six
    const char* named;
    std::string key = kKey;
  };
  const Case cases[] = {
      {"no such directory", [](const fs::path& dir) { fs::remove_all(dir); }, true, "plain"},
      {"a table missing", [](const fs::path& dir) { fs::remove(dir / "Code.csv"); }, true, "Code.csv"},
      {"a table too many", [](const fs::path& dir) { std::ofstream(dir / "Extra.csv") << "a,b\n"; }, true,
       "Extra.csv"},
      {"a wrong key", [](const fs::path&) {}, false, "Code.csv.enc: does not decipher to CSV text", "another key"},
      {"a cut file", [](const fs::path& dir) { fs::resize_file(dir.parent_path() / "enc" / "Lists.csv.enc", 13); },
       false, "Lists.csv.enc: length is not a multiple of 8 bytes"},
  };
  for (const Case& c : cases) {
    const fs::path plain = root_ / c.name / "plain";
    fs::create_directories(plain);
    for (const char* table : kSixTables) {
      std::ofstream(plain / (std::string(table) + ".csv"), std::ios::binary) << "Name,Code\nAlpha,A01\nBeta,B02\n";
    }
    std::string error;
    if (!c.pack) ASSERT_TRUE(PackDirectory(plain.string(), (root_ / c.name / "enc").string(), kKey, error)) << error;
    c.make(plain);
    const fs::path out = root_ / c.name / "out";
    const bool ok = c.pack ? PackDirectory(plain.string(), out.string(), kKey, error)
                           : UnpackDirectory((root_ / c.name / "enc").string(), out.string(), c.key, error);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.name << ": " << error;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

}  // namespace
}  // namespace tarrow
