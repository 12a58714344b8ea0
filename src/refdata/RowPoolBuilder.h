// Gathers the gates and rows of a trigger or combination table as they are
// read and lays them out once reading ends, into one RowPool. Each trigger
// value's gates and then their rows sit side by side in one block, in file
// order, so that selecting from a value reads one short run of memory; every
// row's texts go into one text block. Rows are staged as offsets and copied
// once, so loading makes no allocation per row; the texts are written into
// the pool's own text block as they are read (why: bench/HISTORY.md).
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <vector>

#include "refdata/ReferenceData.h"

namespace tarrow {

class RowPoolBuilder {
 public:
  // Adds a gate under `gateRule` after the earlier gates of value `value`
  // (values are numbered densely from 0); answers the gate's number.
  uint32_t AddGate(uint32_t value, const Rule* gateRule);
  const Rule* GateRule(uint32_t gate) const { return gateRules_[gate]; }

  // Adds a row to group `group`: a gate's number, or for a table without
  // gates any number below the count that LayRows is given.
  void Add(uint32_t group, std::string_view hrg, std::string_view detail, const Rule* rule, int32_t line);

  // Lays the gates and rows out into `pool`, answering the gate list of each
  // of the `values` values.
  std::vector<GateList> LayGates(RowPool& pool, size_t values);
  // For a table without gates: lays the rows out into `pool`, group by
  // group, answering each of the `groups` groups' rows.
  std::vector<std::span<const TriggerEntry>> LayRows(RowPool& pool, size_t groups);

  // Where each item goes when items are laid out group by group, keeping
  // their order within a group; `group[i]` is below `groups`.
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
  // Copies the rows into their places in `pool`, the rows of group g from
  // `first[g]` on, and the texts; frees what was staged.
  void PlaceRows(RowPool& pool, std::vector<TriggerEntry*> first);

  std::vector<uint32_t> gateValues_;
  std::vector<const Rule*> gateRules_;
  // Staged in chunks rather than one growing array, so that the copies a
  // growing array leaves behind do not stay resident once loading is done.
  std::deque<Staged> staged_;
  std::vector<char> text_;
};

}  // namespace tarrow
