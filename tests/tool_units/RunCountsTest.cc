// The counts a worker process sends back with each unit's answer: what is
// encoded decodes to the same counts, and damaged input is refused.
#include <gtest/gtest.h>

#include <string>

#include "batch/WireFormat.h"
#include "batch/WorkRunner.h"

namespace tarrow::tool {
namespace {

RunCounts Sample() {
  RunCounts counts;
  counts.records = 7;
  counts.grouped = 4;
  counts.noHrg = 1;
  counts.unreadable = 2;
  counts.blankLines = 3;
  counts.rows = 9;
  counts.modes = {{"APC", 5, 3, 1}, {"EM", 2, 1, 0}};
  counts.tallies = {{"hrg:AA22C", 3}, {std::string("key\0with nul", 12), 1}};
  counts.messages = "tarrow: line 4: a message\n";
  counts.unreadableNotes = "tarrow: line 2: unreadable\n";
  return counts;
}

void ExpectSame(const RunCounts& got, const RunCounts& want) {
  EXPECT_EQ(got.records, want.records);
  EXPECT_EQ(got.grouped, want.grouped);
  EXPECT_EQ(got.noHrg, want.noHrg);
  EXPECT_EQ(got.unreadable, want.unreadable);
  EXPECT_EQ(got.blankLines, want.blankLines);
  EXPECT_EQ(got.rows, want.rows);
  ASSERT_EQ(got.modes.size(), want.modes.size());
  for (size_t i = 0; i < want.modes.size(); ++i) {
    EXPECT_EQ(got.modes[i].name, want.modes[i].name);
    EXPECT_EQ(got.modes[i].records, want.modes[i].records);
    EXPECT_EQ(got.modes[i].grouped, want.modes[i].grouped);
    EXPECT_EQ(got.modes[i].noHrg, want.modes[i].noHrg);
  }
  EXPECT_EQ(got.tallies, want.tallies);
  EXPECT_EQ(got.messages, want.messages);
  EXPECT_EQ(got.unreadableNotes, want.unreadableNotes);
}

TEST(RunCountsWire, WhatIsEncodedDecodesToTheSameCounts) {
  for (const RunCounts& counts : {RunCounts(), Sample()}) {
    std::string bytes;
    counts.Encode(bytes);
    RunCounts decoded;
    decoded.modes = {{"NAC", 1, 1, 0}};  // what a reused object held is replaced
    decoded.tallies = {{"stale", 1}};
    ASSERT_TRUE(decoded.Decode(bytes));
    ExpectSame(decoded, counts);
  }
}

TEST(RunCountsWire, DamagedInputIsRefused) {
  std::string bytes;
  Sample().Encode(bytes);
  // Every cut short encoding, and one with a byte too many.
  for (size_t size = 0; size < bytes.size(); ++size) {
    RunCounts decoded;
    EXPECT_FALSE(decoded.Decode(std::string_view(bytes).substr(0, size))) << "cut to " << size << " bytes";
  }
  RunCounts decoded;
  EXPECT_FALSE(decoded.Decode(bytes + 'x'));

  // Counts of modes and texts far beyond what follows are refused, not read.
  std::string huge;
  for (int i = 0; i < 6; ++i) PutU64(huge, 1);
  PutU64(huge, UINT64_MAX);  // modes
  EXPECT_FALSE(decoded.Decode(huge));
  std::string longText;
  RunCounts().Encode(longText);
  longText.resize(longText.size() - 16);  // the two empty texts at the end
  PutU64(longText, UINT64_MAX);
  EXPECT_FALSE(decoded.Decode(longText));
}

}  // namespace
}  // namespace tarrow::tool
