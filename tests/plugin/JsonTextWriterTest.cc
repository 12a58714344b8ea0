// The response writer's JSON text against RapidJSON's writer, the bytes that
// hosts have always received: every byte's escape, and every buffer size,
// including the ones too small for the text.
#include <gtest/gtest.h>

#include <rapidjson/writer.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/FixedBufferStream.h"
#include "plugin/JsonTextWriter.h"

namespace tarrow {
namespace {

// The same calls made on either writer.
template <typename Writer>
void WriteDocument(Writer& writer, const std::vector<std::string>& texts) {
  writer.StartObject();
  writer.Key("texts");
  writer.StartArray();
  // The length is passed explicitly because a text may hold a zero byte: a call that measured
  // "a\0b" with strlen would write only its first byte.
  for (const std::string& text : texts) writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  writer.EndArray();
  for (const std::string& text : texts) {
    writer.Key(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    // The value follows the key's length, so both literals occur: "plain" has 5 bytes and gets
    // false, the empty text has none and gets true.
    writer.Bool(text.size() % 2 == 0);
  }
  writer.Key("nested");
  writer.StartArray();
  writer.StartObject();
  writer.EndObject();
  writer.StartArray();
  writer.EndArray();
  writer.Bool(false);
  writer.EndArray();
  writer.EndObject();
}

// Adapts JsonTextWriter to RapidJSON's call signatures; keys of odd length
// go through a rendered key.
struct Adapter {
  JsonTextWriter& writer;
  void StartObject() { writer.StartObject(); }
  void EndObject() { writer.EndObject(); }
  void StartArray() { writer.StartArray(); }
  void EndArray() { writer.EndArray(); }
  void Key(const char* text, rapidjson::SizeType length) {
    // The length picks the path, so one document takes both: "texts" has 5 bytes and is rendered
    // by KeyText first, "nested" has 6 and goes straight to Key. Either way the bytes must equal
    // those of RapidJSON's Key.
    if (length % 2 == 1) {
      writer.RenderedKey(JsonTextWriter::KeyText({text, length}));
    } else {
      writer.Key({text, length});
    }
  }
  void Key(const char* text) { Key(text, static_cast<rapidjson::SizeType>(std::strlen(text))); }
  void String(const char* text, rapidjson::SizeType length) { writer.String({text, length}); }
  void Bool(bool value) { writer.Bool(value); }
};

// The bytes are the whole buffer, with 'x' left wherever nothing was stored. The position is the
// stream's own count and can exceed the buffer's size when the text was cut.
struct Output {
  std::string bytes;
  uint64_t position = 0;
};

Output WithRapidJson(const std::vector<std::string>& texts, size_t capacity) {
  std::string buffer(capacity, 'x');
  FixedBufferStream stream(capacity > 0 ? buffer.data() : nullptr, capacity);
  rapidjson::Writer<FixedBufferStream> writer(stream);
  WriteDocument(writer, texts);
  return {buffer, stream.position()};
}

Output WithJsonTextWriter(const std::vector<std::string>& texts, size_t capacity) {
  std::string buffer(capacity, 'x');
  FixedBufferStream stream(capacity > 0 ? buffer.data() : nullptr, capacity);
  JsonTextWriter writer(stream);
  Adapter adapter{writer};
  WriteDocument(adapter, texts);
  return {buffer, stream.position()};
}

std::vector<std::string> EveryByte() {
  // Runs of eight clean bytes are copied whole: escapes on either side of
  // and inside such runs.
  std::vector<std::string> texts = {"", "plain", std::string("a\0b", 3), "\xc3\xa9\xff\x80", "01234567",
                                    "abcdefgh\"ijklmnop\\", "\x1f" "abcdefghijklmnopq\x7f\xc3\xa9\xc3\xbc!!!!!!!!"};
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. A one-byte text is an odd-length key and is rendered first, while the 256-byte text goes
  // straight to Key, so each byte value takes both paths.
  for (int c = 0; c < 256; ++c) {
    texts.emplace_back(1, static_cast<char>(c));
    all += static_cast<char>(c);
  }
  texts.push_back(all);
  return texts;
}

TEST(JsonTextWriter, EscapesEveryByteAsRapidJsonDoes) {
  const std::vector<std::string> texts = EveryByte();
  // The buffer is far longer than the text, so comparing it whole also shows that the filler after
  // the text is untouched.
  const Output expected = WithRapidJson(texts, 1 << 16);
  const Output written = WithJsonTextWriter(texts, 1 << 16);
  EXPECT_EQ(written.position, expected.position);
  EXPECT_EQ(written.bytes, expected.bytes);
}

TEST(JsonTextWriter, EveryCapacityKeepsThePrefixAndCountsTheFullLength) {
  // Each of the 40 control bytes becomes six characters, so that text takes 242 with its quotes
  // and many capacities end inside an escape.
  const std::vector<std::string> texts = {"a\"b", std::string(40, '\x01'), "tail\\", "\n"};
  const size_t full = WithRapidJson(texts, 1 << 12).position;
  // The full length is 585, so the capacities run from 0 to 586: no buffer, every cut, the exact
  // fit and one spare byte.
  for (size_t capacity = 0; capacity <= full + 1; ++capacity) {
    const Output expected = WithRapidJson(texts, capacity);
    const Output written = WithJsonTextWriter(texts, capacity);
    EXPECT_EQ(written.position, expected.position) << "capacity " << capacity;
    EXPECT_EQ(written.bytes, expected.bytes) << "capacity " << capacity;
  }
}

}  // namespace
}  // namespace tarrow
