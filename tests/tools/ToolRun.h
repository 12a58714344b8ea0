// Runs the built tarrow executable the way a user does, with files in a
// scratch directory, and hands back its exit status, output and messages.
#pragma once

#include <string>
#include <vector>

namespace tarrow::testing {

struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

class ToolRun {
 public:
  ToolRun();
  ~ToolRun();
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  // Writes a file in the scratch directory and returns its path.
  std::string Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& path) const;
  std::string Path(const std::string& name) const { return directory_ + name; }

  // Runs `tarrow ARGS` (each argument quoted for the shell), standard input
  // from `stdinPath` and standard output into `stdoutPath` when given.
  ToolResult Run(const std::vector<std::string>& args, const std::string& stdinPath = "",
                 const std::string& stdoutPath = "") const;

 private:
  std::string directory_;
};

// A tarrow process that runs while the test talks to it: standard input and
// output are pipes, standard error goes to a file read at the end.
class ToolProcess {
 public:
  struct Setup {
    std::string stdinPath;  // a file instead of the input pipe
    bool terminal = false;  // standard output and error on one pseudo-terminal
  };
  ToolProcess(const ToolRun& run, const std::vector<std::string>& args, const Setup& setup);
  ToolProcess(const ToolRun& run, const std::vector<std::string>& args) : ToolProcess(run, args, Setup()) {}
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  void Write(const std::string& text);
  void CloseInput();
  // The next output line without its line feed; empty when none came within
  // `milliseconds`.
  std::string ReadLine(int milliseconds);
  // Everything the process still writes, up to its end (on a terminal, what
  // it wrote to standard output and error). A process whose output has not
  // ended within kPatienceSeconds fails the test and is killed.
  std::string ReadRest();
  void Signal(int signal);
  // The exit status, or 128 + the signal that ended the process; -1, with a
  // failure, for one still running after kPatienceSeconds (it is killed).
  int Wait();
  std::string Err() const;

  // Far above what any run in these tests takes on a loaded machine; only a
  // hang reaches it.
  static constexpr int kPatienceSeconds = 60;

 private:
  void Abandon(const char* what);

  const ToolRun& run_;
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// Splits one CSV text into rows of cells, with RFC 4180 quoting.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

std::vector<std::string> Lines(const std::string& text);

// The plug-in's own answer to `request`, prepared with the sample set.
std::string SampleAnswer(const std::string& request);

// The sample set with three known changes for EM, packed into NAME/ of the
// run's scratch folder: the pair that gives VB01Z gives VB02Z, the ECG-only
// pair gives UZ01Z, and investigation code 03 (of the two blood tests) is no
// longer valid.
std::string ChangedSampleSet(const ToolRun& tool, const std::string& name);

}  // namespace tarrow::testing
