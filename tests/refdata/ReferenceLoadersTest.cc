/*
 * Checks how the six reference tables are read into ReferenceData and what the prepare report says
 * about them. A test collects table texts in a fixture, which writes them to a directory, and
 * LoadReferenceData fills the tables and the report from there. The tests then look at the maps
 * and at the pointers between rules, lists and gates, which must lead into the same ReferenceData.
 * Other tests cover damaged or missing files, loading twice, moving the tables and rules defined
 * without any file.
 */
#include "refdata/ReferenceData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/lexical_cast.hpp>
#include <random>

#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/Processor.h"
#include "record/FieldTypeCatalogue.h"
#include "refdata/PrepareReport.h"
#include "refdata/RefdataPacker.h"
#include "refdata/TableLoader.h"
#include "support/RefdataFixture.h"

namespace tarrow {
namespace {

using testing::RefdataFixture;

// Loads the fixture's tables as preparation does.
struct Loaded {
  // Tests compare pointers into these tables, so the Loaded object has to outlive every pointer
  // taken from it.
  ReferenceData data;
  PrepareReport report;
  bool result = false;

  // Writes the fixture's files first and loads from the directory that Write returns. FieldType
  // serves as the resolver of item kinds, with none for slots.
  explicit Loaded(RefdataFixture& fixture) { result = LoadReferenceData(data, fixture.Write(), RefdataKey(), FieldType, &report); }

  // Throws when the report has no entry of that name, so a mistyped name fails the test instead of
  // giving a reference to nothing. Names carry the full ending, as in RuleDefs.csv.enc.
  const PrepareReport::File& File(const std::string& name) const {
    for (const auto& file : report.files) {
      if (file.name == name) return file;
    }
    throw std::invalid_argument("no report for " + name);
  }
};

TEST(ReferenceLoaders, ValidationAndValuedLists) {
  RefdataFixture fixture;
  // The repeated A01 is held once, and a row with an empty second field still makes a list,
  // holding the empty code.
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
  // Values that are empty, not an integer or out of range are stored as -1 and do not fail the
  // load. The code A ends at 9 because its later row replaces the 5.
  EXPECT_EQ(loaded.data.lists.at("L"), (ListMap{{"A", 9}, {"B", -1}, {"C", -1}, {"D", -1}, {"E", 12}, {"F", -3}}));
}

// The integer columns of the lists and rule definitions take what a
// checked decimal conversion takes: an optional sign, digits, and a value
// that fits 32 bits; anything else fails and leaves the value alone.
TEST(ReferenceLoaders, IntegerColumnsReadAsACheckedConversionDoes) {
  const auto expectLikeLexicalCast = [](const std::string& text) {
    // Both sides start from 77. When the conversion fails, expected keeps that value, so the
    // comparison below also proves that ParseInt32 left its output alone.
    int32_t expected = 77;
    bool converts = true;
    try {
      expected = boost::lexical_cast<int32_t>(text);
    } catch (const boost::bad_lexical_cast&) {
      converts = false;
    }
    int32_t value = 77;
    EXPECT_EQ(ParseInt32(text, value), converts) << '"' << text << '"';
    EXPECT_EQ(value, expected) << '"' << text << '"';
  };
  // The edges are the last values that fit 32 bits and the first that do not. The long run of
  // zeros before 42 shows that the number of digits alone does not make an overflow.
  for (const char* text : {"", "0", "-0", "+0", "7", "+12", "-3", "007", "2147483647", "2147483648", "-2147483648",
                           "-2147483649", "99999999999", "00000000000000000042", "-", "+", "+-1", "--1", " 1", "1 ",
                           "1x", "x1", "1.0", "1e3", "0x10", "\t5"}) {
    expectLikeLexicalCast(text);
  }
  // Random texts over the bytes that matter, long enough to overflow.
  std::mt19937 random(32);
  const std::string alphabet = "0123456789+- a9";
  for (int n = 0; n < 20000; ++n) {
    // Lengths run from 0 to 12, while the largest 32-bit value has 10 digits, so some texts can
    // overflow.
    std::string text(random() % 13, '0');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    expectLikeLexicalCast(text);
  }
}

// The clause fields a test looks at, in one comparable shape.
struct ClauseView {
  RuleType type;
  std::string dataItem;
  // Compared by address: a clause must point at the list held in the loaded tables, not at an
  // equal copy.
  const ListMap* list;
  int32_t from;
  int32_t to;
  // Only 16 bits wide, which is why a threshold in the table can wrap.
  int16_t threshold;
  bool operator==(const ClauseView&) const = default;
};

// Keeps the clauses in their loaded order, which the comparisons rely on. An undefined rule makes
// at() throw and so fails the test.
std::vector<ClauseView> Clauses(const ReferenceData& data, const std::string& rule) {
  std::vector<ClauseView> views;
  for (const RuleClause& c : data.rules.at(rule)->clauses) {
    views.push_back({c.type, c.dataItem, c.list, c.from, c.to, c.threshold});
  }
  return views;
}

TEST(ReferenceLoaders, RuleDefinitionRows) {
  RefdataFixture fixture;
  fixture.Add("Lists", "LA,X,1\nDiag_CC_List,X,1\n");
  // An empty first position or list is taken from the row above, whichever rule that row belongs
  // to, so the order of the rows is part of their meaning. An empty threshold is not carried over
  // but read as 0. Upper and lower case in a type name make no difference, but a trailing space
  // does.
  fixture.Add("RuleDefs",
              // The first row leaves positions and list empty: from 1, to 1, no list.
              "R1,datAiteMinList,Age,,,,\n"
              "R2,NestedDataItemInList,Proc,2,5,70000,LA\n"   // threshold keeps its low 16 bits
              "R1,SumListValues,Proc,,7,-1,\n"                // from and list carry over from the row above
              "R3,True ,Age,1,1,,\n"                          // not a type name: skipped
              ",True,Age,1,1,,\n"                             // no rule name: skipped
              "R4,DataItemInList,Diagnosis,1,3,,Diag_CC_List\n"
              "R4,DataItemInList,EpiDur,1,4,,\n"
              "R4,DataItemInList,EpiDur,1,04,,\n"
              "R5,DataItemInList,Age,x,9,9,\n"                 // not a number: from 1, to 1, threshold 0
              "R5,AllDataItemInList,Age,,,,\n");
  Loaded loaded(fixture);
  ASSERT_TRUE(loaded.result);
  const ListMap* la = &loaded.data.lists.at("LA");
  const ListMap* cc = &loaded.data.lists.at("Diag_CC_List");
  // The two rows of R1 are gathered into one rule although R2 stands between them. The second
  // takes its first position 2 and the list LA from the R2 row above it.
  EXPECT_EQ(Clauses(loaded.data, "R1"), (std::vector<ClauseView>{{RuleType::DataItemInList, "Age", nullptr, 1, 1, 0},
                                                                 {RuleType::SumListValues, "Proc", la, 2, 7, -1}}));
  // 70000 - 65536 is 4464, the value left in 16 bits.
  EXPECT_EQ(Clauses(loaded.data, "R2"),
            (std::vector<ClauseView>{{RuleType::NestedDataItemInList, "Proc", la, 2, 5, int16_t(70000 - 65536)}}));
  EXPECT_EQ(loaded.data.rules.count("R3"), 0u);
  EXPECT_EQ(loaded.data.rules.count(""), 0u);
  // Two items are renamed here: Diagnosis with the list Diag_CC_List becomes DiagnosisCC, and
  // EpiDur from 1 to 4 becomes EpiDurArray. The latter goes by the text of the column: 04 also
  // reads as 4, but that row keeps the name EpiDur.
  EXPECT_EQ(Clauses(loaded.data, "R4"), (std::vector<ClauseView>{{RuleType::DataItemInList, "DiagnosisCC", cc, 1, 3, 0},
                                                                 {RuleType::DataItemInList, "EpiDurArray", cc, 1, 4, 0},
                                                                 {RuleType::DataItemInList, "EpiDur", cc, 1, 4, 0}}));
  // The x in the first position spoils all three numbers of its row, so the two 9s are not used
  // either. The list is still the one carried over from the R4 rows.
  EXPECT_EQ(Clauses(loaded.data, "R5"), (std::vector<ClauseView>{{RuleType::DataItemInList, "Age", cc, 1, 1, 0},
                                                                 {RuleType::AllDataItemInList, "Age", cc, 1, 1, 0}}));
  const PrepareReport::File& file = loaded.File("RuleDefs.csv.enc");
  // Ten rows less the two skipped ones. Those have different reasons, so each has an entry of its
  // own in the report.
  EXPECT_EQ(file.rowsLoaded, 8);
  EXPECT_EQ(file.skipped.size(), 2u);
  EXPECT_FALSE(file.endedEarly);
}

// Each clause takes its item's kind from the resolver the loader is given,
// asked for the name after the loader's renames, so that no evaluation looks
// a name up and the tables are never written to after loading.
TEST(ReferenceLoaders, ClausesTakeTheirItemKindFromTheResolver) {
  RefdataFixture fixture;
  fixture.Add("Lists", "Diag_CC_List,X,1\n");
  // The second row is renamed to DiagnosisCC while loading. The third shows that a clause of type
  // True has its item resolved as well, even for a name no other row uses.
  fixture.Add("RuleDefs", "R,DataItemInList,Age,,,,\nR,DataItemInList,Diagnosis,1,3,,Diag_CC_List\nR,True,Unheard,,,,\n");
  const std::string directory = fixture.Write();
  auto kinds = [](const ReferenceData& data) {
    std::vector<int32_t> found;
    for (const RuleClause& clause : data.rules.at("R")->clauses) found.push_back(clause.itemKind);
    return found;
  };

  ReferenceData data;
  ASSERT_TRUE(LoadReferenceData(data, directory, RefdataKey(), FieldType, nullptr));
  // Age is a scalar and the renamed DiagnosisCC an array. For the unknown item the test only asks
  // for whatever FieldType itself answers.
  EXPECT_EQ(kinds(data), (std::vector<int32_t>{kFieldScalar, kFieldArray, FieldType("Unheard")}));

  // The length of a name shows which name was asked for: DiagnosisCC gives 11, where Diagnosis
  // would give 9.
  ItemKindResolver byLength = [](const std::string& item) { return static_cast<int32_t>(item.size()); };
  ASSERT_TRUE(LoadReferenceData(data, directory, RefdataKey(), byLength, nullptr));
  // There are still three clauses after loading into the same object again, so a second load does
  // not add to the first.
  EXPECT_EQ(kinds(data), (std::vector<int32_t>{3, 11, 7}));

  // A resolver of slots gives each clause its item's slot; without one, -1.
  auto slots = [](const ReferenceData& data) {
    std::vector<int32_t> found;
    for (const RuleClause& clause : data.rules.at("R")->clauses) found.push_back(clause.itemSlot);
    return found;
  };
  EXPECT_EQ(slots(data), (std::vector<int32_t>{-1, -1, -1}));
  // Doubling the length keeps slots apart from kinds: Age gives slot 6, DiagnosisCC 22 and Unheard
  // 14.
  const ItemKindResolver withSlots(FieldType, [](const std::string& item) { return static_cast<int32_t>(item.size() * 2); });
  ASSERT_TRUE(LoadReferenceData(data, directory, RefdataKey(), withSlots, nullptr));
  EXPECT_EQ(slots(data), (std::vector<int32_t>{6, 22, 14}));
}

// A table ends at the first record of the wrong width. What follows may be
// padding (records of empty fields), never data: data after the end fails
// the loader, and the report names the record and its line.
TEST(ReferenceLoaders, DataAfterTheEndOfATableFailsItsLoader) {
  struct Case {
    const char* name;
    const char* table;
    const char* rows;
    bool loads;
    int64_t record;  // of the record that ended the table; 0 when it ended at its padding
    int64_t line;
    const char* failure;
  };
  // An empty line is a record with one field, so it ends a table too. A broken record does no harm
  // when it is the last with content: VL;B loads with a note of the early end, but the same record
  // followed by VL,C fails the load.
  const Case cases[] = {
      {"a separator replaced", "ValidationLists", "VL,A\nVL;B\nVL,C\n", false, 2, 2,
       "Damaged table: data follows record 2 on line 2, which holds 1 field where 2 are expected"},
      {"an empty line in the rule definitions", "RuleDefs", "A,True,,,,,\n\nB,True,,,,,\nC,True,,,,,\n", false, 2, 2,
       "Damaged table: data follows record 2 on line 2, which holds 1 field where 7 are expected"},
      {"a short trigger row, after the header", "TriggerAndRulesToHrg", "EM,S,V,R,H1,,R,\nEM,S\nEM,S,W,R,H2,,R,\n",
       false, 2, 3, "Damaged table: data follows record 2 on line 3, which holds 2 fields where at least 8 are expected"},
      {"data after padding", "Lists", "L,A,1\n\n\nL,B,2\n", false, 2, 2,
       "Damaged table: data follows record 2 on line 2, which holds 1 field where 3 are expected"},
      {"a broken last record", "ValidationLists", "VL,A\nVL;B\n", true, 2, 2, ""},
      {"records of empty fields after the end", "ValidationLists", "VL,A\n\n,,,\n\n", true, 2, 2, ""},
      {"only the padding", "ValidationLists", "VL,A\n", true, 0, 0, ""},
  };
  for (const Case& c : cases) {
    RefdataFixture fixture;
    // The trigger rows name the rule R, so it is defined here, except where the case brings rule
    // definitions of its own.
    if (std::string(c.table) != "RuleDefs") fixture.Add("RuleDefs", "R,True,,,,,\n");
    fixture.Add(c.table, c.rows);
    Loaded loaded(fixture);
    EXPECT_EQ(loaded.result, c.loads) << c.name;
    EXPECT_EQ(loaded.report.loaded, c.loads) << c.name;
    const PrepareReport::File& file = loaded.File(std::string(c.table) + ".csv.enc");
    EXPECT_EQ(file.failure, c.failure) << c.name;
    // In each case one good row stands before the end, and it stays loaded even when the loader
    // fails.
    EXPECT_EQ(file.rowsLoaded, 1) << c.name;
    // A table that did not end early reads as 0 here, which is what the padding-only case expects.
    EXPECT_EQ(file.endedEarly ? file.endedEarly->record : 0, c.record) << c.name;
    EXPECT_EQ(file.endedEarly ? file.endedEarly->line : 0, c.line) << c.name;
  }
}

// A file cut short at a block boundary may end on a record that looks whole
// ("ACCDays,7" of "ACCDays,75"). Packed files always end with a line feed, so
// one that does not is a warning; the table still loads, since sets written
// elsewhere may end otherwise.
TEST(ReferenceLoaders, AFileThatDoesNotEndAsPackedIsAWarning) {
  const std::string lists = "VL,ABC\nACCDays,75\nVL,B\n";  // 23 bytes, 24 when packed
  // The first 16 bytes are the 7 of the first line and the 9 of ACCDays,7, so that cut falls
  // between two blocks and leaves no line feed. Twenty bytes are two blocks and a half, and only
  // the length is warned about. The last text fills exactly 16 bytes, so packing adds a block of
  // line feeds and no warning is due.
  const struct {
    const char* name;
    std::function<std::string(const std::string& packed)> change;
    const char* warning;  // empty: none
  } cases[] = {
      {"as packed", [](const std::string& packed) { return packed; }, ""},
      {"cut at a block boundary", [](const std::string& packed) { return packed.substr(0, 16); },
       "ValidationLists.csv.enc ends without a line feed, where a packed file ends with one: it may have been cut "
       "short"},
      {"cut inside a block", [](const std::string& packed) { return packed.substr(0, 20); },
       "ValidationLists.csv.enc is 20 bytes long, where a packed file is a whole number of 8-byte blocks: it may "
       "have been cut short"},
      {"packed without a last line end", [](const std::string&) { return EncipherTable("VL,A\nVL,BCDEFGHI", RefdataKey()); },
       ""},
  };
  for (const auto& c : cases) {
    RefdataFixture fixture;
    fixture.Add("RuleDefs", "R,True,,,,,\n");
    fixture.Add("ValidationLists", lists);
    const std::string directory = fixture.Write();
    const std::string path = directory + "ValidationLists.csv.enc";
    const std::string packed = EncipherTable(lists, RefdataKey());
    // Replaces the file the fixture has written, so this has to come after Write and before the
    // load.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.change(packed);
    ReferenceData data;
    PrepareReport report;
    EXPECT_TRUE(LoadReferenceData(data, directory, RefdataKey(), FieldType, &report)) << c.name;
    EXPECT_TRUE(report.loaded) << c.name;
    // Compares the whole list, so a second warning would fail the test as well.
    EXPECT_EQ(report.warnings, std::string(c.warning).empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{c.warning})
        << c.name;
  }
}

// Only a regular file, or a link to one, is a table: a FIFO would block the
// preparation and a device such as /dev/zero never ends.
TEST(ReferenceLoaders, ATableThatIsNotARegularFileFailsToOpen) {
  struct Case {
    const char* name;
    // Has to return void, because ASSERT_EQ leaves the function with a plain return.
    std::function<void(const std::string&)> make;
    bool loads;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
      {"a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }, false},
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }, false},
      {"a link to a regular file",
       [](const std::string& path) {
         // The real table moves to a third name and the link takes its place, so the load can only
         // succeed by following the link.
         std::filesystem::rename(path + ".real", path + ".kept");
         std::filesystem::create_symlink(path + ".kept", path);
       },
       true},
  };
  for (const Case& c : cases) {
    RefdataFixture fixture;
    const std::string directory = fixture.Write();
    const std::string path = directory + "Code.csv.enc";
    // Frees the name for whatever the case puts there. The five other tables stay good, so the
    // result depends on this one alone.
    std::filesystem::rename(path, path + ".real");
    c.make(path);
    ReferenceData data;
    PrepareReport report;
    EXPECT_EQ(LoadReferenceData(data, directory, RefdataKey(), FieldType, &report), c.loads) << c.name;
    // A table that cannot be opened still has its entry. Code is the last of the six, which is why
    // back() below is the right one.
    ASSERT_EQ(report.files.size(), 6u);
    EXPECT_EQ(report.files.back().opened, c.loads) << c.name;
  }
}

TEST(ReferenceLoaders, MissingListFailsTheRuleDefinitionsButTheOtherLoadersRun) {
  RefdataFixture fixture;
  // The loader stops at the row of B: A, which stands before it, is kept, and C behind it is never
  // defined.
  fixture.Add("RuleDefs", "A,True,,,,,\nB,DataItemInList,Age,1,1,,NoSuchList\nC,True,,,,,\n");
  fixture.Add("TriggerAndRulesToHrg", "EM,Set,V,A,HRG01,,A,\n");
  fixture.Add("Code", "HRG6,40,UZ01Z,Invalid\n");
  Loaded loaded(fixture);
  EXPECT_FALSE(loaded.result);
  EXPECT_FALSE(loaded.report.loaded);
  EXPECT_EQ(loaded.data.rules.count("A"), 1u);
  EXPECT_EQ(loaded.data.rules.count("C"), 0u);
  // The gates and the code texts are filled in although the rule definitions failed before them.
  EXPECT_EQ(loaded.data.FindGates("EM", "Set", "V")->size(), 1u);
  EXPECT_EQ(loaded.data.codeTexts.at("UZ01Z"), "Invalid");
  ASSERT_TRUE(loaded.report.missingList);
  EXPECT_EQ(loaded.report.missingList->rule, "B");
  EXPECT_EQ(loaded.report.missingList->list, "NoSuchList");
  EXPECT_EQ(loaded.report.missingList->line, 2);
  EXPECT_EQ(loaded.File("RuleDefs.csv.enc").failure, "Rule missing from list table");
}

TEST(ReferenceLoaders, TriggerRowsGatherIntoGates) {
  RefdataFixture fixture;
  fixture.Add("RuleDefs", "TRUE,True,,,,,\nA,True,,,,,\nB,True,,,,,\n");
  // The fourth column names the rule of the entry itself and the seventh the rule of its gate.
  // Rows of one trigger value share a gate as long as the gate rule's name stays the same from one
  // of its rows to the next, so A, A, B, A makes three gates and not two.
  fixture.Add("TriggerAndRulesToHrg",
              "EM,Set,V,TRUE,H1,,A,d1\n"
              "EM,Set,V,TRUE,H2,,A,d2\n"
              "EM,Set,W,TRUE,H9,,A,\n"  // another value between them does not split V's gate
              "EM,Set,V,TRUE,H3,,B,\n"
              "EM,Set,V,TRUE,H4,,A,,extra,columns\n"
              "EM,Set,V,TRUE,,,A,\n"    // no HRG: skipped
              "EM,Set,V,Ghost,H5,,Ghost,\n"
              "EM,Set,V,TRUE,H6,,Ghost,\n"
              "EM,Set,V,TRUE,H7,,Spectre,\n");
  Loaded loaded(fixture);
  ASSERT_TRUE(loaded.result);
  const GateList* gates = loaded.data.FindGates("EM", "Set", "V");
  ASSERT_NE(gates, nullptr);
  const Rule* a = loaded.data.FindRule("A");
  const Rule* b = loaded.data.FindRule("B");
  const Rule* always = loaded.data.FindRule("TRUE");
  // Holds the texts as strings of its own, so that the expected gates can be written as plain
  // lists.
  struct GateView {
    const Rule* gateRule;
    std::vector<std::string> hrgs;
    bool operator==(const GateView&) const = default;
  };
  std::vector<GateView> views;
  for (const TriggerGate& gate : *gates) {
    GateView view{gate.gateRule, {}};
    for (const TriggerEntry& entry : gate.entries) view.hrgs.emplace_back(entry.hrg);
    views.push_back(view);
  }
  // Undefined gate rules still merge only by name.
  EXPECT_EQ(views, (std::vector<GateView>{{a, {"H1", "H2"}}, {b, {"H3"}}, {a, {"H4"}}, {nullptr, {"H5", "H6"}},
                                          {nullptr, {"H7"}}}));
  // The detail is the eighth column, and columns beyond it do not keep a row from loading, as H4
  // shows.
  EXPECT_EQ((*gates)[0].entries[1].detail(), "d2");
  EXPECT_EQ((*gates)[0].entries[0].rule, always);
  // An entry whose rule is undefined stays in its gate with a null rule, so code that walks the
  // entries must expect null.
  EXPECT_EQ((*gates)[3].entries[0].rule, nullptr);

  ASSERT_EQ(loaded.report.undefinedRules.size(), 2u);
  EXPECT_EQ(loaded.report.undefinedRules[0].rule, "Ghost");
  // Each naming counts, not each row: the row of H5 names Ghost as its own rule and as its gate
  // rule, the row of H6 only as its gate rule, which makes 3.
  EXPECT_EQ(loaded.report.undefinedRules[0].rows, 3);
  EXPECT_EQ(loaded.report.undefinedRules[0].firstLine, 8);  // the header is line 1
  EXPECT_EQ(loaded.report.undefinedRules[1].rule, "Spectre");
  // Nine rows less the one without an HRG. Rows that name undefined rules count as loaded.
  EXPECT_EQ(loaded.File("TriggerAndRulesToHrg.csv.enc").rowsLoaded, 8);
}

TEST(ReferenceLoaders, CombinationSetIsOpcsForCoreAndUnbundlingTables) {
  RefdataFixture fixture;
  fixture.Add("RuleDefs", "TRUE,True,,,,,\n");
  // The set name is changed to OPCS for Core1 and URadX only. EM keeps it, XCore shows that Core
  // inside a name is not enough, and the lower-case combination shows that the set name must match
  // exactly.
  fixture.Add("TriggerAndRulesToHrg",
              "Core1,Combination,P1,TRUE,H1,,TRUE,\n"
              "URadX,Combination,P1,TRUE,H2,,TRUE,\n"
              "EM,Combination,P1,TRUE,H3,,TRUE,\n"
              "Core1,combination,P1,TRUE,H4,,TRUE,\n"
              "XCore,Combination,P1,TRUE,H5,,TRUE,\n");
  Loaded loaded(fixture);
  EXPECT_NE(loaded.data.FindGates("Core1", "OPCS", "P1"), nullptr);
  EXPECT_NE(loaded.data.FindGates("URadX", "OPCS", "P1"), nullptr);
  EXPECT_NE(loaded.data.FindGates("EM", "Combination", "P1"), nullptr);
  EXPECT_NE(loaded.data.FindGates("Core1", "combination", "P1"), nullptr);
  EXPECT_NE(loaded.data.FindGates("XCore", "Combination", "P1"), nullptr);
  // The rows are moved to the new name, not listed under both, so a search by the name in the file
  // finds nothing.
  EXPECT_EQ(loaded.data.FindGates("Core1", "Combination", "P1"), nullptr);
}

TEST(ReferenceLoaders, CombinationsAndCodeTexts) {
  RefdataFixture fixture;
  fixture.Add("RuleDefs", "TRUE,True,,,,,\n");
  // The row with an empty first field is dropped. The row naming an undefined rule is kept with a
  // null rule and reported.
  fixture.Add("Combination", "P1,TRUE,R1\n,TRUE,R0\nP1,Missing,R2\n");
  // A text is taken only from a row with HRG6, 40 and a code of chapter UZ. The last three rows
  // each miss one of these, and the second replaces the first.
  fixture.Add("Code",
              "HRG6,40,UZ01Z,Invalid Data\n"
              "HRG6,40,UZ01Z,Replaced\n"
              "HRG5,40,UZ02Z,Old\n"
              "HRG6,41,UZ03Z,Other attribute\n"
              "HRG6,40,AB01Z,Not chapter UZ\n");
  Loaded loaded(fixture);
  const auto found = loaded.data.combinations.find("P1");
  ASSERT_NE(found, loaded.data.combinations.end());
  const CombinationRows entries = found->second;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].hrg, "R1");
  EXPECT_EQ(entries[0].rule, loaded.data.FindRule("TRUE"));
  EXPECT_EQ(entries[1].rule, nullptr);
  EXPECT_EQ(loaded.data.combinations.count(""), 0u);
  // Comparing the whole map also proves that none of the other codes came in.
  EXPECT_EQ(loaded.data.codeTexts, (boost::unordered_map<std::string, std::string, CodeHash>{{"UZ01Z", "Replaced"}}));
  ASSERT_EQ(loaded.report.undefinedRules.size(), 1u);
  EXPECT_EQ(loaded.report.undefinedRules[0].file, "Combination.csv.enc");
}

TEST(ReferenceLoaders, MissingCodeFileFailsAlthoughTheOthersLoad) {
  RefdataFixture fixture;
  fixture.Add("ValidationLists", "VL,A\n").Omit("Code");
  Loaded loaded(fixture);
  EXPECT_FALSE(loaded.result);
  EXPECT_EQ(loaded.data.validationLists.count("VL"), 1u);
  // The file that was left out still has its entry in the report, marked as not opened.
  ASSERT_EQ(loaded.report.files.size(), 6u);
  EXPECT_TRUE(loaded.File("ValidationLists.csv.enc").opened);
  EXPECT_FALSE(loaded.File("Code.csv.enc").opened);
}

TEST(ReferenceLoaders, DgvpRulesLoadAndAreReported) {
  RefdataFixture fixture;
  fixture.Add("Lists", "L,X,1\n");
  fixture.Add("RuleDefs", "G,DGVPInList,Proc,1,1,,L\nG,DGVPInList,Proc,1,2,,L\nN,NestedDGVPInList,Proc,1,1,2,L\n");
  Loaded loaded(fixture);
  EXPECT_TRUE(loaded.result);
  EXPECT_EQ(loaded.data.rules.at("G")->clauses.size(), 2u);
  // G has two such clauses but is reported once, so the two entries stand for G and N. Such rules
  // do not fail the load.
  ASSERT_EQ(loaded.report.failingClauseRules.size(), 2u);
  EXPECT_EQ(loaded.report.failingClauseRules[0].rule, "G");
  EXPECT_EQ(loaded.report.failingClauseRules[1].type, "NestedDGVPInList");
}

TEST(ReferenceLoaders, SecondLoadReplacesTheTables) {
  RefdataFixture first;
  first.Add("ValidationLists", "Old,A\n").Add("Lists", "L,A,1\n").Add("RuleDefs", "R,True,,,,,\n");
  RefdataFixture second;
  // Names the same list L with another code, so that merging instead of replacing would show. It
  // adds no rule definitions, so the rule from the first load has to vanish.
  second.Add("ValidationLists", "New,A\n").Add("Lists", "L,B,2\n");
  ReferenceData data;
  ASSERT_TRUE(LoadReferenceData(data, first.Write(), RefdataKey(), FieldType, nullptr));
  ASSERT_TRUE(LoadReferenceData(data, second.Write(), RefdataKey(), FieldType, nullptr));
  EXPECT_EQ(data.validationLists.count("Old"), 0u);
  EXPECT_EQ(data.lists.at("L"), (ListMap{{"B", 2}}));
  EXPECT_TRUE(data.rules.empty());
}

// Gates, rows, rules and their texts are ranges of arrays the tables own;
// moving the tables, as preparation does when it installs a new state, must
// leave every range valid (short texts included, which a string would hold
// in itself).
TEST(ReferenceLoaders, TablesKeepTheirRangesWhenMoved) {
  RefdataFixture fixture;
  fixture.Add("Lists", "L,A,1\n");
  fixture.Add("RuleDefs", "TRUE,True,,,,,\nR,DataItemInList,Procedure,1,2,,L\n");
  fixture.Add("TriggerAndRulesToHrg", "EM,Set,V,R,H1,,TRUE,d1\nEM,Set,V,TRUE,H2,,TRUE,\n");
  fixture.Add("Combination", "P1,R,R1\n");
  Loaded loaded(fixture);
  ASSERT_TRUE(loaded.result);
  // Moves by construction and then by assignment, since each could break the ranges in its own
  // way. Everything below is looked up in the final object only.
  ReferenceData moved(std::move(loaded.data));
  ReferenceData data;
  data = std::move(moved);

  const Rule* rule = data.FindRule("R");
  ASSERT_NE(rule, nullptr);
  ASSERT_EQ(rule->clauses.size(), 1u);
  EXPECT_EQ(rule->clauses[0].dataItem, "Procedure");
  // The clause points at its list by address, so the lists must not change their place in memory
  // when the tables move.
  EXPECT_EQ(rule->clauses[0].list, data.FindList("L"));
  const GateList* gates = data.FindGates("EM", "Set", "V");
  ASSERT_NE(gates, nullptr);
  // Both rows have TRUE as their gate rule and so share one gate, while their own rules differ: R
  // for the first, TRUE for the second.
  ASSERT_EQ(gates->size(), 1u);
  EXPECT_EQ((*gates)[0].gateRule, data.FindRule("TRUE"));
  ASSERT_EQ((*gates)[0].entries.size(), 2u);
  EXPECT_EQ((*gates)[0].entries[0].hrg, "H1");
  EXPECT_EQ((*gates)[0].entries[0].detail(), "d1");
  EXPECT_EQ((*gates)[0].entries[0].rule, rule);
  EXPECT_EQ((*gates)[0].entries[1].hrg, "H2");
  EXPECT_EQ((*gates)[0].entries[1].line, 3);
  const auto rows = data.combinations.find("P1");
  ASSERT_NE(rows, data.combinations.end());
  ASSERT_EQ(rows->second.size(), 1u);
  EXPECT_EQ(rows->second[0].hrg, "R1");
  EXPECT_EQ(rows->second[0].rule, rule);
  // Finds the name from the address of the rule, so this search too must still fit the moved
  // rules.
  const RuleSource* source = data.FindRuleSource(rule);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->name, "R");
}

// Rules defined one at a time (hand-built tables) share one clause array;
// when it grows, the rules defined earlier follow their clauses, and a
// rule defined again takes its new clauses.
TEST(ReferenceLoaders, RulesDefinedOneAtATimeKeepTheirClauses) {
  ReferenceData data;
  data.lists["L"] = {{"A", 1}};
  RuleClause clause;
  // The list has to be in place before its address is taken for the clauses.
  clause.list = data.FindList("L");
  for (int32_t i = 0; i < 100; ++i) {
    clause.from = i;
    // Rules get one, two or three clauses in turn, 199 in all, so the shared array has to grow
    // while earlier rules already refer to it. The position i marks whose clauses they are.
    data.DefineRule("R" + std::to_string(i), std::vector<RuleClause>(1 + i % 3, clause));
  }
  // R5 had three clauses, since 5 % 3 is 2, and now has none. The rules around it must not be
  // disturbed.
  data.DefineRule("R5", std::vector<RuleClause>{});
  for (int32_t i = 0; i < 100; ++i) {
    const Rule* rule = data.FindRule("R" + std::to_string(i));
    ASSERT_NE(rule, nullptr) << i;
    ASSERT_EQ(rule->clauses.size(), i == 5 ? 0u : size_t(1 + i % 3)) << i;
    // A range that was left behind or shifted would show the number of another rule here.
    for (const RuleClause& c : rule->clauses) EXPECT_EQ(c.from, i);
  }
}

}  // namespace
}  // namespace tarrow
