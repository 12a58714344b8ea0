/*
 * Gathers the facts of one parsed answer, first from the spell and then from its episodes, and
 * takes the outcome from ClassifyAnswer. An answer that is not an object with Success returns
 * early, with outcome still at its default, failed.
 */
#include "host/AnswerFacts.h"

namespace tarrow::host {

namespace {

using rapidjson::Value;

std::string_view TextOf(const Value& object, const char* name) {
  if (!object.IsObject()) return {};
  auto member = object.FindMember(name);
  if (member == object.MemberEnd() || !member->value.IsString()) return {};
  return {member->value.GetString(), member->value.GetStringLength()};
}

// The caller must pass an object, since FindMember may not be called on any other value.
void ReadErrors(const Value& object, std::vector<AnswerFacts::Error>& errors) {
  auto member = object.FindMember("Errors");
  if (member == object.MemberEnd() || !member->value.IsArray()) return;
  for (const auto& error : member->value.GetArray())
    errors.push_back({TextOf(error, "Field"), TextOf(error, "Message")});
}

}  // namespace

AnswerFacts AnswerFacts::Read(const Value& response) {
  AnswerFacts facts;
  facts.usable = response.IsObject() && response.HasMember("Success");
  if (!facts.usable) return facts;
  ReadErrors(response, facts.errors);
  auto spellHrg = response.FindMember("HRG");
  if (spellHrg != response.MemberEnd() && spellHrg->value.IsString()) facts.hrgs.push_back(TextOf(response, "HRG"));
  auto episodes = response.FindMember("Episodes");
  if (episodes != response.MemberEnd() && episodes->value.IsArray()) {
    // Decided before the loop, because the loop itself fills hrgs: tested inside it, only the
    // first episode's HRG would be added.
    const bool episodeHrgs = facts.hrgs.empty();
    for (const auto& episode : episodes->value.GetArray()) {
      // Counted before the object check, so hrgs can be shorter than episodes.
      ++facts.episodes;
      if (!episode.IsObject()) continue;
      ReadErrors(episode, facts.errors);
      if (episodeHrgs) facts.hrgs.push_back(TextOf(episode, "HRG"));
    }
  }
  facts.outcome = ClassifyAnswer(response);
  return facts;
}

}  // namespace tarrow::host
