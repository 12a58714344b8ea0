// group: a batch of requests, JSON Lines or a CSV extract, through the
// plug-in, with the output in input order and a summary at the end.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/Commands.h"
#include "cli/CommandOptions.h"
#include "records/CsvAnswerWriter.h"
#include "records/CsvHandler.h"
#include "records/CsvSource.h"
#include "batch/Interruption.h"
#include "records/JsonLines.h"
#include "batch/OutputFile.h"
#include "loader/PluginLibrary.h"
#include "batch/Progress.h"
#include "loader/RefdataOptions.h"
#include "records/ReleaseJsonLinesHandler.h"
#include "records/ReleaseSet.h"
#include "report/ReportPage.h"
#include "report/RunSummary.h"
#include "host/SchemaModel.h"
#include "batch/SourceChain.h"
#include "batch/WorkRunner.h"

namespace tarrow::tool {

namespace {

// The affinity mask comes first because it reflects what this process may use: limited to 2 cores
// of a 16-core machine, it yields 2. The call can fail where the machine has more processors than
// cpu_set_t can hold, and then the count of online processors serves. The result is at least 1.
int AvailableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// An open input that closes itself, unless it is standard input.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile() {
    // Descriptors 0 to 2 belong to the process, and -1 means that nothing was opened; neither is
    // closed.
    if (fd_ > STDERR_FILENO) close(fd_);
  }
  // A copy would close the same descriptor a second time, perhaps after the number had been given
  // to another file.
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path) {
    // On failure errno still holds the reason from open, and RunGroup reads it straight away for
    // its message.
    fd_ = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
  }
  // The size of a regular file, for the progress estimate; 0 otherwise.
  uint64_t Size() const {
    struct stat status;
    // A pipe, a device or a failed fstat gives 0, which adds nothing to the total of the progress
    // estimate.
    return fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  }
  // A pipe or a terminal: read as the data arrives.
  bool Streaming() const {
    struct stat status;
    // Block devices are left out together with regular files, as their data is already there to be
    // read. A failed fstat counts as not streaming.
    return fstat(fd_, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
  }
  int fd() const { return fd_; }

 private:
  // Stays -1 until Open succeeds, which the destructor relies on.
  int fd_ = -1;
};

std::string DisplayName(const std::string& path) { return path == "-" ? std::string("<stdin>") : path; }

// Returns the exit status after printing, so every check in RunGroup can report and leave in one
// statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "tarrow group: %s\n", message.c_str());
  return kExitUsage;
}

}  // namespace

int RunGroup(const GroupOptions& options) {
  const bool csv = !options.csv.empty();
  const char delimiter = CsvDelimiter(options.delimiter);
  // CsvDelimiter answers 0 for a text it does not accept. This is checked even without --csv,
  // where the delimiter goes unused.
  if (delimiter == 0) return Usage("--delimiter wants ',', ';' or tab, not '" + options.delimiter + "'");

  const bool summarise = !options.summaryHtml.empty() || !options.summaryJson.empty();
  std::string chartLibrary;
  // Read at the start although the page is written at the end, so that a missing library stops the
  // run before any grouping rather than after hours of it.
  if (std::string error; !options.summaryHtml.empty() && !ReadChartLibrary(chartLibrary, error)) return Usage(error);
  const bool byRelease = !options.releases.empty();
  if (byRelease && !options.plugin.refdata.empty())
    return Usage("--releases names the reference sets; give it or --refdata, not both");
  // The date sits in a column for CSV and in a member for JSON Lines, so each input form requires
  // its own option.
  if (byRelease && csv && options.releaseDate.empty())
    return Usage("--releases with --csv needs --release-date COLUMN");
  if (byRelease && !csv && options.releaseDateField.empty())
    return Usage("--releases with JSON Lines needs --release-date-field FIELD");

  // With a releases file, each release has a prepared copy of the plug-in;
  // the first answers for the schema.
  PluginLibrary own;
  ReleaseSet releases;
  // Points at `own`, or into `releases` when there is a releases file. Both are declared ahead of
  // the handlers, so they outlive them.
  PluginLibrary* plugin = &own;
  if (byRelease) {
    if (std::string error; !releases.Read(options.releases, error)) return Usage(error);
    if (!releases.Prepare(options.plugin)) return kExitUsage;
    plugin = releases.releases().front().plugin.get();
  } else if (!OpenPlugin(own, options.plugin, true)) {
    return kExitUsage;
  }

  host::SchemaModel schema;
  const host::ModeSchema* mode = nullptr;
  std::vector<std::string> modeNames;
  // Plain JSON Lines runs skip the schema: only the CSV column mapping and the per-mode tallies of
  // a summary need it.
  if (csv || summarise) {
    std::string error;
    if (!schema.Parse(plugin->Schema(), error)) return Usage(error);
    for (const host::ModeSchema& known : schema.modes) modeNames.push_back(known.name);
  }
  if (csv) {
    std::string error;
    // Chosen once for the run, so all the extracts given with --csv are read with the same mode.
    mode = schema.ParseModeName(options.mode, error);
    if (mode == nullptr) return Usage(error);
  }

  // Every input is opened, and every CSV header read and mapped, before the
  // output is touched: a usage error leaves an existing output as it was.
  const std::vector<std::string>& paths = csv ? options.csv : options.inputs;
  // InputFile can be neither copied nor moved, hence the pointers. The sources receive only the
  // descriptor, so this vector has to outlive them; being declared first, it is destroyed after
  // them.
  std::vector<std::unique_ptr<InputFile>> inputs;
  for (const std::string& path : paths) {
    auto& input = inputs.emplace_back(std::make_unique<InputFile>());
    if (!input->Open(path)) return Usage("cannot open " + path + ": " + std::strerror(errno));
    // The check takes the opened descriptor rather than the path as typed, so input redirected
    // into standard input is covered too. It has to come before the output is opened.
    if (OutputFile::IsSameFile(input->fd(), options.output))
      return Usage("the output " + (options.output.empty() ? std::string("<stdout>") : options.output) +
                   " is the input " + DisplayName(path) + "; it would be overwritten");
    // The summaries are whole-file writes of their own, so each one that was asked for is held
    // against each input as well.
    for (const std::string* summary : {&options.summaryHtml, &options.summaryJson})
      if (!summary->empty() && OutputFile::IsSameFile(input->fd(), *summary))
        return Usage("the summary " + *summary + " is the input " + DisplayName(path) + "; it would be overwritten");
  }

  std::vector<std::unique_ptr<WorkSource>> sources;
  std::vector<std::unique_ptr<WorkHandler>> handlers;
  std::vector<std::unique_ptr<host::ColumnLayout>> layouts;
  std::string header;
  const host::ColumnOptions columns{options.spellKey, options.keep, delimiter};
  // Sources and handlers are appended in pairs, so that position i in both lists belongs to input
  // i. A path that added to one list without the other would pair the later inputs with the wrong
  // handler.
  for (size_t i = 0; i < paths.size(); ++i) {
    const InputFile& input = *inputs[i];
    const std::string name = DisplayName(paths[i]);
    if (!csv) {
      sources.push_back(std::make_unique<JsonLinesSource>(input.fd(), name, input.Size(), input.Streaming()));
      std::unique_ptr<JsonLinesHandler> lines =
          byRelease ? std::make_unique<ReleaseJsonLinesHandler>(*plugin, name, releases, options.releaseDateField)
                    : std::make_unique<JsonLinesHandler>(*plugin, name);
      // The mode names are passed in here because a JSON Lines run has no --mode from which to
      // take them.
      if (summarise) lines->Summarise(modeNames);
      handlers.push_back(std::move(lines));
      continue;
    }
    auto source = std::make_unique<CsvSource>(input.fd(), name, input.Size(), input.Streaming(), delimiter);
    std::string error;
    // The handler below is given a reference to the layout. Holding it by pointer keeps its
    // address fixed while the vector grows with later files.
    auto& layout = layouts.emplace_back(source->ReadHeader(*mode, columns, error));
    if (layout == nullptr) return Usage(error);
    std::string fileHeader;
    CsvAnswerWriter(*layout).WriteHeader(fileHeader);
    auto rows = std::make_unique<CsvHandler>(*plugin, *layout);
    if (summarise) rows->Summarise();
    if (byRelease) {
      // Looks for the exact column name, letter case included, and takes the first match. With the
      // header Id, Date, Sex the name "Date" gives 1; an unknown name ends at 3, the size of the
      // header, which is reported as an error.
      size_t dateColumn = 0;
      while (dateColumn < layout->header.size() && layout->header[dateColumn] != options.releaseDate) ++dateColumn;
      if (dateColumn == layout->header.size())
        return Usage(name + ": no column " + options.releaseDate + " for --release-date");
      rows->UseReleases(&releases, dateColumn);
      // Output rows grouped by release carry an extra cell, so the header gets its name too. This
      // must happen before the headers are compared and the first one is kept.
      AppendCellToRows(fileHeader, 0, "Release", delimiter);
    }
    // The answers of all extracts follow one another under a single header line. A file that would
    // produce other columns is therefore refused here, before any output exists.
    if (i == 0) header = fileHeader;
    else if (fileHeader != header)
      return Usage(name + ": its header gives other output columns than " + DisplayName(paths[0]) + "'s");
    sources.push_back(std::move(source));
    handlers.push_back(std::move(rows));
  }
  // The chains take ownership and leave both vectors empty. As the last declared, they are also
  // destroyed before the layouts, inputs and releases that they refer to.
  SourceChain source(std::move(sources));
  HandlerChain handler(std::move(handlers));

  // From here a signal is noted rather than fatal, so that the temporary
  // output file is always removed.
  CatchInterrupts();
  OutputFile output;
  std::string error;
  if (!output.Open(options.output, error)) return Usage(error);
  OutputSink sink(output.fd());
  // For JSON Lines the header is empty, so no header text precedes the answers.
  if (!sink.Write(header)) return Usage("cannot write " + output.name() + ": " + std::strerror(errno));

  // Zero stands for no --jobs option, which TakeJobs leaves to be filled in here.
  const int jobs = options.jobs > 0 ? options.jobs : AvailableCores();
  Progress progress(options.quiet, source.TotalBytes(), output.fd());
  RunCounts counts;
  const JobKind kind = options.jobKind == "processes" ? JobKind::kProcesses : JobKind::kThreads;
  const RunEnd end = RunWork(source, handler, jobs, kind, sink, progress, counts, error);
  // Leaving without Commit, here and after an interruption, means that a named output file is not
  // replaced by a partial one.
  if (end == RunEnd::kFailed) {
    if (!sink.ok()) error = "cannot write " + output.name() + ": " + std::strerror(errno);
    std::fprintf(stderr, "tarrow group: %s\n", error.c_str());
    // The summary follows the outcome: what was done before the failure.
    if (counts.records > 0) progress.Summary(counts, "stopped");
    return kExitUsage;
  }
  if (end == RunEnd::kInterrupted) {
    progress.Summary(counts, "interrupted");
    // Follows the shell's convention of 128 plus the signal number: SIGINT, number 2, ends the run
    // with status 130.
    return 128 + PendingInterrupt();
  }
  if (summarise) {
    // Both summary forms are made from this one text, so their figures agree.
    const std::string json = RunSummaryJson(counts.tallies, counts.unreadable);
    // The summaries are written before the output is committed: if one cannot be written, the
    // command ends with an error and the output file is not put in place.
    if (!options.summaryJson.empty() && !WriteWholeFile(options.summaryJson, json, error)) return Usage(error);
    if (!options.summaryHtml.empty() &&
        !WriteWholeFile(options.summaryHtml, ReportPage(ReportKind::kRun, json, chartLibrary), error))
      return Usage(error);
  }
  if (!output.Commit(error)) return Usage(error);
  // Printed only after Commit has succeeded, so the closing line does not announce a result that
  // was never stored.
  progress.Summary(counts);
  // Failed records do not hold back the output, which is already committed; they change only the
  // exit status, and --allow-failures turns that off.
  if ((counts.failed() > 0 || counts.unreadable > 0) && !options.allowFailures) return kExitFailures;
  return kExitOk;
}

Command AddGroupCommand(CLI::App& app) {
  // Shared with the callback below, since the parser fills these fields after this function has
  // returned.
  auto group = std::make_shared<GroupOptions>();
  auto* groupCommand = app.add_subcommand("group", "Group JSON Lines requests, or a CSV extract, through the plug-in");
  AddPluginOptions(*groupCommand, "--refdata", group->plugin);
  AddStrictOption(*groupCommand, group->plugin);
  auto* input = groupCommand->add_option(
      "INPUT", group->inputs, "JSON Lines requests, one per line; several files are grouped in order (default: -, standard input)");
  groupCommand->add_option("-o,--output", group->output, "Output file, written whole or not at all (default: standard output)");
  auto* csv = groupCommand->add_option("--csv", group->csv,
                                       "Group these CSV extracts instead, in order (- for standard input)");
  auto* mode = groupCommand->add_option("--mode", group->mode,
                                        "Mode of every CSV row: APC, NAC, EM, ACC, NCC, PCC or NRD, in any letter case");
  auto* spellKey = groupCommand->add_option("--spell-key", group->spellKey,
                                            "CSV column whose consecutive equal values form one request");
  // Each --keep takes exactly one argument, so it cannot swallow the words after it, while
  // repeated options add up. "--keep A,B --keep C" arrives as two texts, which the callback splits
  // into three column names.
  auto* keep = groupCommand->add_option("--keep", group->keep, "CSV columns to copy into the output, comma-separated")
                   ->expected(1)
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* delimiter = groupCommand->add_option("--delimiter", group->delimiter,
                                             "Cell separator of the CSV input and output: ',', ';' or tab (default: ',')");
  // With the next line this ties the two options together: either one without the other is refused
  // while the command line is parsed.
  csv->needs(mode);
  mode->needs(csv);
  spellKey->needs(csv);
  keep->needs(csv);
  delimiter->needs(csv);
  input->excludes(csv);
  // Kept as text here; TakeJobs turns it into the number that RunGroup reads from `jobs`.
  groupCommand->add_option("-j,--jobs", group->jobsText, "Jobs grouping at once, 1 to 4096 (default: one per core)");
  groupCommand->add_option("--job-kind", group->jobKind,
                           "threads: jobs are threads sharing one prepared plug-in (default); "
                           "processes: forked worker processes")
      ->check(CLI::IsMember({"threads", "processes"}));
  groupCommand->add_flag("-q,--quiet", group->quiet, "No progress, no summary and no reference-set warnings");
  groupCommand->add_flag("--allow-failures", group->allowFailures, "Exit 0 even when some records failed to group");
  groupCommand->add_option("--summary", group->summaryHtml,
                           "Write the run summary as a report page: HTML that opens offline, with charts and tables "
                           "(its charting library: Debian's libjs-chart.js, or the file TARROW_CHART_JS names)");
  groupCommand->add_option("--summary-json", group->summaryJson, "Write the run summary as JSON");
  auto* releases = groupCommand->add_option(
      "--releases", group->releases,
      "A JSON file of releases ([{\"From\":\"20230401\",\"To\":\"20240331\",\"Refdata\":\"DIR\"}, ...]): "
      "each record is grouped with the release covering its date, instead of --refdata");
  auto* releaseDate = groupCommand->add_option("--release-date", group->releaseDate,
                                               "CSV column holding each record's date (YYYYMMDD) for --releases");
  auto* releaseField = groupCommand->add_option(
      "--release-date-field", group->releaseDateField,
      "Member of the spell, or else of its first episode, holding the date (YYYYMMDD) for --releases");
  // Both conditions apply: a date column makes sense only with a releases file and CSV input. The
  // field option below is the counterpart for JSON Lines and excludes --csv.
  releaseDate->needs(releases)->needs(csv);
  releaseField->needs(releases)->excludes(csv);
  groupCommand->footer(Footer(kExitStatuses));
  return {groupCommand, [group] {
            // The plug-in options have a quiet setting of their own, which must be set before the
            // plug-in is opened for --quiet to cover the reference-set warnings too.
            group->plugin.quiet = group->quiet;
            group->keep = SplitCommas(group->keep);
            // Standard input is the default. It is filled in with --csv as well, but has no effect
            // there, as RunGroup then takes its paths from the CSV list.
            if (group->inputs.empty()) group->inputs.push_back("-");
            // With --releases the call to TakeRefdata is skipped, as each release names its own
            // reference set. A --refdata given beside it is left for RunGroup to refuse.
            const bool refdata = !group->releases.empty() || TakeRefdata(group->plugin, "group", "--refdata");
            return refdata && TakeJobs(group->jobsText, group->jobs, "group") ? RunGroup(*group) : kExitUsage;
          }};
}

}  // namespace tarrow::tool
