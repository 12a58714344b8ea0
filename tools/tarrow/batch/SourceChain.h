// Several inputs grouped in order as one run: the chain reads each source to
// its end in turn and tags every unit with the index of its source, and the
// matching handler chain hands the unit to that source's own handler (its
// file name, its CSV layout).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "batch/WorkRunner.h"

namespace tarrow::tool {

class SourceChain : public WorkSource {
 public:
  explicit SourceChain(std::vector<std::unique_ptr<WorkSource>> sources);
  Cut Next(std::string& unit) override;
  int WaitDescriptor() const override;
  uint64_t BytesRead() const override;
  uint64_t TotalBytes() const override;

 private:
  std::vector<std::unique_ptr<WorkSource>> sources_;
  size_t current_ = 0;
  uint64_t finishedBytes_ = 0;  // read from the sources before the current one
};

class HandlerChain : public WorkHandler {
 public:
  explicit HandlerChain(std::vector<std::unique_ptr<WorkHandler>> handlers);
  void Handle(std::string& unit, std::string& output, RunCounts& counts) override;
  // A chain of copies of every handler; null when one cannot be copied.
  std::unique_ptr<WorkHandler> Copy() const override;

 private:
  std::vector<std::unique_ptr<WorkHandler>> handlers_;
};

}  // namespace tarrow::tool
