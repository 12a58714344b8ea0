// What `tarrow serve` adds for its page, through the running tool: the fields
// of a mode with labels, helps and the sample set's allowed values and
// meanings, and a CSV extract grouped to the very bytes `tarrow group --csv`
// writes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/PluginHost.h"
#include "support/ServeProcess.h"

namespace tarrow::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ToolCsv(const std::string& mode, const std::string& path) {
  const std::string command = std::string("'") + TARROW_TOOL_PATH + "' group -q --allow-failures --refdata '" +
                              SampleRefdata() + "' --mode " + mode + " --csv '" + path + "' --spell-key SpellId";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char block[4096];
  for (size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
  pclose(pipe);
  return out;
}

const rapidjson::Value* Field(const rapidjson::Document& fields, const char* name) {
  for (const auto& field : fields["EpisodeFields"].GetArray())
    if (std::string(field["Name"].GetString()) == name) return &field;
  return nullptr;
}

class PageEndpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start(TARROW_TOOL_PATH, {"--refdata", SampleRefdata(), "--plugin", TARROW_PLUGIN_PATH, "-q"}))
        << server_.Messages();
  }
  void TearDown() override { EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Messages(); }

  ServeProcess server_;
};

TEST_F(PageEndpoints, FieldsCarryLabelsHelpsAndTheSetsAllowedValues) {
  httplib::Client client("127.0.0.1", server_.port());
  auto answer = client.Get("/v1/fields?mode=APC");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  rapidjson::Document fields;
  fields.Parse(answer->body.c_str());
  ASSERT_TRUE(fields.IsObject()) << answer->body;
  EXPECT_STREQ(fields["Mode"].GetString(), "APC");

  const rapidjson::Value* source = Field(fields, "ADMISORC");
  ASSERT_NE(source, nullptr);
  EXPECT_STREQ((*source)["Label"].GetString(), "Admission source");
  EXPECT_STREQ((*source)["Help"].GetString(), "The same in every episode of a spell");
  EXPECT_EQ((*source)["Values"].Size(), 6u);  // 19, 29, 51, 54, 65, 79 in the sample set
  EXPECT_STREQ((*source)["Values"][0]["Code"].GetString(), "19");
  // Code.csv gives the meanings of the SEX and ICD codes in the sample set.
  const rapidjson::Value* sex = Field(fields, "SEX");
  ASSERT_NE(sex, nullptr);
  EXPECT_STREQ((*sex)["Values"][1]["Code"].GetString(), "1");
  EXPECT_STREQ((*sex)["Values"][1]["Meaning"].GetString(), "Male");
  const rapidjson::Value* diagnosis = Field(fields, "Diagnosis");
  ASSERT_NE(diagnosis, nullptr);
  EXPECT_STREQ((*diagnosis)["Type"].GetString(), "stringarray");
  EXPECT_STREQ((*diagnosis)["List"].GetString(), "ICD");

  // A field checked against no list offers no values; an unknown mode is not found.
  auto acc = client.Get("/v1/fields?mode=ACC");
  ASSERT_TRUE(acc);
  rapidjson::Document accFields;
  accFields.Parse(acc->body.c_str());
  const rapidjson::Value* start = Field(accFields, "CC_Start_Date");
  ASSERT_NE(start, nullptr);
  EXPECT_STREQ((*start)["Label"].GetString(), "Start date");
  EXPECT_FALSE(start->HasMember("Values"));
  // Mode names ignore letter case, as in every host.
  auto lower = client.Get("/v1/fields?mode=acc");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->body, acc->body);
  for (const char* path : {"/v1/fields?mode=XYZ", "/v1/fields"}) {
    auto missing = client.Get(path);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404) << path;
  }
}

TEST_F(PageEndpoints, ACsvExtractGroupsToTheToolsOwnOutput) {
  httplib::Client client("127.0.0.1", server_.port());
  for (const char* mode : {"APC", "EM", "NCC"}) {
    std::string name = mode;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string path = std::string(TARROW_SOURCE_DIR) + "/examples/" + name + ".csv";
    auto answer = client.Post("/v1/group/csv?mode=" + name + "&spell-key=SpellId", ReadFile(path), "text/csv");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(answer->body, ToolCsv(mode, path)) << mode;
  }
  // Refused with the tool's reasons: a mode it lacks, a key column the header
  // lacks, a quote never closed; and a header that could forge log lines.
  const struct {
    const char* query;
    const char* body;
    const char* message;
  } refused[] = {
      {"mode=XYZ", "Id\n1\n", "unknown mode 'XYZ' (the plug-in offers APC"},
      {"mode=EM&spell-key=Nope", "Id,Age\n1,4\n", "Nope"},
      {"mode=EM", "Id,Age\n1,\"4\n", "unmatched quote"},
      // A header cell that would write a line of its own into the server's log.
      {"mode=EM", "Id,\"Ward\nGET /forged 200\"\n1,4\n", "control character"},
  };
  for (const auto& [query, body, message] : refused) {
    auto answer = client.Post(std::string("/v1/group/csv?") + query, body, "text/csv");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << query;
    EXPECT_NE(answer->body.find(message), std::string::npos) << answer->body;
  }
}

}  // namespace
}  // namespace tarrow::testing
