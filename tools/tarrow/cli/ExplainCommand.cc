// explain: each request's answer with the trace of every record (CS_Explain),
// printed as an indented tree, one record after another, or with --json as
// the plug-in's raw answers, one per line as `group` writes them. The
// requests are JSON Lines, or with --csv the rows of a CSV extract, read as
// `group --csv` reads them (the host core's column rules).
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/Commands.h"
#include "cli/CommandOptions.h"
#include "records/CsvHandler.h"
#include "records/CsvSource.h"
#include "records/JsonLines.h"
#include "loader/PluginLibrary.h"
#include "loader/RefdataOptions.h"
#include "batch/Progress.h"
#include "batch/WorkRunner.h"

namespace tarrow::tool {

namespace {

using Value = rapidjson::Value;

// Strings are copied by their stored length, so an embedded null character does not cut them
// short. An empty string comes back as two quote marks, which keeps "Key: " from looking as if the
// value were lost.
std::string Text(const Value& value) {
  if (value.IsString()) {
    std::string text(value.GetString(), value.GetStringLength());
    return text.empty() ? std::string("\"\"") : text;
  }
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  if (value.IsInt64()) return std::to_string(value.GetInt64());
  if (value.IsNull()) return "null";
  return {};
}

// Null counts as a scalar here, as Text has a word for it; only objects and lists need lines of
// their own.
bool IsScalar(const Value& value) { return !value.IsObject() && !value.IsArray(); }

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

// Declared ahead because PrintMember and PrintValue call each other, going one level deeper for
// each nested object or list.
void PrintValue(const Value& value, int depth, std::string& out);

// One member: "Key: value" on one line for a scalar or a list of scalars,
// otherwise the key and the tree below it.
void PrintMember(std::string_view key, const Value& value, int depth, std::string& out) {
  Indent(out, depth);
  out.append(key);
  out.push_back(':');
  if (IsScalar(value)) {
    out.push_back(' ');
    out.append(Text(value));
    out.push_back('\n');
    return;
  }
  // An empty list passes this test too, since all_of holds when there is nothing to check, and
  // prints as "Key: []". A list of 1 and 2 prints as "Key: [1, 2]"; one object or inner list among
  // the elements sends the whole list to the tree form below.
  if (value.IsArray() && std::all_of(value.Begin(), value.End(), IsScalar)) {
    out.append(" [");
    for (auto it = value.Begin(); it != value.End(); ++it) {
      if (it != value.Begin()) out.append(", ");
      out.append(Text(*it));
    }
    out.append("]\n");
    return;
  }
  out.push_back('\n');
  // The children go one level deeper than their key: a key at depth 3 has six spaces before it,
  // its children eight.
  PrintValue(value, depth + 1, out);
}

// An object adds no line of its own, only its members at the given depth. A list prints each
// element one level deeper, then overwrites part of that indentation with the dash.
void PrintValue(const Value& value, int depth, std::string& out) {
  if (value.IsObject()) {
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
      PrintMember(std::string_view(it->name.GetString(), it->name.GetStringLength()), it->value, depth, out);
    }
  } else if (value.IsArray()) {
    // Each element's first line carries the dash, as in YAML.
    for (auto it = value.Begin(); it != value.End(); ++it) {
      // The element's text begins at this offset, so the dash can be placed after the element is
      // printed, whatever kind of value it was.
      const size_t start = out.size();
      PrintValue(*it, depth + 1, out);
      // At depth 4 the element was printed at depth 5, with ten leading spaces; the two at offsets
      // 8 and 9 become "- ", and the text after them stays aligned with the element's later lines.
      // An empty object or list adds nothing to the output, and the length test then skips the
      // replacement, which would otherwise start beyond the end of the string. A list directly
      // inside a list gets both dashes on its first line.
      if (out.size() > start + static_cast<size_t>(depth) * 2 + 1) out.replace(start + static_cast<size_t>(depth) * 2, 2, "- ");
    }
  } else {
    Indent(out, depth);
    out.append(Text(value));
    out.push_back('\n');
  }
}

// A record's heading, the trace's opening line (where the HRG came from),
// then its steps numbered in order.
void PrintRecord(std::string_view title, const Value& record, std::string& out) {
  out.append(title);
  // The loop fixes the order of the heading whatever the order in the answer. A member that is
  // absent, or holds an object or a list, is left out, so a record without an HRG may read
  // "Episode 2  Id 7  Success true".
  for (const char* name : {"Id", "HRG", "Success"}) {
    auto found = record.FindMember(name);
    if (found == record.MemberEnd() || !IsScalar(found->value)) continue;
    out.append("  ");
    out.append(name);
    out.append(" ");
    out.append(Text(found->value));
  }
  out.push_back('\n');
  auto trace = record.FindMember("Trace");
  // A record without a trace list is finished after its heading.
  if (trace == record.MemberEnd() || !trace->value.IsArray()) return;
  // Counts only the numbered steps: a trace of Summary, A, B prints the summary's text without a
  // number, then A as 1 and B as 2.
  int number = 0;
  for (auto step = trace->value.Begin(); step != trace->value.End(); ++step) {
    // Only the first element can be the opening line. A Summary further down, or a first one whose
    // Text is missing or not a string, falls through and is numbered like other steps.
    if (step == trace->value.Begin() && step->IsObject()) {
      auto stage = step->FindMember("Stage");
      auto text = step->FindMember("Text");
      if (stage != step->MemberEnd() && stage->value == "Summary" && text != step->MemberEnd() &&
          text->value.IsString()) {
        out.append("  ");
        out.append(Text(text->value));
        out.push_back('\n');
        continue;
      }
    }
    out.append("  ");
    out.append(std::to_string(++number));
    out.push_back(' ');
    auto stage = step->IsObject() ? step->FindMember("Stage") : step->MemberEnd();
    out.append(step->IsObject() && stage != step->MemberEnd() ? Text(stage->value) : std::string("?"));
    out.push_back('\n');
    if (!step->IsObject()) continue;
    for (auto it = step->MemberBegin(); it != step->MemberEnd(); ++it) {
      // The step's stage already stands beside its number. The test compares positions, not names,
      // so when there is no Stage member it matches nothing and the step's members are printed in
      // full.
      if (it == stage) continue;
      // Depth 3 means six spaces, which sets the members below the step's own line with its two.
      PrintMember(std::string_view(it->name.GetString(), it->name.GetStringLength()), it->value, 3, out);
    }
  }
}

// One explained answer as a tree under `heading`.
void WriteExplained(std::string_view response, const std::string& heading, std::string& output) {
  // The heading goes out before the answer is parsed, so an unusable answer can still be traced to
  // its place in the input.
  output.append(heading + "\n");
  rapidjson::Document answer;
  // Parse works on its own copy of the text and leaves `response` unchanged, which lets the branch
  // below print the answer just as it came.
  answer.Parse(response.data(), response.size());
  // An empty object counts as unusable too: it has no record to show, and printing its raw text
  // tells the reader more than a bare heading would.
  if (answer.HasParseError() || !answer.IsObject() || answer.ObjectEmpty()) {
    output.append("  unusable request: the answer is ");
    output.append(response);
    output.append("\n\n");
    return;
  }
  // The answer object is itself the spell's record, with its own Id, HRG and Trace; the episodes
  // hang below it as further records of the same shape.
  PrintRecord("Spell", answer, output);
  auto episodes = answer.FindMember("Episodes");
  if (episodes != answer.MemberEnd() && episodes->value.IsArray()) {
    int number = 0;
    for (auto it = episodes->value.Begin(); it != episodes->value.End(); ++it) {
      // The number goes up only for elements that are objects, so a skipped element leaves no gap
      // in the episode numbers.
      if (it->IsObject()) PrintRecord("Episode " + std::to_string(++number), *it, output);
    }
  }
  // The blank line parts this request's tree from the next one; the unusable branch ends with one
  // as well.
  output.push_back('\n');
}

// Changes two steps of JsonLinesHandler: what is asked of the plug-in and how the answer is
// written. Reading and counting the lines stay with the base class.
class ExplainHandler : public JsonLinesHandler {
 public:
  ExplainHandler(PluginLibrary& plugin, std::string inputName, bool json)
      : JsonLinesHandler(plugin, std::move(inputName)), json_(json) {}

 protected:
  std::string_view Ask(const char* request) override { return plugin_.Explain(request); }

  void Write(std::string_view response, uint64_t line, std::string& output) override {
    // With --json the base class writes the answer, which keeps the output in the same form as
    // that of `group`.
    if (json_) return JsonLinesHandler::Write(response, line, output);
    WriteExplained(response, "Request on line " + std::to_string(line), output);
  }

 private:
  bool json_;
};

// The spells of a CSV extract, explained.
class CsvExplainHandler : public CsvHandler {
 public:
  CsvExplainHandler(PluginLibrary& plugin, const host::ColumnLayout& layout, bool json)
      : CsvHandler(plugin, layout), json_(json) {}

 protected:
  void HandleSpell(const std::vector<host::Row>& rows, std::string& output, RunCounts& counts) override {
    std::string_view answer = plugin_.Explain(requests_.Build(rows));
    // Counted from the raw answer before the output form is chosen, so the exit status of a run is
    // the same with and without --json.
    counts.Count(layout_.mode, host::ClassifyAnswerText(answer));
    if (json_) {
      output.append(answer);
      output.push_back('\n');
      return;
    }
    WriteExplained(answer, Lines(rows), output);
  }

  // One row with the wrong number of cells fails the whole spell: the plug-in is not asked, one
  // failure is counted, and the message names the line at fault beneath the lines of the spell.
  void HandleMalformed(const std::vector<host::Row>& rows, const host::Row& malformed, std::string& output,
                       RunCounts& counts) override {
    counts.Count(layout_.mode, host::Outcome::kFailed);
    output.append(Lines(rows) + "\n  not grouped: line " + std::to_string(malformed.line) +
                  " does not have the header's number of columns\n\n");
  }

 private:
  static std::string Lines(const std::vector<host::Row>& rows) {
    const uint64_t first = rows.front().line;
    const uint64_t last = rows.back().line;
    return first == last ? "Row on line " + std::to_string(first)
                         : "Rows on lines " + std::to_string(first) + " to " + std::to_string(last);
  }

  bool json_;
};

// Returns the exit status as well as printing, so that a caller can report and leave in one
// statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tarrow explain: %s\n", message.c_str());
  return kExitUsage;
}

}  // namespace

int RunExplain(const ExplainOptions& options) {
  if (options.csv && options.mode.empty()) return Fail("--csv needs --mode");
  PluginLibrary plugin;
  if (!OpenPlugin(plugin, options.plugin, true)) return kExitUsage;
  // Asked before the input is opened, so a plug-in that cannot explain ends the run before any
  // request is read.
  if (!plugin.CanExplain()) {
    std::fprintf(stderr, "tarrow: the plug-in has no CS_Explain export\n");
    return kExitUsage;
  }
  const int fd = options.input == "-" ? STDIN_FILENO : open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "tarrow: cannot open %s: %s\n", options.input.c_str(), std::strerror(errno));
    return kExitUsage;
  }
  const std::string inputName = options.input == "-" ? std::string("<stdin>") : options.input;
  std::unique_ptr<WorkSource> source;
  std::unique_ptr<WorkHandler> handler;
  // The handler is given a reference to this layout, so it is held here, outside the CSV branch,
  // and lasts through RunWork.
  std::unique_ptr<host::ColumnLayout> layout;
  host::SchemaModel schema;
  if (options.csv) {
    std::string failure;
    if (!schema.Parse(plugin.Schema(), failure)) return Fail(failure);
    const host::ModeSchema* mode = schema.ParseModeName(options.mode, failure);
    if (mode == nullptr) return Fail(failure);
    auto csv = std::make_unique<CsvSource>(fd, inputName, 0, /*streaming=*/false, ',');
    // The header has to be read before the handler is built, as the layout comes from it, and
    // while `csv` still has its own type, before it moves into `source`. No kept columns are
    // passed and the separator is fixed to a comma.
    layout = csv->ReadHeader(*mode, host::ColumnOptions{options.spellKey, {}, ','}, failure);
    if (layout == nullptr) return Fail(failure);
    handler = std::make_unique<CsvExplainHandler>(plugin, *layout, options.json);
    source = std::move(csv);
  } else {
    source = std::make_unique<JsonLinesSource>(fd, inputName, 0, /*streaming=*/false);
    handler = std::make_unique<ExplainHandler>(plugin, inputName, options.json);
  }
  OutputSink sink(STDOUT_FILENO);
  // Progress is silenced and given no total, as it would mix with the tree on a terminal.
  Progress progress(/*quiet=*/true, 0, STDOUT_FILENO);
  RunCounts counts;
  std::string error;
  // One job: explanations are for reading, and their order is the input's.
  const bool ok =
      RunWork(*source, *handler, 1, JobKind::kThreads, sink, progress, counts, error) == RunEnd::kCompleted;
  // Closes only a descriptor opened above; standard input is left open.
  if (fd != STDIN_FILENO) close(fd);
  if (!ok) {
    std::fprintf(stderr, "tarrow: %s\n", error.c_str());
    return kExitUsage;
  }
  // The explanations are complete by now; a record that failed or a line that could not be read
  // only changes the exit status.
  return counts.failed() > 0 || counts.unreadable > 0 ? kExitFailures : kExitOk;
}

Command AddExplainCommand(CLI::App& app) {
  // The parser stores into these fields after this function has returned. The callback holds the
  // shared pointer, which keeps them alive until the command has run.
  auto explain = std::make_shared<ExplainOptions>();
  auto* explainCommand = app.add_subcommand("explain", "Group JSON Lines requests and print why each record got its HRG");
  AddPluginOptions(*explainCommand, "--refdata", explain->plugin);
  AddStrictOption(*explainCommand, explain->plugin);
  explainCommand->add_option("INPUT", explain->input, "JSON Lines requests, one per line (default: -, standard input)");
  explainCommand->add_flag("--json", explain->json, "Print the plug-in's answers with their traces, one per line");
  explainCommand->add_flag("--csv", explain->csv, "INPUT is a CSV extract, read as 'group --csv' reads it");
  explainCommand->add_option("--mode", explain->mode, "The mode of a CSV extract's rows, in any letter case (with --csv)");
  explainCommand->add_option("--spell-key", explain->spellKey,
                             "The column whose consecutive equal values form one spell (with --csv)");
  explainCommand->footer(Footer(kExitStatuses));
  return {explainCommand, [explain] {
            // If TakeRefdata refuses the reference set options, the run does not start and the
            // status is that of a usage error.
            return TakeRefdata(explain->plugin, "explain", "--refdata") ? RunExplain(*explain) : kExitUsage;
          }};
}

}  // namespace tarrow::tool
