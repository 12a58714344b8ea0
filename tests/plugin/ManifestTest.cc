// A sealed reference set: Manifest.json as the tool writes it, and the
// preparation that checks every file against it while reading.
#include "plugin/ManifestCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "plugin/ManifestFile.h"
#include "plugin/Processor.h"
#include "record/FieldTypeCatalogue.h"
#include "refdata/RefdataPacker.h"
#include "support/RefdataFixture.h"

namespace tarrow {
namespace {

using testing::RefdataFixture;

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the text
// can be read back at once; binary mode keeps enciphered bytes unchanged.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(Manifest, TextRoundTrip) {
  Manifest manifest;
  // The second checksum is deliberately small: 0x5 must be written as sixteen digits with leading
  // zeros. That entry also shows that a file with 0 records is valid.
  manifest.files = {{"Lists.csv.enc", 3560, 0x6da0123cf331369full, 228}, {"Code.csv.enc", 32, 0x5ull, 0}};
  const std::string text = ManifestJson(manifest);
  EXPECT_EQ(text,
            "{\"Format\":\"TarrowManifest\",\"Version\":1,\"Checksum\":\"XXH3-64\",\"Files\":[\n"
            "{\"Name\":\"Lists.csv.enc\",\"Size\":3560,\"XXH3\":\"6da0123cf331369f\",\"Records\":228},\n"
            "{\"Name\":\"Code.csv.enc\",\"Size\":32,\"XXH3\":\"0000000000000005\",\"Records\":0}\n]}\n");
  Manifest back;
  const Status parsed = ParseManifest(text, back);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  ASSERT_EQ(back.files.size(), 2u);
  EXPECT_EQ(back.files[0].checksum, 0x6da0123cf331369full);
  EXPECT_EQ(back.files[1].records, 0);

  // Entries must name the six tables, once each, with all four members;
  // nesting deeper than a manifest's is refused (deep enough, it once
  // overflowed the stack).
  const std::string entry = R"({"Name":"Lists.csv.enc","Size":8,"XXH3":"0000000000000001","Records":1})";
  // Ends inside the open Files array, so each case below adds its entries and closes with "]}".
  const std::string head = R"({"Format":"TarrowManifest","Version":1,"Checksum":"XXH3-64","Files":[)";
  const char* const notThisFormat = "not a manifest of format TarrowManifest version 1 with checksums XXH3-64";
  const char* const entryLacks = "a file entry lacks its Name, Size, XXH3 (16 hexadecimal digits) or Records";
  // The limit of 3 levels is just what a manifest needs: the outer object, the Files array and an
  // entry. With "[[]]" in the array the inner bracket is level 4. The run of unclosed brackets
  // must also be refused for its depth, before its missing end is noticed.
  const struct {
    std::string text;
    const char* error;
  } refused[] = {
      {"", "not JSON"},
      {"[]", "not JSON"},
      {R"({"Format":"Other","Version":1,"Checksum":"XXH3-64","Files":[]})", notThisFormat},
      {R"({"Format":"TarrowManifest","Version":2,"Checksum":"XXH3-64","Files":[]})", notThisFormat},
      {R"({"Format":"TarrowManifest","Version":1,"Checksum":"XXH3-64"})", "no \"Files\" array"},
      {R"({"Format":"TarrowManifest","Version":1,"Checksum":"XXH3-64","Files":{}})", "no \"Files\" array"},
      {head + R"({"Name":"x"}]})", entryLacks},
      {head + R"({"Name":"x","Size":1,"XXH3":"12","Records":1}]})", entryLacks},
      {head + entry + "," + entry + "]}", "Lists.csv.enc is listed twice"},
      {head + entry + R"(,{"Name":"Extra.csv.enc","Size":8,"XXH3":"0000000000000001","Records":1}]})",
       "\"Extra.csv.enc\" is not one of the six tables"},
      {head + "[[]]]}", "nested more than 3 levels deep"},
      {std::string(150000, '[') + std::string(150000, ']'), "nested more than 3 levels deep"},
      {std::string(1 << 20, '['), "nested more than 3 levels deep"},
  };
  for (const auto& c : refused) {
    const Status status = ParseManifest(c.text, back);
    // Only the first 80 characters are printed on failure, because some inputs are up to a
    // megabyte long.
    EXPECT_EQ(status.code(), Status::Code::kInvalid) << c.text.substr(0, 80);
    EXPECT_EQ(status.message(), c.error) << c.text.substr(0, 80);
  }
}

// The fixture's six tables, sealed as the tool seals them.
std::string SealedSet(RefdataFixture& fixture) {
  // Other tests depend on these rows. The four ValidationLists records make a file of 24 bytes,
  // the size the truncation case expects to read in the report, and the Lists rows are changed
  // there by a single digit.
  fixture.Add("ValidationLists", "VL,A\nVL,B\nVL,C\nVL,D\n");
  fixture.Add("Lists", "L,A,1\nL,B,2\n");
  fixture.Add("RuleDefs", "R,True,,,,,\n");
  fixture.Add("Code", "HRG6,40,UZ01Z,Invalid\n");
  const std::string directory = fixture.Write();
  Manifest manifest;
  // Sealing reads the files as they are on disk, so it has to come after Write. The manifest is
  // written last and describes exactly those files.
  const Status sealed = SealTables(directory, RefdataKey(), manifest);
  EXPECT_TRUE(sealed.ok()) << sealed.message();
  WriteText(directory + kManifestFileName, ManifestJson(manifest));
  return directory;
}

// A set short of a table cannot be sealed: the status names the file, and
// no manifest is left behind.
TEST(Manifest, SealingRefusesATableThatCannotBeRead) {
  RefdataFixture fixture;
  const std::string directory = SealedSet(fixture);
  // The manifest from SealedSet is removed first, so that its absence at the end proves the failed
  // call wrote none.
  std::filesystem::remove(directory + kManifestFileName);
  std::filesystem::remove(directory + "Code.csv.enc");
  const Status status = WriteManifestFile(directory, RefdataKey());
  EXPECT_EQ(status.code(), Status::Code::kIoError);
  EXPECT_EQ(status.message(), "cannot read " + (std::filesystem::path(directory) / "Code.csv.enc").string());
  EXPECT_FALSE(std::filesystem::exists(directory + kManifestFileName));
}

// With a manifest, every file must be what it says: a file cut cleanly at a
// record boundary, a changed byte, a file it does not list or a manifest that
// cannot be read fails the load, and the report says which file and what
// differed.
TEST(Manifest, PreparationChecksEveryFileAgainstIt) {
  // One change made to a freshly sealed set, and what loading must then report.
  struct Case {
    const char* name;
    std::function<void(const std::string& directory)> change;
    bool loads;
    const char* file;     // whose Failure names the difference; empty: none
    const char* failure;  // the file's Failure, or the report's ManifestFailure when file is empty
  };
  // Expected failures are beginnings of messages, since checksum values follow. Cutting one record
  // changes size, count and checksum, so all three are named; turning "L,B,2" into "L,B,3" keeps
  // size and count, so only the checksum is. Having no manifest at all is allowed, but one that
  // exists and cannot be used is not.
  const Case cases[] = {
      {"as sealed", [](const std::string&) {}, true, "", ""},
      {"no manifest", [](const std::string& d) { std::filesystem::remove(d + kManifestFileName); }, true, "", ""},
      {"a record fewer, cut at a record boundary",
       [](const std::string& d) { WriteText(d + "ValidationLists.csv.enc", EncipherTable("VL,A\nVL,B\nVL,C\n", RefdataKey())); },
       false, "ValidationLists.csv.enc",
       "Manifest.json: 16 bytes where the manifest says 24; 3 records where the manifest says 4; checksum "},
      {"one code changed",
       [](const std::string& d) { WriteText(d + "Lists.csv.enc", EncipherTable("L,A,1\nL,B,3\n", RefdataKey())); },
       false, "Lists.csv.enc", "Manifest.json: checksum "},
      {"a file it does not list",
       [](const std::string& d) {
         Manifest manifest;
         SealTables(d, RefdataKey(), manifest);
         // Code.csv.enc is the last entry, so dropping it leaves that file on disk but unlisted.
         manifest.files.pop_back();
         WriteText(d + kManifestFileName, ManifestJson(manifest));
       },
       false, "Code.csv.enc", "Manifest.json: not listed"},
      {"a manifest that is no JSON", [](const std::string& d) { WriteText(d + kManifestFileName, "sealed"); }, false,
       "", "Manifest.json: not JSON"},
      {"a manifest that is a link to nothing",
       [](const std::string& d) {
         // The link itself exists although its target does not. It must not be taken for an absent
         // manifest, which would let the set load unchecked.
         std::filesystem::remove(d + kManifestFileName);
         std::filesystem::create_symlink(d + "Gone.json", d + kManifestFileName);
       },
       false, "", "Manifest.json: cannot be read: a link to nothing"},
      {"a manifest that is a directory",
       [](const std::string& d) {
         std::filesystem::remove(d + kManifestFileName);
         std::filesystem::create_directory(d + kManifestFileName);
       },
       false, "", "Manifest.json: not a regular file"},
      {"a manifest padded to more than 1 MiB",
       [](const std::string& d) {
         // One byte over the limit of 1048576. The bracket case after it has exactly 1048576
         // bytes, so it passes the size check and is refused by the parser for its nesting.
         std::filesystem::resize_file(d + kManifestFileName, (1 << 20) + 1);
       },
       false, "", "Manifest.json: 1048577 bytes, where a manifest has at most 1048576"},
      {"a manifest of unclosed brackets", [](const std::string& d) { WriteText(d + kManifestFileName, std::string(1 << 20, '[')); },
       false, "", "Manifest.json: nested more than 3 levels deep"},
  };
  for (const Case& c : cases) {
    // Every case gets its own sealed set, so a change made by one cannot affect the next.
    RefdataFixture fixture;
    const std::string directory = SealedSet(fixture);
    c.change(directory);
    ReferenceData data;
    PrepareReport report;
    EXPECT_EQ(LoadReferenceSet(data, directory, RefdataKey(), FieldType, report), c.loads) << c.name;
    EXPECT_EQ(report.loaded, c.loads) << c.name;
    for (const PrepareReport::File& file : report.files) {
      // Only the file named by the case may carry a failure, and the others must have none. When
      // the case names no file, this holds for all of them.
      if (file.name == c.file) {
        EXPECT_EQ(file.failure.rfind(c.failure, 0), 0u) << c.name << ": " << file.failure;
      } else {
        EXPECT_EQ(file.failure, "") << c.name << ": " << file.name;
      }
    }
    // Here the whole text must match, not just its beginning. For the two cases that load, this
    // means an empty ManifestFailure.
    if (std::string(c.file).empty()) EXPECT_EQ(report.manifestFailure, c.failure) << c.name;
  }
}

}  // namespace
}  // namespace tarrow
