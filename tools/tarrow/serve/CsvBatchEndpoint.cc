#include "serve/CsvBatchEndpoint.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>


#include "records/CsvAnswerWriter.h"
#include "records/CsvHandler.h"
#include "records/CsvSource.h"
#include "batch/WorkRunner.h"

namespace tarrow::tool {

namespace {

constexpr const char* kInputName = "upload";  // how the tool's notes name the body

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (!text.empty() && start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The body as a file that the tool's CSV source reads like any input.
struct BodyFile {
  int fd = -1;
  ~BodyFile() {
    if (fd >= 0) close(fd);
  }
  bool Fill(const std::string& body) {
    fd = memfd_create("tarrow-csv", MFD_CLOEXEC);
    if (fd < 0) return false;
    for (size_t done = 0; done < body.size();) {
      const ssize_t wrote = write(fd, body.data() + done, body.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      done += static_cast<size_t>(wrote);
    }
    return lseek(fd, 0, SEEK_SET) == 0;
  }
};

// One upload being grouped: its file, the source over it, the header's
// layout and the handler, alive until the last chunk is written.
struct CsvRun {
  BodyFile file;
  std::unique_ptr<CsvSource> source;
  std::unique_ptr<host::ColumnLayout> layout;
  std::unique_ptr<CsvHandler> handler;
  bool headerSent = false;
};

// The tool names unknown header columns on standard error, which is the
// server's log here: a header cell holding a control character (a line end
// inside quotes, an escape) could forge log lines, so such a header is refused.
bool HeaderIsPrintable(std::string_view body, char delimiter) {
  bool quoted = false;
  for (size_t i = 0; i < body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '"') quoted = !quoted;
    else if (c == '\n' && !quoted) return true;
    else if (c == '\r' && !quoted && i + 1 < body.size() && body[i + 1] == '\n') continue;
    else if ((c < 0x20 && c != static_cast<unsigned char>(delimiter)) || c == 0x7f) return false;
  }
  return true;
}

// Reads the body once without grouping, so that a malformed file is refused
// with the tool's message before any answer is sent.
bool ParsesToTheEnd(const BodyFile& file, char delimiter, const host::ModeSchema& mode, const host::ColumnOptions& columns,
                    std::string& error) {
  CsvSource source(file.fd, kInputName, 0, false, delimiter);
  // The source reads through the layout, so it lives as long as the source.
  const std::unique_ptr<host::ColumnLayout> layout = source.ReadHeader(mode, columns, error);
  if (layout == nullptr) return false;
  std::string unit;
  while (source.Next(unit) != Cut::kEnd) {
  }
  error = source.error();
  return error.empty() && lseek(file.fd, 0, SEEK_SET) == 0;
}

}  // namespace

void CsvBatchEndpoint::SetPrepared(const std::string& schema) {
  std::string error;
  if (schema_.Parse(schema, error)) prepared_.store(true, std::memory_order_release);
}

Route CsvBatchEndpoint::MakeRoute(size_t bodyLimit) {
  return Route{"POST", "/v1/group/csv", [this](HttpRequest& request) { return Group(request); },
               BodyLimit{bodyLimit, "--max-body"}, true, [this]() -> std::optional<HttpReply> {
                 if (!prepared_.load(std::memory_order_acquire))
                   return ErrorReply(503, "the reference data is not prepared yet");
                 return std::nullopt;
               }};
}

HttpReply CsvBatchEndpoint::Group(HttpRequest& request) {
  std::string modeError;
  const host::ModeSchema* mode = schema_.ParseModeName(QueryValue(request.query, "mode"), modeError);
  if (mode == nullptr) return ErrorReply(400, modeError);
  const char delimiter = CsvDelimiter(QueryValue(request.query, "delimiter"));
  if (delimiter == 0) return ErrorReply(400, "delimiter must be ',', ';' or tab");
  const host::ColumnOptions columns{QueryValue(request.query, "spell-key"), SplitNames(QueryValue(request.query, "keep")),
                                    delimiter};

  if (!HeaderIsPrintable(request.body, delimiter))
    return ErrorReply(400, "the header row holds a control character");
  auto run = std::make_shared<CsvRun>();
  if (!run->file.Fill(request.body))
    return ErrorReply(500, std::string("cannot hold the body: ") + std::strerror(errno));
  std::string error;
  if (!ParsesToTheEnd(run->file, delimiter, *mode, columns, error)) return ErrorReply(400, error);
  run->source = std::make_unique<CsvSource>(run->file.fd, kInputName, request.body.size(), false, delimiter);
  run->layout = run->source->ReadHeader(*mode, columns, error);
  if (run->layout == nullptr) return ErrorReply(400, error);
  run->handler = std::make_unique<CsvHandler>(plugin_, *run->layout);

  // The answer streams a unit of spells at a time, as the tool writes it.
  HttpReply reply;
  reply.contentType = "text/csv; charset=utf-8";
  reply.parts = [run](std::string& out) {
    if (!run->headerSent) {
      CsvAnswerWriter(*run->layout).WriteHeader(out);
      run->headerSent = true;
    }
    std::string unit;
    const Cut cut = run->source->Next(unit);
    if (cut == Cut::kUnit) {
      RunCounts counts;
      run->handler->Handle(unit, out, counts);
    }
    return cut == Cut::kEnd;
  };
  return reply;
}

}  // namespace tarrow::tool
