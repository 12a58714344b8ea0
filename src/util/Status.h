// The outcome of a step of the plug-in's side that can refuse: ok, or a code
// and the message a user reads, naming the thing at fault. It replaces a bool
// beside an error string, so that a reason travels up unchanged to the report
// or the tool's message. The host core keeps its own host::Status, since it
// sees none of these layers.
#pragma once

#include <string>
#include <utility>

namespace tarrow {

class Status {
 public:
  enum class Code {
    kOk,
    kIoError,  // a file or directory could not be read, listed, created or written
    kInvalid,  // what was read is not what it should be
  };

  static Status Ok() { return Status(); }
  static Status IoError(std::string message) { return Status(Code::kIoError, std::move(message)); }
  static Status Invalid(std::string message) { return Status(Code::kInvalid, std::move(message)); }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }

  // The same failure with `prefix` before its message, as a caller names
  // the file its callee read; ok stays ok.
  Status Prefixed(const std::string& prefix) const { return ok() ? *this : Status(code_, prefix + message_); }

 private:
  Status() = default;
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace tarrow
