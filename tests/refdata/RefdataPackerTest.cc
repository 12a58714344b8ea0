#include "refdata/RefdataPacker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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
}

TEST_F(RefdataPackerTest, PackAndUnpackRoundTrip) {
  // Lengths chosen so that the padding is 0, 1 and 7 bytes.
  const std::pair<const char*, std::string> tables[] = {
      {"Eight.csv", "abc,def\n"}, {"Seven.csv", "ab,def\n"}, {"Nine.csv", "abc,defg\n"}, {"Other.txt", "left alone\n"}};
  fs::create_directory(root_ / "plain");
  for (const auto& [name, text] : tables) std::ofstream(root_ / "plain" / name, std::ios::binary) << text;

  std::string error;
  ASSERT_TRUE(PackDirectory((root_ / "plain").string(), (root_ / "enc" / "nested").string(), kKey, error)) << error;
  EXPECT_FALSE(fs::exists(root_ / "enc" / "nested" / "Other.txt.enc"));
  EXPECT_EQ(ReadFile(root_ / "enc" / "nested" / "Nine.csv.enc"), EncipherTable("abc,defg\n", kKey));

  ASSERT_TRUE(UnpackDirectory((root_ / "enc" / "nested").string(), (root_ / "back").string(), kKey, error)) << error;
  for (const auto& [name, text] : tables) {
    if (std::string(name) != "Other.txt") EXPECT_EQ(ReadFile(root_ / "back" / name), text) << name;
  }
}

TEST_F(RefdataPackerTest, ErrorsNameWhatIsWrong) {
  std::string error;
  EXPECT_FALSE(PackDirectory((root_ / "absent").string(), (root_ / "out").string(), kKey, error));
  EXPECT_NE(error.find("absent"), std::string::npos);

  fs::create_directory(root_ / "enc");
  std::ofstream(root_ / "enc" / "Bad.csv.enc", std::ios::binary) << "12345";
  EXPECT_FALSE(UnpackDirectory((root_ / "enc").string(), (root_ / "out").string(), kKey, error));
  EXPECT_NE(error.find("Bad.csv.enc"), std::string::npos);
}

}  // namespace
}  // namespace tarrow
