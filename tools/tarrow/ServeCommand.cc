// serve: the plug-in as an HTTP service. It listens first and prepares the
// reference data after, answering 503 until then; on SIGTERM or SIGINT it
// stops accepting, finishes the requests in flight and exits 0.
#include <CLI/CLI.hpp>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "Commands.h"
#include "CsvBatchEndpoint.h"
#include "GuardedServer.h"
#include "HttpService.h"
#include "PluginLibrary.h"
#include "RefdataOptions.h"
#include "ReferenceCodesReader.h"
#include "plugin/Processor.h"

namespace tarrow::tool {

namespace {

std::string Url(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// SIGTERM and SIGINT, blocked in every thread from construction on (so that
// the server's threads inherit the mask), are waited for by one thread that
// stops the server. A signal that comes before Start stays pending.
class StopSignals {
 public:
  // Blocks the signals in the calling thread only; threads created afterwards inherit the mask.
  // The object must therefore exist before the listener thread does, or a signal could be
  // delivered there and end the process by its default action.
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }
  // The waiter notices the flag when its current wait runs out, so the join takes about 200 ms at
  // most. If Start was never called there is no thread to join.
  ~StopSignals() {
    done_.store(true);
    if (waiter_.joinable()) waiter_.join();
  }

  // The thread keeps a reference to the server, which must outlive this object. RunServe declares
  // the server first, so it is destroyed later.
  void Start(httplib::Server& server) {
    waiter_ = std::thread([this, &server] {
      const timespec slice{0, 200 * 1000 * 1000};
      while (!done_.load()) {
        // A positive result is the signal's number. A timeout or an interruption gives -1, and the
        // loop then looks at the flag again.
        if (sigtimedwait(&signals_, nullptr, &slice) > 0) {
          std::fprintf(stderr, "tarrow serve: stopping; finishing the requests in flight\n");
          server.stop();
          return;
        }
      }
    });
  }

 private:
  sigset_t signals_;
  std::atomic<bool> done_{false};
  std::thread waiter_;
};

}  // namespace

// The options are bound by reference, so `options` must still exist when the command line is
// parsed. Values outside a range are refused during parsing, before RunServe sees them.
void AddServeOptions(CLI::App& command, ServeOptions& options) {
  command.add_option("--host", options.host, "Address to listen on (default: 127.0.0.1, this machine only)");
  command.add_option("--port", options.port, "Port to listen on; 0 picks a free one (default: 8080)")
      ->check(CLI::Range(0, 65535));
  command.add_option("--threads", options.threads, "Connections served at once (default: four per core, at least 16)")
      ->check(CLI::Range(1, 4096));
  command.add_option("--max-body", options.maxBody, "Largest request body in bytes; larger gets 413 (default: 4 MiB)")
      ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 31));
  command.add_option("--max-header", options.maxHeader, "Largest request line and headers in bytes (default: 16 KiB)")
      ->check(CLI::Range(uint64_t{1024}, uint64_t{1} << 24));
  command.add_option("--request-timeout", options.requestTimeout,
                     "Seconds a request may take from its first byte to its answer's last (default: 10)")
      ->check(CLI::Range(0.1, 3600.0));
  command.add_flag("-q,--quiet", options.quiet, "No log line per request");
  // Read before the call below replaces it, so that a footer set earlier is appended after this
  // command's own text.
  const std::string general = command.get_footer();
  command.footer(
      "Endpoints: POST /v1/group, POST /v1/group/csv, POST /v1/explain, GET /v1/schema, GET /v1/fields,\n"
      "GET /v1/report, GET /healthz, GET /metrics, and the page at /. The server has no TLS and no authentication:\n"
      "put a reverse proxy in front of it for use beyond this machine.\n"
      "Exit status: 0 once stopped by SIGTERM or SIGINT; 2 for a usage error, a plug-in that cannot\n"
      "be loaded, an address that cannot be bound, a failed preparation, or warnings with --strict." +
      (general.empty() ? std::string() : "\n\n" + general));
}

// The order matters: load the plug-in, bind the address, start accepting, then prepare. A bad
// address is thus reported before the preparation is begun, and clients can connect while it runs.
// The function returns only once the listener thread has ended.
int RunServe(const ServeOptions& options) {
  PluginLibrary plugin;
  if (!OpenPlugin(plugin, options.plugin, /*prepare=*/false)) return kExitUsage;
  ServiceExports exports;
  exports.process = reinterpret_cast<ProcessExport>(plugin.Export("CS_Process"));
  exports.explain = reinterpret_cast<ProcessExport>(plugin.Export("CS_Explain"));

  ServiceOptions serviceOptions;
  serviceOptions.maxBody = options.maxBody;
  serviceOptions.quiet = options.quiet;
  HttpService service(exports, serviceOptions);

  ConnectionLimits limits;
  // The fraction is kept down to a millisecond: 2.5 seconds become 2500 ms.
  limits.requestTime = std::chrono::milliseconds(static_cast<int64_t>(options.requestTimeout * 1000));
  limits.headerBytes = options.maxHeader;
  // The library may report 0 when it cannot tell the number of cores, so at least one is assumed.
  // Without --threads, 2 cores give 16 threads because 4 * 2 is below the minimum, and 8 cores
  // give 32.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  limits.threads = options.threads > 0 ? static_cast<size_t>(options.threads) : std::max<size_t>(16, 4 * cores);
  // The observer holds a reference to `service`, which is declared before the server and so is
  // destroyed after it.
  GuardedServer server(limits, [&service](const Exchange& exchange) { service.Observe(exchange); });
  service.Register(server);
  CsvBatchEndpoint csvBatch(plugin);
  csvBatch.Register(server);

  // With port 0 the system chooses, so from here on the returned port is the one to show, not the
  // option.
  const int port = server.Bind(options.host, options.port);
  if (port <= 0) {
    std::fprintf(stderr, "tarrow serve: cannot listen on %s port %d: %s\n", options.host.c_str(), options.port,
                 std::strerror(errno));
    return kExitUsage;
  }
  if (!IsLoopback(options.host)) {
    std::fprintf(stderr,
                 "tarrow serve: listening beyond this machine on %s; the server has no TLS and no authentication, "
                 "so put a reverse proxy in front of it\n",
                 options.host.c_str());
  }

  StopSignals stopSignals;
  // Cleared when listen_after_bind returns, so the wait below also ends if the server stops before
  // it was ever seen running.
  std::atomic<bool> listening{true};
  std::thread listener([&server, &listening] {
    server.listen_after_bind();
    listening.store(false);
  });
  // A stop before the accept loop runs would be lost, so wait for it.
  while (listening.load() && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stopSignals.Start(server);
  const std::string url = Url(options.host, port);
  std::fprintf(stderr, "tarrow serve: listening on %s; preparing the reference data\n", url.c_str());

  // The reference set's warnings are printed here, and --strict refuses them.
  // OpenPlugin has already read the key file, before any thread started.
  PluginOptions prepareOptions = options.plugin;
  prepareOptions.keyFile.clear();
  int status = kExitOk;
  if (PrepareChecked(plugin, prepareOptions)) {
    // The form's fields take their allowed values from the set just prepared.
    ReferenceCodes codes;
    std::string codesError;
    // A failure here costs only the suggested values on the page: it is reported, and the service
    // starts all the same.
    if (!ReadReferenceCodes(options.plugin.refdata, plugin.HasKey() ? plugin.Key() : RefdataKey(), codes, codesError))
      std::fprintf(stderr, "tarrow serve: the page's fields offer no values: %s\n", codesError.c_str());
    const std::string schema = plugin.Schema();
    // The service is told last that it is prepared, after the field document and the CSV
    // endpoint's schema are in place.
    service.SetFields(FieldsDocument::Build(schema, FieldGuideText(), codes));
    csvBatch.SetPrepared(schema);
    service.SetPrepared(schema, plugin.PrepareReport());
    std::fprintf(stderr, "tarrow serve: serving on %s (CS_Explain %s)\n", url.c_str(),
                 exports.explain != nullptr ? "available" : "missing: /v1/explain answers 501");
  } else {
    // Makes listen_after_bind return; without it the join below would wait until a signal came.
    server.stop();
    status = kExitUsage;
  }
  // The main thread spends the service's life here, until a signal or a failed preparation stops
  // the server.
  listener.join();
  return status;
}

}  // namespace tarrow::tool
