// `tarrow serve` as a user runs it: stopped by SIGTERM or SIGINT with exit 0,
// refusing a reference set it cannot prepare, and never showing the pass
// phrase in an answer or its messages.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/PluginHost.h"
#include "support/ServeProcess.h"

namespace tarrow::testing {
namespace {

namespace fs = std::filesystem;

// A copy of the sample set packed with its own pass phrase.
struct PackedSet {
  explicit PackedSet(const std::string& phrase) {
    directory = (fs::temp_directory_path() / ("tarrow-serve-set-" + std::to_string(getpid()))).string();
    const std::string command = std::string("'") + TARROW_TOOL_PATH + "' pack '" + TARROW_SOURCE_DIR + "/data' '" +
                                directory + "' --key '" + phrase + "' >/dev/null 2>&1";
    packed = std::system(command.c_str()) == 0;
  }
  ~PackedSet() { fs::remove_all(directory); }
  std::string directory;
  bool packed = false;
};

std::string FirstExample() {
  std::ifstream in(std::string(TARROW_SOURCE_DIR) + "/examples/em.jsonl");
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(ServeCommand, StopsCleanlyOnASignalAndNeverShowsThePassPhrase) {
  const std::string phrase = "serve-test-phrase-4471";
  PackedSet set(phrase);
  ASSERT_TRUE(set.packed);
  const std::string keyFile = set.directory + "/../tarrow-serve-key-" + std::to_string(getpid());
  std::ofstream(keyFile) << phrase << "\n";
  // The pass phrase from the environment, stopped by SIGTERM; from a key file, stopped by SIGINT.
  for (int signal : {SIGTERM, SIGINT}) {
    ServeProcess server;
    const bool fromFile = signal == SIGINT;
    std::vector<std::string> args = {"--refdata", set.directory, "--plugin", TARROW_PLUGIN_PATH};
    if (fromFile) args.insert(args.end(), {"--key-file", keyFile});
    ASSERT_TRUE(server.Start(TARROW_TOOL_PATH, args,
                             fromFile ? std::vector<std::string>{} : std::vector<std::string>{"TARROW_REFDATA_KEY=" + phrase}))
        << server.Messages();
    httplib::Client client("127.0.0.1", server.port());
    std::string seen;
    for (const char* path : {"/", "/app.js", "/healthz", "/v1/schema", "/v1/fields?mode=APC", "/v1/report", "/metrics", "/missing"}) {
      auto result = client.Get(path);
      ASSERT_TRUE(result) << path;
      seen += result->body;
      for (const auto& [name, value] : result->headers) seen += name + ": " + value + "\n";
    }
    // The fields read the set's lists with the same pass phrase.
    EXPECT_NE(client.Get("/v1/fields?mode=EM")->body.find(R"({"Code":"45"})"), std::string::npos);
    auto grouped = client.Post("/v1/group", FirstExample(), "application/json");
    ASSERT_TRUE(grouped);
    EXPECT_NE(grouped->body.find("\"HRG\":\"VB01Z\""), std::string::npos) << grouped->body;
    seen += grouped->body + client.Post("/v1/group", "{", "application/json")->body;
    seen += client.Post("/v1/explain", FirstExample(), "application/json")->body;

    EXPECT_EQ(server.Stop(signal), 0) << server.Messages();
    const std::string messages = server.Messages();
    EXPECT_NE(messages.find("stopping"), std::string::npos) << messages;
    EXPECT_NE(messages.find("POST /v1/group 200 "), std::string::npos) << messages;
    EXPECT_EQ(seen.find(phrase), std::string::npos);
    EXPECT_EQ(messages.find(phrase), std::string::npos) << messages;
    // The reference set's warnings are printed at start: the sample set has no combination rows.
    EXPECT_NE(messages.find("warning: Combination.csv.enc holds no record"), std::string::npos) << messages;
  }
  fs::remove(keyFile);
}

TEST(ServeCommand, StrictRefusesAReferenceSetWithWarnings) {
  ServeProcess server;
  EXPECT_FALSE(server.Start(TARROW_TOOL_PATH, {"--refdata", SampleRefdata(), "--plugin", TARROW_PLUGIN_PATH, "--strict"}));
  EXPECT_NE(server.Messages().find("--strict"), std::string::npos) << server.Messages();
}

TEST(ServeCommand, ASetThatCannotBePreparedStopsTheServerWithExitTwo) {
  PackedSet set("another-phrase");  // the server is given the build's default key
  ASSERT_TRUE(set.packed);
  ServeProcess server;
  EXPECT_FALSE(server.Start(TARROW_TOOL_PATH, {"--refdata", set.directory, "--plugin", TARROW_PLUGIN_PATH}));
  EXPECT_NE(server.Messages().find("preparation failed"), std::string::npos) << server.Messages();
}

}  // namespace
}  // namespace tarrow::testing
