// A whole table in memory, as a binding (R, Python) holds a data frame: the
// steps of a grouping run in the host core's conventions, so that a binding
// only converts its frame to text cells, calls the plug-in for each request
// and converts the columns back.
//
//   TableRequests prepared = BuildTableRequests(table, *schema.ParseModeName(mode, error), options, "frame");
//   if (!prepared.status.ok()) ... refuse with prepared.status.message()
//   for (auto& request : prepared.requests) answers.push_back(CallCS_Process(request));
//   TableColumns out = FlattenTableAnswers(*prepared.layout, table, prepared.spells, answers);
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/ColumnLayout.h"
#include "host/RunCounts.h"
#include "host/SpellKey.h"
#include "host/Status.h"

namespace tarrow::host {

struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // each with one cell per column; a missing value is ""
};

// The rows [first, first + count) of the table form one spell, one request.
struct SpellSpan {
  size_t first = 0;
  size_t count = 0;
};

struct TableRequests {
  Status status = Status::Ok();
  std::unique_ptr<ColumnLayout> layout;  // null unless status is ok
  std::vector<std::string> warnings;
  std::vector<SpellSpan> spells;
  std::vector<std::string> requests;  // one per spell, for CS_Process
};

// Maps the table's columns for `mode` and builds a request per spell (see
// SpellKey.h). A row with the wrong number of cells is refused, naming it.
TableRequests BuildTableRequests(const Table& table, const ModeSchema& mode, const ColumnOptions& options,
                                 const std::string& tableName);

// The output columns, named as OutputColumnNames gives them, column by column.
struct TableColumns {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> cells;  // cells[column][row]
  OutcomeCounts counts;                         // the spells by outcome
};

// Flattens `answers` (one per spell, the plug-in's JSON text) into one output
// row per table row, in the tool's text forms.
TableColumns FlattenTableAnswers(const ColumnLayout& layout, const Table& table, const std::vector<SpellSpan>& spells,
                                 const std::vector<std::string>& answers);

}  // namespace tarrow::host
