// One pass over a request's JSON text, before the plug-in sees it, that both
// proves it one JSON value and counts the work it asks for: the records of
// its "Episodes" array (episodes, or the days of a critical-care stay) and
// the length of its longest other array (a list of codes). The pass stops at
// the first count over its limit, so a hostile body costs no more than that.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarrow::tool {

struct WorkLimits {
  size_t episodes = 1000;  // records in "Episodes"
  size_t codes = 1000;     // elements of any other array
};

struct RequestCensus {
  enum class Verdict { Fits, NotJson, TooManyEpisodes, TooManyCodes };
  Verdict verdict = Verdict::Fits;

  // `text` must be UTF-8 without NUL (the caller checks that first).
  static RequestCensus Of(std::string_view text, const WorkLimits& limits);
  bool fits() const { return verdict == Verdict::Fits; }
};

}  // namespace tarrow::tool
