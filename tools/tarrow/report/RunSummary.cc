/*
 * Turns each record's facts into counted text keys and, at the end of a run, turns those keys back
 * into one JSON summary. The tally functions break a record into AddTally calls, which join kind,
 * mode and name into a key; RunSummaryJson splits each key with TallyParts and files its count
 * under the mode by kind. The kind names bind the two halves: a new kind needs a branch in
 * RunSummaryJson, or its counts are dropped.
 */
#include "report/RunSummary.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>

namespace tarrow::tool {

namespace {


constexpr char kSeparator = '\x1f';
// Kind "hrg", mode "M" and part "X1" give hrg, M and X1 with a separator between neighbours. Both
// separators are written even when mode or part is empty, so a key has at least three parts, as
// RunSummaryJson requires.
void AppendKey(std::string& key, std::string_view kind, std::string_view mode, std::string_view part,
               std::string_view part2) {
  key.append(kind).push_back(kSeparator);
  key.append(mode).push_back(kSeparator);
  key.append(part);
  if (!part2.empty()) key.append(1, kSeparator).append(part2);
}

constexpr Outcome kOutcomes[] = {Outcome::kGrouped, Outcome::kNoHrg, Outcome::kFailed};

// One entry of a list by count: {"<name>": value, "Count": n}.
struct Counted {
  std::string name;
  uint64_t count = 0;
};

// Largest first, then by name, so that equal counts keep one order.
void SortByCount(std::vector<Counted>& list) {
  std::sort(list.begin(), list.end(), [](const Counted& a, const Counted& b) {
    return a.count != b.count ? a.count > b.count : a.name < b.name;
  });
}

struct ModeTotals {
  // Indexed by the numeric value of Outcome, so the enumerators must stay within 0 to 2.
  uint64_t outcomes[3] = {0, 0, 0};
  std::vector<Counted> hrgs, chapters, fields, messages;
  std::vector<std::pair<uint64_t, uint64_t>> episodes;  // episodes in a spell, spells
};

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void WriteText(Writer& writer, std::string_view text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Takes the list by value, so sorting leaves the caller's order alone.
void WriteCounted(Writer& writer, const char* key, const char* name, std::vector<Counted> list) {
  SortByCount(list);
  writer.Key(key);
  writer.StartArray();
  for (const Counted& entry : list) {
    writer.StartObject();
    writer.Key(name);
    WriteText(writer, entry.name);
    writer.Key("Count");
    writer.Uint64(entry.count);
    writer.EndObject();
  }
  writer.EndArray();
}

// Records is the sum of the three outcomes; the unreadable count is written separately and is not
// part of it.
void WriteOutcomes(Writer& writer, const uint64_t (&outcomes)[3]) {
  writer.Key("Records");
  writer.Uint64(outcomes[0] + outcomes[1] + outcomes[2]);
  for (Outcome outcome : kOutcomes) {
    writer.Key(OutcomeKey(outcome));
    writer.Uint64(outcomes[static_cast<int>(outcome)]);
  }
}

}  // namespace

const char* OutcomeKey(Outcome outcome) {
  switch (outcome) {
    case Outcome::kGrouped: return "Grouped";
    case Outcome::kNoHrg: return "NoHrg";
    case Outcome::kFailed: break;
  }
  return "Failed";
}

void AddTally(Tallies& tallies, uint64_t count, std::string_view kind, std::string_view mode, std::string_view part,
              std::string_view part2) {
  // The buffer keeps its capacity between calls, and the map's transparent comparison looks it up
  // as a view; a string is built for the map only when the key is new.
  thread_local std::string key;
  key.clear();
  AppendKey(key, kind, mode, part, part2);
  auto known = tallies.find(std::string_view(key));
  if (known != tallies.end()) known->second += count;
  else tallies.emplace(key, count);
}

std::vector<std::string_view> TallyParts(std::string_view key) {
  std::vector<std::string_view> parts;
  // Empty parts are kept: "release", an empty mode and "R1" give three parts, so the label stays
  // at index 2.
  for (size_t start = 0;;) {
    const size_t end = key.find(kSeparator, start);
    parts.push_back(key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A record with several HRGs adds one to hrg and chapter for each, so those counts can exceed the
// number of records, while outcome and episodes get one each. The chapter is the HRG's first
// character; empty HRGs are skipped so that neither list gains a nameless entry.
void TallyAnswer(std::string_view mode, const AnswerFacts& facts, Tallies& tallies) {
  AddTally(tallies, 1, "outcome", mode, OutcomeKey(facts.outcome));
  for (std::string_view hrg : facts.hrgs) {
    if (hrg.empty()) continue;
    AddTally(tallies, 1, "hrg", mode, hrg);
    AddTally(tallies, 1, "chapter", mode, hrg.substr(0, 1));
  }
  for (const auto& error : facts.errors) {
    AddTally(tallies, 1, "field", mode, error.field);
    AddTally(tallies, 1, "message", mode, error.message);
  }
  AddTally(tallies, 1, "episodes", mode, std::to_string(facts.episodes));
}

void TallyFailure(std::string_view mode, std::string_view field, std::string_view message, size_t episodes,
                  Tallies& tallies) {
  AddTally(tallies, 1, "outcome", mode, OutcomeKey(Outcome::kFailed));
  AddTally(tallies, 1, "field", mode, field);
  AddTally(tallies, 1, "message", mode, message);
  AddTally(tallies, 1, "episodes", mode, std::to_string(episodes));
}

void TallyRelease(std::string_view release, Tallies& tallies) { AddTally(tallies, 1, "release", "", release); }

std::string_view SummaryMode(std::string_view mode, const std::vector<std::string>& known) {
  // The result views the string in `known`, or a literal, and not `mode`, so it depends on `known`
  // staying alive and unchanged.
  for (const std::string& name : known)
    if (name == mode) return name;
  return "other";
}

std::string RunSummaryJson(const Tallies& tallies, uint64_t unreadable) {
  std::map<std::string, ModeTotals, std::less<>> modes;
  std::vector<Counted> releases;
  uint64_t totals[3] = {0, 0, 0};
  for (const auto& [key, count] : tallies) {
    const auto parts = TallyParts(key);
    if (parts.size() < 3) continue;
    const std::string_view kind = parts[0];
    const std::string name(parts[2]);
    // Releases are taken out first because their mode is empty; going on would create a nameless
    // entry in Modes.
    if (kind == "release") {
      releases.push_back({name, count});
      continue;
    }
    auto known = modes.find(parts[1]);
    ModeTotals& mode = known != modes.end() ? known->second : modes[std::string(parts[1])];
    if (kind == "outcome") {
      for (Outcome outcome : kOutcomes)
        if (name == OutcomeKey(outcome)) {
          mode.outcomes[static_cast<int>(outcome)] += count;
          totals[static_cast<int>(outcome)] += count;
        }
    } else if (kind == "hrg") {
      mode.hrgs.push_back({name, count});
    } else if (kind == "chapter") {
      mode.chapters.push_back({name, count});
    } else if (kind == "field") {
      mode.fields.push_back({name, count});
    } else if (kind == "message") {
      mode.messages.push_back({name, count});
    } else if (kind == "episodes") {
      mode.episodes.emplace_back(std::stoull(name), count);
    }
  }

  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.SetIndent(' ', 2);
  writer.StartObject();
  WriteOutcomes(writer, totals);
  writer.Key("Unreadable");
  writer.Uint64(unreadable);
  writer.Key("Modes");
  writer.StartArray();
  for (auto& [name, mode] : modes) {
    writer.StartObject();
    writer.Key("Mode");
    WriteText(writer, name);
    WriteOutcomes(writer, mode.outcomes);
    WriteCounted(writer, "Hrgs", "Hrg", mode.hrgs);
    WriteCounted(writer, "Chapters", "Chapter", mode.chapters);
    WriteCounted(writer, "ErrorsByField", "Field", mode.fields);
    WriteCounted(writer, "ErrorsByMessage", "Message", mode.messages);
    // The tallies are ordered as text, where "10" comes before "2", so the pairs are sorted again
    // as numbers.
    std::sort(mode.episodes.begin(), mode.episodes.end());
    writer.Key("EpisodesPerSpell");
    writer.StartArray();
    for (const auto& [episodes, spells] : mode.episodes) {
      writer.StartObject();
      writer.Key("Episodes");
      writer.Uint64(episodes);
      writer.Key("Count");
      writer.Uint64(spells);
      writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
  if (!releases.empty()) WriteCounted(writer, "Releases", "Release", releases);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace tarrow::tool
