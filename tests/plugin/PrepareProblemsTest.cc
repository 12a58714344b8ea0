// The report's "Problems": each names the file, the path tried and the
// system's own reason, for every host to print as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/PrepareProblems.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

namespace fs = std::filesystem;

// Returns everything from "Problems" to the end of the report, or an empty string when the key is
// absent. Each expected text below is non-empty, so a report without the section fails its
// comparison instead of passing by accident.
std::string Problems(const std::string& report) {
  const size_t at = report.find(R"("Problems":)");
  return at == std::string::npos ? std::string() : report.substr(at);
}

TEST(PrepareProblems, EachNamesTheFileThePathAndTheReason) {
  PluginHost& host = PluginHost::Get();
  // The type comes from the declaration of CS_PrepareWithKey while the address comes from the
  // loaded plugin, so a changed signature reaches this call without an edit here.
  auto withKey = reinterpret_cast<decltype(&CS_PrepareWithKey)>(host.Symbol("CS_PrepareWithKey"));
  // The process id keeps test processes that run side by side out of each other's directories; a
  // leftover directory from an earlier process with the same id is removed before the copies are
  // made.
  const fs::path root = fs::temp_directory_path() / ("tarrow-problems-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  auto copyOfSample = [&](const std::string& name) {
    const fs::path dir = root / name;
    fs::copy(TARROW_SAMPLE_REFDATA, dir, fs::copy_options::recursive);
    // Without a manifest the wrong-key reason changes from "every file matches its manifest" to
    // "every file opens", which is what the unsealed case checks.
    fs::remove(dir / "Manifest.json");
    return dir.string() + "/";
  };
  const std::string missing = copyOfSample("missing");
  fs::remove(missing + "Code.csv.enc");
  const std::string folder = copyOfSample("folder");
  fs::remove(folder + "Code.csv.enc");
  // A directory under the file's name makes the path exist without being readable as a table, so
  // the reason is "not a regular file" and not "No such file or directory".
  fs::create_directory(folder + "Code.csv.enc");
  const std::string unsealed = copyOfSample("unsealed");

  struct Case {
    std::string directory;
    const char* key;
    // Holds only the start of the expected section. Texts that end in "]}" fix the whole list,
    // while the one that ends in a comma leaves the later entries open.
    std::string problems;
  };
  const std::vector<Case> cases = {
      {missing, nullptr,
       R"("Problems":[{"Kind":"Open","File":"Code.csv.enc","Path":")" + missing +
           R"(Code.csv.enc","Reason":"No such file or directory"}]})"},
      {folder, nullptr,
       R"("Problems":[{"Kind":"Open","File":"Code.csv.enc","Path":")" + folder +
           R"(Code.csv.enc","Reason":"not a regular file"}]})"},
      // Without its trailing separator the directory is a prefix of every name.
      {missing.substr(0, missing.size() - 1), nullptr,
       R"("Problems":[{"Kind":"Open","File":"ValidationLists.csv.enc","Path":")" + missing.substr(0, missing.size() - 1) +
           R"(ValidationLists.csv.enc","Reason":"No such file or directory"},)"},
      {TARROW_SAMPLE_REFDATA, "not the key",
       std::string(R"("Problems":[{"Kind":"Key","File":"","Path":")") + TARROW_SAMPLE_REFDATA +
           R"(","Reason":"pass phrase probably wrong: every file matches its manifest but none decodes"}]})"},
      {unsealed, "not the key",
       R"("Problems":[{"Kind":"Key","File":"","Path":")" + unsealed +
           R"(","Reason":"pass phrase probably wrong: every file opens but none decodes"}]})"},
      {TARROW_SAMPLE_REFDATA, nullptr, R"("Problems":[]})"},
  };
  for (const Case& c : cases) {
    // The cases share one host, and the good set comes last, so its empty list also shows that a
    // new preparation drops the problems of the one before.
    withKey(c.directory.c_str(), c.key);
    const std::string problems = Problems(host.PrepareReport());
    EXPECT_EQ(problems.substr(0, c.problems.size()), c.problems) << host.PrepareReport();
  }
  fs::remove_all(root);
}

// Reports that a sample set cannot produce: a manifest that cannot be used,
// and an exception that ended the preparation, recorded with its text.
TEST(PrepareProblems, TheManifestAndAnExceptionAreNamed) {
  PrepareReport report;
  report.directory = "sets/a/";
  report.manifestFailure = "Manifest.json: nested too deeply";
  report.exception = "std::bad_alloc";
  // Works on a hand-filled report without preparing anything. The manifest problem comes before
  // the exception, and its path is the directory followed directly by the file name, which is why
  // the directory ends in a slash.
  const std::vector<PrepareProblem> problems = PrepareProblems(report);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].kind, "Manifest");
  EXPECT_EQ(problems[0].path, "sets/a/Manifest.json");
  EXPECT_EQ(problems[0].reason, "Manifest.json: nested too deeply");
  EXPECT_EQ(problems[1].kind, "Exception");
  EXPECT_EQ(problems[1].reason, "std::bad_alloc");
}

}  // namespace
}  // namespace tarrow::testing
