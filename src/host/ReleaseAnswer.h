// The answer given for a record that no release of a releases file covers
// (grouping by release date, in every host): shaped as the plug-in's failed
// answers are, so that it is flattened, counted and summarised as they are.
#pragma once

#include <string>
#include <string_view>

namespace tarrow::host {

// The error of a record that no release covers, as the answers and the
// summary name it.
inline constexpr std::string_view kOutsideReleases = "is outside every release";

// The answer of a record that no release covers: a spell error naming the
// date's field (or column) and value, and `episodes` failed episodes.
std::string OutsideReleasesAnswer(std::string_view field, std::string_view date, size_t episodes,
                                  std::string_view id = {});

}  // namespace tarrow::host
