/*
 * Turns rows staged in reading order into one block of 64-bit words grouped by gate or by group.
 * Gates and rows are first only counted and staged; a Lay call then sizes the block once, works
 * out where each group's rows start, and has PlaceRows construct them there. A gate must be added
 * before its rows, because its number is their group, and laying out empties the staged rows and
 * text, so it comes last.
 */
#include "refdata/RowPoolBuilder.h"

#include <new>

namespace tarrow {
namespace {

// Words of the pool's block that `n` objects of type T take.
template <typename T>
size_t Words(size_t n) {
  // Whole-word sizes let gates and rows follow one another in the block without padding or
  // misalignment.
  static_assert(sizeof(T) % sizeof(uint64_t) == 0 && alignof(T) <= alignof(uint64_t));
  return n * (sizeof(T) / sizeof(uint64_t));
}

template <typename T>
T* At(RowPool& pool, size_t word) {
  return reinterpret_cast<T*>(pool.block.data() + word);
}

}  // namespace

uint32_t RowPoolBuilder::AddGate(uint32_t value, const Rule* gateRule) {
  gateValues_.push_back(value);
  gateRules_.push_back(gateRule);
  return static_cast<uint32_t>(gateRules_.size() - 1);
}

void RowPoolBuilder::Add(uint32_t group, std::string_view hrg, std::string_view detail, const Rule* rule,
                         int32_t line) {
  // An offset is staged, not a pointer, because text_ may move as later rows are appended.
  const auto offset = static_cast<uint32_t>(text_.size());
  text_.insert(text_.end(), hrg.begin(), hrg.end());
  text_.insert(text_.end(), detail.begin(), detail.end());
  staged_.push_back(Staged{group, offset, static_cast<uint32_t>(hrg.size()), static_cast<uint32_t>(detail.size()),
                           rule, line});
}

std::vector<uint32_t> RowPoolBuilder::PlacesByGroup(std::span<const uint32_t> group, size_t groups) {
  std::vector<uint32_t> next(groups + 1, 0);
  for (uint32_t g : group) ++next[g + 1];
  // Running totals turn the counts into each group's first place. For groups {1, 0, 1} the starts
  // are 0 and 1, and the places come out as {1, 0, 2}.
  for (size_t g = 1; g <= groups; ++g) next[g] += next[g - 1];
  std::vector<uint32_t> place(group.size());
  for (size_t i = 0; i < group.size(); ++i) place[i] = next[group[i]]++;
  return place;
}

void RowPoolBuilder::PlaceRows(RowPool& pool, std::vector<TriggerEntry*> first) {
  // The texts were staged where they stay: rows are placed once they no
  // longer move.
  pool.text = std::move(text_);
  const char* text = pool.text.data();
  for (const Staged& row : staged_) {
    // Each group's pointer advances past the row just built, so rows of one group keep their
    // staged order even when groups interleave.
    new (first[row.group]++) TriggerEntry{std::string_view(text + row.hrg, row.hrgSize), row.rule, row.detailSize,
                                          row.line};
  }
  staged_ = {};
}

std::vector<GateList> RowPoolBuilder::LayGates(RowPool& pool, size_t values) {
  const size_t gates = gateRules_.size();
  std::vector<uint32_t> rowCount(gates, 0);
  for (const Staged& row : staged_) ++rowCount[row.group];
  // The gates in value order, each value's in the order they were added.
  std::vector<uint32_t> byValue(gates);
  const std::vector<uint32_t> place = PlacesByGroup(gateValues_, values);
  // Inverts the places: byValue gives the gate at each position, so gates with values {1, 0, 1}
  // are visited as 1, 0, 2.
  for (size_t g = 0; g < gates; ++g) byValue[place[g]] = static_cast<uint32_t>(g);

  // The block gets its full size before any address is taken; resizing it later would invalidate
  // the ranges handed out.
  pool.block.assign(Words<TriggerGate>(gates) + Words<TriggerEntry>(staged_.size()), 0);
  // A value that has no gates keeps an empty list.
  std::vector<GateList> lists(values);
  std::vector<TriggerEntry*> firstRow(gates);
  size_t word = 0;
  for (size_t i = 0; i < gates;) {
    const uint32_t value = gateValues_[byValue[i]];
    size_t end = i;
    while (end < gates && gateValues_[byValue[end]] == value) ++end;
    TriggerGate* gate = At<TriggerGate>(pool, word);
    word += Words<TriggerGate>(end - i);
    lists[value] = GateList(gate, end - i);
    for (; i < end; ++i, ++gate) {
      const uint32_t g = byValue[i];
      firstRow[g] = At<TriggerEntry>(pool, word);
      // The gate's range is set before its rows exist; their address and count are already known,
      // and PlaceRows fills them in.
      new (gate) TriggerGate{gateRules_[g], std::span<const TriggerEntry>(firstRow[g], rowCount[g])};
      word += Words<TriggerEntry>(rowCount[g]);
    }
  }
  PlaceRows(pool, std::move(firstRow));
  gateValues_ = {};
  gateRules_ = {};
  return lists;
}

std::vector<std::span<const TriggerEntry>> RowPoolBuilder::LayRows(RowPool& pool, size_t groups) {
  std::vector<uint32_t> rowCount(groups, 0);
  for (const Staged& row : staged_) ++rowCount[row.group];
  pool.block.assign(Words<TriggerEntry>(staged_.size()), 0);
  std::vector<std::span<const TriggerEntry>> ranges(groups);
  std::vector<TriggerEntry*> firstRow(groups);
  size_t word = 0;
  for (size_t g = 0; g < groups; ++g) {
    firstRow[g] = At<TriggerEntry>(pool, word);
    // A group without rows gets an empty range and takes no words.
    ranges[g] = {firstRow[g], rowCount[g]};
    word += Words<TriggerEntry>(rowCount[g]);
  }
  PlaceRows(pool, std::move(firstRow));
  return ranges;
}

}  // namespace tarrow
