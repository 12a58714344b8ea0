// JSON Lines batches: each input line is one request exactly as CS_Process
// takes it, each output line the plug-in's response, in input order. Every
// line that is not blank yields exactly one output line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/WorkRunner.h"

namespace tarrow::tool {

class PluginLibrary;

// Cuts the input into units of whole lines, each headed by the number of its
// first line so that messages can name lines.
class JsonLinesSource : public WorkSource {
 public:
  // `streaming`: the input is a pipe or a terminal, read as it arrives. A
  // UTF-8 byte-order mark at the start of the input is skipped.
  JsonLinesSource(int fd, std::string name, uint64_t totalBytes, bool streaming);
  Cut Next(std::string& unit) override;
  int WaitDescriptor() const override { return fd_; }
  uint64_t BytesRead() const override { return bytesRead_; }
  uint64_t TotalBytes() const override { return totalBytes_; }

 private:
  bool ReadMore(std::string& unit, size_t wanted);

  int fd_;
  std::string name_;
  uint64_t totalBytes_;
  bool streaming_;
  uint64_t bytesRead_ = 0;
  uint64_t nextLine_ = 1;
  std::string carry_;  // the start of a line that the last read cut
  bool ended_ = false;
  bool interrupted_ = false;
  bool byteOrderMarkChecked_ = false;
};

class JsonLinesHandler : public WorkHandler {
 public:
  JsonLinesHandler(PluginLibrary& plugin, std::string inputName);
  void Handle(std::string& unit, std::string& output, RunCounts& counts) override;
  std::unique_ptr<WorkHandler> Copy() const override;

  // Adds each answer to the tallies of the run summary, under its mode when
  // `modes` holds it.
  void Summarise(std::vector<std::string> modes) {
    summarise_ = true;
    summaryModes_ = std::move(modes);
  }

 protected:
  // The plug-in's answer to one request, and how it is written out; by
  // default CS_Process's answer, one line each.
  virtual std::string_view Ask(const char* request);
  virtual void Write(std::string_view response, uint64_t line, std::string& output);
  // The summary's tallies of one answer, when Summarise() asked for them.
  virtual void Tally(std::string_view response, std::string_view mode, RunCounts& counts);

  PluginLibrary& plugin_;
  bool summarise_ = false;
  std::vector<std::string> summaryModes_;

 private:
  std::string inputName_;
};

// The raw text of the request's top-level "Group" string, or empty. A light
// scan, not a parse: it only labels the counts of the summary.
std::string_view TopLevelGroup(std::string_view request);

}  // namespace tarrow::tool
