// JSON Lines grouped by release date: each request goes to the prepared copy
// of the plug-in whose release covers the date in its FIELD (a member of the
// spell, else of its first episode), and each answer keeps the release's
// label in a last member "Release" (null for a record outside every release,
// which is answered as failed with an error naming the field).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "records/JsonLines.h"

namespace tarrow::tool {

struct Release;
class ReleaseSet;

class ReleaseJsonLinesHandler : public JsonLinesHandler {
 public:
  ReleaseJsonLinesHandler(PluginLibrary& fallback, std::string inputName, const ReleaseSet& releases,
                          std::string field);
  std::unique_ptr<WorkHandler> Copy() const override;

 protected:
  std::string_view Ask(const char* request) override;
  void Write(std::string_view response, uint64_t line, std::string& output) override;
  void Tally(std::string_view response, std::string_view mode, RunCounts& counts) override;

 private:
  std::string inputName_;
  const ReleaseSet& releases_;
  std::string field_;
  // The last request's release, and its answer when no release covers it.
  const Release* release_ = nullptr;
  std::string outside_;
};

}  // namespace tarrow::tool
