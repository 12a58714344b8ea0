#include "modes/apc/AdmissionAttributes.h"

#include "engine/TextRules.h"

namespace tarrow {
namespace {

// Patients under this age are admitted as children.
constexpr int32_t kAdultAge = 19;

}  // namespace

void ComputeAdmissionAttributes(DataRecord& record) {
  if (const std::string* age = record.FindItem(item::kPSSAge); age != nullptr && !age->empty()) {
    std::optional<int32_t> years = ParseLeadingInt(*age);
    record.SetItem(item::kAgeType, !years ? "" : *years < kAdultAge ? "Child" : "Adult");
  }
  const std::string* patientClass = record.FindItem(item::kPSSCLASSPAT);
  const std::string* method = record.FindItem(item::kADMIMETH);
  if (patientClass == nullptr || patientClass->empty() || method == nullptr || method->empty()) return;
  // Admission methods starting with "1" are elective; the patient class then says which kind.
  if (method->front() != '1') {
    record.SetItem(item::kAdmiType, "NON");
  } else if (*patientClass == "1") {
    record.SetItem(item::kAdmiType, "ELE");
  } else if (*patientClass == "2") {
    record.SetItem(item::kAdmiType, "DAY");
  } else if (*patientClass == "3" || *patientClass == "4") {
    record.SetItem(item::kAdmiType, "REG");
  }
  record.SetItem(item::kAdmiTypeNE, *patientClass == "1" && method->front() == '2' ? "EMR" : "");
}

}  // namespace tarrow
