/*
 * Checks the JSON schema that WriteSchema produces from a registry of modes. Schema runs the
 * writer into a large buffer, checks the result and the terminator, and hands back the text, which
 * the tests compare whole or search in parts. Real processors that were never initialised supply
 * the constants of each mode, and FakeMode objects supply chosen field lists. The last test calls
 * the writer directly, because it is about capacities too small for the text. The modes are locals
 * of each test and have to outlive the registry that refers to them.
 */
#include "plugin/SchemaWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/apc/APCProcessor.h"
#include "modes/acc/ACCProcessor.h"
#include "modes/ncc/NCCProcessor.h"
#include "modes/pcc/PCCProcessor.h"
#include "modes/em/EMProcessor.h"
#include "modes/nac/NACProcessor.h"
#include "modes/nrd/RenalProcessor.h"
#include "support/FakeMode.h"

namespace tarrow {
namespace {

// Together with kSuffix this is the complete schema of an empty registry; mode objects go between
// the two, separated by commas.
const std::string kPrefix = R"({"SchemaHeader":{"Format":"SpellEpisode","Version":"1.4"},"SpellEpisode":{"Modes":[)";
const std::string kSuffix = "]}}";

using testing::FakeMode;

std::string Schema(const ModeRegistry& modes) {
  std::vector<char> buffer(1 << 16, 'x');
  int32_t result = WriteSchema(modes, buffer.data(), buffer.size());
  EXPECT_GT(result, 0);
  // A cut answer reports its full length, which is at least the capacity, so a result strictly
  // below 65536 proves that the text was stored whole.
  EXPECT_LT(static_cast<size_t>(result), buffer.size());
  EXPECT_EQ(buffer[result - 1], '\0');
  // The result includes the terminator, so the text is one character shorter.
  return std::string(buffer.data(), result - 1);
}

// The mode object of a mode whose field lists are empty.
std::string BareMode(const char* name, const char* description, int maxEpisodes, bool hide) {
  // The writer adds "Id" to all four lists, and "Errors" to the two output lists, even when the
  // mode lists no fields. Only the "Id" of the input episode is marked as required.
  return std::string(R"({"Name":")") + name + R"(","Description":")" + description +
         R"(","MaxEpisodes":)" + std::to_string(maxEpisodes) + R"(,"HideSpellOutput":)" + (hide ? "true" : "false") +
         R"(,"InputSpellFields":[{"Name":"Id","Type":"string"}])"
         R"(,"InputEpisodeFields":[{"Name":"Id","Type":"string","required":"true"}])"
         R"(,"OutputSpellFields":[{"Name":"Id","Type":"string"},{"Name":"Errors","Type":"errorarray"}])"
         R"(,"OutputEpisodeFields":[{"Name":"Id","Type":"string"},{"Name":"Errors","Type":"errorarray"}]})";
}

TEST(SchemaWriterTest, ListsTheSevenModesInTheHostsOrderWithTheirConstants) {
  // The real modes before initialisation: constant slots set, and as none
  // prepared, no field lists.
  APCProcessor apc;
  NACProcessor nac;
  EMProcessor em;
  ACCProcessor acc;
  NCCProcessor ncc;
  PCCProcessor pcc;
  RenalProcessor renal;
  ModeRegistry modes;
  // The modes go in as the reverse of the expected order, and the registry itself is walked by
  // name (ACC, APC, EM and so on). The order in the schema must therefore come from the writer.
  for (IModeProcessor* mode : std::vector<IModeProcessor*>{&renal, &pcc, &ncc, &acc, &em, &nac, &apc}) {
    // The key is the mode's own name, so RenalProcessor is registered as NRD. The entry is built
    // from a pointer to the local above.
    modes.emplace(mode->Info().name, RegisteredMode{mode});
  }

  // APC is the one mode that shows its spell output. The episode limits are 250 for NCC, 87 for
  // APC and PCC, and 1 for the others.
  const std::string expected = kPrefix + BareMode("APC", "Admitted Patient Care (APC)", 87, false) + "," +
                               BareMode("NAC", "Non-Admitted Consultations (NAC)", 1, true) + "," +
                               BareMode("EM", "Emergency Medicine (EM)", 1, true) + "," +
                               BareMode("ACC", "Adult Critical Care (ACC)", 1, true) + "," +
                               BareMode("NCC", "Neonatal Critical Care (NCC)", 250, true) + "," +
                               BareMode("PCC", "Paediatric Critical Care (PCC)", 87, true) + "," +
                               BareMode("NRD", "National Renal Dataset (NRD)", 1, true) + kSuffix;
  EXPECT_EQ(Schema(modes), expected);
}

TEST(SchemaWriterTest, WritesTheEmergencyModeObjectByteForByte) {
  // The three lists are the input episode, output spell and output episode fields, in that order.
  FakeMode em("EM", "Emergency Medicine (EM)", {"Age", "AEPatGroup", "Invest", "Treat"}, {}, {"HRG"});
  ModeRegistry modes{{"EM", testing::Prepared(em)}};
  // The first piece uses the delimiter ~ because the description ends in a parenthesis followed by
  // a quote, which would close a plain raw string early.
  EXPECT_EQ(Schema(modes),
            kPrefix +
                R"~({"Name":"EM","Description":"Emergency Medicine (EM)","MaxEpisodes":1,"HideSpellOutput":true,)~"
                R"("InputSpellFields":[{"Name":"Id","Type":"string"}],"InputEpisodeFields":[{"Name":"Id","Type":"string","required":"true"},)"
                R"({"Name":"Age","Type":"string","required":"true"},{"Name":"AEPatGroup","Type":"string"},)"
                R"({"Name":"Invest","Type":"stringarray"},{"Name":"Treat","Type":"stringarray"}],)"
                R"("OutputSpellFields":[{"Name":"Id","Type":"string"},{"Name":"Errors","Type":"errorarray"}],)"
                R"("OutputEpisodeFields":[{"Name":"Id","Type":"string"},{"Name":"Errors","Type":"errorarray"},{"Name":"HRG","Type":"string"}]})" +
                kSuffix);
}

TEST(SchemaWriterTest, AttributesFollowTheRegistryKeyAndOnlyInputFieldsCarryThem) {
  // "Diagnosis" appears as input and as spell output, and "Unheard", which the catalogue does not
  // know, as input and as episode output, so each can be compared with and without attributes.
  FakeMode apc("APC", "a", {"Diagnosis", "Unheard"}, {"Diagnosis"}, {"Unheard"});
  FakeMode nac("NAC", "n", {"Diagnosis"}, {}, {});
  ModeRegistry modes{{"APC", testing::Prepared(apc)}, {"NAC", testing::Prepared(nac)}};
  const std::string schema = Schema(modes);

  // Under the key APC the field gains "required" and "requiredLimit". They stand between the type
  // and "uppercase", so the general form below is not a substring of this one and the two cannot
  // be mistaken for each other.
  const std::string apcDiagnosis =
      R"({"Name":"Diagnosis","Type":"stringarray","required":"true","requiredLimit":"1","uppercase":"true",)"
      R"("persistOnCopy":"true","persistOnCopyLimit":"1"})";
  const std::string generalDiagnosis =
      R"({"Name":"Diagnosis","Type":"stringarray","uppercase":"true","persistOnCopy":"true","persistOnCopyLimit":"1"})";
  // Cutting the schema where NAC begins relies on APC being written first. Searching each part
  // alone keeps a match in one mode from satisfying a check meant for the other.
  const size_t nacStart = schema.find(R"({"Name":"NAC")");
  ASSERT_NE(nacStart, std::string::npos);
  const std::string apcPart = schema.substr(0, nacStart);
  const std::string nacPart = schema.substr(nacStart);

  // An unknown field is still announced, with the type "default" and no attributes.
  EXPECT_NE(apcPart.find(R"("InputEpisodeFields":[{"Name":"Id","Type":"string","required":"true"},)" + apcDiagnosis +
                         R"(,{"Name":"Unheard","Type":"default"}])"),
            std::string::npos)
      << apcPart;
  // The closing bracket directly after the type shows that an output field carries no attributes,
  // although the same field has them as input.
  EXPECT_NE(apcPart.find(R"({"Name":"Errors","Type":"errorarray"},{"Name":"Diagnosis","Type":"stringarray"}])"),
            std::string::npos)
      << apcPart;
  EXPECT_NE(apcPart.find(R"({"Name":"Errors","Type":"errorarray"},{"Name":"Unheard","Type":"default"}])"),
            std::string::npos)
      << apcPart;
  EXPECT_NE(nacPart.find(generalDiagnosis), std::string::npos) << nacPart;
}

TEST(SchemaWriterTest, WithoutRegisteredModesTheModeListIsEmpty) {
  EXPECT_EQ(Schema(ModeRegistry()), kPrefix + kSuffix);
}

TEST(SchemaWriterTest, ShortBuffersAreTruncatedAndToldTheFullLength) {
  FakeMode em("EM", "Emergency Medicine (EM)", {"Age"}, {}, {"HRG"});
  ModeRegistry modes{{"EM", testing::Prepared(em)}};
  const std::string full = Schema(modes);
  // Length without the terminator, which is also what the writer returns when the text does not
  // fit.
  const auto length = static_cast<int32_t>(full.size());

  struct Case {
    uint64_t capacity;
    int32_t result;
    std::string stored;  // what the buffer holds before its terminator
  };
  // A buffer of exactly full.size() bytes still loses the last character to the terminator, and
  // one byte more holds everything. Capacity 1 has room for the terminator alone.
  const Case cases[] = {
      {1, length, ""},
      {2, length, full.substr(0, 1)},
      {full.size(), length, full.substr(0, full.size() - 1)},
      {full.size() + 1, length + 1, full},
  };
  for (const Case& c : cases) {
    // The four spare bytes keep their 'x' unless the writer passes the capacity it was given, and
    // they keep the check of buffer[c.capacity] inside the vector.
    std::vector<char> buffer(c.capacity + 4, 'x');
    EXPECT_EQ(WriteSchema(modes, buffer.data(), c.capacity), c.result) << c.capacity;
    EXPECT_EQ(std::string(buffer.data()), c.stored) << c.capacity;
    EXPECT_EQ(buffer[c.capacity], 'x') << "wrote past the capacity " << c.capacity;
  }

  // Nowhere to write: nothing is stored and the size to allocate comes back.
  char untouched = 'x';
  // With capacity 0 not even a terminator may be written. A null buffer gives the same length
  // despite its stated 4096 bytes, whereas a request through ProcessInto returns 0 for a null
  // buffer.
  EXPECT_EQ(WriteSchema(modes, &untouched, 0), length);
  EXPECT_EQ(untouched, 'x');
  EXPECT_EQ(WriteSchema(modes, nullptr, 4096), length);
}

}  // namespace
}  // namespace tarrow
