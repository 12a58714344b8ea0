// Gathers the rows of a trigger or combination table as they are read and
// lays them out once reading ends, into one RowPool: the rows of a group side
// by side in file order, the groups in the order the caller gives, and every
// row's texts in one block. Rows are staged as offsets and copied once, so
// loading makes no allocation per row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "refdata/ReferenceData.h"

namespace tarrow {

class RowPoolBuilder {
 public:
  // Adds a row to group `group`: any number below the count that Lay is given.
  void Add(uint32_t group, std::string_view hrg, std::string_view detail, const Rule* rule, int32_t line);

  // Lays the rows out into `pool.rows` and `pool.text`, group `g` at place
  // `place[g]` (the places a permutation of 0..n-1, n = place.size()), and
  // answers each group's rows, indexed by group.
  std::vector<std::span<const TriggerEntry>> Lay(RowPool& pool, std::span<const uint32_t> place);

  // Counts `group[i]` for every i below the groups' number `groups`, and
  // answers where each item goes when items are laid out by group, in their
  // order within a group.
  static std::vector<uint32_t> PlacesByGroup(std::span<const uint32_t> group, size_t groups);

 private:
  struct Staged {
    uint32_t group;
    uint32_t hrg;  // offset of the texts in text_; the detail follows the HRG
    uint32_t hrgSize;
    uint32_t detailSize;
    const Rule* rule;
    int32_t line;
  };
  std::vector<Staged> staged_;
  std::vector<char> text_;
};

}  // namespace tarrow
