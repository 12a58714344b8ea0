#include "batch/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tarrow::tool {

namespace {

bool IsStandardOutput(const std::string& path) { return path.empty() || path == "-"; }

// A temporary output is named ".NAME.tarrow-PID-XXXXXX" and held locked by
// the run that writes it. A run killed outright (kill -9, a power loss)
// leaves it behind; the next run for the same NAME removes those whose
// process is gone and whose lock nobody holds.
std::string TemporaryPrefix(const std::string& fileName) { return "." + fileName + ".tarrow-"; }

void RemoveStaleTemporaries(const std::string& folder, const std::string& fileName) {
  const std::string prefix = TemporaryPrefix(fileName);
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || dash + 7 != name.size()) continue;
    const std::string digits = name.substr(prefix.size(), dash - prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(entry.path().c_str());
    close(fd);
  }
}

// Makes a rename into `folder` durable.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

OutputFile::~OutputFile() {
  if (fd_ > STDERR_FILENO) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool OutputFile::IsSameFile(int fd, const std::string& path) {
  struct stat input;
  struct stat output;
  if (fstat(fd, &input) != 0 || !S_ISREG(input.st_mode)) return false;
  const int found = IsStandardOutput(path) ? fstat(STDOUT_FILENO, &output) : stat(path.c_str(), &output);
  return found == 0 && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  if (IsStandardOutput(path)) {
    fd_ = STDOUT_FILENO;
    name_ = "<stdout>";
    return true;
  }
  name_ = path;
  struct stat status;
  const bool exists = stat(path.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    // A device or a pipe cannot be replaced; it is written as it is.
    fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) error = "cannot open " + path + ": " + std::strerror(errno);
    return fd_ >= 0;
  }
  // Through a link, the file it names is replaced, not the link.
  std::error_code ignored;
  target_ = exists ? std::filesystem::canonical(path, ignored).string() : path;
  if (target_.empty()) target_ = path;
  const std::filesystem::path target(target_);
  folder_ = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  RemoveStaleTemporaries(folder_, target.filename().string());
  temporary_ = folder_ + "/" + TemporaryPrefix(target.filename().string()) + std::to_string(getpid()) + "-XXXXXX";
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    temporary_.clear();
    return false;
  }
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // Held until the descriptor closes, which tells a later run that this
  // temporary file is in use.
  flock(fd_, LOCK_EX | LOCK_NB);
  // The permissions of the file replaced, else those a new file gets.
  mode_t mode = 0;
  if (exists) {
    mode = status.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd_, mode);
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (temporary_.empty()) return true;
  const int fd = fd_;
  fd_ = -1;
  // On disk before it replaces the old file, so that a power loss leaves
  // the old file or the whole new one.
  if (fsync(fd) != 0) {
    error = "cannot write " + name_ + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  if (close(fd) != 0) {
    error = "cannot write " + name_ + ": " + std::strerror(errno);
    return false;
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = "cannot replace " + name_ + ": " + std::strerror(errno);
    return false;
  }
  temporary_.clear();
  SyncFolder(folder_);
  return true;
}

}  // namespace tarrow::tool
