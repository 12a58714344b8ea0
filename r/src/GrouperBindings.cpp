// The functions the package's R code calls: a grouper is an external pointer
// to a Grouper, freed by close() or when R collects it.
#include <Rcpp.h>

#include <string>
#include <vector>

#include "FrameGrouping.h"
#include "Grouper.h"
#include "JsonValues.h"
#include "host/ReportProblems.h"

using tarrow::r::Grouper;
using GrouperPointer = Rcpp::XPtr<Grouper>;

namespace {

// The pointer is null after a close, and also when a grouper is restored from a saved R session,
// since external pointers do not survive saving. The returned reference is owned by the R object,
// which has to stay reachable during the call.
Grouper& Open(SEXP pointer) {
  GrouperPointer grouper(pointer);
  if (grouper.get() == nullptr) Rcpp::stop("tarrow: the grouper is closed");
  return *grouper;
}

// Returns a copy, and reports the 0-based index as R counts: index 4 is named request 5.
std::string Text(SEXP cell, R_xlen_t index) {
  if (cell == NA_STRING) Rcpp::stop("tarrow: request " + std::to_string(index + 1) + " is NA");
  return Rf_translateCharUTF8(cell);
}

}  // namespace

// [[Rcpp::export(.tarrow_load)]]
SEXP TarrowLoad(std::string plugin) {
  std::string error;
  auto copy = tarrow::r::PluginCopy::Load(plugin, error);
  if (copy == nullptr) Rcpp::stop("tarrow: " + error);
  // The true registers a finalizer that deletes the Grouper on collection, and with it the loaded
  // library.
  return GrouperPointer(new Grouper(std::move(copy)), true);
}

// [[Rcpp::export(.tarrow_prepare)]]
bool TarrowPrepare(SEXP grouper, std::string directory, Rcpp::Nullable<Rcpp::CharacterVector> key) {
  if (key.isNull()) return Open(grouper).plugin().Prepare(directory, nullptr);
  tarrow::r::PluginCopy& plugin = Open(grouper).plugin();
  // Asked beforehand because Prepare answers a missing export with a plain false, which could not
  // be told from a failed preparation.
  if (!plugin.CanPrepareWithKey()) Rcpp::stop("tarrow: this plug-in cannot take a key: it has no CS_PrepareWithKey");
  // Only the first element of the vector is used; the local copy keeps the text alive while
  // Prepare runs.
  const std::string phrase = Rf_translateCharUTF8(STRING_ELT(Rcpp::CharacterVector(key.get()), 0));
  return plugin.Prepare(directory, &phrase);
}

// [[Rcpp::export(.tarrow_close)]]
void TarrowClose(SEXP grouper) {
  GrouperPointer pointer(grouper);
  // Deletes the Grouper at once and clears the pointer, so a second close does nothing and later
  // calls stop in Open.
  pointer.release();
}

// [[Rcpp::export(.tarrow_is_open)]]
bool TarrowIsOpen(SEXP grouper) { return GrouperPointer(grouper).get() != nullptr; }

// [[Rcpp::export(.tarrow_report)]]
SEXP TarrowReport(SEXP grouper) {
  const std::string report = Open(grouper).plugin().Report();
  // Empty text is not JSON and would make JsonText raise an error, so a missing report becomes an
  // empty list.
  if (report.empty()) return Rcpp::List();
  return tarrow::r::JsonText(report, "preparation report");
}

// [[Rcpp::export(.tarrow_problems)]]
std::vector<std::string> TarrowProblems(SEXP grouper) {
  return tarrow::host::ProblemTexts(Open(grouper).plugin().Report());
}

// [[Rcpp::export(.tarrow_schema)]]
SEXP TarrowSchema(SEXP grouper) { return tarrow::r::JsonText(Open(grouper).plugin().Schema(), "schema"); }

// [[Rcpp::export(.tarrow_modes)]]
Rcpp::CharacterVector TarrowModes(SEXP grouper) {
  Rcpp::CharacterVector names;
  for (const auto& mode : Open(grouper).schema().modes) names.push_back(mode.name);
  return names;
}

// [[Rcpp::export(.tarrow_process)]]
SEXP TarrowProcess(SEXP grouper, Rcpp::CharacterVector requests, bool parse) {
  tarrow::r::PluginCopy& plugin = Open(grouper).plugin();
  const R_xlen_t count = requests.size();
  // Only the container that will be returned gets the full length; the other stays empty.
  Rcpp::List parsed(parse ? count : 0);
  Rcpp::CharacterVector answers(parse ? 0 : count);
  for (R_xlen_t i = 0; i < count; ++i) {
    // An NA request stops the whole call, and the answers collected before it are not returned.
    const std::string request = Text(STRING_ELT(requests, i), i);
    // Converted to an R value in this same pass, because the next Process call overwrites the
    // buffer behind the view.
    const std::string_view answer = plugin.Process(request.c_str());
    if (parse) parsed[i] = tarrow::r::JsonText(answer, "answer");
    else SET_STRING_ELT(answers, i, Rf_mkCharLenCE(answer.data(), static_cast<int>(answer.size()), CE_UTF8));
    if ((i + 1) % 4096 == 0) Rcpp::checkUserInterrupt();
  }
  if (parse) return parsed;
  return answers;
}

// [[Rcpp::export(.tarrow_explain)]]
SEXP TarrowExplain(SEXP grouper, std::string request) {
  tarrow::r::PluginCopy& plugin = Open(grouper).plugin();
  // Must come before Explain, which would otherwise call through a null function pointer.
  if (!plugin.CanExplain()) Rcpp::stop("tarrow: this plug-in has no CS_Explain");
  return tarrow::r::JsonText(plugin.Explain(request.c_str()), "explanation");
}

// [[Rcpp::export(.tarrow_group_columns)]]
Rcpp::List TarrowGroupColumns(SEXP grouper, Rcpp::List columns, std::vector<std::string> names, std::string mode,
                              std::string spellKey, std::vector<std::string> keep, std::string tableName,
                              std::vector<bool> numeric) {
  // The options are filled by position, so this order must follow the fields of FrameOptions; two
  // swapped strings would still compile.
  return tarrow::r::GroupFrame(Open(grouper), columns, names,
                               tarrow::r::FrameOptions{mode, spellKey, keep, tableName, numeric});
}
