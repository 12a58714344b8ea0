// What one answer of the plug-in says, for the run summaries and release
// comparisons of every host: the record's HRGs, its errors by field and
// message, its number of episodes and its outcome (host/Outcome.h). The
// texts are views into the parsed answer, which must outlive the facts.
#pragma once

#include <rapidjson/document.h>

#include <string_view>
#include <vector>

#include "host/Outcome.h"

namespace tarrow::host {

struct AnswerFacts {
  struct Error {
    std::string_view field;
    std::string_view message;
  };
  bool usable = false;  // the plug-in answered with an object holding Success
  // The record's HRGs: the spell's when the answer gives one (APC), else each
  // episode's (or day's) in order, "" where one has none.
  std::vector<std::string_view> hrgs;
  std::vector<Error> errors;  // spell errors first
  size_t episodes = 0;
  Outcome outcome = Outcome::kFailed;

  static AnswerFacts Read(const rapidjson::Value& response);
};

}  // namespace tarrow::host
