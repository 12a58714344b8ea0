#include "record/ItemNames.h"

#include "util/CodeHash.h"

namespace tarrow {
namespace {

// An open-addressed index of the known names, filled once. The names are
// fixed, so a fixed seed cannot be turned against it: a name from a request
// probes at most the longest run the known names make.
class KnownNameIndex {
 public:
  KnownNameIndex() {
    for (size_t slot = 0; slot < kKnownItemCount; ++slot) {
      size_t i = Home(kItemNameTexts[slot]);
      while (slots_[i] != kEmpty) i = (i + 1) & kMask;
      slots_[i] = static_cast<uint8_t>(slot);
    }
  }

  int Find(std::string_view name) const {
    for (size_t i = Home(name);; i = (i + 1) & kMask) {
      const uint8_t slot = slots_[i];
      if (slot == kEmpty) return -1;
      if (SameBytes(kItemNameTexts[slot], name)) return slot;
    }
  }

 private:
  static constexpr size_t kSize = 512;  // a power of two, at most a quarter full
  static constexpr size_t kMask = kSize - 1;
  static constexpr uint8_t kEmpty = 0xFF;
  static_assert(kKnownItemCount < kEmpty && kKnownItemCount * 4 <= kSize);

  static size_t Home(std::string_view name) { return HashBytes(name, 0x9E3779B97F4A7C15ULL) & kMask; }

  std::array<uint8_t, kSize> slots_ = MakeEmpty();
  static constexpr std::array<uint8_t, kSize> MakeEmpty() {
    std::array<uint8_t, kSize> slots{};
    slots.fill(kEmpty);
    return slots;
  }
};

}  // namespace

int KnownItemSlot(std::string_view name) {
  static const KnownNameIndex index;
  return index.Find(name);
}

}  // namespace tarrow
