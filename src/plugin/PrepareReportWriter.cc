/*
 * Turns a preparation report into one JSON object, streamed straight into the caller's buffer.
 * WritePrepareReport opens the root and writes the sections in a fixed order, handing the single
 * writer to helpers that each add one complete value, so the key must be written before a helper
 * is called for a keyed value. Text from the report goes through String, which escapes unprintable
 * bytes; fixed words go directly to the writer. The problems are worked out from the same report
 * at the end, not stored in it.
 */
#include "plugin/PrepareReportWriter.h"

#include <rapidjson/writer.h>

#include "plugin/FixedBufferStream.h"
#include "plugin/PrintableText.h"
#include "plugin/PrepareProblems.h"

namespace tarrow {
namespace {

using JsonWriter = rapidjson::Writer<FixedBufferStream>;

// Names and codes come from the tables as bytes; what is not printable
// UTF-8 is written escaped, so the report is always valid JSON text.
void String(JsonWriter& writer, const std::string& text) {
  if (IsPrintableUtf8(text)) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return;
  }
  // An unprintable byte 0x01 becomes the four characters \x01 here; the JSON writer then doubles
  // the backslash, so a reader of the parsed report sees those four characters.
  const std::string printable = PrintableText(text);
  writer.String(printable.data(), static_cast<rapidjson::SizeType>(printable.size()));
}

void WriteFile(JsonWriter& writer, const PrepareReport::File& file) {
  writer.StartObject();
  writer.Key("Name");
  String(writer, file.name);
  writer.Key("Opened");
  writer.Bool(file.opened);
  writer.Key("RowsLoaded");
  writer.Int64(file.rowsLoaded);
  writer.Key("RowsSkipped");
  writer.StartArray();
  for (const PrepareReport::Skip& skip : file.skipped) {
    writer.StartObject();
    writer.Key("Reason");
    String(writer, skip.reason);
    writer.Key("Rows");
    writer.Int64(skip.rows);
    writer.EndObject();
  }
  writer.EndArray();
  // EndedEarly and Failure are written only when set, so a reader must take a missing key to mean
  // that nothing of the kind was recorded.
  if (file.endedEarly) {
    const PrepareReport::TableEnd& end = *file.endedEarly;
    writer.Key("EndedEarly");
    writer.StartObject();
    writer.Key("Record");
    writer.Int64(end.record);
    writer.Key("Line");
    writer.Int64(end.line);
    writer.Key("FieldsFound");
    writer.Int(end.fieldsFound);
    writer.Key("FieldsExpected");
    writer.Int(end.fieldsExpected);
    writer.Key("Width");
    writer.String(end.exactWidth ? "exact" : "minimum");
    writer.Key("RecordsIgnored");
    writer.Int64(end.recordsIgnored);
    writer.EndObject();
  }
  if (!file.failure.empty()) {
    writer.Key("Failure");
    String(writer, file.failure);
  }
  writer.EndObject();
}

void WriteMissing(JsonWriter& writer, const MissingEntry& missing) {
  writer.StartObject();
  writer.Key("Kind");
  String(writer, missing.kind);
  writer.Key("Name");
  String(writer, missing.name);
  writer.EndObject();
}

void WriteModes(JsonWriter& writer, const std::vector<PrepareReport::Mode>& modes) {
  writer.StartArray();
  for (const PrepareReport::Mode& mode : modes) {
    writer.StartObject();
    writer.Key("Mode");
    String(writer, mode.name);
    writer.Key("Prepared");
    // Derived from the same optional as the detail below, so Prepared is false exactly when
    // Missing follows.
    writer.Bool(!mode.missing);
    if (mode.missing) {
      writer.Key("Missing");
      WriteMissing(writer, *mode.missing);
    }
    writer.EndObject();
  }
  writer.EndArray();
}

}  // namespace

int32_t WritePrepareReport(const PrepareReport& report, char* buffer, uint64_t capacity) {
  FixedBufferStream stream(buffer, capacity);
  JsonWriter writer(stream);
  writer.StartObject();
  writer.Key("Loaded");
  writer.Bool(report.loaded);

  writer.Key("Files");
  writer.StartArray();
  for (const PrepareReport::File& file : report.files) WriteFile(writer, file);
  writer.EndArray();
  // ManifestFailure, Warnings and MissingList appear only when there is something to say, while
  // the arrays of files, rules, modes and problems are written even when empty.
  if (!report.manifestFailure.empty()) {
    writer.Key("ManifestFailure");
    String(writer, report.manifestFailure);
  }
  if (!report.warnings.empty()) {
    writer.Key("Warnings");
    writer.StartArray();
    for (const std::string& warning : report.warnings) String(writer, warning);
    writer.EndArray();
  }

  writer.Key("UndefinedRules");
  writer.StartArray();
  for (const PrepareReport::UndefinedRule& rule : report.undefinedRules) {
    writer.StartObject();
    writer.Key("Rule");
    String(writer, rule.rule);
    writer.Key("File");
    String(writer, rule.file);
    writer.Key("Rows");
    writer.Int64(rule.rows);
    writer.Key("FirstLine");
    writer.Int64(rule.firstLine);
    writer.EndObject();
  }
  writer.EndArray();

  if (report.missingList) {
    writer.Key("MissingList");
    writer.StartObject();
    writer.Key("Rule");
    String(writer, report.missingList->rule);
    writer.Key("List");
    String(writer, report.missingList->list);
    writer.Key("Line");
    writer.Int64(report.missingList->line);
    writer.Key("Message");
    // The same words as the table failure that PrepareProblems leaves out of its list when a
    // missing list is reported.
    writer.String("Rule missing from list table");
    writer.EndObject();
  }

  writer.Key("FailingClauseRules");
  writer.StartArray();
  for (const PrepareReport::FailingClauseRule& rule : report.failingClauseRules) {
    writer.StartObject();
    writer.Key("Rule");
    String(writer, rule.rule);
    writer.Key("Type");
    String(writer, rule.type);
    writer.EndObject();
  }
  writer.EndArray();

  writer.Key("Modes");
  WriteModes(writer, report.modes);

  writer.Key("Problems");
  writer.StartArray();
  // The list is a temporary that the loop keeps alive to its end. File and Path are written even
  // when empty, so every problem has the same four keys.
  for (const PrepareProblem& problem : PrepareProblems(report)) {
    writer.StartObject();
    writer.Key("Kind");
    String(writer, problem.kind);
    writer.Key("File");
    String(writer, problem.file);
    writer.Key("Path");
    String(writer, problem.path);
    writer.Key("Reason");
    String(writer, problem.reason);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  // Taken after the root object closes, so the count includes the final brace.
  return static_cast<int32_t>(stream.position());
}

}  // namespace tarrow
