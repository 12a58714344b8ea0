// compare: every record grouped with two reference sets, in one process with
// a prepared copy of the plug-in for each, on the worker threads of `group`.
// The records whose answers differ are written with both answers; the
// summary counts the kinds of change and the HRG transitions.
#include <CLI/CLI.hpp>

#include <rapidjson/document.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "cli/Commands.h"
#include "cli/CommandOptions.h"
#include "report/CompareSummary.h"
#include "records/CsvAnswerWriter.h"
#include "records/CsvHandler.h"
#include "records/CsvSource.h"
#include "batch/Interruption.h"
#include "records/JsonLines.h"
#include "batch/OutputFile.h"
#include "loader/PluginCopies.h"
#include "loader/PluginLibrary.h"
#include "batch/Progress.h"
#include "loader/RefdataOptions.h"
#include "records/ReleaseSet.h"
#include "report/ReportPage.h"
#include "report/RunSummary.h"
#include "host/SchemaModel.h"
#include "batch/SourceChain.h"
#include "batch/WorkRunner.h"

namespace tarrow::tool {

namespace {

// Returns the exit status, so that a failing check can report and leave in one statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "tarrow compare: %s\n", message.c_str());
  return kExitUsage;
}

// Each request goes to the old set's copy and then the new one's; the new
// answer is the one the run's counts see. A record whose answers differ is
// written as {"Line":N,"Change":KIND,"Old":...,"New":...}.
class CompareHandler : public JsonLinesHandler {
 public:
  // The base class works with the new set, so plugin_ is the new one throughout. The base is
  // initialised before the members, so it has its copy of inputName before the name is moved into
  // inputName_.
  CompareHandler(PluginLibrary& before, PluginLibrary& after, std::string inputName, std::vector<std::string> modes,
                 bool write)
      : JsonLinesHandler(after, inputName), before_(before), inputName_(std::move(inputName)), write_(write) {
    Summarise(std::move(modes));
  }
  // A copy shares both prepared sets but starts with empty buffers and counts, so threads do not
  // mix their records.
  std::unique_ptr<WorkHandler> Copy() const override {
    return std::make_unique<CompareHandler>(before_, plugin_, inputName_, summaryModes_, write_);
  }
  void Handle(std::string& unit, std::string& output, RunCounts& counts) override {
    JsonLinesHandler::Handle(unit, output, counts);
    // No further Write follows the unit's last record, so a line still pending is added here;
    // otherwise it would turn up in the output of the next unit.
    output += pending_;
    pending_.clear();
    // Entries stay in the list with a count of zero for the next unit, so a mode that does not
    // occur again must be skipped rather than tallied.
    for (auto& [mode, count] : unchanged_) {
      if (count > 0) TallyUnchanged(mode, counts.tallies, count);
      count = 0;
    }
  }

 protected:
  std::string_view Ask(const char* request) override {
    // Copied because Tally needs the old answer after this call has returned the new one.
    beforeAnswer_.assign(before_.Process(request));
    return plugin_.Process(request);
  }
  void Tally(std::string_view response, std::string_view mode, RunCounts& counts) override {
    mode = SummaryMode(mode, summaryModes_);
    // Equal text means equal answers, which spares parsing both for the common case.
    if (response == beforeAnswer_) {
      // Most records do not change: they are counted here and tallied once
      // per unit.
      auto known =
          std::find_if(unchanged_.begin(), unchanged_.end(), [&](const auto& entry) { return entry.first == mode; });
      // insert returns the new entry's place, which stays right even when the vector had to move
      // its elements.
      if (known == unchanged_.end()) known = unchanged_.insert(unchanged_.end(), {std::string(mode), 0});
      ++known->second;
      return;
    }
    rapidjson::Document before;
    rapidjson::Document after;
    before.Parse(beforeAnswer_.data(), beforeAnswer_.size());
    after.Parse(response.data(), response.size());
    // An answer that does not parse is treated as an empty object, so that AnswerFacts::Read is
    // given an object either way.
    if (before.HasParseError()) before.SetObject();
    if (after.HasParseError()) after.SetObject();
    const Change change = TallyChange(mode, AnswerFacts::Read(before), AnswerFacts::Read(after), counts.tallies);
    // The change is tallied by now; without an output file only the building of the line is left
    // out.
    if (!write_) return;
    // The answers go in as the text the sets gave, not written anew from the parsed documents.
    // line_ is the number that Write stored for this record.
    pending_ += "{\"Line\":" + std::to_string(line_) + ",\"Change\":\"" + ChangeName(change) + "\",\"Old\":";
    pending_ += beforeAnswer_;
    pending_ += ",\"New\":";
    pending_.append(response);
    pending_ += "}\n";
  }
  // The changed record's line is written once its change is known, at the
  // next line or at the end of the unit.
  void Write(std::string_view /*response*/, uint64_t line, std::string& output) override {
    // Adds the line of the record before this one. The response itself is ignored: answers reach
    // the output only through the line Tally builds.
    output += pending_;
    pending_.clear();
    line_ = line;
  }

 private:
  // Not owned: RunCompare holds both sets, which must outlive this handler and its copies.
  PluginLibrary& before_;
  std::string inputName_;
  bool write_;
  std::string beforeAnswer_;
  // A finished line for a changed record, waiting for the next Write or the end of Handle.
  std::string pending_;
  uint64_t line_ = 0;
  std::vector<std::pair<std::string, uint64_t>> unchanged_;  // by mode, in this unit
};

// The CSV form: the spells whose output rows differ are written twice, the
// old answer's rows and then the new one's, each row ending with the columns
// Answer ("old", "new") and Change.
class CompareCsvHandler : public CsvHandler {
 public:
  CompareCsvHandler(PluginLibrary& before, PluginLibrary& after, const host::ColumnLayout& layout, bool write)
      : CsvHandler(after, layout), before_(before), write_(write) {}
  std::unique_ptr<WorkHandler> Copy() const override {
    return std::make_unique<CompareCsvHandler>(before_, plugin_, layout_, write_);
  }

 protected:
  // A spell with a malformed row is not sent to either set: no change.
  void HandleMalformed(const std::vector<host::Row>& /*rows*/, const host::Row& /*malformed*/, std::string& /*output*/,
                       RunCounts& counts) override {
    // The spell still counts as a failed record and as an unchanged one, so that the summary's
    // totals include it; no row is written for it.
    counts.Count(layout_.mode, host::Outcome::kFailed);
    TallyUnchanged(layout_.mode, counts.tallies);
  }
  void HandleSpell(const std::vector<host::Row>& rows, std::string& output, RunCounts& counts) override {
    // Built once and sent to both sets, so that a difference can only come from the sets.
    const char* request = requests_.Build(rows);
    beforeAnswer_.assign(before_.Process(request));
    const std::string_view afterAnswer = plugin_.Process(request);
    // With equal answers no rows are built, and the outcome is taken from the text alone.
    if (afterAnswer == beforeAnswer_) {
      counts.Count(layout_.mode, host::ClassifyAnswerText(afterAnswer));
      TallyUnchanged(layout_.mode, counts.tallies);
      return;
    }
    rapidjson::Document before = Parsed(beforeAnswer_);
    rapidjson::Document after = Parsed(afterAnswer);
    // The previous spell's rows must go first; the buffers are members so that their memory can be
    // used again.
    beforeRows_.clear();
    afterRows_.clear();
    answers_.WriteGrouped(rows, before, beforeRows_);
    answers_.WriteGrouped(rows, after, afterRows_);
    const AnswerFacts afterFacts = AnswerFacts::Read(after);
    // The run's counts follow the new answer, as they do for JSON Lines.
    counts.Count(layout_.mode, afterFacts.outcome);
    // Answers that differ only where the rows do not show are the same here.
    if (beforeRows_ == afterRows_) {
      TallyUnchanged(layout_.mode, counts.tallies);
      return;
    }
    const Change change = TallyChange(layout_.mode, AnswerFacts::Read(before), afterFacts, counts.tallies);
    if (!write_) return;
    // Pointers, so that the cells are added to the member buffers themselves. The order of the two
    // cells matches the header made in RunCompare.
    for (auto [rows, answer] : {std::pair{&beforeRows_, "old"}, std::pair{&afterRows_, "new"}}) {
      AppendCellToRows(*rows, 0, answer, layout_.delimiter);
      AppendCellToRows(*rows, 0, ChangeName(change), layout_.delimiter);
      output += *rows;
    }
  }

 private:
  // Gives an empty object for an answer that does not parse, so that the row writer and
  // AnswerFacts::Read are handed an object in either case.
  static rapidjson::Document Parsed(std::string_view answer) {
    rapidjson::Document document;
    document.Parse(answer.data(), answer.size());
    if (document.HasParseError()) document.SetObject();
    return document;
  }

  PluginLibrary& before_;
  bool write_;
  std::string beforeAnswer_;
  std::string beforeRows_;
  std::string afterRows_;
};

int AvailableJobs() {
  // The library answers 0 when the number of cores cannot be told; one job then does the work.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace

// Prepares both sets, checks each input and only then opens the output, so that a wrong option or
// header is refused before any record is grouped. After the run the report is written first and
// the output committed last; a failed or interrupted run returns before either.
int RunCompare(const CompareOptions& options) {
  std::string chartLibrary;
  // Read ahead of the work, so that a missing chart library is reported at once and not after a
  // long run.
  if (std::string error; !options.report.empty() && !ReadChartLibrary(chartLibrary, error)) return Usage(error);
  std::unique_ptr<PluginLibrary> before = OpenPluginCopy(options.plugin, options.oldRefdata);
  if (before == nullptr) return kExitUsage;
  std::unique_ptr<PluginLibrary> after = OpenPluginCopy(options.plugin, options.newRefdata);
  if (after == nullptr) return kExitUsage;

  host::SchemaModel schema;
  std::string error;
  // Mode names, and the mode of CSV rows, come from the new set's schema; the old set's is not
  // consulted.
  if (!schema.Parse(after->Schema(), error)) return Usage(error);
  std::vector<std::string> modeNames;
  for (const host::ModeSchema& known : schema.modes) modeNames.push_back(known.name);

  const bool csv = !options.mode.empty();
  // Stays null for JSON Lines, which is fine because the loop below goes on to the next input
  // before using it.
  const host::ModeSchema* mode = csv ? schema.ParseModeName(options.mode, error) : nullptr;
  if (csv && mode == nullptr) return Usage(error);
  const char delimiter = CsvDelimiter(options.delimiter);
  if (delimiter == 0) return Usage("--delimiter wants ',', ';' or tab, not '" + options.delimiter + "'");
  const host::ColumnOptions columns{options.spellKey, options.keep, delimiter};

  std::vector<int> inputs;
  std::vector<std::unique_ptr<WorkSource>> sources;
  std::vector<std::unique_ptr<WorkHandler>> handlers;
  // Each layout is held by pointer, so its address stays the same as the vector grows while
  // handlers are built from the earlier ones.
  std::vector<std::unique_ptr<host::ColumnLayout>> layouts;
  std::string header;
  for (const std::string& path : options.inputs) {
    const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Usage("cannot open " + path + ": " + std::strerror(errno));
    inputs.push_back(fd);
    // Tested before the output is opened, and by descriptor, so that standard input redirected
    // from a file is covered although it has no path here.
    if (OutputFile::IsSameFile(fd, options.output))
      return Usage("the output " + options.output + " is the input " + path + "; it would be overwritten");
    if (!options.report.empty() && OutputFile::IsSameFile(fd, options.report))
      return Usage("the report " + options.report + " is the input " + path + "; it would be overwritten");
    const std::string name = path == "-" ? std::string("<stdin>") : path;
    struct stat status;
    // Only a regular file has a size worth showing; a pipe, a terminal or a failed fstat gives 0,
    // meaning not known.
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const uint64_t size = regular ? static_cast<uint64_t>(status.st_size) : 0;
    if (!csv) {
      sources.push_back(std::make_unique<JsonLinesSource>(fd, name, size, !regular));
      handlers.push_back(
          std::make_unique<CompareHandler>(*before, *after, name, modeNames, !options.output.empty()));
      continue;
    }
    auto rows = std::make_unique<CsvSource>(fd, name, size, !regular, delimiter);
    // ReadHeader takes the header from the source, so it runs before the source is moved into the
    // list. The reference is used only within this pass, because the next emplace_back may move
    // the vector's elements.
    auto& layout = layouts.emplace_back(rows->ReadHeader(*mode, columns, error));
    if (layout == nullptr) return Usage(error);
    std::string fileHeader;
    CsvAnswerWriter(*layout).WriteHeader(fileHeader);
    AppendCellToRows(fileHeader, 0, "Answer", delimiter);
    AppendCellToRows(fileHeader, 0, "Change", delimiter);
    // The first input's output header is written once for the whole run, so every later input must
    // give exactly the same text. What is compared is the output header, not the header line of
    // the file.
    if (header.empty()) header = fileHeader;
    else if (fileHeader != header)
      return Usage(name + ": its header gives other output columns than " + options.inputs[0] + "'s");
    sources.push_back(std::move(rows));
    handlers.push_back(std::make_unique<CompareCsvHandler>(*before, *after, *layout, !options.output.empty()));
  }
  // The loop added one source and one handler for each input, in the same order, and both lists
  // must stay in step.
  SourceChain source(std::move(sources));
  HandlerChain handler(std::move(handlers));

  // Comes before the output is opened and the work starts, since from there on SIGINT or SIGTERM
  // should end the run as kInterrupted.
  CatchInterrupts();
  OutputFile output;
  // Without -o the changes are counted, not written.
  if (!output.Open(options.output.empty() ? "/dev/null" : options.output, error)) return Usage(error);
  OutputSink sink(output.fd());
  // Written before RunWork, so it precedes all rows; for JSON Lines it is empty.
  if (!sink.Write(header)) return Usage("cannot write " + output.name() + ": " + std::strerror(errno));
  Progress progress(options.quiet, source.TotalBytes(), output.fd());
  RunCounts counts;
  const int jobs = options.jobs > 0 ? options.jobs : AvailableJobs();
  const RunEnd end = RunWork(source, handler, jobs, JobKind::kThreads, sink, progress, counts, error);
  // Closes the files opened above and leaves descriptors 0 to 2 alone, so standard input given as
  // "-" stays open.
  for (int fd : inputs)
    if (fd > STDERR_FILENO) close(fd);
  // Messages go through the progress display, which takes its line away first.
  if (end == RunEnd::kFailed) {
    // When the sink has failed, this text replaces the one from RunWork because it names the
    // output.
    if (!sink.ok()) error = "cannot write " + output.name() + ": " + std::strerror(errno);
    progress.Message("tarrow compare: " + error + "\n");
    return kExitUsage;
  }
  if (end == RunEnd::kInterrupted) {
    progress.Message("tarrow compare: interrupted; nothing is written\n");
    // The usual status for a signal: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    // Commit is not reached.
    return 128 + PendingInterrupt();
  }
  // The report page, the --json output and the text summary are all made from this one string, so
  // their figures agree.
  const std::string json = CompareSummaryJson(counts.tallies, counts.unreadable);
  if (!options.report.empty() &&
      !WriteWholeFile(options.report, ReportPage(ReportKind::kCompare, json, chartLibrary), error))
    return Usage(error);
  // After the report, so that a report that cannot be written leaves the output uncommitted.
  if (!output.Commit(error)) return Usage(error);
  if (options.json) {
    std::fputs(json.c_str(), stdout);
    // By now the report and the output are in place; a lost summary still makes the status a
    // failure.
    if (!FinishOutput("compare")) return kExitUsage;
  }
  if (!options.quiet) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "tarrow compare: %.2f s\n", progress.Seconds());
    progress.Message(CompareSummaryText(json) + seconds);
  }
  // Changed records and records that failed to group do not alter the status, unlike the statuses
  // in kExitStatuses.
  return kExitOk;
}

// The options live in shared pointers because CLI11 fills them, and the returned function reads
// them, after this function has returned.
Command AddCompareCommand(CLI::App& app) {
  auto compare = std::make_shared<CompareOptions>();
  auto jobsText = std::make_shared<std::string>();
  auto* compareCommand =
      app.add_subcommand("compare", "Group JSON Lines requests with two reference sets and report what changes");
  // Set by hand, since the command has two reference directories and so does not use
  // AddPluginOptions, which would set it.
  compare->plugin.command = "compare";
  compareCommand->add_option("--old", compare->oldRefdata, "The reference directory in use")
      ->required()
      ->check(CLI::ExistingDirectory);
  compareCommand->add_option("--new", compare->newRefdata, "The reference directory to compare with it")
      ->required()
      ->check(CLI::ExistingDirectory);
  compareCommand->add_option("INPUT", compare->inputs,
                             "JSON Lines requests, or CSV extracts with --mode (default: -, standard input)");
  // Kept in a variable so that the options that only make sense for CSV can require it; CLI11 then
  // refuses them without --mode.
  auto* compareMode = compareCommand->add_option(
      "--mode", compare->mode, "The INPUTs are CSV extracts of this mode (APC, NAC, EM, ACC, NCC, PCC or NRD)");
  compareCommand->add_option("--spell-key", compare->spellKey, "CSV column whose consecutive equal values form one request")
      ->needs(compareMode);
  // One argument for each --keep, so that a following INPUT is not taken as another column, while
  // repeated uses are all collected. "--keep a,b --keep c" arrives as two strings, which
  // SplitCommas later turns into three names.
  compareCommand->add_option("--keep", compare->keep, "CSV columns to copy into the output, comma-separated")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->needs(compareMode);
  compareCommand->add_option("--delimiter", compare->delimiter, "Cell separator of the CSV input and output (default: ',')")
      ->needs(compareMode);
  compareCommand->add_option("-o,--output", compare->output,
                             "Write each changed record with both answers here, as JSON Lines, or CSV with --mode "
                             "(default: none)");
  compareCommand->add_option("--report", compare->report, "Write the summary as a report page: HTML that opens offline (its charting library: "
                             "Debian's libjs-chart.js, or the file TARROW_CHART_JS names)");
  compareCommand->add_flag("--json", compare->json, "Print the summary as JSON on standard output");
  // Taken as text so that TakeJobs can check the range and word the message.
  compareCommand->add_option("-j,--jobs", *jobsText, "Threads grouping at once, 1 to 4096 (default: one per core)");
  AddKeyFileOption(*compareCommand, compare->plugin.keyFile,
                   "Read the pass phrase of both sets from the first line of this file");
  AddPluginOption(*compareCommand, compare->plugin.plugin);
  AddStrictOption(*compareCommand, compare->plugin);
  compareCommand->add_flag("-q,--quiet", compare->quiet, "No progress, no summary and no reference-set warnings");
  compareCommand->footer(Footer("Exit status: 0 when the comparison ran, 2 for a usage error, an unreadable input or\n"
                                "output, or a failed preparation."));
  return {compareCommand, [compare, jobsText] {
            // Checked first, so that a bad number is refused before either set is opened.
            if (!TakeJobs(*jobsText, compare->jobs, "compare")) return kExitUsage;
            compare->plugin.quiet = compare->quiet;
            // Turns the lists as typed into single column names, the form RunCompare passes on to
            // the column layout.
            compare->keep = SplitCommas(compare->keep);
            // RunCompare loops over the inputs, so the default must be put in here; an empty list
            // would read nothing.
            if (compare->inputs.empty()) compare->inputs.push_back("-");
            return RunCompare(*compare);
          }};
}

}  // namespace tarrow::tool
