// Everything one request carries, as a mode receives it: the spell record,
// the episode records in request order, the record whose items are written as
// the spell's output, and (admitted care only) the episode behind each element
// of the assembled spell procedure list. Lives for one request; the pointers
// point into the same bundle, so `episodes` is not resized once filled.
//
// The records the decoder builds take their table entries and lists from
// `arena`, which starts in a block inside the bundle and is released as a
// whole with it: a request's many small items cost no heap call each. It is
// declared before the records so that it outlives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "record/DataRecord.h"
#include "record/RequestArena.h"

namespace tarrow {

struct SpellData {
  SpellData() = default;
  SpellData(const SpellData&) = delete;
  SpellData& operator=(const SpellData&) = delete;

 private:
  alignas(std::max_align_t) std::byte initialBlock_[16 * 1024];

 public:
  RequestArena arena{initialBlock_, sizeof(initialBlock_)};
  DataRecord spell{&arena};
  DataRecord* outputSpell = &spell;
  std::vector<DataRecord> episodes;
  std::vector<DataRecord*> episodeRefs;

  // Episodes that repeat an earlier episode exactly may read that episode's
  // record instead of a grouped one of their own (ShareRepeatedEpisodes):
  // sharedWith[i] is the episode whose record episode i reads, i itself when
  // it reads its own. Empty when no episode shares.
  std::vector<uint32_t> sharedWith;

  bool Shares(size_t i) const { return !sharedWith.empty() && sharedWith[i] != i; }
  // The record episode i reads.
  const DataRecord& Episode(size_t i) const { return episodes[sharedWith.empty() ? i : sharedWith[i]]; }
  DataRecord& Episode(size_t i) { return episodes[sharedWith.empty() ? i : sharedWith[i]]; }
  // Keeps episode i's record to itself, for a change that is its alone: the
  // first later episode that reads it gets a copy, and the others read that.
  void Unshare(size_t i);
};

// In a spell of more than `fewest` episodes, lets each episode whose record
// is exactly that of an earlier one, as decoded (the same items and lists,
// no errors and no trace), share the earlier one's record. Grouping the
// shared records once then costs what the distinct episodes cost, so that a
// request of many repeated tiny episodes takes memory in proportion to its
// bytes. Only for a mode whose episodes group each on its own.
void ShareRepeatedEpisodes(SpellData& data, size_t fewest);

// The `fewest` of the modes whose requests carry one episode: a request of
// that many groups as it always did, every episode on its own record.
inline constexpr size_t kEpisodesBeforeSharing = 87;

}  // namespace tarrow
