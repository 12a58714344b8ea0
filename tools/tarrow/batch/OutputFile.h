// The output of a run. A regular file is written whole or not at all: the
// answers go to a temporary file in the same folder, synced to disk and
// renamed over the named file only when the run succeeded, so a failed or
// interrupted run, or a power loss, leaves an existing file as it was. A
// temporary file left by a run that was killed is removed by the next run
// for the same file. Standard output, devices and pipes are written directly.
#pragma once

#include <string>

namespace tarrow::tool {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes a temporary file that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // "" or "-": standard output. False with a message naming the file.
  bool Open(const std::string& path, std::string& error);
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }  // "<stdout>" for standard output

  // Closes the file and renames it into place; false with a message.
  bool Commit(std::string& error);

  // True when `fd` is the very file that `path` names (or, for standard
  // output, the file standard output writes to).
  static bool IsSameFile(int fd, const std::string& path);

 private:
  int fd_ = -1;
  std::string name_;
  std::string target_;     // the file the temporary one replaces
  std::string folder_;     // the folder of both
  std::string temporary_;  // empty when writing directly
};

}  // namespace tarrow::tool
