// POST /v1/group/csv?mode=M[&spell-key=COLUMN][&keep=A,B][&delimiter=D]: a CSV
// extract grouped as `tarrow group --csv` groups it, by the same source,
// handler and answer writer, so that the page's download has the tool's
// layout byte for byte. The answer streams back (text/csv) as each unit of
// spells is grouped, so that the page can show its progress.
#pragma once

#include <atomic>
#include <string>

#include "http/HttpExchange.h"
#include "host/SchemaModel.h"

namespace tarrow::tool {

class PluginLibrary;

class CsvBatchEndpoint {
 public:
  explicit CsvBatchEndpoint(PluginLibrary& plugin) : plugin_(plugin) {}

  // The route, its body read up to `bodyLimit` bytes (the option --max-body).
  Route MakeRoute(size_t bodyLimit);

  // Opens the endpoint once the plug-in is prepared; before, it answers 503.
  void SetPrepared(const std::string& schema);

 private:
  HttpReply Group(HttpRequest& request);

  PluginLibrary& plugin_;
  host::SchemaModel schema_;
  std::atomic<bool> prepared_{false};
};

}  // namespace tarrow::tool
