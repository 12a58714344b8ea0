/*
 * Checks that tables can be enciphered and deciphered again, first as strings and then as whole
 * directories. The directory tests work in a temporary folder that the fixture class makes and
 * removes. They write six plain tables, pack them, unpack them and compare, or damage the input in
 * between and check the status, its message and that no destination was made.
 */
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

// Binary mode keeps carriage returns and cipher bytes as they are on every platform. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RefdataPackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarrow-packer-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer, and
    // root_ may only be taken from it afterwards.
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
    // The outer remainder turns a padding of 8 into 0 for texts that already fill their blocks.
    // The lengths 0, 4, 8 and 9 get 0, 4, 0 and 7 line feeds.
    std::string padded = plaintext + std::string((8 - plaintext.size() % 8) % 8, '\n');
    EXPECT_EQ(DecipherTable(enciphered, kKey), padded);
    // An empty table enciphers to an empty text, so there is nothing that could differ.
    if (!plaintext.empty()) EXPECT_NE(enciphered, padded);
  }
  // A whole block of padding after a last line that lacks its line end, so
  // that every packed file ends with a line feed.
  EXPECT_EQ(DecipherTable(EncipherTable("L,ABC,1\nL,DEF,22", kKey), kKey), "L,ABC,1\nL,DEF,22" + std::string(8, '\n'));
}

// The round trip pairs these names with its texts by index, so their order matters there.
const char* const kSixTables[] = {"ValidationLists", "Lists", "RuleDefs", "TriggerAndRulesToHrg", "Combination", "Code"};

TEST_F(RefdataPackerTest, PackAndUnpackRoundTrip) {
  // Lengths chosen so that the padding is 0, 1 and 7 bytes.
  const std::string texts[] = {"abc,def\n", "ab,def\n", "abc,defg\n", "", "x,y\n", "\"a,b\",c\r\n"};
  fs::create_directory(root_ / "plain");
  for (size_t i = 0; i < 6; ++i) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is packed.
    std::ofstream(root_ / "plain" / (std::string(kSixTables[i]) + ".csv"), std::ios::binary) << texts[i];
  }
  std::ofstream(root_ / "plain" / "Notes.txt", std::ios::binary) << "left alone\n";

  // Neither enc nor nested exists yet; packing has to create both levels.
  Status status = PackDirectory((root_ / "plain").string(), (root_ / "enc" / "nested").string(), kKey);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_FALSE(fs::exists(root_ / "enc" / "nested" / "Notes.txt.enc"));
  EXPECT_EQ(ReadFile(root_ / "enc" / "nested" / "RuleDefs.csv.enc"), EncipherTable("abc,defg\n", kKey));

  status = UnpackDirectory((root_ / "enc" / "nested").string(), (root_ / "back").string(), kKey);
  ASSERT_TRUE(status.ok()) << status.message();
  for (size_t i = 0; i < 6; ++i) {
    // The texts come back at their original length, without the line feeds that DecipherTable
    // alone would leave at the end.
    EXPECT_EQ(ReadFile(root_ / "back" / (std::string(kSixTables[i]) + ".csv")), texts[i]) << kSixTables[i];
  }
}

// Every failure names the file at fault and writes nothing.
TEST_F(RefdataPackerTest, FailuresNameTheFileAndWriteNothing) {
  using Code = Status::Code;
  struct Case {
    const char* name;
    // Runs after the packing, so it can also damage the packed files in the enc folder next to the
    // source.
    std::function<void(const fs::path&)> make;  // given the source directory, holding the six tables
    bool pack;                                  // false: unpack the packed six
    Code code;
    const char* named;
    // Used for unpacking only; packing is done with kKey in every case.
    std::string key = kKey;
    std::string out = "out";  // the destination, under the case's folder
  };
  // The cut file held 29 bytes of text in 32 packed bytes, and 13 is no whole number of blocks.
  // With a wrong key the message names Code.csv.enc, although Code stands last in kSixTables.
  const Case cases[] = {
      {"no such directory", [](const fs::path& dir) { fs::remove_all(dir); }, true, Code::kIoError,
       "not a directory: "},
      {"no tables", [](const fs::path& dir) { fs::remove_all(dir.parent_path() / "enc"); fs::create_directory(dir.parent_path() / "enc"); },
       false, Code::kInvalid, "no *.csv.enc files in "},
      {"a table missing", [](const fs::path& dir) { fs::remove(dir / "Code.csv"); }, true, Code::kInvalid,
       "Code.csv"},
      {"a table too many", [](const fs::path& dir) { std::ofstream(dir / "Extra.csv") << "a,b\n"; }, true,
       Code::kInvalid, "Extra.csv: not one of the six tables"},
      {"a wrong key", [](const fs::path&) {}, false, Code::kInvalid, "Code.csv.enc: does not decipher to CSV text",
       "another key"},
      {"a cut file", [](const fs::path& dir) { fs::resize_file(dir.parent_path() / "enc" / "Lists.csv.enc", 13); },
       false, Code::kInvalid, "Lists.csv.enc: length is not a multiple of 8 bytes"},
      {"a destination under a file", [](const fs::path& dir) { std::ofstream(dir.parent_path() / "file") << "x"; },
       true, Code::kIoError, "cannot create ", kKey, "file/out"},
  };
  for (const Case& c : cases) {
    const fs::path plain = root_ / c.name / "plain";
    fs::create_directories(plain);
    for (const char* table : kSixTables) {
      std::ofstream(plain / (std::string(table) + ".csv"), std::ios::binary) << "Name,Code\nAlpha,A01\nBeta,B02\n";
    }
    // An unpack case needs a good packed set first, which make then spoils.
    if (!c.pack) ASSERT_TRUE(PackDirectory(plain.string(), (root_ / c.name / "enc").string(), kKey).ok());
    c.make(plain);
    const fs::path out = root_ / c.name / c.out;
    const Status status = c.pack ? PackDirectory(plain.string(), out.string(), kKey)
                                 : UnpackDirectory((root_ / c.name / "enc").string(), out.string(), c.key);
    EXPECT_EQ(status.code(), c.code) << c.name;
    EXPECT_NE(status.message().find(c.named), std::string::npos) << c.name << ": " << status.message();
    // The message must hold the path down to the case's folder, not just a bare file name.
    EXPECT_NE(status.message().find((root_ / c.name).string()), std::string::npos) << c.name << ": " << status.message();
    // This is also false where the parent is a regular file, as in the last case.
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

}  // namespace
}  // namespace tarrow
