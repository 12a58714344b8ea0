/*
 * Keeps a record's errors in a linked list of growing chunks, with their texts in separate blocks.
 * Add() takes a blank entry from Append() and has SetTexts() fill in its field and text. Clearing
 * runs the other way, texts before chunks, since the entries hold the only pointers to the texts.
 * Copying rebuilds each entry in the list's own memory, while Steal() takes over the chunks as
 * they are.
 */
#include "record/ErrorList.h"

#include <cstring>
#include <limits>
#include <new>

#include "record/MessageTable.h"

namespace tarrow {
namespace {

constexpr uint32_t kFirstChunk = 4;
// The two sizes ahead of the bytes, where ErrorEntry::Size() and Bytes() expect them.
constexpr size_t kSizes = 2 * sizeof(uint32_t);

}  // namespace

ErrorEntry& ErrorList::emplace_back(std::string_view field, std::string_view freeText) {
  return Add(ItemKey{-1, field}, freeText, kMsgFreeText, 0, false);
}

ErrorEntry& ErrorList::Add(ItemKey field, std::string_view text, int32_t messageId, int32_t position,
                           bool hasPosition) {
  const int slot = field.KnownSlot();
  ErrorEntry& entry = Append();
  entry.position = position;
  // Stored in one byte, so message numbers must stay within 0 to 255.
  entry.messageId = static_cast<uint8_t>(messageId);
  entry.hasPosition = hasPosition;
  SetTexts(entry, field.text, slot, text);
  return entry;
}

ErrorEntry& ErrorList::Append() {
  Chunk* tail = Tail();
  // Chunks of 4 and 8 hold 12 entries, so the 13th opens a chunk of 16.
  if (tail == nullptr || tail->used == tail->capacity) {
    const uint32_t capacity = tail == nullptr ? kFirstChunk : tail->capacity * 2;
    // One block holds the chunk header and its entries; Truncate() must return it with the same
    // size.
    auto* chunk =
        static_cast<Chunk*>(memory_.Allocate(sizeof(Chunk) + capacity * sizeof(ErrorEntry), alignof(Chunk)));
    chunk->next = nullptr;
    chunk->capacity = capacity;
    chunk->used = 0;
    (tail == nullptr ? head_ : tail->next) = chunk;
    tail = chunk;
  }
  ++size_;
  return *new (&tail->entries()[tail->used++]) ErrorEntry();
}

void ErrorList::SetTexts(ErrorEntry& entry, std::string_view field, int fieldSlot, std::string_view text) {
  entry.fieldSlot_ = fieldSlot >= 0 ? static_cast<uint8_t>(fieldSlot) : ErrorEntry::kNoSlot;
  // A known field is stored with size 0, its text being found through the slot.
  if (fieldSlot >= 0) field = {};
  if (fieldSlot >= 0 && text.empty()) {
    entry.texts_ = nullptr;
    return;
  }
  if (field.size() > std::numeric_limits<uint32_t>::max() || text.size() > std::numeric_limits<uint32_t>::max())
    throw std::bad_alloc();
  const uint32_t sizes[2] = {static_cast<uint32_t>(field.size()), static_cast<uint32_t>(text.size())};
  // An unknown field of 3 bytes with a text of 2 takes 8 + 3 + 2 = 13 bytes.
  char* bytes = static_cast<char*>(memory_.Allocate(kSizes + field.size() + text.size(), alignof(uint32_t)));
  std::memcpy(bytes, sizes, kSizes);
  // An empty view may have a null pointer, which memcpy must not be given.
  if (!field.empty()) std::memcpy(bytes + kSizes, field.data(), field.size());
  if (!text.empty()) std::memcpy(bytes + kSizes + field.size(), text.data(), text.size());
  entry.texts_ = bytes;
}

void ErrorList::FreeTexts(const ErrorEntry& entry) noexcept {
  if (entry.texts_ == nullptr) return;
  // The size is worked out again from the stored sizes and must equal what SetTexts() allocated.
  memory_.Deallocate(const_cast<char*>(entry.texts_), kSizes + entry.FieldBytes() + entry.Size(1), alignof(uint32_t));
}

const ErrorEntry& ErrorList::operator[](size_t i) const {
  const Chunk* chunk = head_;
  // With a full first chunk of 4, index 5 becomes index 1 of the second. There is no end check, so
  // i must be below size().
  while (i >= chunk->used) {
    i -= chunk->used;
    chunk = chunk->next;
  }
  return chunk->entries()[i];
}

void ErrorList::clear() noexcept {
  if (!memory_.onArena()) {
    for (const ErrorEntry& entry : *this) FreeTexts(entry);
  }
  Truncate(head_, 0, 0);
}

void ErrorList::Truncate(Chunk* last, uint32_t used, size_t size) noexcept {
  Chunk* drop = head_;
  // `last` is used only when entries remain; size 0 drops every chunk.
  if (size != 0) {
    last->used = used;
    drop = last->next;
    last->next = nullptr;
  } else {
    head_ = nullptr;
  }
  size_ = size;
  while (drop != nullptr) {
    // Read before the chunk that holds it is given back.
    Chunk* next = drop->next;
    memory_.Deallocate(drop, sizeof(Chunk) + drop->capacity * sizeof(ErrorEntry), alignof(Chunk));
    drop = next;
  }
}

void ErrorList::CopyFrom(const ErrorList& other) {
  for (const ErrorEntry& from : other) {
    ErrorEntry& entry = Append();
    entry.position = from.position;
    entry.messageId = from.messageId;
    entry.section = from.section;
    entry.hasPosition = from.hasPosition;
    // kNoSlot has to become -1, as SetTexts() takes any value from 0 up for a known slot.
    SetTexts(entry, from.field(), from.fieldSlot_ == ErrorEntry::kNoSlot ? -1 : from.fieldSlot_, from.text());
  }
}

void ErrorList::Steal(ErrorList& other) noexcept {
  // Overwrites head_ without freeing, so this list must be empty and use the same memory resource
  // as `other`.
  head_ = std::exchange(other.head_, nullptr);
  size_ = std::exchange(other.size_, 0);
}

void ErrorList::Release() noexcept {
  clear();
}

}  // namespace tarrow
