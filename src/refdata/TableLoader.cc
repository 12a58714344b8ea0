#include "refdata/TableLoader.h"

#include <boost/lexical_cast.hpp>

namespace tarrow {
namespace {

// What the packer's padding reads back as: records of one empty field.
bool IsPadding(int32_t count, const std::vector<std::string>& fields) {
  return count == 1 && fields[0].empty();
}

}  // namespace

bool ParseInt32(const std::string& text, int32_t& value) {
  try {
    value = boost::lexical_cast<int32_t>(text);
    return true;
  } catch (const boost::bad_lexical_cast&) {
    return false;
  }
}

TableLoader::TableLoader(const LoadSettings& settings, const char* fileName, const CsvFormat& format,
                         int32_t width, bool exactWidth)
    : fileName_(fileName), report_(settings.report), width_(width), exactWidth_(exactWidth) {
  file_.name = fileName;
  opened_ = reader_.Open(settings.directory + fileName, settings.passPhrase, format);
  file_.opened = opened_;
  if (!opened_) {
    ended_ = true;
    file_.failure = "File could not be opened";
  }
}

bool TableLoader::NextRow() {
  if (ended_) return false;
  int32_t count = reader_.ReadRecord();
  ++record_;
  if (exactWidth_ ? count == width_ : count >= width_) return true;
  ended_ = true;
  if (count != 0) NoteEarlyEnd(count);
  return false;
}

// The table ended on a record of the wrong width. When that record and all
// after it are padding, this is the normal end; otherwise the rows from here
// on are lost, and the report says where and how many.
void TableLoader::NoteEarlyEnd(int32_t fieldsFound) {
  if (report_ == nullptr) return;
  PrepareReport::TableEnd end;
  end.record = record_;
  end.line = line();
  end.fieldsFound = fieldsFound;
  end.fieldsExpected = width_;
  end.exactWidth = exactWidth_;

  bool padding = IsPadding(fieldsFound, reader_.fields());
  int64_t records = 1;
  int64_t trailingPadding = padding ? 1 : 0;
  for (int32_t count; (count = reader_.ReadRecord()) != 0;) {
    ++records;
    trailingPadding = IsPadding(count, reader_.fields()) ? trailingPadding + 1 : 0;
  }
  if (trailingPadding == records) return;
  end.recordsIgnored = records - trailingPadding;
  file_.endedEarly = end;
}

void TableLoader::Skipped(const char* reason) {
  if (report_ == nullptr) return;
  for (PrepareReport::Skip& skip : file_.skipped) {
    if (skip.reason == reason) {
      ++skip.rows;
      return;
    }
  }
  file_.skipped.push_back({reason, 1});
}

void TableLoader::Fail(const char* failure) {
  ended_ = true;
  failed_ = true;
  file_.failure = failure;
}

bool TableLoader::Finish() {
  if (report_ != nullptr) report_->files.push_back(std::move(file_));
  return opened_ && !failed_;
}

const Rule* RuleResolver::Resolve(const std::string& name, const TableLoader& loader) {
  const Rule* rule = data_.FindRule(name);
  if (rule != nullptr || report_ == nullptr) return rule;
  auto [it, added] = reported_.try_emplace(name, report_->undefinedRules.size());
  if (added) {
    report_->undefinedRules.push_back({name, loader.fileName(), 0, loader.line()});
  }
  ++report_->undefinedRules[it->second].rows;
  return nullptr;
}

}  // namespace tarrow
