// The outcome of a host-core step that can refuse its input: ok, or an error
// with the message a user reads. Warnings travel beside it where a step has any.
#pragma once

#include <string>
#include <utility>

namespace tarrow::host {

class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

}  // namespace tarrow::host
