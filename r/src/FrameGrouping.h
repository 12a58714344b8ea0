// group_df's work on a frame whose columns R has turned into text (character
// vectors, NA for a missing cell): the host core maps the columns and builds
// a request per spell, the plug-in answers, and the host core flattens each
// answer straight into the R vectors of the output columns. The cells are read
// in place from R's strings; nothing is copied into a table first.
#pragma once

#include <Rcpp.h>

#include <string>
#include <vector>

#include "Grouper.h"

namespace tarrow::r {

struct FrameOptions {
  std::string mode;
  std::string spellKey;  // "" when each row is a request of its own
  std::vector<std::string> keep;
  std::string tableName;  // names the frame in messages
  std::vector<bool> numeric;  // per column: R held it as numbers before it became text
};

// A list of: error (the message when the columns were refused, else NULL),
// warnings (character: unknown columns, blank keys, keys that come back
// after others, and a code array's columns that R held as numbers, whose
// codes such as 05 may have lost their leading zeros), columns (the output columns, named: Success and
// Spell_Success logical, counts and days (host::CountField) integer, absent
// outputs NA, every other column character),
// input (for each output column, the input column it copies, 1-based, or 0)
// and counts (records, grouped, no HRG, failed, over the spells).
Rcpp::List GroupFrame(Grouper& grouper, Rcpp::List columns, const std::vector<std::string>& names,
                      const FrameOptions& options);

}  // namespace tarrow::r
