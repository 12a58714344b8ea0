/*
 * Runs several inputs as one by marking each unit with the position of its source. SourceChain
 * appends that position as eight bytes, and HandlerChain strips them and picks the handler at the
 * same position, so both lists must be in the same order.
 */
#include "batch/SourceChain.h"

#include <cstring>

#include "batch/Interruption.h"
#include "batch/WireFormat.h"

namespace tarrow::tool {

SourceChain::SourceChain(std::vector<std::unique_ptr<WorkSource>> sources) : sources_(std::move(sources)) {}

Cut SourceChain::Next(std::string& unit) {
  while (current_ < sources_.size()) {
    WorkSource& source = *sources_[current_];
    const Cut cut = source.Next(unit);
    if (cut == Cut::kUnit) PutU64(unit, current_);
    if (cut != Cut::kEnd) return cut;
    // A failed or interrupted input ends the run; the later ones are not read.
    if (!source.error().empty()) {
      error_ = source.error();
      return Cut::kEnd;
    }
    // An end seen under an interrupt may not be the source's real end, so the chain does not move
    // on.
    if (PendingInterrupt() != 0) return Cut::kEnd;
    // Added before the step to the next source, so BytesRead neither drops nor counts a source
    // twice.
    finishedBytes_ += source.BytesRead();
    ++current_;
  }
  return Cut::kEnd;
}

int SourceChain::WaitDescriptor() const {
  return current_ < sources_.size() ? sources_[current_]->WaitDescriptor() : -1;
}

uint64_t SourceChain::BytesRead() const {
  return finishedBytes_ + (current_ < sources_.size() ? sources_[current_]->BytesRead() : 0);
}

uint64_t SourceChain::TotalBytes() const {
  uint64_t total = 0;
  for (const auto& source : sources_) {
    // One input of unknown size leaves the whole size unknown.
    if (source->TotalBytes() == 0) return 0;
    total += source->TotalBytes();
  }
  return total;
}

HandlerChain::HandlerChain(std::vector<std::unique_ptr<WorkHandler>> handlers) : handlers_(std::move(handlers)) {}

std::unique_ptr<WorkHandler> HandlerChain::Copy() const {
  std::vector<std::unique_ptr<WorkHandler>> copies;
  for (const auto& handler : handlers_) {
    copies.push_back(handler->Copy());
    // A gap would shift the later positions, so one missing copy voids the chain; RunWork then
    // uses worker processes.
    if (copies.back() == nullptr) return nullptr;
  }
  return std::make_unique<HandlerChain>(std::move(copies));
}

void HandlerChain::Handle(std::string& unit, std::string& output, RunCounts& counts) {
  uint64_t index = 0;
  if (unit.size() < sizeof index) return;
  std::memcpy(&index, unit.data() + unit.size() - sizeof index, sizeof index);
  // The handler must see only the text its own source cut.
  unit.resize(unit.size() - sizeof index);
  if (index < handlers_.size()) handlers_[index]->Handle(unit, output, counts);
}

}  // namespace tarrow::tool
