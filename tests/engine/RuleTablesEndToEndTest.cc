// Rules as the tables spell them, evaluated through a real request: clause
// type names in any letter case, positions, thresholds and blank list values
// from the files, and the trigger items that a request may carry itself.
// The emergency medicine mode serves as the carrier: one pair of codes, one
// trigger value, and its gates and rows decide the HRG.
#include <gtest/gtest.h>

#include <string>

#include "support/PluginHost.h"
#include "support/RefdataFixture.h"
#include "support/ResponseView.h"

namespace tarrow {
namespace {

using testing::PluginHost;
using testing::RefdataFixture;
using testing::ResponseView;

// The gates of "I 01+T 01", tried in this order:
//   VB01Z  the code right after the trigger position of "Treat" is 02;
//   VB02Z  a nest of 01 (level 1) and Z941 (level 2) in "Treat";
//   VB03Z  the distinct values of "Treat" sum to 5 or more (02: 3, 03: 2, 99: blank, so -1);
//   VB04Z  (passing gate) a row whose rule wants 03 at position 2 exactly;
//   VB05Z  (passing gate) the row that always passes.
void AddTables(RefdataFixture& fixture) {
  fixture.Add("ValidationLists",
              "Invest,01\n"
              "Treat,01\nTreat,02\nTreat,03\nTreat,99\nTreat,Z941\n"
              "Age,30\n"
              "AEPatGroup,10\n");
  fixture.Add("Lists",
              "Approach,Y701,1\nSite,Z941,2\n"
              "ENG_02,02,0\n"
              "ENG_NEST,01,1\nENG_NEST,Z941,2\n"
              "ENG_VAL,02,3\nENG_VAL,03,2\nENG_VAL,99,\n"
              "ENG_03,03,0\n");
  fixture.Add("RuleDefs",
              "TRUE,True,,,,,\n"
              "ENG_NEXT,nextdataiteminlist,Treat,1,1,,ENG_02\n"
              "ENG_NEST,NESTEDDATAITEMINLIST,Treat,1,9,2,ENG_NEST\n"
              "ENG_SUM,sumDistinctValues,Treat,1,9,5,ENG_VAL\n"
              "ENG_POS2,DataItemInList,Treat,2,2,,ENG_03\n");
  fixture.Add("TriggerAndRulesToHrg",
              "EM,Combination,I 01+T 01,TRUE,VB01Z,,ENG_NEXT,\n"
              "EM,Combination,I 01+T 01,TRUE,VB02Z,,ENG_NEST,\n"
              "EM,Combination,I 01+T 01,TRUE,VB03Z,,ENG_SUM,\n"
              "EM,Combination,I 01+T 01,ENG_POS2,VB04Z,,TRUE,\n"
              "EM,Combination,I 01+T 01,TRUE,VB05Z,,TRUE,\n"
              "EM,AEPatGroup,10,TRUE,VB11Z,,TRUE,\n");
}

TEST(RuleTablesEndToEnd, ClausesFromTheFilesDecideTheRow) {
  struct Case {
    const char* what;
    const char* items;  // extra members of the episode object
    const char* treat;
    const char* hrg;
  };
  const Case cases[] = {
      {"nothing but the row that always passes", "", R"(["01"])", "VB05Z"},
      {"an empty element is a qualifier inside a nest", "", R"(["01","","Z941"])", "VB02Z"},
      {"a code outside the qualifier lists closes the nest", "", R"(["01","03","Z941"])", "VB04Z"},
      {"distinct values reach the threshold", "", R"(["01","02","03","02"])", "VB03Z"},
      {"a blank list value counts -1", "", R"(["01","02","03","99"])", "VB05Z"},
      {"trigger items carried by the request", R"("GateTriggerField":"Treat","GateTriggerPos":"0",)",
       R"(["01","02"])", "VB01Z"},
      {"next looks after the given position only", R"("GateTriggerField":"Treat","GateTriggerPos":"1",)",
       R"(["01","02"])", "VB05Z"},
      {"trigger items naming another array", R"("GateTriggerField":"Invest","GateTriggerPos":"0",)",
       R"(["01","02"])", "VB05Z"},
      {"a trigger position without a number", R"("GateTriggerField":"Treat","GateTriggerPos":"first",)",
       R"(["01","02"])", "VB05Z"},
  };

  RefdataFixture fixture;
  AddTables(fixture);
  // Only the EM entries exist, so preparation as a whole fails; EM itself is ready.
  const PluginHost& host = PluginHost::Get();
  host.Prepare(fixture.Write());
  for (const Case& c : cases) {
    const std::string request = std::string(R"({"Group":"EM","Spell":{"Episodes":[{"Id":"e",)") + c.items +
                                R"("Age":"30","AEPatGroup":"","Invest":["01"],"Treat":)" + c.treat + "}]}}";
    const std::string text = host.Process(request);
    const ResponseView response(text);
    EXPECT_EQ(response.field(0, "HRG"), c.hrg) << c.what << ": " << text;
    EXPECT_TRUE(response.episodeSuccess(0)) << c.what << ": " << text;
  }
}

}  // namespace
}  // namespace tarrow
