// The writers' character sink over a host buffer: characters beyond the
// capacity are counted but not stored, so the final position tells the full
// length. Flush stores the terminator, in the last byte when the text did not fit.
// Write and Room let a writer store a run of text without a check per character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarrow {

class FixedBufferStream {
 public:
  using Ch = char;

  FixedBufferStream(char* buffer, uint64_t capacity) : buffer_(buffer), capacity_(buffer ? capacity : 0) {}

  void Put(char c) {
    if (position_ < capacity_) buffer_[position_] = c;
    ++position_;
  }

  void Write(const char* text, size_t length) {
    if (length != 0 && length <= Left()) {
      std::memcpy(buffer_ + position_, text, length);
      position_ += length;
    } else {
      for (size_t i = 0; i < length; ++i) Put(text[i]);
    }
  }

  // Where to write up to `count` * `each` + `extra` characters directly,
  // or null when they might not all fit. Advance() then takes the end of
  // what was written.
  char* Room(size_t count, size_t each, size_t extra) {
    const uint64_t left = Left();
    if (left < extra || (left - extra) / each < count) return nullptr;
    return buffer_ + position_;
  }
  void Advance(char* end) { position_ = static_cast<uint64_t>(end - buffer_); }

  void Flush() {
    if (capacity_ == 0) return;  // nowhere to put a terminator
    if (position_ < capacity_) {
      buffer_[position_++] = '\0';
    } else {
      buffer_[capacity_ - 1] = '\0';
    }
  }

  uint64_t position() const { return position_; }

  // Unused by the writer, but part of the stream concept it expects.
  char Peek() const { return '\0'; }
  char Take() { return '\0'; }
  size_t Tell() const { return static_cast<size_t>(position_); }
  char* PutBegin() { return nullptr; }
  size_t PutEnd(char*) { return 0; }

 private:
  uint64_t Left() const { return position_ < capacity_ ? capacity_ - position_ : 0; }

  char* buffer_;
  uint64_t capacity_;
  uint64_t position_ = 0;
};

}  // namespace tarrow
