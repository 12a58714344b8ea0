#include "refdata/ReferenceData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/Processor.h"
#include "refdata/PrepareReport.h"
#include "support/RefdataFixture.h"

namespace tarrow {
namespace {

using testing::RefdataFixture;

// Loads the fixture's tables as preparation does.
struct Loaded {
  ReferenceData data;
  PrepareReport report;
  bool result = false;

  explicit Loaded(RefdataFixture& fixture) { result = LoadReferenceData(data, fixture.Write(), RefdataKey(), &report); }

  const PrepareReport::File& File(const std::string& name) const {
    for (const auto& file : report.files) {
      if (file.name == name) return file;
    }
    throw std::invalid_argument("no report for " + name);
  }
};

TEST(ReferenceLoaders, ValidationAndValuedLists) {
  RefdataFixture fixture;
  fixture.Add("ValidationLists", "VL,A01\nVL,A02\nVL,A01\nOther,\n");
  fixture.Add("Lists",
              "L,A,5\n"
              "L,B,\n"          // empty value
              "L,C,x7\n"        // not an integer
              "L,D,2147483648\n"  // out of range
              "L,E,+12\n"
              "L,F,-3\n"
              "L,A,9\n");       // replaces the first value
  Loaded loaded(fixture);
  EXPECT_TRUE(loaded.result);
  EXPECT_EQ(loaded.data.validationLists.at("VL"), (CodeSet{"A01", "A02"}));
  EXPECT_EQ(loaded.data.validationLists.at("Other"), (CodeSet{""}));
  EXPECT_EQ(loaded.data.lists.at("L"), (ListMap{{"A", 9}, {"B", -1}, {"C", -1}, {"D", -1}, {"E", 12}, {"F", -3}}));
}

}  // namespace
}  // namespace tarrow
