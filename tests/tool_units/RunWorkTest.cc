// The job runner without the tool around it: the answers come out in input
// order and the counts add up whatever the number and kind of jobs, and a
// worker process that dies is reported, not waited for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "batch/Progress.h"
#include "batch/SourceChain.h"
#include "batch/WorkRunner.h"

namespace tarrow::tool {
namespace {

class ListSource : public WorkSource {
 public:
  explicit ListSource(std::vector<std::string> units) : units_(std::move(units)) {}
  Cut Next(std::string& unit) override {
    if (next_ == units_.size()) return Cut::kEnd;
    unit = units_[next_++];
    read_ += unit.size();
    return Cut::kUnit;
  }
  int WaitDescriptor() const override { return -1; }
  uint64_t BytesRead() const override { return read_; }
  uint64_t TotalBytes() const override { return 0; }

 private:
  std::vector<std::string> units_;
  size_t next_ = 0;
  uint64_t read_ = 0;
};

// Answers "<unit>", counting one record and the unit under its first letter;
// a unit "die" ends the process it runs in.
class EchoHandler : public WorkHandler {
 public:
  explicit EchoHandler(std::string name = "") : name_(std::move(name)) {}
  void Handle(std::string& unit, std::string& output, RunCounts& counts) override {
    if (unit == "die") _exit(3);
    output += name_ + "<" + unit + ">\n";
    counts.records = 1;
    counts.grouped = 1;
    counts.tallies[unit.substr(0, 1)] = 1;
  }
  std::unique_ptr<WorkHandler> Copy() const override { return std::make_unique<EchoHandler>(name_); }

 private:
  std::string name_;
};

struct Outcome {
  RunEnd end;
  std::string output;
  RunCounts total;
  std::string error;
};

Outcome RunChain(WorkSource& source, WorkHandler& handler, int jobs, JobKind kind) {
  std::FILE* file = std::tmpfile();
  OutputSink sink(fileno(file));
  Progress progress(/*quiet=*/true, 0, fileno(file));
  Outcome run;
  run.end = RunWork(source, handler, jobs, kind, sink, progress, run.total, run.error);
  std::rewind(file);
  char block[4096];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) run.output.append(block, got);
  std::fclose(file);
  return run;
}

Outcome RunUnits(const std::vector<std::string>& units, int jobs, JobKind kind) {
  ListSource source(units);
  EchoHandler handler;
  return RunChain(source, handler, jobs, kind);
}

TEST(RunWork, AnswersComeInInputOrderWhateverTheJobs) {
  std::vector<std::string> units;
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    units.push_back((i % 2 == 0 ? "a" : "b") + std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 5000), 'x'));
    expected += "<" + units.back() + ">\n";
  }
  const struct {
    int jobs;
    JobKind kind;
  } cases[] = {{1, JobKind::kThreads}, {3, JobKind::kThreads}, {8, JobKind::kThreads}, {3, JobKind::kProcesses}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.jobs) + (c.kind == JobKind::kThreads ? " threads" : " processes"));
    const Outcome run = RunUnits(units, c.jobs, c.kind);
    ASSERT_EQ(run.end, RunEnd::kCompleted) << run.error;
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.total.records, 200u);
    EXPECT_EQ(run.total.grouped, 200u);
    EXPECT_EQ(run.total.tallies, (std::map<std::string, uint64_t, std::less<>>{{"a", 100}, {"b", 100}}));
  }
}

// Several inputs as one run: each unit reaches the handler of its own input,
// also across the wire to a worker process.
TEST(RunWork, ChainedInputsReachTheirOwnHandlersInOrder) {
  for (const JobKind kind : {JobKind::kThreads, JobKind::kProcesses}) {
    std::vector<std::unique_ptr<WorkSource>> sources;
    sources.push_back(std::make_unique<ListSource>(std::vector<std::string>{"a1", "a2", "a3"}));
    sources.push_back(std::make_unique<ListSource>(std::vector<std::string>{}));
    sources.push_back(std::make_unique<ListSource>(std::vector<std::string>{"b1", "b2"}));
    std::vector<std::unique_ptr<WorkHandler>> handlers;
    for (const char* name : {"first", "empty", "third"}) handlers.push_back(std::make_unique<EchoHandler>(name));
    SourceChain source(std::move(sources));
    HandlerChain handler(std::move(handlers));
    const Outcome run = RunChain(source, handler, 3, kind);
    ASSERT_EQ(run.end, RunEnd::kCompleted) << run.error;
    EXPECT_EQ(run.output, "first<a1>\nfirst<a2>\nfirst<a3>\nthird<b1>\nthird<b2>\n");
    EXPECT_EQ(source.BytesRead(), 10u);
  }
}

TEST(RunWork, AWorkerProcessThatDiesFailsTheRun) {
  const Outcome run = RunUnits({"one", "two", "die", "four", "five"}, 2, JobKind::kProcesses);
  EXPECT_EQ(run.end, RunEnd::kFailed);
  // Whether the parent next writes to it or reads from it decides which.
  EXPECT_TRUE(run.error.starts_with("a worker process ended before answering") ||
              run.error.starts_with("a worker process stopped reading"))
      << run.error;
}

}  // namespace
}  // namespace tarrow::tool
