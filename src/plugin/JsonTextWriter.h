// A JSON writer over a FixedBufferStream for the response, the hot end of
// every request. It writes the same bytes as RapidJSON's writer with its
// default flags: no spaces; '"', '\\' and control characters escaped (\b \t
// \n \f \r by letter, the rest as \u00XX with upper-case hex digits); every
// other byte, UTF-8 or not, copied unchanged. Text that fits is escaped
// straight into the buffer without a bounds check per character.
//
// The caller makes the calls of well-formed JSON; the stream is flushed when
// the outermost object or array closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/FixedBufferStream.h"

namespace tarrow {

class JsonTextWriter {
 public:
  explicit JsonTextWriter(FixedBufferStream& stream) : stream_(stream) {}

  void StartObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void StartArray() { Open('['); }
  void EndArray() { Close(']'); }

  void Key(std::string_view name) {
    if (comma_) stream_.Put(',');
    Text(name);
    stream_.Put(':');
    comma_ = false;
  }
  // A key rendered once by KeyText: the quoted, escaped name and its colon.
  void RenderedKey(std::string_view rendered) {
    if (comma_) stream_.Put(',');
    stream_.Write(rendered.data(), rendered.size());
    comma_ = false;
  }
  static std::string KeyText(std::string_view name);

  void String(std::string_view text) {
    if (comma_) stream_.Put(',');
    Text(text);
    comma_ = true;
  }
  void Int(int64_t value);
  void Bool(bool value) {
    if (comma_) stream_.Put(',');
    if (value) {
      stream_.Write("true", 4);
    } else {
      stream_.Write("false", 5);
    }
    comma_ = true;
  }

 private:
  void Open(char bracket) {
    if (comma_) stream_.Put(',');
    stream_.Put(bracket);
    ++depth_;
    comma_ = false;
  }
  void Close(char bracket) {
    stream_.Put(bracket);
    comma_ = true;
    if (--depth_ == 0) stream_.Flush();
  }

  // `text` quoted and escaped.
  void Text(std::string_view text);

  FixedBufferStream& stream_;
  int32_t depth_ = 0;
  bool comma_ = false;
};

}  // namespace tarrow
