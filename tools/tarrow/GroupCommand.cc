// group: a batch of requests, JSON Lines or a CSV extract, through the
// plug-in, with the output in input order and a summary at the end.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Commands.h"
#include "CsvHandler.h"
#include "CsvSource.h"
#include "Interruption.h"
#include "JsonLines.h"
#include "PluginLibrary.h"
#include "Progress.h"
#include "SchemaModel.h"
#include "WorkRunner.h"

namespace tarrow::tool {

namespace {

int AvailableCores() {
  cpu_set_t cores;
  // The affinity mask holds only the cores this process may run on: pinned to 2 of 16, it gives 2.
  // The online count is the fallback when the mask cannot be read.
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// An open file descriptor that closes itself, unless it is a standard stream.
class File {
 public:
  File() = default;
  ~File() {
    // The comparison also covers -1, the value before opening and after a failed open.
    if (fd_ > STDERR_FILENO) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool OpenInput(const std::string& path) {
    fd_ = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
  }
  bool OpenOutput(const std::string& path) {
    // An existing file is emptied as soon as it is opened. RunGroup opens the input first, so a
    // mistyped input path leaves an earlier output intact.
    fd_ = path.empty() || path == "-" ? STDOUT_FILENO
                                      : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
  }
  // The size of a regular file, for the progress estimate; 0 otherwise.
  uint64_t Size() const {
    struct stat status;
    return fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  }
  // A pipe or a terminal: read as the data arrives.
  bool Streaming() const {
    struct stat status;
    return fstat(fd_, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

std::string DisplayName(const std::string& path) { return path == "-" ? std::string("<stdin>") : path; }

}  // namespace

// Prepares the plug-in, the files and a matching source and handler, then leaves the records to
// RunWork. A failure before that point returns kExitUsage with no record handled.
int RunGroup(const GroupOptions& options) {
  PluginLibrary plugin;
  if (!OpenPlugin(plugin, options.plugin, true)) return kExitUsage;

  const bool csv = !options.csv.empty();
  const std::string inputPath = csv ? options.csv : options.input;
  File input;
  if (!input.OpenInput(inputPath)) {
    std::fprintf(stderr, "tarrow: cannot open %s: %s\n", inputPath.c_str(), std::strerror(errno));
    return kExitUsage;
  }
  File output;
  if (!output.OpenOutput(options.output)) {
    std::fprintf(stderr, "tarrow: cannot create %s: %s\n", options.output.c_str(), std::strerror(errno));
    return kExitUsage;
  }
  OutputSink sink(output.fd());
  const std::string inputName = DisplayName(inputPath);

  std::unique_ptr<WorkSource> source;
  std::unique_ptr<WorkHandler> handler;
  // The layout points to the mode found in this schema, so the schema is declared first and
  // outlives it.
  SchemaModel schema;
  std::unique_ptr<CsvLayout> layout;
  if (csv) {
    std::string error;
    if (!schema.Parse(plugin.Schema(), error)) {
      std::fprintf(stderr, "tarrow: %s\n", error.c_str());
      return kExitUsage;
    }
    const ModeSchema* mode = schema.Find(options.mode);
    // An unknown mode does not end the run: the layout is built with a null mode, and the extract
    // still yields output rows.
    if (mode == nullptr)
      std::fprintf(stderr, "tarrow: %s: unknown mode %s (the plug-in offers %s); every row is written as failed\n",
                   inputName.c_str(), options.mode.c_str(), schema.ModeNames().c_str());
    auto csvSource = std::make_unique<CsvSource>(input.fd(), inputName, input.Size(), input.Streaming());
    // The header has to be read before the source goes to RunWork, because the output header and
    // the handler are both built from the resulting layout.
    layout = csvSource->ReadHeader(options.mode, mode, options.spellKey, error);
    if (layout == nullptr) {
      std::fprintf(stderr, "tarrow: %s\n", error.c_str());
      return kExitUsage;
    }
    std::string header;
    CsvAnswerWriter(*layout).WriteHeader(header);
    if (!sink.Write(header)) {
      std::fprintf(stderr, "tarrow: cannot write %s\n", DisplayName(options.output.empty() ? "-" : options.output).c_str());
      return kExitUsage;
    }
    source = std::move(csvSource);
    // The handler keeps a reference to the layout, which therefore has to stay alive until RunWork
    // returns.
    handler = std::make_unique<CsvHandler>(plugin, *layout);
  } else {
    source = std::make_unique<JsonLinesSource>(input.fd(), inputName, input.Size(), input.Streaming());
    handler = std::make_unique<JsonLinesHandler>(plugin, inputName);
  }

  const int jobs = options.jobs > 0 ? options.jobs : AvailableCores();
  Progress progress(options.quiet, source->TotalBytes(), output.fd());
  RunCounts counts;
  std::string error;
  CatchInterrupts();
  const RunEnd end = RunWork(*source, *handler, jobs, sink, progress, counts, error);
  if (end == RunEnd::kFailed) {
    // When the sink has failed, the write error replaces the runner's own message.
    if (!sink.ok()) error = "cannot write " + (options.output.empty() ? std::string("<stdout>") : options.output) +
                            ": " + std::strerror(errno);
    std::fprintf(stderr, "tarrow group: %s\n", error.c_str());
    // The summary follows the outcome: what was done before the failure.
    if (counts.records > 0) progress.Summary(counts, "stopped");
    return kExitUsage;
  }
  if (end == RunEnd::kInterrupted) {
    progress.Summary(counts, "interrupted");
    // Follows the shell convention of 128 plus the signal number, so SIGINT (2) gives 130.
    return 128 + PendingInterrupt();
  }
  progress.Summary(counts);
  // With 99 of 100 records grouped the status is 1, or 0 when failures are allowed. An input
  // without records gives 0 if nothing was unreadable. Failed and interrupted runs have already
  // returned, so allowFailures does not hide them.
  if ((counts.grouped < counts.records || counts.unreadable > 0) && !options.allowFailures) return kExitFailures;
  return kExitOk;
}

}  // namespace tarrow::tool
