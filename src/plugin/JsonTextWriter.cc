#include "plugin/JsonTextWriter.h"

#include <array>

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

// Writes `text` quoted and escaped through `put`, one character at a time.
template <typename Put>
void Escape(std::string_view text, Put&& put) {
  put('"');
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
  put('"');
}

}  // namespace

void JsonTextWriter::Text(std::string_view text) {
  // Room for the quotes and the longest escape of every byte: write through
  // a local pointer. Otherwise the stream counts what it cannot store.
  if (char* out = stream_.Room(text.size(), kLongestEscape, 2)) {
    Escape(text, [&out](char c) { *out++ = c; });
    stream_.Advance(out);
  } else {
    Escape(text, [this](char c) { stream_.Put(c); });
  }
}

}  // namespace tarrow
