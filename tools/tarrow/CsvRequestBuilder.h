// Turns the rows of one spell of a CSV extract into the JSON request that
// CS_Process takes: the key (or first Id) as the spell Id, one episode per
// row, empty cells left out and code arrays assembled from their columns.
#pragma once

#include <rapidjson/stringbuffer.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CsvLayout.h"

namespace tarrow::tool {

// One input row as the handler sees it: views into the unit of work.
struct CsvRow {
  uint64_t line = 0;
  std::vector<std::string_view> cells;
};

class CsvRequestBuilder {
 public:
  explicit CsvRequestBuilder(const CsvLayout& layout) : layout_(layout) {}

  // The NUL-terminated request for `rows`, each holding a cell per column;
  // valid until the next call.
  const char* Build(const std::vector<CsvRow>& rows);

 private:
  const CsvLayout& layout_;
  rapidjson::StringBuffer text_;
  std::vector<std::string_view> codes_;
};

}  // namespace tarrow::tool
