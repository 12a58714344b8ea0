#include "CsvBatchEndpoint.h"

#include "Commands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "CsvAnswerWriter.h"
#include "CsvHandler.h"
#include "CsvSource.h"
#include "WorkRunner.h"

namespace tarrow::tool {

namespace {

constexpr const char* kInputName = "upload";  // how the tool's notes name the body

void Fail(httplib::Response& response, int status, const std::string& message) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  writer.StartObject();
  writer.Key("Error");
  writer.String(message.c_str(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  response.status = status;
  response.set_content(text.GetString(), text.GetSize(), "application/json");
}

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

void CsvBatchEndpoint::Register(httplib::Server& server) {
  server.Post("/v1/group/csv",
              [this](const httplib::Request& request, httplib::Response& response) { Group(request, response); });
  server.Get("/v1/group/csv", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Allow", "POST");
    Fail(response, 405, "use POST");
  });
}

void CsvBatchEndpoint::Group(const httplib::Request& request, httplib::Response& response) {
  if (!prepared_.load(std::memory_order_acquire)) return Fail(response, 503, "the reference data is not prepared yet");
  std::string modeError;
  const host::ModeSchema* mode = schema_.ParseModeName(request.get_param_value("mode"), modeError);
  if (mode == nullptr) return Fail(response, 400, modeError);
  const char delimiter = CsvDelimiter(request.get_param_value("delimiter"));
  if (delimiter == 0) return Fail(response, 400, "delimiter must be ',', ';' or tab");
  const host::ColumnOptions columns{request.get_param_value("spell-key"), SplitNames(request.get_param_value("keep")),
                                 delimiter};

  if (!HeaderIsPrintable(request.body, delimiter))
    return Fail(response, 400, "the header row holds a control character");
  auto run = std::make_shared<CsvRun>();
  if (!run->file.Fill(request.body)) return Fail(response, 500, std::string("cannot hold the body: ") + std::strerror(errno));
  std::string error;
  if (!ParsesToTheEnd(run->file, delimiter, *mode, columns, error)) return Fail(response, 400, error);
  run->source = std::make_unique<CsvSource>(run->file.fd, kInputName, request.body.size(), false, delimiter);
  run->layout = run->source->ReadHeader(*mode, columns, error);
  if (run->layout == nullptr) return Fail(response, 400, error);
  run->handler = std::make_unique<CsvHandler>(plugin_, *run->layout);

  response.set_chunked_content_provider("text/csv; charset=utf-8", [run](size_t, httplib::DataSink& sink) {
    std::string out;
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
    if (!out.empty() && !sink.write(out.data(), out.size())) return false;
    if (cut == Cut::kEnd) sink.done();
    return true;
  });
}

}  // namespace tarrow::tool
