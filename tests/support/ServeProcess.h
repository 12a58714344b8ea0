// `tarrow serve` run as a separate process on a free loopback port, its
// messages kept in a file, for the tests and the load test that need the
// real command (its signals, its environment, its exit status).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarrow::testing {

class ServeProcess {
 public:
  ServeProcess() = default;
  ~ServeProcess();  // kills a server still running
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // Runs `tool serve --port 0 ARGS` with `environment` ("NAME=value")
  // added, and waits until it serves; false with the messages when it
  // does not within 30 seconds.
  bool Start(const std::string& tool, const std::vector<std::string>& args,
             const std::vector<std::string>& environment = {});

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Sends `signal` and waits for the exit; the exit status, or -1 when the
  // server did not exit by itself (then it is killed).
  int Stop(int signal);

  std::string Messages() const;  // everything the server wrote on standard error

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string logPath_;
};

}  // namespace tarrow::testing
