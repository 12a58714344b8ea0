/*
 * Chooses between two ways of writing. Standard output, devices and pipes are written through
 * their own descriptor, while a regular or new file gets a hidden temporary file from Open that
 * Commit renames over the target. An empty temporary_ marks the direct way, and both Commit and
 * the destructor branch on it.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tarrow::tool {

namespace {

bool IsStandardOutput(const std::string& path) { return path.empty() || path == "-"; }

}  // namespace

OutputFile::~OutputFile() {
  // Descriptors 0 to 2 stay open, so standard output outlives this object.
  if (fd_ > STDERR_FILENO) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool OutputFile::IsSameFile(int fd, const std::string& path) {
  struct stat input;
  struct stat output;
  if (fstat(fd, &input) != 0 || !S_ISREG(input.st_mode)) return false;
  const int found = IsStandardOutput(path) ? fstat(STDOUT_FILENO, &output) : stat(path.c_str(), &output);
  // Device and inode together identify a file, so a link or another spelling of the path still
  // matches.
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
  // canonical gives an empty path on error; the path as given then serves.
  if (target_.empty()) target_ = path;
  const std::filesystem::path target(target_);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  // The same folder keeps the rename within one file system. "out/a.txt" gives
  // "out/.a.txt.tarrow-XXXXXX", whose X's mkstemp fills in place.
  temporary_ = folder + "/." + target.filename().string() + ".tarrow-XXXXXX";
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    temporary_.clear();
    return false;
  }
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // The permissions of the file replaced, else those a new file gets.
  mode_t mode = 0;
  if (exists) {
    mode = status.st_mode & 07777;
  } else {
    // umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0666 &
    // ~022 = 0644.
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
  // Cleared before the close, so that the destructor does not close the descriptor again when
  // Commit fails.
  fd_ = -1;
  if (close(fd) != 0) {
    error = "cannot write " + name_ + ": " + std::strerror(errno);
    return false;
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = "cannot replace " + name_ + ": " + std::strerror(errno);
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace tarrow::tool
