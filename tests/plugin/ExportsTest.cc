// The C exports as a host sees them: resolved by name from the built library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <tarrow/IProcessor.h>

#include "platform/Version.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

TEST(Exports, IdentityExportsAnswerTheirConstants) {
  PluginHost& host = PluginHost::Get();
  // The types come from the public header through decltype, but the addresses come from the
  // library by name. A renamed or missing export thus gives a null pointer at the assertion below
  // instead of a link error.
  auto version = reinterpret_cast<decltype(&GetVersion)>(host.Symbol("GetVersion"));
  auto major = reinterpret_cast<decltype(&CS_VersionMjr)>(host.Symbol("CS_VersionMjr"));
  auto minor = reinterpret_cast<decltype(&CS_VersionMnr)>(host.Symbol("CS_VersionMnr"));
  auto name = reinterpret_cast<decltype(&CS_PluginName)>(host.Symbol("CS_PluginName"));
  auto protocol = reinterpret_cast<decltype(&CS_ProtocolFormat)>(host.Symbol("CS_ProtocolFormat"));
  auto description = reinterpret_cast<decltype(&CS_Description)>(host.Symbol("CS_Description"));
  auto info = reinterpret_cast<decltype(&Info)>(host.Symbol("Info"));
  ASSERT_TRUE(version && major && minor && name && protocol && description && info);

  // Major and minor are packed into one number, so version 3.2 would answer 32.
  EXPECT_EQ(version(), TARROW_VERSION_MAJOR * 10 + TARROW_VERSION_MINOR);
  EXPECT_EQ(major(), TARROW_VERSION_MAJOR);
  EXPECT_EQ(minor(), TARROW_VERSION_MINOR);
  EXPECT_STREQ(name(), "Tarrow");
  EXPECT_STREQ(protocol(), "JSON");
  PluginInfo i = info();
  EXPECT_EQ(i.versionMajor, TARROW_VERSION_MAJOR);
  EXPECT_EQ(i.versionMinor, TARROW_VERSION_MINOR);
  EXPECT_STREQ(i.name, "Tarrow");
  EXPECT_STREQ(i.kind, "Processor");
  EXPECT_STREQ(i.protocolFormat, "JSON");
  EXPECT_STREQ(i.description, description());
  EXPECT_GT(std::string(i.description).size(), 0u);
}

TEST(Exports, GetPluginAlwaysReturnsTheProcessorThatServesRequests) {
  PluginHost& host = PluginHost::Get();
  auto getPlugin = reinterpret_cast<decltype(&GetPlugin)>(host.Symbol("GetPlugin"));
  ASSERT_NE(getPlugin, nullptr);
  IProcessor* first = getPlugin();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, getPlugin());

  // The object answers through its virtual operations exactly as CS_Process does.
  const char request[] = "{\"Group\":\"EM\",\"Spell\":{}}";
  // Both routes get the same request and buffers of equal size, so return value and text can be
  // compared directly.
  char viaExport[512];
  char viaObject[512];
  int32_t a = host.ProcessInto(request, viaExport, sizeof viaExport);
  int32_t b = first->Process(0, request, viaObject, sizeof viaObject);
  EXPECT_EQ(a, b);
  EXPECT_STREQ(viaExport, viaObject);
}

// Only the C exports and the members of IProcessor leave the library.
TEST(Exports, PrepareWithKeyUsesItsKeyAndLeavesTheEnvironmentAlone) {
  PluginHost& host = PluginHost::Get();
  auto withKey = reinterpret_cast<decltype(&CS_PrepareWithKey)>(host.Symbol("CS_PrepareWithKey"));
  ASSERT_NE(withKey, nullptr);
  const char* before = std::getenv("TARROW_REFDATA_KEY");
  // The value is copied because the string returned by getenv may change or become invalid when
  // the environment is modified, which is the very thing this test looks for.
  const std::string saved = before != nullptr ? before : "";
  // The wrong key comes first. The successful call after it then shows that a failed preparation
  // does not block the next one, and the grouped EM request shows that the tables really are in
  // use.
  EXPECT_FALSE(withKey(TARROW_SAMPLE_REFDATA, "not the key"));
  EXPECT_TRUE(withKey(TARROW_SAMPLE_REFDATA, TARROW_DEFAULT_REFDATA_KEY));
  EXPECT_NE(host.Process(R"({"Group":"EM","Spell":{"Id":"a","Episodes":[{"Id":"1","Age":"45","Invest":["05"]}]}})")
                .find(R"("HRG":"VB)"),
            std::string::npos);
  // No key: as CS_Prepare, which reads the environment or the build's default.
  EXPECT_TRUE(withKey(TARROW_SAMPLE_REFDATA, nullptr));
  const char* after = std::getenv("TARROW_REFDATA_KEY");
  // An unset variable counts as an empty string on both sides of the comparison.
  EXPECT_EQ(after != nullptr ? std::string(after) : std::string(), saved);
}

TEST(Exports, LibraryExportsExactlyThePublicSurface) {
  // nm lists the dynamic symbols that the library itself defines, and c++filt turns mangled names
  // into readable ones.
  std::string command = std::string("nm -D --defined-only ") + TARROW_PLUGIN_PATH + " | c++filt";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // A set is used because several mangled symbols, such as the variants of one constructor, can
  // demangle to the same name.
  std::set<std::string> symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // "address type name": keep the name.
    size_t first = text.find(' ');
    // Only the first two spaces separate fields. From "0000 V vtable for IProcessor" the name kept
    // is "vtable for IProcessor", with its own spaces intact.
    size_t second = first == std::string::npos ? std::string::npos : text.find(' ', first + 1);
    if (second != std::string::npos) symbols.insert(text.substr(second + 1));
  }
  ASSERT_EQ(pclose(pipe), 0);

  const std::set<std::string> expected = {
      "GetVersion",
      "GetPlugin",
      "Info",
      "CS_PluginName",
      "CS_ProtocolFormat",
      "CS_Description",
      "CS_VersionMjr",
      "CS_VersionMnr",
      "CS_GetSchema",
      "CS_Prepare",
      "CS_PrepareWithKey",
      "CS_Process",
      "CS_Explain",
      "CS_GetPrepareReport",
      "IProcessor::IProcessor()",
      "IProcessor::IProcessor(IProcessor const&)",
      "IProcessor::~IProcessor()",
      "IProcessor::operator=(IProcessor const&)",
      "typeinfo for IProcessor",
      "typeinfo name for IProcessor",
      "vtable for IProcessor",
  };
  // Equality works both ways: a symbol that leaks out fails the test just as a missing export
  // does.
  EXPECT_EQ(symbols, expected);
}

}  // namespace
}  // namespace tarrow::testing
