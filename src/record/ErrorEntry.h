// One problem found in a record: the data item concerned, the offending value
// (or a free text), its position inside an array item and a message number of
// the message table. A record's ErrorList makes each one and holds its texts:
// an entry is a small view of them, valid while that list holds it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "record/ItemNames.h"

namespace tarrow {

class ErrorList;

struct ErrorEntry {
  std::string_view field() const {
    if (fieldSlot_ != kNoSlot) return kItemNameTexts[fieldSlot_];
    return texts_ == nullptr ? std::string_view() : std::string_view(Bytes(), Size(0));
  }
  // The offending value, or the message itself for a free-text error.
  std::string_view text() const {
    return texts_ == nullptr ? std::string_view() : std::string_view(Bytes() + FieldBytes(), Size(1));
  }
  // The position as the answer writes it: its decimal digits, empty when
  // the error has none.
  std::string index() const { return hasPosition ? std::to_string(position) : std::string(); }

  int32_t position = 0;  // when hasPosition
  uint8_t messageId = 0;
  uint8_t section = 0;
  bool hasPosition = false;

 private:
  friend class ErrorList;
  static constexpr uint8_t kNoSlot = 0xff;
  static_assert(kKnownItemCount < kNoSlot, "a known name's slot fits a byte");

  // The texts: two 32-bit sizes (the field's, which is 0 for a known one,
  // and the text's), then the field's bytes, then the text's.
  const char* Bytes() const { return texts_ + 2 * sizeof(uint32_t); }
  uint32_t Size(int which) const {
    if (texts_ == nullptr) return 0;
    uint32_t size;
    std::memcpy(&size, texts_ + which * sizeof(uint32_t), sizeof(size));
    return size;
  }
  size_t FieldBytes() const { return fieldSlot_ != kNoSlot ? 0 : Size(0); }

  // The field's slot among the known names, whose text outlives every
  // request; kNoSlot when the field's bytes are held in texts_.
  uint8_t fieldSlot_ = kNoSlot;
  // Null when the field is a known name and there is no text.
  const char* texts_ = nullptr;
};

static_assert(sizeof(ErrorEntry) <= 16, "a tiny episode's many blank errors stay small");

}  // namespace tarrow
