/*
 * Appends the filtered codes in their original order to DiagnosisCC, without clearing it first.
 */
#include "modes/apc/DiagnosisCcList.h"

namespace tarrow {

void BuildDiagnosisCC(DataRecord& record) {
  const StringList& diagnoses = record.FindOrAddArray(item::kDiagnosis);
  StringList& complications = record.FindOrAddArray(item::kDiagnosisCC);
  if (diagnoses.empty()) return;

  const std::string& primary = diagnoses.front();
  for (size_t i = 0; i < diagnoses.size(); ++i) {
    const std::string& code = diagnoses[i];
    const bool sameCategory = i > 0 && code.size() >= 4 && code.compare(0, 3, primary, 0, 3) == 0;
    // With primary E112, a later E119 or E112 is dropped while E115 and E109 stay.
    if (sameCategory && (code[3] == '9' || code == primary)) continue;
    complications.push_back(code);
  }
}

}  // namespace tarrow
