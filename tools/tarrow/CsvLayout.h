// How the header row of a CSV extract maps onto a mode's request fields: each
// column becomes a text field, a code array (one ";"-separated cell or
// numbered columns such as Diagnosis_1, Diagnosis_2) or the spell key. Built
// once from the header and the schema; every later stage only reads it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "SchemaModel.h"

namespace tarrow::tool {

struct CsvLayout {
  struct Part {
    size_t column;
    bool list;  // one cell of ";"-separated codes rather than one code
  };
  struct Field {
    std::string name;
    bool array = false;
    std::vector<Part> parts;  // in code order
  };

  std::string inputName;
  std::string mode;
  const ModeSchema* schema = nullptr;  // null when the plug-in lacks the mode
  std::vector<std::string> header;
  std::vector<Field> fields;
  std::ptrdiff_t idColumn = -1;
  std::ptrdiff_t keyColumn = -1;
  std::string keyName;
  std::vector<size_t> keptColumns;  // copied into the output, after Id and the key
  char delimiter = ',';
};

// What the user asked of the columns.
struct CsvColumnOptions {
  std::string spellKey;
  std::vector<std::string> keep;
  char delimiter = ',';
};

// Maps `header` (its byte-order mark already removed); null with a message
// when a column is named twice, a code array is given both as one column and
// as numbered columns, or the key or a kept column is missing. Notes about
// columns that the mode does not know go to standard error.
std::unique_ptr<CsvLayout> MapCsvHeader(std::vector<std::string> header, const std::string& inputName,
                                        const std::string& mode, const ModeSchema* schema,
                                        const CsvColumnOptions& columns, std::string& error);

}  // namespace tarrow::tool
