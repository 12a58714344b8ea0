#include "record/SpellData.h"

#include <unordered_map>

#include "util/CodeHash.h"

namespace tarrow {
namespace {

uint64_t Combine(uint64_t hash, std::string_view bytes) { return HashBytes(bytes, MixBits(hash + bytes.size())); }

// A hash of what the decoder put in the record, independent of its tables' layout.
uint64_t RecordHash(const DataRecord& record) {
  uint64_t hash = 0;
  for (const auto& [name, value] : record.items.Sorted()) hash = Combine(Combine(hash, name), *value);
  hash = Combine(hash, "|");
  for (const auto& [name, values] : record.arrayItems.Sorted()) {
    hash = Combine(Combine(hash, name), std::to_string(values->size()));
    for (const std::string& value : *values) hash = Combine(hash, value);
  }
  return hash;
}

bool Shareable(const DataRecord& record) { return record.errors.empty() && record.trace == nullptr; }

bool SameRecord(const DataRecord& a, const DataRecord& b) {
  return a.success == b.success && a.items == b.items && a.arrayItems == b.arrayItems;
}

}  // namespace

void ShareRepeatedEpisodes(SpellData& data, size_t fewest) {
  data.sharedWith.clear();
  if (data.episodes.size() <= fewest) return;
  data.sharedWith.resize(data.episodes.size());
  // The first episode of each hash; a later one of the same hash but other
  // content keeps its own record.
  std::unordered_map<uint64_t, uint32_t> first;
  for (uint32_t i = 0; i < data.episodes.size(); ++i) {
    data.sharedWith[i] = i;
    const DataRecord& episode = data.episodes[i];
    if (!Shareable(episode)) continue;
    auto [it, added] = first.try_emplace(RecordHash(episode), i);
    if (!added && SameRecord(data.episodes[it->second], episode)) data.sharedWith[i] = it->second;
  }
}

void SpellData::Unshare(size_t i) {
  if (sharedWith.empty()) return;
  size_t copy = episodes.size();
  for (size_t j = i + 1; j < episodes.size(); ++j) {
    if (sharedWith[j] != i) continue;
    if (copy == episodes.size()) {
      copy = j;
      episodes[j] = episodes[i];
    }
    sharedWith[j] = static_cast<uint32_t>(copy);
  }
}

}  // namespace tarrow
