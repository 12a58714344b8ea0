/*
 * Parses the preparation report and turns each element of its Problems array into one line, with
 * MemberText supplying the parts.
 */
#include "host/ReportProblems.h"

#include <rapidjson/document.h>

#include "host/ErrorText.h"

namespace tarrow::host {

std::vector<std::string> ProblemTexts(const std::string& report) {
  std::vector<std::string> texts;
  rapidjson::Document document;
  document.Parse(report.data(), report.size());
  if (document.HasParseError() || !document.IsObject()) return texts;
  auto problems = document.FindMember("Problems");
  if (problems == document.MemberEnd() || !problems->value.IsArray()) return texts;
  for (const auto& problem : problems->value.GetArray()) {
    const std::string file = MemberText(problem, "File");
    const std::string path = MemberText(problem, "Path");
    // With File "a.csv", Reason "missing" and no Path the line is "a.csv: missing". An element
    // that is not an object still adds a line, an empty one.
    texts.push_back((file.empty() ? "" : file + ": ") + MemberText(problem, "Reason") +
                    (path.empty() ? "" : " (" + path + ")"));
  }
  return texts;
}

}  // namespace tarrow::host
