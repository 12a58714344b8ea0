#include "plugin/JsonTextWriter.h"

#include <array>
#include <charconv>
#include <cstring>

namespace tarrow {
namespace {

// The escape letter of each byte: 'u' for the \u00XX form, 0 for a byte
// written as it is.
constexpr std::array<char, 256> MakeEscapes() {
  std::array<char, 256> escapes{};
  for (int c = 0; c < 0x20; ++c) escapes[c] = 'u';
  escapes['\b'] = 'b';
  escapes['\t'] = 't';
  escapes['\n'] = 'n';
  escapes['\f'] = 'f';
  escapes['\r'] = 'r';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  return escapes;
}

constexpr std::array<char, 256> kEscapes = MakeEscapes();
constexpr char kHexDigits[] = "0123456789ABCDEF";
// The longest escape of one byte, \u00XX.
constexpr size_t kLongestEscape = 6;

// True when one of the eight bytes of `word` needs an escape: a control
// character, '"' or '\\'.
bool AnyEscape(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  const uint64_t control = (word - kOnes * 0x20) & ~word;
  const uint64_t quote = word ^ (kOnes * '"');
  const uint64_t backslash = word ^ (kOnes * '\\');
  return ((control | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHighs) != 0;
}

// Writes `text` escaped through `put`, one character at a time.
template <typename Put>
void Escape(std::string_view text, Put&& put) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const char escape = kEscapes[byte];
    if (escape == 0) {
      put(c);
      continue;
    }
    put('\\');
    put(escape);
    if (escape == 'u') {
      put('0');
      put('0');
      put(kHexDigits[byte >> 4]);
      put(kHexDigits[byte & 0xF]);
    }
  }
}

}  // namespace

std::string JsonTextWriter::KeyText(std::string_view name) {
  std::string rendered = "\"";
  Escape(name, [&rendered](char c) { rendered += c; });
  rendered += "\":";
  return rendered;
}

void JsonTextWriter::Text(std::string_view text) {
  // Room for the quotes and the longest escape of every byte: write through
  // a local pointer, eight bytes at a time while none needs an escape.
  // Otherwise the stream counts what it cannot store.
  if (char* out = stream_.Room(text.size(), kLongestEscape, 2)) {
    *out++ = '"';
    size_t done = 0;
    for (; done + sizeof(uint64_t) <= text.size(); done += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, text.data() + done, sizeof(word));
      if (AnyEscape(word)) break;
      std::memcpy(out, &word, sizeof(word));
      out += sizeof(word);
    }
    Escape(text.substr(done), [&out](char c) { *out++ = c; });
    *out++ = '"';
    stream_.Advance(out);
  } else {
    stream_.Put('"');
    Escape(text, [this](char c) { stream_.Put(c); });
    stream_.Put('"');
  }
}

void JsonTextWriter::Int(int64_t value) {
  if (comma_) stream_.Put(',');
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  stream_.Write(digits, static_cast<size_t>(end - digits));
  comma_ = true;
}

}  // namespace tarrow
