// Where the answers go: an output file is written whole or not at all and is
// never the input, and a lost write is an error that names what was lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ToolRun.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

const std::string kEm =
    R"({"Group":"EM","Spell":{"Id":"a","Episodes":[{"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}})";

// The names in the scratch folder, to see that no temporary file is left.
std::vector<std::string> Names(const ToolRun& tool) {
  // The entries stdout and stderr are left out so that expected lists name only a test's own
  // files. Sorting is needed because a folder is listed in no fixed order.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tool.Path("")))
    if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(GroupOutput, AnExistingOutputChangesOnlyWhenTheRunSucceeds) {
  ToolRun tool;
  const std::string requests = tool.Write("in.jsonl", kEm + "\n");
  const std::string extract = tool.Write("in.csv", "Id,Age,AEPatGroup,Invest\n1,45,10,05\n");
  // The quote opened in the last row is never closed, which shows only at the end of the input,
  // after a good row has been read.
  const std::string badEnd = tool.Write("bad.csv", "Id,Age,AEPatGroup,Invest\n1,45,10,05\n2,45,\"10,05\n");
  const std::string out = tool.Path("out");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string named;  // in the message
  };
  // Keep the output path as the last argument of each case, because the loop takes it from there
  // to compare the file before and after.
  const std::vector<Case> cases = {
      {{"group", "--refdata", SampleRefdata(), requests, "-o", requests}, 2, "is the input " + requests},
      {{"group", "--refdata", SampleRefdata(), requests, requests, "-o", requests}, 2, "is the input"},
      {{"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", extract, "-o", extract}, 2, "is the input"},
      // Usage errors found once the input is read.
      {{"group", "--refdata", SampleRefdata(), "--mode", "EMX", "--csv", extract, "-o", out}, 2, "unknown mode"},
      {{"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", extract, "--keep", "Ward", "-o", out}, 2,
       "Ward"},
      // A run that fails part way.
      {{"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", badEnd, "-o", out}, 2, "malformed CSV"},
  };
  for (const auto& c : cases) {
    tool.Write("out", "keep me\n");
    // Where the output is also the input, this is the input's own text; in the other cases it is
    // the line just written to out.
    const std::string before = tool.Read(c.args[c.args.size() - 1]);
    ToolResult result = tool.Run(c.args);
    EXPECT_EQ(result.status, c.status) << c.named << ": " << result.err;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    EXPECT_EQ(tool.Read(c.args.back()), before) << c.named;
    EXPECT_EQ(tool.Read(requests), kEm + "\n");
    // The exact list of names proves that a refused or broken-off run leaves no temporary file
    // beside the output.
    EXPECT_EQ(Names(tool), (std::vector<std::string>{"bad.csv", "in.csv", "in.jsonl", "out"})) << c.named;
  }

  // A run that succeeds replaces the file, keeping its permissions.
  std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ToolResult good = tool.Run({"group", "--refdata", SampleRefdata(), requests, "-o", out});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(tool.Read(out), SampleAnswer(kEm) + "\n");
  // A newly created file would take default permissions, so writing a new file in place of the old
  // one must carry the old mode over. Here that is reading and writing for the owner alone.
  EXPECT_EQ(std::filesystem::status(out).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(Names(tool), (std::vector<std::string>{"bad.csv", "in.csv", "in.jsonl", "out"}));
}

TEST(GroupOutput, WriteErrorsExitTwoNamingTheOutput) {
  ToolRun tool;
  const std::string requests = tool.Write("in.jsonl", kEm + "\n");
  const std::string extract = tool.Write("in.csv", "Id,Age,AEPatGroup,Invest\n1,45,10,05\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // In the last case both standard output and the named output are full, and the message must name
  // the file given with -o.
  const std::vector<Case> cases = {
      {{"schema", "--refdata", SampleRefdata()}, "tarrow schema: cannot write standard output"},
      {{"check", SampleRefdata()}, "tarrow check: cannot write standard output"},
      {{"version"}, "tarrow version: cannot write standard output"},
      {{"--help"}, "tarrow: cannot write standard output"},
      {{"group", "--help"}, "tarrow: cannot write standard output"},
      {{"help", "group"}, "tarrow help: cannot write standard output"},
      {{"group", "--refdata", SampleRefdata(), requests}, "tarrow group: cannot write <stdout>"},
      {{"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", extract}, "tarrow group: cannot write <stdout>"},
      {{"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", extract, "-o", "/dev/full"},
       "tarrow group: cannot write /dev/full"},
  };
  for (const auto& c : cases) {
    // On Linux, writes to /dev/full fail for lack of space. Short output can wait in a buffer
    // until it is flushed, so the failure may show only at the very end of a command.
    ToolResult result = tool.Run(c.args, "", "/dev/full");
    EXPECT_EQ(result.status, 2) << c.message << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // A failed write must not be blamed on the input.
    EXPECT_EQ(result.err.find("<stdin>"), std::string::npos) << result.err;
  }
}

// Standard output a pipe whose reader has gone (`tarrow group ... | head -1`):
// a write error like any other, exit 2 with a message, not a silent SIGPIPE.
TEST(GroupOutput, AReaderThatGoesAwayIsAWriteError) {
  ToolRun tool;
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += kEm + "\n";  // answers well beyond a pipe's buffer
  const std::string requests = tool.Write("in.jsonl", lines);
  const std::string command = "{ '" + std::string(TARROW_TOOL_PATH) + "' group --refdata '" + SampleRefdata() +
                              "' '" + requests + "' 2>'" + tool.Path("err") + "'; echo $? >'" +
                              tool.Path("status") + "'; } | true";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(tool.Read(tool.Path("status")), "2\n");
  EXPECT_NE(tool.Read(tool.Path("err")).find("tarrow group: cannot write <stdout>: Broken pipe"), std::string::npos)
      << tool.Read(tool.Path("err"));
}

// A run killed outright leaves its temporary file; the next run for the same
// output removes it, and leaves alone one that a live run holds.
TEST(GroupOutput, ATemporaryFileLeftByAKilledRunIsRemovedByTheNext) {
  ToolRun tool;
  const std::string requests = tool.Write("in.jsonl", kEm + "\n");
  const std::string out = tool.Path("out");
  const auto temporaries = [&] {
    std::vector<std::string> found;
    for (const std::string& name : Names(tool))
      if (name.rfind(".out.tarrow-", 0) == 0) found.push_back(name);
    return found;
  };
  {
    ToolProcess killed(tool, {"group", "--refdata", SampleRefdata(), "-o", out});
    killed.Write(kEm + "\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ToolProcess::kPatienceSeconds);
    while (temporaries().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
  }
  ASSERT_EQ(temporaries().size(), 1u);
  // One named for this test's own process, which is alive.
  const std::string live = ".out.tarrow-" + std::to_string(getpid()) + "-abcdef";
  tool.Write(live, "in use\n");

  ToolResult next = tool.Run({"group", "--refdata", SampleRefdata(), requests, "-o", out});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(tool.Read(out), SampleAnswer(kEm) + "\n");
  EXPECT_EQ(temporaries(), std::vector<std::string>{live});
}

// The answers reach the disk before they replace the output, and the rename
// itself is synced, so a power loss leaves the old file or the whole new one.
TEST(GroupOutput, TheOutputIsSyncedBeforeItReplacesTheFile) {
  ToolRun tool;
  const std::string requests = tool.Write("in.jsonl", kEm + "\n");
  const std::string log = tool.Path("sync.log");
  setenv("LD_PRELOAD", TARROW_SYNC_RECORDER, 1);
  setenv("TARROW_SYNC_LOG", log.c_str(), 1);
  // A sanitized tool lets a library be preloaded ahead of its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanBefore = asan != nullptr ? asan : "";
  setenv("ASAN_OPTIONS", (asanBefore + (asanBefore.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), requests, "-o", tool.Path("out")});
  unsetenv("LD_PRELOAD");
  unsetenv("TARROW_SYNC_LOG");
  if (asan != nullptr) setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
  else unsetenv("ASAN_OPTIONS");
  ASSERT_EQ(result.status, 0) << result.err;

  const std::string folder = std::filesystem::canonical(tool.Path("")).string();
  const std::vector<std::string> calls = Lines(tool.Read(log));
  const auto at = [&](const std::string& start, const std::string& end) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(start, 0) == 0 && calls[i].ends_with(end)) return static_cast<int>(i);
    return -1;
  };
  const int fileSync = at("fsync " + folder + "/.out.tarrow-", "");
  const int replace = at("rename " + folder + "/.out.tarrow-", " " + folder + "/out");
  const int folderSync = at("fsync " + folder, folder);
  EXPECT_GE(fileSync, 0) << tool.Read(log);
  EXPECT_GT(replace, fileSync) << tool.Read(log);
  EXPECT_GT(folderSync, replace) << tool.Read(log);
}

// A run that fails prints its error, and no summary claiming "0 records".
TEST(GroupOutput, AFailedRunSaysSoWithoutAFalseSummary) {
  ToolRun tool;
  // A folder can be opened for reading on Linux, but reading from it fails, so the error arises
  // after a successful open.
  std::filesystem::create_directory(tool.Path("folder"));
  ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), "-q", tool.Path("folder")});
  EXPECT_EQ(result.status, 2);
  // The whole text is compared: with -q the error is still printed, and nothing besides it.
  EXPECT_EQ(result.err, "tarrow group: cannot read " + tool.Path("folder") + ": Is a directory\n");
  // Repeated without -q, since quiet mode would hide a summary anyway and prove nothing about it.
  ToolResult loud = tool.Run({"group", "--refdata", SampleRefdata(), tool.Path("folder")});
  EXPECT_EQ(loud.err.find("0 records"), std::string::npos) << loud.err;
}

}  // namespace
}  // namespace tarrow::testing
