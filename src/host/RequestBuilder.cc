/*
 * Writes one request straight into a buffer that is reused from call to call. The layout decides
 * which cells feed which field: a text field takes one cell, while a code array is first gathered
 * in codes_ and written once its trailing blanks are gone. Both codes_ and the rows hold views, so
 * the text behind the cells must stay alive during Build.
 */
#include "host/RequestBuilder.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace tarrow::host {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(Writer& writer, std::string_view text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Strips spaces and tabs at the ends only; the result is a view into the same text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

const char* RequestBuilder::Build(const std::vector<Row>& rows) {
  // Empties the buffer for this request, which is why the pointer from the previous call stops
  // being valid.
  text_.Clear();
  Writer writer(text_);
  const Row& first = rows.front();
  writer.StartObject();
  writer.Key("Group");
  WriteText(writer, layout_.mode);
  writer.Key("Spell");
  writer.StartObject();
  // The key column wins over Id, and the first row speaks for the whole spell.
  std::ptrdiff_t spellId = layout_.keyColumn >= 0 ? layout_.keyColumn : layout_.idColumn;
  if (spellId >= 0) {
    writer.Key("Id");
    WriteText(writer, first.cells[static_cast<size_t>(spellId)]);
  }
  writer.Key("Episodes");
  writer.StartArray();
  for (const auto& row : rows) {
    writer.StartObject();
    for (const auto& field : layout_.fields) {
      if (!field.array) {
        // A text field has exactly one part, since MapColumns refuses a header that names a column
        // twice.
        std::string_view cell = row.cells[field.parts.front().column];
        // An empty cell is a field the extract does not give; "Id" is
        // always sent so that the response names the episode.
        if (cell.empty() && field.name != "Id") continue;
        WriteText(writer, field.name);
        WriteText(writer, cell);
        continue;
      }
      codes_.clear();
      for (const auto& part : field.parts) {
        std::string_view cell = row.cells[part.column];
        if (!part.list) {
          codes_.push_back(Trim(cell));
          continue;
        }
        // The bound includes cell.size() so that an empty last code is seen: "A;;B" gives "A", "",
        // "B", and "A;" gives "A", "". Without a further semicolon the search is capped at the
        // size, and start then passes it and ends the loop.
        for (size_t start = 0; start <= cell.size();) {
          size_t semicolon = std::min(cell.find(';', start), cell.size());
          codes_.push_back(Trim(cell.substr(start, semicolon - start)));
          start = semicolon + 1;
        }
      }
      // Trailing blanks are the unused columns of a shorter list; blanks
      // between codes keep their place.
      while (!codes_.empty() && codes_.back().empty()) codes_.pop_back();
      // An array with nothing but blanks is left out, like an empty text cell.
      if (codes_.empty()) continue;
      WriteText(writer, field.name);
      writer.StartArray();
      for (auto code : codes_) WriteText(writer, code);
      writer.EndArray();
    }
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  writer.EndObject();
  return text_.GetString();
}

}  // namespace tarrow::host
