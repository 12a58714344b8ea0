#include "records/JsonLines.h"

#include <rapidjson/document.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <typeinfo>

#include "batch/Interruption.h"
#include "loader/PluginLibrary.h"
#include "report/RunSummary.h"
#include "host/Outcome.h"

namespace tarrow::tool {

namespace {

// Units of about this size keep every worker busy on modest inputs while the
// cost of dispatching a unit stays negligible.
constexpr size_t kUnitBytes = 256 * 1024;
constexpr size_t kReadBytes = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

// Index of the quote that closes the string opened before `i`, or npos.
size_t StringEnd(std::string_view text, size_t i) {
  for (; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i;
  }
  return std::string_view::npos;
}

size_t SkipSpace(std::string_view text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  return i;
}

}  // namespace

JsonLinesSource::JsonLinesSource(int fd, std::string name, uint64_t totalBytes, bool streaming)
    : fd_(fd), name_(std::move(name)), totalBytes_(totalBytes), streaming_(streaming) {}

bool JsonLinesSource::ReadMore(std::string& unit, size_t wanted) {
  size_t before = unit.size();
  unit.resize(before + wanted);
  ssize_t got = ReadInterruptibly(fd_, unit.data() + before, wanted);
  unit.resize(before + (got > 0 ? static_cast<size_t>(got) : 0));
  if (got < 0 && errno == EINTR) interrupted_ = true;
  else if (got < 0) error_ = "cannot read " + name_ + ": " + std::strerror(errno);
  if (got <= 0) ended_ = true;
  else bytesRead_ += static_cast<uint64_t>(got);
  return got > 0;
}

Cut JsonLinesSource::Next(std::string& unit) {
  constexpr size_t kHeader = sizeof(uint64_t);
  unit.assign(kHeader, '\0');
  unit += carry_;
  carry_.clear();
  // Reads until the unit is full and holds a line end; a line longer than a
  // unit is read to its end, however long. From a pipe or a terminal, only
  // what has already arrived is read.
  bool lineEnd = unit.find('\n', kHeader) != std::string::npos;
  while (!ended_ && (unit.size() - kHeader < kUnitBytes || !lineEnd) && (!streaming_ || Readable(fd_))) {
    const size_t from = unit.size();
    if (ReadMore(unit, kReadBytes) && !lineEnd) lineEnd = unit.find('\n', from) != std::string::npos;
  }
  if (interrupted_) return Cut::kEnd;  // a line cut by the interrupt is not answered
  if (!byteOrderMarkChecked_) {
    byteOrderMarkChecked_ = true;
    if (std::string_view(unit).substr(kHeader).starts_with(kByteOrderMark)) unit.erase(kHeader, kByteOrderMark.size());
  }
  if (!ended_) {
    const size_t lastNewline = unit.rfind('\n');
    if (lastNewline == std::string::npos || lastNewline < kHeader) {
      carry_.assign(unit, kHeader, std::string::npos);
      return Cut::kWait;
    }
    carry_.assign(unit, lastNewline + 1, std::string::npos);
    unit.resize(lastNewline + 1);
  }
  if (unit.size() == kHeader) return Cut::kEnd;
  std::memcpy(unit.data(), &nextLine_, kHeader);
  const char* data = unit.data() + kHeader;
  size_t size = unit.size() - kHeader;
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', data + size - p))) != nullptr; ++p)
    ++nextLine_;
  if (unit.back() != '\n') ++nextLine_;
  return Cut::kUnit;
}

JsonLinesHandler::JsonLinesHandler(PluginLibrary& plugin, std::string inputName)
    : plugin_(plugin), inputName_(std::move(inputName)) {}

void JsonLinesHandler::Handle(std::string& unit, std::string& output, RunCounts& counts) {
  uint64_t line = 0;
  std::memcpy(&line, unit.data(), sizeof line);
  char* p = unit.data() + sizeof line;
  char* end = unit.data() + unit.size();
  for (; p < end; ++line) {
    char* newline = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    char* lineEnd = newline != nullptr ? newline : end;
    std::string_view request(p, static_cast<size_t>(lineEnd - p));
    // The line becomes its own NUL-terminated request in place.
    *lineEnd = '\0';
    p = lineEnd + 1;
    if (IsBlank(request)) {
      ++counts.blankLines;
      continue;
    }
    const bool holdsNul = request.find('\0') != std::string_view::npos;
    // The plug-in would see only the text before a NUL; such a line is not
    // JSON, so it gets the plug-in's own answer to an unusable request.
    std::string_view response = Ask(holdsNul ? "" : request.data());
    Write(response, line, output);
    if (response.size() <= 2) {
      if (++counts.unreadable <= kNamedUnreadable)
        counts.unreadableNotes += "tarrow: " + inputName_ + ":" + std::to_string(line) +
                                  (holdsNul ? ": the line holds a NUL byte" : ": the plug-in could not read the line") +
                                  "; answered {}\n";
      continue;
    }
    std::string_view mode = TopLevelGroup(request);
    counts.Count(mode.empty() ? std::string_view("no mode") : mode, host::ClassifyAnswerText(response));
    if (summarise_) Tally(response, mode, counts);
  }
}

std::unique_ptr<WorkHandler> JsonLinesHandler::Copy() const {
  // A handler derived from this one answers otherwise; a copy of this class
  // would not do its work.
  if (typeid(*this) != typeid(JsonLinesHandler)) return nullptr;
  auto copy = std::make_unique<JsonLinesHandler>(plugin_, inputName_);
  copy->summarise_ = summarise_;
  copy->summaryModes_ = summaryModes_;
  return copy;
}

void JsonLinesHandler::Tally(std::string_view response, std::string_view mode, RunCounts& counts) {
  rapidjson::Document parsed;
  parsed.Parse(response.data(), response.size());
  if (parsed.HasParseError()) parsed.SetObject();
  TallyAnswer(SummaryMode(mode, summaryModes_), AnswerFacts::Read(parsed), counts.tallies);
}

std::string_view JsonLinesHandler::Ask(const char* request) { return plugin_.Process(request); }

void JsonLinesHandler::Write(std::string_view response, uint64_t /*line*/, std::string& output) {
  output.append(response);
  output.push_back('\n');
}

std::string_view TopLevelGroup(std::string_view request) {
  size_t i = SkipSpace(request, 0);
  if (i >= request.size() || request[i] != '{') return {};
  int depth = 0;
  bool keyNext = false;
  for (; i < request.size(); ++i) {
    char c = request[i];
    if (c == '"') {
      size_t close = StringEnd(request, i + 1);
      if (close == std::string_view::npos) return {};
      if (depth == 1 && keyNext) {
        keyNext = false;
        if (request.substr(i + 1, close - i - 1) == "Group") {
          size_t colon = SkipSpace(request, close + 1);
          if (colon >= request.size() || request[colon] != ':') return {};
          size_t value = SkipSpace(request, colon + 1);
          if (value >= request.size() || request[value] != '"') return {};
          size_t valueEnd = StringEnd(request, value + 1);
          if (valueEnd == std::string_view::npos) return {};
          return request.substr(value + 1, valueEnd - value - 1);
        }
      }
      i = close;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      keyNext = true;
    }
    if (c == '{' && depth == 1) keyNext = true;
  }
  return {};
}

}  // namespace tarrow::tool
