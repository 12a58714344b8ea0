#include "refdata/RowPoolBuilder.h"

namespace tarrow {

void RowPoolBuilder::Add(uint32_t group, std::string_view hrg, std::string_view detail, const Rule* rule,
                         int32_t line) {
  const auto offset = static_cast<uint32_t>(text_.size());
  text_.insert(text_.end(), hrg.begin(), hrg.end());
  text_.insert(text_.end(), detail.begin(), detail.end());
  staged_.push_back(Staged{group, offset, static_cast<uint32_t>(hrg.size()), static_cast<uint32_t>(detail.size()),
                           rule, line});
}

std::vector<uint32_t> RowPoolBuilder::PlacesByGroup(std::span<const uint32_t> group, size_t groups) {
  std::vector<uint32_t> next(groups + 1, 0);
  for (uint32_t g : group) ++next[g + 1];
  for (size_t g = 1; g <= groups; ++g) next[g] += next[g - 1];
  std::vector<uint32_t> place(group.size());
  for (size_t i = 0; i < group.size(); ++i) place[i] = next[group[i]]++;
  return place;
}

std::vector<std::span<const TriggerEntry>> RowPoolBuilder::Lay(RowPool& pool, std::span<const uint32_t> place) {
  // Rows by the place of their group, then in file order.
  std::vector<uint32_t> placed(staged_.size());
  for (size_t i = 0; i < staged_.size(); ++i) placed[i] = place[staged_[i].group];
  const std::vector<uint32_t> rowPlace = PlacesByGroup(placed, place.size());

  pool.text = std::move(text_);
  pool.rows.assign(staged_.size(), TriggerEntry{});
  const char* text = pool.text.data();
  for (size_t i = 0; i < staged_.size(); ++i) {
    const Staged& row = staged_[i];
    pool.rows[rowPlace[i]] = TriggerEntry{std::string_view(text + row.hrg, row.hrgSize),
                                          std::string_view(text + row.hrg + row.hrgSize, row.detailSize), row.rule,
                                          row.line};
  }

  std::vector<std::span<const TriggerEntry>> ranges(place.size());
  std::vector<uint32_t> count(place.size(), 0);
  for (const Staged& row : staged_) ++count[row.group];
  // A group's first row is the lowest place among its rows: the rows of
  // earlier places come first.
  std::vector<uint32_t> first(place.size() + 1, 0);
  std::vector<uint32_t> countByPlace(place.size(), 0);
  for (size_t g = 0; g < place.size(); ++g) countByPlace[place[g]] = count[g];
  for (size_t p = 0; p < place.size(); ++p) first[p + 1] = first[p] + countByPlace[p];
  for (size_t g = 0; g < place.size(); ++g) ranges[g] = {pool.rows.data() + first[place[g]], count[g]};
  staged_.clear();
  text_.clear();
  return ranges;
}

}  // namespace tarrow
