// What a preparation saw, for the people who maintain reference data: per
// file, whether it opened, how many rows loaded or were skipped and why, and
// where a table ended early; plus rules that are named but never defined,
// the rule and list behind a missing list, and rules holding clause types
// that always fail; and each mode's initialisation. Plain data filled by the
// loaders and the processor; the plug-in writes it out as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "refdata/InitStatus.h"

namespace tarrow {

struct PrepareReport {
  struct Skip {
    std::string reason;
    int64_t rows = 0;
  };

  // The record whose field count ended a table before its padding.
  struct TableEnd {
    int64_t record = 0;  // 1-based, counting the records after any skipped header
    int64_t line = 0;    // 1-based line of the file where that record starts
    int32_t fieldsFound = 0;
    int32_t fieldsExpected = 0;
    bool exactWidth = true;      // false: fieldsExpected is a minimum
    int64_t recordsIgnored = 0;  // records from that one to the end, padding not counted
  };

  struct File {
    std::string name;
    bool opened = false;
    int64_t rowsLoaded = 0;
    std::vector<Skip> skipped;        // one entry per reason that occurred
    std::optional<TableEnd> endedEarly;
    std::string failure;              // why the loader failed, empty when it did not
    std::string path;                 // the path tried
    std::string openReason;           // why it could not be opened, in the system's words
    bool bytesAsSealed = false;       // its size and checksum are the manifest's
  };

  // A rule named by trigger or combination rows that the rule definitions do
  // not hold; such rows load with no rule and never pass.
  struct UndefinedRule {
    std::string rule;
    std::string file;
    int64_t rows = 0;
    int64_t firstLine = 0;
  };

  // The rule definition that named a list the lists file does not hold.
  struct MissingList {
    std::string rule;
    std::string list;
    int64_t line = 0;
  };

  // A rule holding a clause of a type that always fails when evaluated.
  struct FailingClauseRule {
    std::string rule;
    std::string type;
  };

  // A registered mode after its Initialise; `missing` names the first
  // reference entry it needed and did not find, and is empty when it prepared.
  struct Mode {
    std::string name;
    std::optional<MissingEntry> missing;
  };

  // Every file opened, no rule named a missing list, and some table yielded
  // a record (a wrong pass phrase yields none).
  bool loaded = false;
  std::string directory;  // as the host gave it
  bool sealed = false;    // a Manifest.json was read and checked against
  std::string exception;  // the text of an exception that ended the preparation
  std::vector<File> files;
  std::string manifestFailure;  // why Manifest.json could not be used, empty when it could or is absent
  // What loaded but looks wrong, one sentence each: a file that does not end
  // as packed files end, a directory that lacks its trailing separator.
  std::vector<std::string> warnings;
  std::vector<UndefinedRule> undefinedRules;
  std::optional<MissingList> missingList;
  std::vector<FailingClauseRule> failingClauseRules;
  std::vector<Mode> modes;  // in name order; empty when the tables did not load
};

}  // namespace tarrow
