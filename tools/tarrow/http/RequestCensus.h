// One pass over a request's JSON text, before the plug-in sees it, that
// counts the work it asks for: the records of its "Episodes" array (episodes,
// or the days of a critical-care stay) and the length of its longest other
// array (a list of codes). It reads only the text's structure (strings,
// brackets, commas), so it costs a fraction of a parse, and it stops at the
// first count over its limit, so a hostile body costs no more than that. It
// does not prove the text JSON: the plug-in's parse does, and a text over a
// limit is parsed before it is refused as such.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarrow::tool {

struct WorkLimits {
  size_t episodes = 1000;  // records in "Episodes"
  size_t codes = 1000;     // elements of any other array
};

struct RequestCensus {
  enum class Verdict { Fits, TooManyEpisodes, TooManyCodes };
  Verdict verdict = Verdict::Fits;

  static RequestCensus Of(std::string_view text, const WorkLimits& limits);
  bool fits() const { return verdict == Verdict::Fits; }
};

}  // namespace tarrow::tool
