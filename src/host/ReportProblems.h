// The one readable form of the preparation report's "Problems", which every
// host prints as they are: "File: Reason (Path)", the file and the path only
// when the problem has them. The reasons are the plug-in's own; no host
// works a reason out for itself.
#pragma once

#include <string>
#include <vector>

namespace tarrow::host {

// One line per problem of `report` (CS_GetPrepareReport's JSON); none when
// the report has none or is not JSON.
std::vector<std::string> ProblemTexts(const std::string& report);

}  // namespace tarrow::host
