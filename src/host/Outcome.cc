#include "host/Outcome.h"

namespace tarrow::host {

namespace {

// 0 when `object` has no "HRG" text, 'U' for chapter U, another letter otherwise.
char HrgChapter(const rapidjson::Value& object) {
  auto hrg = object.FindMember("HRG");
  if (hrg == object.MemberEnd() || !hrg->value.IsString() || hrg->value.GetStringLength() == 0) return 0;
  return hrg->value.GetString()[0];
}

}  // namespace

bool SuccessOf(const rapidjson::Value& object) {
  if (!object.IsObject()) return false;
  auto member = object.FindMember("Success");
  return member != object.MemberEnd() && member->value.IsBool() && member->value.GetBool();
}

bool HasErrors(const rapidjson::Value& object) {
  auto errors = object.FindMember("Errors");
  return errors != object.MemberEnd() && (!errors->value.IsArray() || !errors->value.Empty());
}

Outcome ClassifyAnswer(const rapidjson::Value& response) {
  // An answer without episodes is the plug-in's "{}": it could not use the request.
  if (!response.IsObject() || HasErrors(response)) return Outcome::kFailed;
  auto episodes = response.FindMember("Episodes");
  if (episodes == response.MemberEnd() || !episodes->value.IsArray()) return Outcome::kFailed;
  bool allSucceeded = SuccessOf(response);
  for (const auto& episode : episodes->value.GetArray()) {
    if (!episode.IsObject() || HasErrors(episode)) return Outcome::kFailed;
    allSucceeded = allSucceeded && SuccessOf(episode);
  }
  // Some modes answer "Success":false without an error when no row groups
  // the record; its HRG of chapter U says so.
  bool found = true;
  if (response.HasMember("HRG")) {
    const char chapter = HrgChapter(response);
    found = chapter != 0 && chapter != 'U';
  } else {
    found = !episodes->value.Empty();
    for (const auto& episode : episodes->value.GetArray()) {
      const char chapter = HrgChapter(episode);
      if (chapter == 0 || chapter == 'U') found = false;
    }
  }
  if (!found) return Outcome::kNoHrg;
  return allSucceeded ? Outcome::kGrouped : Outcome::kFailed;
}

Outcome ClassifyAnswerText(std::string_view response) {
  rapidjson::Document document;
  document.Parse(response.data(), response.size());
  if (document.HasParseError()) return Outcome::kFailed;
  return ClassifyAnswer(document);
}

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kGrouped:
      return "grouped";
    case Outcome::kNoHrg:
      return "no HRG";
    case Outcome::kFailed:
      break;
  }
  return "failed";
}

}  // namespace tarrow::host
