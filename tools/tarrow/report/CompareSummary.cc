/*
 * Sorts pairs of answers into kinds of change, counts them under composite tally keys, and turns
 * the finished tallies into JSON and then into words. TallyChange and TallyUnchanged write keys of
 * the form "change", mode, kind; TallyChange also writes "move", mode, old HRG, new HRG.
 * CompareSummaryJson takes these keys apart again, so both sides must agree on the order of the
 * parts. CompareSummaryText works from that JSON alone and not from the tallies.
 */
#include "report/CompareSummary.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace tarrow::tool {

namespace {

// Also the order of the kinds in the JSON. The enum values index the arrays of five counts, so a
// further kind needs a place here, a name in ChangeName and larger arrays.
constexpr Change kChanges[] = {Change::kUnchanged, Change::kChangedCoreHrg, Change::kChangedOtherOutputs,
                               Change::kNewlyFailing, Change::kNewlyGrouped};

struct Transition {
  std::string before;
  std::string after;
  uint64_t count = 0;
};

// One mode's share of the summary: counts indexed by Change, and one entry per distinct pair of
// old and new HRG.
struct ModeChanges {
  uint64_t changes[5] = {0, 0, 0, 0, 0};
  std::vector<Transition> transitions;
};

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void WriteText(Writer& writer, std::string_view text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Records is the sum of the five counts rather than a count of its own, so the two cannot
// disagree. The reference to an array of exactly five makes the compiler refuse any other size.
void WriteChanges(Writer& writer, const uint64_t (&changes)[5]) {
  uint64_t records = 0;
  for (uint64_t count : changes) records += count;
  writer.Key("Records");
  writer.Uint64(records);
  for (Change change : kChanges) {
    writer.Key(ChangeName(change));
    writer.Uint64(changes[static_cast<int>(change)]);
  }
}

}  // namespace

const char* ChangeName(Change change) {
  switch (change) {
    case Change::kUnchanged: return "Unchanged";
    case Change::kChangedCoreHrg: return "ChangedCoreHrg";
    case Change::kChangedOtherOutputs: return "ChangedOtherOutputs";
    case Change::kNewlyFailing: return "NewlyFailing";
    case Change::kNewlyGrouped: break;
  }
  return "NewlyGrouped";
}

Change TallyChange(std::string_view mode, const AnswerFacts& before, const AnswerFacts& after, Tallies& tallies) {
  // The fallback when neither the outcome nor the HRGs explain the difference; the caller has
  // already found that the two texts differ.
  Change change = Change::kChangedOtherOutputs;
  if (after.outcome == Outcome::kFailed && before.outcome != Outcome::kFailed) change = Change::kNewlyFailing;
  else if (after.outcome == Outcome::kGrouped && before.outcome != Outcome::kGrouped) change = Change::kNewlyGrouped;
  else if (before.hrgs != after.hrgs) change = Change::kChangedCoreHrg;
  AddTally(tallies, 1, "change", mode, ChangeName(change));
  // Compares by position up to the longer list, a missing place counting as an empty HRG. With A,
  // B before and A after, place 0 is equal and adds nothing, while place 1 adds a move from B to
  // empty. This runs whatever the kind of change, so a newly failing record can add transitions
  // too.
  for (size_t i = 0; i < std::max(before.hrgs.size(), after.hrgs.size()); ++i) {
    const std::string_view from = i < before.hrgs.size() ? before.hrgs[i] : std::string_view();
    const std::string_view to = i < after.hrgs.size() ? after.hrgs[i] : std::string_view();
    // The marker keeps the last part from being empty: a move from B to nothing ends in ">".
    if (from != to) AddTally(tallies, 1, "move", mode, from, std::string(1, '>') + std::string(to));
  }
  return change;
}

void TallyUnchanged(std::string_view mode, Tallies& tallies, uint64_t count) {
  AddTally(tallies, count, "change", mode, ChangeName(Change::kUnchanged));
}

std::string CompareSummaryJson(const Tallies& tallies, uint64_t unreadable) {
  std::map<std::string, ModeChanges, std::less<>> modes;
  uint64_t totals[5] = {0, 0, 0, 0, 0};
  for (const auto& [key, count] : tallies) {
    const auto parts = TallyParts(key);
    // Both kinds of key read here have at least three parts; shorter ones are passed over before
    // parts[1] and parts[2] are touched.
    if (parts.size() < 3) continue;
    // The transparent comparison of the map lets a view be looked up directly, so a string is
    // built only for a mode not met before.
    auto known = modes.find(parts[1]);
    ModeChanges& mode = known != modes.end() ? known->second : modes[std::string(parts[1])];
    if (parts[0] == "change") {
      for (Change change : kChanges)
        if (parts[2] == ChangeName(change)) {
          // Added to the mode and to the totals together, which keeps the top-level counts equal
          // to the sums over the modes.
          mode.changes[static_cast<int>(change)] += count;
          totals[static_cast<int>(change)] += count;
        }
    } else if (parts[0] == "move") {
      // The new HRG is the last part after its '>' marker, which keeps an
      // empty old HRG apart from the new one.
      const std::string_view to = parts.size() > 3 ? parts[3].substr(1) : std::string_view();
      mode.transitions.push_back({std::string(parts[2]), std::string(to), count});
    }
  }

  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.SetIndent(' ', 2);
  writer.StartObject();
  WriteChanges(writer, totals);
  writer.Key("Unreadable");
  writer.Uint64(unreadable);
  writer.Key("Modes");
  writer.StartArray();
  for (auto& [name, mode] : modes) {
    // The counts are swapped between the sides and the names are not, giving falling counts and,
    // among equal counts, rising old and then new HRG. For counts 5 and 3 the test is 3 < 5, so
    // the 5 comes first. The ties make the output order independent of how the tallies were
    // ordered.
    std::sort(mode.transitions.begin(), mode.transitions.end(), [](const Transition& a, const Transition& b) {
      return std::tie(b.count, a.before, a.after) < std::tie(a.count, b.before, b.after);
    });
    writer.StartObject();
    writer.Key("Mode");
    WriteText(writer, name);
    WriteChanges(writer, mode.changes);
    writer.Key("Transitions");
    writer.StartArray();
    for (const Transition& transition : mode.transitions) {
      writer.StartObject();
      writer.Key("Old");
      WriteText(writer, transition.before);
      writer.Key("New");
      WriteText(writer, transition.after);
      writer.Key("Count");
      writer.Uint64(transition.count);
      writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// Expects the output of CompareSummaryJson: members are read without checking that they exist or
// have the right type.
std::string CompareSummaryText(const std::string& json) {
  rapidjson::Document summary;
  summary.Parse(json.c_str());
  // Serves the whole summary and a single mode alike, because WriteChanges gives both the same
  // members.
  auto line = [](const rapidjson::Value& counts) {
    return std::to_string(counts["Records"].GetUint64()) + " compared, " +
           std::to_string(counts["Unchanged"].GetUint64()) + " unchanged, " +
           std::to_string(counts["ChangedCoreHrg"].GetUint64()) + " changed core HRG, " +
           std::to_string(counts["ChangedOtherOutputs"].GetUint64()) + " changed other outputs only, " +
           std::to_string(counts["NewlyFailing"].GetUint64()) + " newly failing, " +
           std::to_string(counts["NewlyGrouped"].GetUint64()) + " newly grouped";
  };
  std::string text = "tarrow compare: " + line(summary) + "\n";
  for (const auto& mode : summary["Modes"].GetArray()) {
    text += "  " + std::string(mode["Mode"].GetString()) + ": " + line(mode) + "\n";
    for (const auto& move : mode["Transitions"].GetArray()) {
      const std::string from = move["Old"].GetString();
      const std::string to = move["New"].GetString();
      // An empty HRG means that this side had none at that place, and is spelled out so that the
      // arrow has text on both ends.
      text += "    " + (from.empty() ? std::string("none") : from) + " -> " + (to.empty() ? std::string("none") : to) +
              "  " + std::to_string(move["Count"].GetUint64()) + "\n";
    }
  }
  return text;
}

}  // namespace tarrow::tool
