#include "refdata/EncipheredCsvReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "refdata/BlowfishCipher.h"
#include "refdata/RefdataPacker.h"

namespace tarrow {
namespace {

using Records = std::vector<std::vector<std::string>>;

const std::string kKey = "K_4402lanterns";

class EncipheredCsvReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(path_); }

  // Writes bytes whose length is already a multiple of 8, enciphered as the
  // files are (little-endian halves, or big-endian when asked), unpadded.
  void WriteExact(std::string bytes, bool bigEndian = false) {
    ASSERT_EQ(bytes.size() % 8, 0u);
    BlowfishCipher cipher;
    cipher.SetKey(reinterpret_cast<const uint8_t*>(kKey.data()), kKey.size());
    for (size_t i = 0; i < bytes.size(); i += 8) {
      auto* b = reinterpret_cast<uint8_t*>(bytes.data() + i);
      if (bigEndian) {
        uint32_t left = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        uint32_t right = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
        cipher.EncipherBlock(left, right);
        for (int k = 0; k < 4; ++k) {
          b[k] = uint8_t(left >> (24 - 8 * k));
          b[4 + k] = uint8_t(right >> (24 - 8 * k));
        }
      } else {
        cipher.EncipherBuffer(b, 8);
      }
    }
    std::ofstream(path_, std::ios::binary) << bytes;
  }

  // Writes plaintext the way the packer does, padded with line feeds.
  void WritePadded(const std::string& plaintext) { std::ofstream(path_, std::ios::binary) << EncipherTable(plaintext, kKey); }

  // Every record up to the end of the data; the end must stay the end.
  Records ReadAll(CsvFormat format = kCsvFormat) {
    EncipheredCsvReader reader;
    EXPECT_TRUE(reader.Open(path_, kKey, format));
    Records records;
    for (int32_t count; (count = reader.ReadRecord()) != 0;) {
      EXPECT_EQ(static_cast<size_t>(count), reader.fields().size());
      records.push_back(reader.fields());
    }
    EXPECT_TRUE(reader.fields().empty());
    EXPECT_EQ(reader.ReadRecord(), 0);
    EXPECT_EQ(reader.ReadRecord(), 0);
    return records;
  }

  std::string path_ = (std::filesystem::temp_directory_path() / ("tarrow-reader-" + std::to_string(::getpid()))).string();
};

TEST_F(EncipheredCsvReaderTest, PaddingLineFeedsReadAsEmptyRecords) {
  WriteExact("a,b\ncd,e\n\n\n\n\n\n\n\n");
  Records expected = {{"a", "b"}, {"cd", "e"}};
  for (int i = 0; i < 7; ++i) expected.push_back({""});
  EXPECT_EQ(ReadAll(), expected);
}

TEST_F(EncipheredCsvReaderTest, FieldSyntax) {
  struct Case {
    const char* plaintext;
    Records records;
  };
  const Case cases[] = {
      // Quoted separators stay in the field; every quote byte disappears.
      {"x,\"1,2\",y\n", {{"x", "1,2", "y"}}},
      {"p\"\"q\n", {{"pq"}}},
      {"a\"b,c\"d,e\n", {{"ab,cd", "e"}}},
      // A quoted line feed is field content: the record spans two lines.
      {"\"a\nb\",c\n", {{"a\nb", "c"}}},
      // A carriage return is an ordinary byte.
      {"a,b\r\n", {{"a", "b\r"}}},
      // An empty line in the middle is a record of one empty field.
      {"a,b\n\nc\n", {{"a", "b"}, {""}, {"c"}}},
      {"a,,\n", {{"a", "", ""}}},
  };
  for (const Case& c : cases) {
    WritePadded(c.plaintext);
    Records records = ReadAll();
    while (!records.empty() && records.back() == std::vector<std::string>{""}) records.pop_back();
    EXPECT_EQ(records, c.records) << c.plaintext;
  }
}

TEST_F(EncipheredCsvReaderTest, LastLineWithoutLineFeed) {
  WriteExact("xy,z\na,b");
  EXPECT_EQ(ReadAll(), (Records{{"xy", "z"}, {"a", "b"}}));
  // An empty last field drops the unfinished record.
  WriteExact("xy,zw\na,");
  EXPECT_EQ(ReadAll(), (Records{{"xy", "zw"}}));
}

TEST_F(EncipheredCsvReaderTest, RecordStraddlingTheBlockBoundaryKeepsItsQuoting) {
  // The quoted field opens before byte 4096 and closes after it.
  std::string filler(4090, 'f');
  WritePadded(filler + "\n\"ab,cd\nef\",g\n");
  Records records = ReadAll();
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0], std::vector<std::string>{filler});
  EXPECT_EQ(records[1], (std::vector<std::string>{"ab,cd\nef", "g"}));
}

TEST_F(EncipheredCsvReaderTest, HeaderSkip) {
  CsvFormat skip = kCsvFormat;
  skip.skipFirstLine = 1;
  WritePadded("Header,Line\na,b\n");
  EXPECT_EQ(ReadAll(skip).front(), (std::vector<std::string>{"a", "b"}));

  // Only the first block is searched: the rest of a long header comes back
  // as the first record.
  WritePadded(std::string(5000, 'h') + "\na,b\n");
  Records records = ReadAll(skip);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0], std::vector<std::string>{std::string(5000 - 4096, 'h')});
  EXPECT_EQ(records[1], (std::vector<std::string>{"a", "b"}));
}

TEST_F(EncipheredCsvReaderTest, BigEndianHalvesDoNotReadBack) {
  WriteExact("a,b\ncd,e\n\n\n\n\n\n\n\n", /*bigEndian=*/true);
  Records records = ReadAll();
  EXPECT_TRUE(records.empty() || records.front() != (std::vector<std::string>{"a", "b"}));
}

TEST_F(EncipheredCsvReaderTest, MissingFileDoesNotOpen) {
  EncipheredCsvReader reader;
  EXPECT_FALSE(reader.Open(path_ + ".absent", kKey, kCsvFormat));
  EXPECT_EQ(reader.ReadRecord(), 0);
}

TEST_F(EncipheredCsvReaderTest, LinesCountQuotedLineFeedsAndTheHeader) {
  CsvFormat skip = kCsvFormat;
  skip.skipFirstLine = 1;
  WritePadded("H\n\"a\nb\",c\nd\n");
  EncipheredCsvReader reader;
  ASSERT_TRUE(reader.Open(path_, kKey, skip));
  reader.ReadRecord();
  EXPECT_EQ(reader.linesBeforeRecord(), 1);
  reader.ReadRecord();
  EXPECT_EQ(reader.linesBeforeRecord(), 3);
}

}  // namespace
}  // namespace tarrow

namespace tarrow {
namespace {

// Files that end exactly on a block boundary: the reader must ask for one
// more block, find nothing, and finish the last record by the end-of-data rule.
TEST_F(EncipheredCsvReaderTest, DataEndingOnTheBlockBoundary) {
  struct Case {
    const char* name;
    std::string bytes;
    bool skipHeader;
    Records records;
  };
  const std::string filler(4092, 'f');
  const Case cases[] = {
      {"last line without a line feed", filler + "\nx,y", false, {{filler}, {"x", "y"}}},
      {"last field empty", filler + "\nxy,", false, {{filler}}},
      {"line feed as the last byte", filler + "xyz\n", false, {{filler + "xyz"}}},
      {"record over the boundary to the end", std::string(4094, 'g') + "\nh" + std::string(4094, 'i') + ",j", false,
       {{std::string(4094, 'g')}, {"h" + std::string(4094, 'i'), "j"}}},
      {"header ending on the boundary", filler + "xyz\na,b" + std::string(4092, 'k') + "\n", true,
       {{"a", "b" + std::string(4092, 'k')}}},
  };
  CsvFormat skip = kCsvFormat;
  skip.skipFirstLine = 1;
  for (const Case& c : cases) {
    WriteExact(c.bytes);
    EXPECT_EQ(ReadAll(c.skipHeader ? skip : kCsvFormat), c.records) << c.name;
  }
}

}  // namespace
}  // namespace tarrow
