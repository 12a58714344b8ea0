// How the columns of a table of rows (a CSV extract's header, a data frame's
// column names) map onto a mode's request fields: each column becomes a text
// field, a code array (one ";"-separated cell or numbered columns such as
// Diagnosis_1, Diagnosis_2) or the spell key, and the kept columns are copied
// to the output. Every host maps its columns here, so that the same table
// gives the same requests in the tool, Python and R. Built once from the
// column names and the schema; every later stage only reads it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/SchemaModel.h"
#include "host/Status.h"

namespace tarrow::host {

struct ColumnLayout {
  struct Part {
    size_t column;
    bool list;  // one cell of ";"-separated codes rather than one code
  };
  struct Field {
    std::string name;
    bool array = false;
    std::vector<Part> parts;  // in code order
  };

  std::string inputName;  // names the table in messages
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
struct ColumnOptions {  // the spell key "" when each row is a request of its own
  std::string spellKey;
  std::vector<std::string> keep;
  char delimiter = ',';
};

// The layout, or why the columns were refused; warnings are whole sentences
// without a program name, for the host to print as it prints notes.
struct LayoutResult {
  Status status = Status::Ok();
  std::unique_ptr<ColumnLayout> layout;  // null unless status is ok
  std::vector<std::string> warnings;
};

// Maps `header` (its byte-order mark already removed) for `mode`. Refused
// with a message when a column is named twice; a code array is given both as
// one column and as numbered columns, or numbered with a gap (Diagnosis_2
// without Diagnosis_1), which would shift its codes; a column that is not a
// field is within two edits of one (a misspelling, "did you mean"); a field
// the mode requires has no column; or the key or a kept column is missing.
// Other columns that are not fields, and neither the key nor kept, are
// ignored with one warning naming them.
LayoutResult MapColumns(std::vector<std::string> header, const std::string& inputName, const ModeSchema& mode,
                        const ColumnOptions& columns);

}  // namespace tarrow::host
