#include "modes/apc/SpellChecks.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "engine/TextRules.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

// Appends a spell-check error the first time its check fails in the spell.
void ReportOnce(DataRecord& spell, bool& reported, const char* field, int32_t messageId) {
  if (reported) return;
  reported = true;
  spell.errors.emplace_back(field, "", messageId);
}

bool SameItem(const DataRecord& x, const DataRecord& y, ItemKey name) {
  const std::string* a = x.FindItem(name);
  const std::string* b = y.FindItem(name);
  return a != nullptr && b != nullptr && *a == *b;
}

}  // namespace

bool RunSpellChecks(SpellData& data, const std::vector<std::string>& consistencyFields) {
  DataRecord& spell = data.spell;
  const std::vector<DataRecord>& episodes = data.episodes;
  bool ok = true;
  if (episodes.empty() || episodes.size() > static_cast<size_t>(kMaxSpellEpisodes)) {
    spell.errors.emplace_back("", "", kMsgSpellTooLong);
    ok = false;
    if (episodes.empty()) return ok;
  }

  // On the request's arena: a heap call per episode would cost more than the check.
  std::pmr::unordered_set<std::string_view> seenIds(&data.arena);
  if (const std::string* id = episodes.front().FindItem(item::kId)) seenIds.insert(*id);
  std::vector<bool> inconsistent(consistencyFields.size(), false);
  std::vector<ItemKey> consistencyKeys;
  consistencyKeys.reserve(consistencyFields.size());
  for (const std::string& field : consistencyFields) consistencyKeys.push_back(ItemKey::Of(field));
  bool fallReported = false;
  bool riseReported = false;
  bool duplicateReported = false;

  for (size_t i = 1; i < episodes.size(); ++i) {
    const DataRecord& x = data.Episode(i - 1);
    const DataRecord& y = data.Episode(i);
    for (size_t f = 0; f < consistencyFields.size(); ++f) {
      if (SameItem(x, y, consistencyKeys[f])) continue;
      ok = false;
      if (!inconsistent[f]) {
        inconsistent[f] = true;
        spell.errors.emplace_back(consistencyFields[f], "", kMsgInconsistent);
      }
    }
    const std::string* ageX = x.FindItem(item::kAge);
    const std::string* ageY = y.FindItem(item::kAge);
    if (ageX == nullptr || ageY == nullptr) {
      spell.errors.emplace_back("Age", "Age must be present in every episode");
      return false;
    }
    // 64-bit so that extreme ages and durations cannot overflow.
    const int64_t a = ReadLeadingInt(*ageX);
    const int64_t b = ReadLeadingInt(*ageY);
    const std::string* duration = x.FindItem(item::kEpiDur);
    const int64_t d = duration != nullptr ? ReadLeadingInt(*duration) : 0;
    if (b < a) {
      ok = false;
      ReportOnce(spell, fallReported, "Age", kMsgFalls);
    }
    // A year of age may pass per 365 days of stay, plus one for a birthday on the way.
    if (b - a > (d + 365) / 365) {
      ok = false;
      ReportOnce(spell, riseReported, "Age", kMsgRises);
    }
    const std::string* idX = x.FindItem(item::kId);
    const std::string* idY = y.FindItem(item::kId);
    if (idX != nullptr && idY != nullptr && !seenIds.insert(*idY).second) {
      ok = false;
      ReportOnce(spell, duplicateReported, "Id", kMsgNotUnique);
    }
  }
  return ok;
}

}  // namespace tarrow
