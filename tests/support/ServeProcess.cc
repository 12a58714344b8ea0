/*
 * Spawns the command with standard error sent to a temporary file, and learns the chosen port by
 * polling that file. Start must succeed before port or Url means anything. pid_ is positive only
 * while there is a child still to be reaped, and Stop and the destructor both rely on that before
 * they send a signal.
 */
#include "support/ServeProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace tarrow::testing {

ServeProcess::~ServeProcess() {
  // Covers a server that was never stopped and one whose Start timed out.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (!logPath_.empty()) unlink(logPath_.c_str());
}

bool ServeProcess::Start(const std::string& tool, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
  std::string path = (std::filesystem::temp_directory_path() / "tarrow-serve-XXXXXX").string();
  int log = mkstemp(path.data());
  if (log < 0) return false;
  logPath_ = path;
  std::vector<std::string> argv = {tool, "serve", "--port", "0"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argvPointers;
  // These point into the strings of `argv`, which must not change until the spawn.
  for (auto& a : argv) argvPointers.push_back(a.data());
  argvPointers.push_back(nullptr);
  // The caller's entries go ahead of the inherited ones, so a lookup that takes the first match
  // finds them.
  std::vector<std::string> env(environment);
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> envPointers;
  for (auto& e : env) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, log, 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  int result = posix_spawn(&pid_, tool.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  close(log);
  if (result != 0) {
    pid_ = -1;
    return false;
  }
  const std::string marker = "serving on http://127.0.0.1:";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string messages = Messages();
    size_t at = messages.find(marker);
    // The slash after the port shows that the number is complete; without this check a
    // half-written 8080 could be read as 80.
    if (at != std::string::npos && messages.find('/', at + marker.size()) != std::string::npos) {
      port_ = std::atoi(messages.c_str() + at + marker.size());
      return port_ > 0;
    }
    // The child ended before serving. It is reaped here, so pid_ is cleared to keep later calls
    // from signalling a reused process id.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int ServeProcess::Stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // With WNOHANG, waitpid returns 0 as long as the child runs.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  // A server ended by the signal itself gives -1, unlike one that handled it and exited with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServeProcess::Messages() const {
  std::ifstream in(logPath_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tarrow::testing
