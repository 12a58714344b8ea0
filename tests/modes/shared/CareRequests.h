// Critical care requests for the tests: episodes are given as item lists,
// written as one JSON request and sent through CS_Process.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/ResponseView.h"

namespace tarrow::testing::care {

using Codes = std::vector<std::string>;
// One episode: scalar items as text, array items as code lists.
using Episode = std::vector<std::pair<std::string, std::variant<std::string, Codes>>>;
using Errors = std::vector<std::string>;

// Groups one request of mode `group` holding the episodes, echoing the extra
// episode items, on the prepared plug-in.
ResponseView Group(const std::string& group, const std::vector<Episode>& episodes,
                   const std::vector<std::string>& extraEpisodeItems = {});

// Prepares the plug-in from a fixture directory. The other modes find none of
// their entries there, so the overall result is not checked.
void PrepareFrom(const std::string& directory);

}  // namespace tarrow::testing::care
