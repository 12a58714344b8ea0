/*
 * Runs the tool as a separate process for the tests, in two ways that share one scratch directory.
 * ToolRun::Run goes through the shell, waits for the end and returns the status with both outputs
 * read back from scratch files. ToolProcess forks the tool with pipes or a pseudo-terminal, so a
 * test can write, read and signal while it runs; the usual order is Write and ReadLine, then
 * CloseInput or Signal, then ReadRest, Wait and Err. The free functions at the end split output
 * and produce the expected answers and a changed reference set.
 */
#include "ToolRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/PluginHost.h"

namespace tarrow::testing {

namespace {

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// is written by closing the quotes, adding an escaped quote and opening them again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ToolRun::ToolRun() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarrow-tool-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so afterwards pattern holds the real
  // name. The separator added below lets the other methods simply append a file name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
  directory_ = pattern + "/";
}

// Uses the overload that reports through an error code, as an exception must not leave a
// destructor.
ToolRun::~ToolRun() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string ToolRun::Write(const std::string& name, const std::string& content) const {
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is returned to a caller that may start the tool on it.
  std::ofstream(directory_ + name, std::ios::binary) << content;
  return directory_ + name;
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty has to check for the file itself.
std::string ToolRun::Read(const std::string& path) const {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// With no stdinPath the tool sees an input that ends at once. With a stdoutPath the output stays
// in that file and result.out is empty. Each run overwrites the scratch files stdout and stderr,
// so their text is read into the result before returning.
ToolResult ToolRun::Run(const std::vector<std::string>& args, const std::string& stdinPath,
                        const std::string& stdoutPath) const {
  std::string command = Quoted(TARROW_TOOL_PATH);
  for (const auto& arg : args) command += " " + Quoted(arg);
  command += " < " + Quoted(stdinPath.empty() ? "/dev/null" : stdinPath);
  command += " > " + Quoted(stdoutPath.empty() ? directory_ + "stdout" : stdoutPath) + " 2> " +
             Quoted(directory_ + "stderr");
  int raw = std::system(command.c_str());
  ToolResult result;
  // A status of -1 means that the command did not exit normally.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = stdoutPath.empty() ? Read(directory_ + "stdout") : std::string();
  result.err = Read(directory_ + "stderr");
  return result;
}

ToolProcess::ToolProcess(const ToolRun& run, const std::vector<std::string>& args, const Setup& setup)
    : run_(run) {
  // Close-on-exec, so that no later tool process holds this one's pipes
  // open; dup2 clears the flag on the three descriptors the child keeps.
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("cannot create pipes");
  std::string terminalName;
  if (setup.terminal) {
    // The terminal's master side replaces the output pipe.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
    // Set separately because posix_openpt takes no portable close-on-exec flag.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    // ptsname may return a pointer to a static buffer, so the name is copied at once.
    terminalName = ptsname(master);
    close(output[0]);
    output[0] = master;
  }
  // Everything the child needs is made before the fork: between fork and
  // exec it may not allocate, as another thread may hold the heap's lock.
  std::vector<std::string> argv = {TARROW_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // Taken only when argv is complete: adding to it afterwards could move the strings and leave
  // these pointers dangling.
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const std::string errPath = run.Path("stderr");
  pid_ = fork();
  if (pid_ == 0) {
    int in = setup.stdinPath.empty() ? input[0] : open(setup.stdinPath.c_str(), O_RDONLY);
    int out = setup.terminal ? open(terminalName.c_str(), O_RDWR) : output[1];
    // On a terminal the messages share the screen with the answers, and a test finds both in
    // ReadRest. Otherwise they go to the scratch file that Err reads.
    int err = setup.terminal ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The three standard descriptors now hold duplicates, so the originals can go. A descriptor
    // listed twice just fails its second close, and the comparison spares the standard ones and
    // any -1.
    for (int fd : {input[0], input[1], output[0], output[1], in, out, err})
      if (fd > STDERR_FILENO) close(fd);
    execv(pointers[0], pointers.data());
    // Leaves without running the exit handlers or flushing the buffers copied from the test
    // process. 127 is the shell's status for a command not found.
    _exit(127);
  }
  close(input[0]);
  // While the parent held this write end, reading would never reach the end of the output, even
  // after the tool had exited.
  close(output[1]);
  in_ = input[1];
  out_ = output[0];
}

// Wait sets pid_ to -1, so a process already collected is not signalled again under a number that
// may since belong to another. One still running is killed and then reaped, so that no zombie
// stays behind.
ToolProcess::~ToolProcess() {
  CloseInput();
  if (out_ >= 0) close(out_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ToolProcess::Write(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // A pipe may take only part of the text, so the loop goes on from where the last write
    // stopped. An error ends it without a report.
    ssize_t wrote = write(in_, text.data() + done, text.size() - done);
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

void ToolProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  // Makes a second call do nothing, as when the destructor follows an explicit close.
  in_ = -1;
}

// Returns the line without its line feed. A read that brings "a\nb" gives "a" and keeps "b" in
// buffered_ for the next call or for ReadRest. A timeout, the end of the output and an error all
// give an empty string, just as an empty line does. The time allowed is for each wait for more
// bytes, not for the whole line.
std::string ToolProcess::ReadLine(int milliseconds) {
  for (;;) {
    size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    pollfd one{out_, POLLIN, 0};
    if (poll(&one, 1, milliseconds) <= 0) return {};
    char block[4096];
    ssize_t got = read(out_, block, sizeof block);
    if (got <= 0) return {};
    buffered_.append(block, static_cast<size_t>(got));
  }
}

// Records the failure and kills the tool, but leaves collecting it to Wait or the destructor,
// since pid_ is still set.
void ToolProcess::Abandon(const char* what) {
  ADD_FAILURE() << "tarrow did not " << what << " within " << kPatienceSeconds << " s; killed";
  if (pid_ > 0) kill(pid_, SIGKILL);
}

// Reads until the output ends and returns it with whatever ReadLine had left over. Unlike
// ReadLine, it has one deadline for the whole of the reading.
std::string ToolProcess::ReadRest() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
  char block[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd one{out_, POLLIN, 0};
    // Held at zero once the deadline has passed, because poll takes a negative time as leave to
    // wait for ever.
    const int ready = poll(&one, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      Abandon("end its output");
      break;
    }
    ssize_t got = read(out_, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    // An error ends the output too: on Linux the master side of a terminal reports one, not an end
    // of file, when the tool has closed its side.
    if (got <= 0) break;
    buffered_.append(block, static_cast<size_t>(got));
  }
  std::string rest = std::move(buffered_);
  buffered_.clear();
  return rest;
}

// Has to come before Wait, which gives up the process id.
void ToolProcess::Signal(int signal) { kill(pid_, signal); }

// Asks every 10 ms whether the tool has ended, so that a hanging one can be killed at the
// deadline, where a blocking wait could not stop. Death by a signal is reported as the shell does
// it, 128 plus its number: SIGINT, number 2, gives 130, the same as a tool that catches the signal
// and exits with 130.
int ToolProcess::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
  int raw = 0;
  pid_t done;
  while ((done = waitpid(pid_, &raw, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      Abandon("exit");
      done = waitpid(pid_, &raw, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  if (done < 0) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

// Complete only once the tool has ended, so call it after Wait. The file is shared by all runs of
// the same ToolRun, and the next one started empties it.
std::string ToolProcess::Err() const { return run_.Read(run_.Path("stderr")); }

// Reads one character at a time, with quoted telling whether commas and line feeds are text or
// separators. A doubled quote inside quotes stands for one: a,"b,""c" and a line feed give the
// cells a and b,"c. A row is added at its line feed, so text after the last one is not returned.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\n') {
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      cell += c;
    }
  }
  return rows;
}

// A closing line feed adds no empty line: "a\nb\n" gives two lines, as does "a\nb", and an empty
// text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The expected answer comes from the plug-in called directly in the test process, so tests compare
// the tool with it and need no stored text. The static makes the first call prepare the sample set
// and later calls reuse it.
std::string SampleAnswer(const std::string& request) {
  static const bool prepared = PluginHost::Get().Prepare(SampleRefdata());
  EXPECT_TRUE(prepared);
  return PluginHost::Get().Process(request);
}

namespace {

// Changes the first match only. A text that is not found fails the test, so an edit of the sample
// data cannot quietly turn a changed set into an unchanged one.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Edits the plain tables and packs the result: two pairs lead to another HRG and one Invest code
// is no longer listed. The line is removed with the line feed before it in the match and one put
// back, so its neighbours stay separate lines.
std::string ChangedSampleSet(const ToolRun& tool, const std::string& name) {
  const std::string data = std::string(TARROW_SOURCE_DIR) + "/data/";
  const std::string plain = tool.Path(name + "-plain");
  std::filesystem::create_directories(plain);
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    std::string text = tool.Read(entry.path().string());
    const std::string file = entry.path().filename().string();
    if (file == "TriggerAndRulesToHrg.csv") {
      text = Replaced(text, "EM,Combination,I 05+T 01,TRUE,VB01Z,", "EM,Combination,I 05+T 01,TRUE,VB02Z,");
      text = Replaced(text, "EM,Combination,I 02+T 99,TRUE,VB08Z,", "EM,Combination,I 02+T 99,TRUE,UZ01Z,");
    }
    if (file == "ValidationLists.csv") text = Replaced(text, "\nInvest,03\n", "\n");
    tool.Write(name + "-plain/" + file, text);
  }
  // Packed without a key option, so the set is read back with the tool's default key, as the
  // sample set is.
  EXPECT_EQ(tool.Run({"pack", plain, tool.Path(name)}).status, 0);
  return tool.Path(name);
}

}  // namespace tarrow::testing
