// Turns the rows of one spell into the JSON request that CS_Process takes:
// the key (or first Id) as the spell Id, one episode per row, empty cells
// left out and code arrays assembled from their columns (codes trimmed of
// blanks, trailing empty codes dropped). A builder is used by one thread;
// each thread of a host makes its own from the shared layout.
#pragma once

#include <rapidjson/stringbuffer.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/ColumnLayout.h"

namespace tarrow::host {

// One input row: its line (or row number) for messages and a view of each
// of its cells, in the layout's column order.
struct Row {
  uint64_t line = 0;
  std::vector<std::string_view> cells;
};

class RequestBuilder {
 public:
  explicit RequestBuilder(const ColumnLayout& layout) : layout_(layout) {}

  // The NUL-terminated request for `rows` (at least one), each holding a
  // cell per column; valid until the next call.
  const char* Build(const std::vector<Row>& rows);

 private:
  const ColumnLayout& layout_;
  rapidjson::StringBuffer text_;
  std::vector<std::string_view> codes_;
};

}  // namespace tarrow::host
