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
  // from `stdinPath` when given.
  ToolResult Run(const std::vector<std::string>& args, const std::string& stdinPath = "") const;

 private:
  std::string directory_;
};

// Splits one CSV text into rows of cells, with RFC 4180 quoting.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

std::vector<std::string> Lines(const std::string& text);

}  // namespace tarrow::testing
