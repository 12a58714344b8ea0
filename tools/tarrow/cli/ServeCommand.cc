// serve: the plug-in as an HTTP service. It listens first and prepares the
// reference data after, answering 503 until then; on SIGTERM or SIGINT it
// stops accepting, lets the requests in flight finish within the drain time
// and exits 0, or 1 when it had to cut some.
#include <CLI/CLI.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <memory>

#include "cli/Commands.h"
#include "cli/CommandOptions.h"
#include "serve/CsvBatchEndpoint.h"
#include "http/HttpServer.h"
#include "serve/HttpService.h"
#include "loader/PluginLibrary.h"
#include "loader/RefdataOptions.h"
#include "serve/ReferenceCodesReader.h"
#include "report/ReportPage.h"
#include "plugin/Processor.h"

namespace tarrow::tool {

namespace {

std::string Url(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

// Compares the text as typed and resolves nothing. Another spelling of a loopback address counts
// as outside, which costs no more than the warning printed at the start.
bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Fractions of a second count, since the options accept them: 1.5 becomes 1500 ms. Anything below
// a millisecond is cut off.
std::chrono::milliseconds Milliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

// SIGTERM and SIGINT, blocked in every thread from construction on (so that
// the server's threads inherit the mask), are waited for by one thread that
// stops the server. A signal that comes before Start stays pending.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    // A blocked signal stays pending instead of taking its default action, which would end the
    // process without a drain. Threads started from here on inherit the mask; threads already
    // running keep their own.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }
  ~StopSignals() {
    // The waiter looks at this flag between two waits, so the join takes about one slice at most,
    // or until a stop already under way returns. Without Start, as when the address cannot be
    // bound, there is no thread to join.
    done_.store(true);
    if (waiter_.joinable()) waiter_.join();
  }

  void Start(HttpServer& server, std::chrono::milliseconds drain) {
    waiter_ = std::thread([this, &server, drain] {
      // 200 ms: short enough for the destructor not to hang noticeably, long enough for the idle
      // loop to cost next to nothing.
      const timespec slice{0, 200 * 1000 * 1000};
      while (!done_.load()) {
        // Returns the signal's number, or -1 when the slice runs out or the wait is interrupted;
        // both of those go round the loop again.
        if (sigtimedwait(&signals_, nullptr, &slice) > 0) {
          std::fprintf(stderr, "tarrow serve: stopping; finishing the requests in flight\n");
          server.Stop(drain);
          // One signal is enough. A later SIGTERM or SIGINT stays blocked with nobody waiting for
          // it, so it does not shorten the drain.
          return;
        }
      }
    });
  }

 private:
  sigset_t signals_;
  // Atomic because the destructor sets it on one thread while the waiter reads it on another.
  std::atomic<bool> done_{false};
  std::thread waiter_;
};

// The document of GET /v1/version: the tool's version, the plug-in's name and version.
std::string VersionDocument(const PluginLibrary& plugin) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  const auto member = [&writer](const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  };
  writer.StartObject();
  member("Tool", ToolVersion());
  member("Plugin", plugin.Name());
  // Major 2 and minor 1 give "2.1".
  member("PluginVersion", std::to_string(plugin.VersionMajor()) + "." + std::to_string(plugin.VersionMinor()));
  writer.EndObject();
  return std::string(text.GetString(), text.GetSize());
}

}  // namespace

void AddServeOptions(CLI::App& command, ServeOptions& options) {
  // The lower bound of 1 means that no limit can be switched off by passing 0.
  const auto count = [](uint64_t most) { return CLI::Range(uint64_t{1}, most); };
  command.add_option("--host", options.host, "Address to listen on (default: 127.0.0.1, this machine only)");
  command.add_option("--port", options.port, "Port to listen on; 0 picks a free one (default: 8080)")
      ->check(CLI::Range(0, 65535));
  command.add_option("--threads", options.threads, "Workers that group (default: one per core)")
      ->check(CLI::Range(1, 4096));
  command.add_option("--max-requests", options.maxRequests,
                     "Requests with a body in progress at once; more get 503 (default: 64)")
      ->check(count(1 << 16));
  command.add_option("--max-body", options.maxBody, "Largest body of /v1/group in bytes; larger gets 413 (default: 4 MiB)")
      ->check(count(uint64_t{1} << 31));
  command.add_option("--max-episodes", options.maxEpisodes,
                     "Most episodes (or days) in one request to /v1/group; more get 422 (default: 1000)")
      ->check(count(uint64_t{1} << 31));
  command.add_option("--max-codes", options.maxCodes,
                     "Most elements of any other list in one request to /v1/group; more get 422 (default: 1000)")
      ->check(count(uint64_t{1} << 31));
  command.add_option("--max-batch-lines", options.maxBatchLines,
                     "Most lines in one batch to /v1/group; more get 422 (default: 10000)")
      ->check(count(uint64_t{1} << 31));
  command.add_option("--max-explain-body", options.maxExplainBody, "Largest body of /v1/explain in bytes (default: 1 MiB)")
      ->check(count(uint64_t{1} << 31));
  command.add_option("--max-explain-episodes", options.maxExplainEpisodes,
                     "Most episodes (or days) in one request to /v1/explain (default: 100)")
      ->check(count(uint64_t{1} << 31));
  command.add_option("--max-explain-codes", options.maxExplainCodes,
                     "Most elements of any other list in one request to /v1/explain (default: 200)")
      ->check(count(uint64_t{1} << 31));
  command.add_option("--max-explain-lines", options.maxExplainLines, "Most lines in one batch to /v1/explain (default: 100)")
      ->check(count(uint64_t{1} << 31));
  command.add_option("--max-header", options.maxHeader,
                     "Largest request line and headers in bytes; larger gets 431 (default: 16 KiB)")
      ->check(CLI::Range(uint64_t{1024}, uint64_t{1} << 24));
  command.add_option("--request-timeout", options.requestTimeout,
                     "Seconds a request may take from its first byte to its answer's last (default: 10)")
      ->check(CLI::Range(0.1, 3600.0));
  command.add_option("--drain-seconds", options.drainSeconds,
                     "Seconds the requests in flight may take to finish after SIGTERM (default: 30)")
      ->check(CLI::Range(0.0, 3600.0));
  command.add_flag("-q,--quiet", options.quiet, "No log line per request");
  // Read before footer() replaces it: the text the command already had goes below the new one
  // after a blank line, and an empty one adds nothing.
  const std::string general = command.get_footer();
  command.footer(
      "Endpoints: POST /v1/group, POST /v1/group/csv, POST /v1/explain, GET /v1/schema, GET /v1/fields,\n"
      "GET /v1/report, GET /v1/version, GET /healthz, GET /metrics, and the page at /. The server has\n"
      "no TLS and no authentication: put a reverse proxy in front of it for use beyond this machine.\n"
      "Exit status: 0 once stopped by SIGTERM or SIGINT; 1 when the drain time cut requests in flight;\n"
      "2 for a usage error, a plug-in that cannot be loaded, an address that cannot be bound (a port\n"
      "in use among them), a failed preparation, or warnings with --strict." +
      (general.empty() ? std::string() : "\n\n" + general));
}

int RunServe(const ServeOptions& options) {
  PluginLibrary plugin;
  // Only loaded here; the preparation waits until the server is listening, so that a slow one does
  // not delay the answers of /healthz and a port in use is noticed before the work is done.
  if (!OpenPlugin(plugin, options.plugin, /*prepare=*/false)) return kExitUsage;
  ServiceExports exports;
  exports.process = reinterpret_cast<ProcessExport>(plugin.Export("CS_Process"));
  // May be null. The service gets it all the same, and the start-up message then says that
  // /v1/explain answers 501.
  exports.explain = reinterpret_cast<ProcessExport>(plugin.Export("CS_Explain"));

  ServiceOptions serviceOptions;
  // The braces fill by position: the body's bytes, the pair of episode and code counts, then the
  // batch's lines. The explain limits below follow the same order.
  serviceOptions.group = {options.maxBody, {options.maxEpisodes, options.maxCodes}, options.maxBatchLines};
  serviceOptions.explain = {options.maxExplainBody, {options.maxExplainEpisodes, options.maxExplainCodes},
                            options.maxExplainLines};
  serviceOptions.version = VersionDocument(plugin);
  serviceOptions.quiet = options.quiet;
  HttpService service(exports, serviceOptions);

  // Signals are blocked before the server's threads start, so that they inherit the mask.
  StopSignals stopSignals;
  ConnectionLimits limits;
  limits.requestTime = Milliseconds(options.requestTimeout);
  limits.headerBytes = options.maxHeader;
  limits.maxRequests = options.maxRequests;
  // The option accepts 1 to 4096, so a value that is not positive means that it was not given; 0
  // leaves the number to the server.
  limits.workers = options.threads > 0 ? static_cast<size_t>(options.threads) : 0;
  std::vector<Route> routes = service.Routes();
  CsvBatchEndpoint csvBatch(plugin);
  // The CSV route takes its body limit from the group settings, so --max-body governs both.
  routes.push_back(csvBatch.MakeRoute(serviceOptions.group.body));
  // The page draws its batch charts with the report pages' library, read once
  // here; without it /chart.js is an empty script and the page shows tables only.
  std::string chartLibrary, chartError;
  if (!ReadChartLibrary(chartLibrary, chartError))
    std::fprintf(stderr, "tarrow serve: %s; the page shows its summaries as tables only\n", chartError.c_str());
  // The handler refers to chartLibrary instead of copying it, so the string must outlive the
  // server; it is declared before it for that reason. The route reads no body, runs on the
  // connection's thread and has no admission test.
  routes.push_back(Route{"GET", "/chart.js", [&chartLibrary](HttpRequest&) {
                           return HttpReply{200, "text/javascript; charset=utf-8", chartLibrary, {}, {}};
                         }, BodyLimit{}, false, nullptr});
  HttpServer server(limits, std::move(routes), HttpService::Headers(),
                    [&service](const Exchange& exchange) { service.Observe(exchange); });

  // Nothing has been started at this point, so a failed bind can simply return.
  const BindResult bound = server.Bind(options.host, options.port);
  if (!bound.ok()) {
    std::fprintf(stderr, "tarrow serve: cannot listen on %s port %d: %s\n", options.host.c_str(), options.port,
                 bound.error.c_str());
    return kExitUsage;
  }
  if (!IsLoopback(options.host)) {
    std::fprintf(stderr,
                 "tarrow serve: listening beyond this machine on %s; the server has no TLS and no authentication, "
                 "so put a reverse proxy in front of it\n",
                 options.host.c_str());
  }

  bool whole = true;
  // Run occupies its own thread so that this one is free to prepare while requests are already
  // being answered. It writes whole, which may be read only after the join below.
  std::thread runner([&server, &whole] { whole = server.Run(); });
  stopSignals.Start(server, Milliseconds(options.drainSeconds));
  // Built from the bound port, not the requested one: with --port 0 the system picks it and
  // options.port would still say 0.
  const std::string url = Url(options.host, bound.port);
  std::fprintf(stderr, "tarrow serve: listening on %s; preparing the reference data\n", url.c_str());

  // The reference set's warnings are printed here, and --strict refuses them.
  // OpenPlugin has already read the key file, before any thread started.
  PluginOptions prepareOptions = options.plugin;
  // The copy keeps the key that was read and drops the file's name, so the file is not read a
  // second time.
  prepareOptions.keyFile.clear();
  int status = kExitOk;
  if (PrepareChecked(plugin, prepareOptions)) {
    // The form's fields take their allowed values from the set just prepared.
    ReferenceCodes codes;
    std::string codesError;
    // The tables are read with the key the plug-in holds, if it has one, else with the configured
    // one. A failure is reported but not fatal: the fields merely offer no values.
    if (!ReadReferenceCodes(options.plugin.refdata, plugin.HasKey() ? plugin.Key() : RefdataKey(), codes, codesError))
      std::fprintf(stderr, "tarrow serve: the page's fields offer no values: %s\n", codesError.c_str());
    const std::string schema = plugin.Schema();
    service.SetFields(FieldsDocument::Build(schema, FieldGuideText(), codes));
    csvBatch.SetPrepared(schema);
    // Comes last, so that the form's fields and the CSV endpoint are in place by the time the
    // service counts as prepared.
    service.SetPrepared(schema, plugin.PrepareReport());
    std::fprintf(stderr, "tarrow serve: serving on %s (CS_Explain %s)\n", url.c_str(),
                 exports.explain != nullptr ? "available" : "missing: /v1/explain answers 501");
  } else {
    // With no usable reference set there is nothing to wait for, hence a drain time of 0. Without
    // this stop the join below would not return.
    server.Stop(std::chrono::milliseconds(0));
    status = kExitUsage;
  }
  runner.join();
  // A failed preparation keeps its own status, even if stopping at once cut requests. After a good
  // one, cut requests turn 0 into kExitFailures.
  if (status == kExitOk && !whole) {
    std::fprintf(stderr, "tarrow serve: the drain time of %g s cut requests in flight\n", options.drainSeconds);
    status = kExitFailures;
  }
  return status;
}

Command AddServeCommand(CLI::App& app) {
  auto serve = std::make_shared<ServeOptions>();
  auto* serveCommand = app.add_subcommand("serve", "Serve grouping over HTTP, with a single-case page at /");
  AddPluginOptions(*serveCommand, "--refdata", serve->plugin);
  AddStrictOption(*serveCommand, serve->plugin);
  // Follows the other option groups, because it extends the footer the command has by then.
  AddServeOptions(*serveCommand, *serve);
  return {serveCommand, [serve] {
            return TakeRefdata(serve->plugin, "serve", "--refdata") ? RunServe(*serve) : kExitUsage;
          }};
}

}  // namespace tarrow::tool
