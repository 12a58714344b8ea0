// The one meaning of a record's outcome that every host counts, summarises
// and shows. The plug-in's "Success" means "no errors"; an HRG of chapter U
// (UZ01Z, UZ02Z, ...) means that no HRG was found. A record (one request) is
//   grouped  when it has no errors and its HRG is outside chapter U,
//   no HRG   when it has no errors but its HRG is in chapter U or absent,
//   failed   when it has errors, or the plug-in could not use it.
// "Has errors" reads the answer's "Errors" arrays, not its "Success" flags,
// because some modes answer "Success":false with no error when no row groups
// the record.
// Its HRG is the spell's where the answer gives one (APC), else each
// episode's: one episode without an HRG outside chapter U makes it "no HRG".
#pragma once

#include <rapidjson/document.h>

#include <string_view>

namespace tarrow::host {

enum class Outcome { kGrouped, kNoHrg, kFailed };

// The outcome of one parsed answer of CS_Process.
Outcome ClassifyAnswer(const rapidjson::Value& response);
// The outcome of one answer's text; "{}" and text that is not JSON are failed.
Outcome ClassifyAnswerText(std::string_view response);

// "grouped", "no HRG" or "failed": the words every host uses.
std::string_view OutcomeName(Outcome outcome);

// The "Success" member of a spell or an episode, false when absent.
bool SuccessOf(const rapidjson::Value& object);
// Whether a spell or an episode (an object) carries errors.
bool HasErrors(const rapidjson::Value& object);

}  // namespace tarrow::host
