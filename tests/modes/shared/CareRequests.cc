/*
 * Turns a list of episodes into the JSON text of a grouping request, sends it through the shared
 * plugin host and wraps the answer for the tests. PrepareFrom has to run before Group, since
 * grouping uses the tables prepared last.
 */
#include "modes/shared/CareRequests.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "support/PluginHost.h"

namespace tarrow::testing::care {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteEpisode(Writer& writer, const Episode& episode) {
  writer.StartObject();
  for (const auto& [name, value] : episode) {
    writer.Key(name.c_str());
    // An item holds either one text or a list of codes, so whatever is not a string is written as
    // an array; an empty list becomes [] and is still sent.
    if (const std::string* text = std::get_if<std::string>(&value)) {
      writer.String(text->c_str());
    } else {
      writer.StartArray();
      for (const std::string& code : std::get<Codes>(value)) writer.String(code.c_str());
      writer.EndArray();
    }
  }
  writer.EndObject();
}

}  // namespace

// Episodes keep their order, which lets tests match response indexes to the days sent.
ResponseView Group(const std::string& group, const std::vector<Episode>& episodes,
                   const std::vector<std::string>& extraEpisodeItems) {
  rapidjson::StringBuffer request;
  Writer writer(request);
  writer.StartObject();
  writer.Key("Group");
  writer.String(group.c_str());
  writer.Key("ExtraEpisodeItems");
  writer.StartArray();
  for (const std::string& name : extraEpisodeItems) writer.String(name.c_str());
  writer.EndArray();
  writer.Key("Spell");
  writer.StartObject();
  writer.Key("Episodes");
  writer.StartArray();
  for (const Episode& episode : episodes) WriteEpisode(writer, episode);
  writer.EndArray();
  writer.EndObject();
  writer.EndObject();
  return ResponseView(PluginHost::Get().Process(request.GetString()));
}

void PrepareFrom(const std::string& directory) { PluginHost::Get().Prepare(directory); }

}  // namespace tarrow::testing::care
