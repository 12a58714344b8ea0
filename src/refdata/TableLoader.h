// The frame every reference loader shares: one reader over one file, rows
// handed out while their field count fits the file's width, and the file's
// entry in the preparation report (rows loaded, rows skipped by reason, the
// record that ended the table early). Internal to the loaders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered_map.hpp>

#include "refdata/EncipheredCsvReader.h"
#include "refdata/Manifest.h"
#include "refdata/PrepareReport.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

struct LoadSettings {
  const std::string& directory;
  const std::string& passPhrase;
  ItemKindResolver itemKind;
  PrepareReport* report;     // may be null
  const Manifest* manifest;  // null: the set is not sealed
};

class TableLoader {
 public:
  // `exactWidth` false: rows may carry more than `width` fields.
  TableLoader(const LoadSettings& settings, const char* fileName, const CsvFormat& format, int32_t width,
              bool exactWidth);
  TableLoader(const TableLoader&) = delete;
  TableLoader& operator=(const TableLoader&) = delete;

  bool opened() const { return opened_; }
  const char* fileName() const { return fileName_; }

  // Reads the next row; false once a record does not fit the width, which
  // ends the table. A record holding data after that end fails the loader.
  bool NextRow();
  const std::vector<std::string>& row() const { return reader_.fields(); }
  // The file line on which the current row starts, 1-based.
  int64_t line() const { return reader_.linesBeforeRecord() + 1; }

  void Loaded() { ++file_.rowsLoaded; }
  void Skipped(const char* reason);
  // Ends the table at the current row with a failure that the report names.
  void Fail(const std::string& failure);

  // Checks the file against the manifest, when there is one, reading what
  // is left of it; files the report entry; answers whether the loader succeeded.
  bool Finish();

 private:
  void ReadPastEnd(int32_t fieldsFound);
  void CheckManifest();
  void CheckEnding();

  EncipheredCsvReader reader_;
  const char* fileName_;
  PrepareReport* report_;
  const Manifest* manifest_;
  int32_t width_;
  bool exactWidth_;
  bool opened_ = false;
  bool ended_ = false;
  bool failed_ = false;
  int64_t record_ = 0;
  PrepareReport::File file_;
};

// Finds the rules that trigger and combination rows name. A missing rule
// resolves to null (such a row never passes) and is listed in the report
// once per file, with the number of rows that named it. A column's rows
// mostly repeat the name of the row before, so each column's last name is
// kept with what it resolved to, and the rule table is searched only when
// the name changes.
class RuleResolver {
 public:
  static constexpr size_t kColumns = 2;

  RuleResolver(const ReferenceData& data, PrepareReport* report) : data_(data), report_(report) {}
  // `column` (below kColumns) says which of the row's rule names this is.
  const Rule* Resolve(const std::string& name, const TableLoader& loader, size_t column = 0);

 private:
  static constexpr size_t kNone = SIZE_MAX;
  struct Resolved {
    const std::string* name = nullptr;  // a key of the rule table or of reported_
    const Rule* rule = nullptr;
    size_t reported = kNone;  // index in undefinedRules, for a missing rule
  };

  const ReferenceData& data_;
  PrepareReport* report_;
  boost::unordered_map<std::string, size_t> reported_;  // rule name to its index in undefinedRules
  Resolved last_[kColumns];
};

// The entry of a table's map under a row's name, created empty when absent.
// Rows of one entry usually come together, so the entry of the last name is
// kept and the map is searched only when the name changes.
template <typename Map>
class EntryByName {
 public:
  explicit EntryByName(Map& map) : map_(map) {}
  typename Map::mapped_type& operator()(const std::string& name) {
    if (lastName_ == nullptr || *lastName_ != name) {
      auto it = map_.try_emplace(name).first;
      lastName_ = &it->first;
      entry_ = &it->second;
    }
    return *entry_;
  }

 private:
  Map& map_;
  const std::string* lastName_ = nullptr;
  typename Map::mapped_type* entry_ = nullptr;
};

// The six loaders, in the order LoadReferenceData runs them. Each empties its
// own member first and answers whether its file could be opened (the rule
// definitions also fail on a list that does not exist).
bool LoadValidationLists(ReferenceData& data, const LoadSettings& settings);
bool LoadValuedLists(ReferenceData& data, const LoadSettings& settings);
bool LoadRuleDefinitions(ReferenceData& data, const LoadSettings& settings);
bool LoadTriggerTable(ReferenceData& data, const LoadSettings& settings);
bool LoadCombinations(ReferenceData& data, const LoadSettings& settings);
bool LoadCodeTexts(ReferenceData& data, const LoadSettings& settings);

// A decimal 32-bit signed integer with an optional sign and nothing else.
bool ParseInt32(std::string_view text, int32_t& value);

}  // namespace tarrow
