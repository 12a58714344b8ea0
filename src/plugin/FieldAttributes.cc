/*
 * Holds the attribute lists published for input items, in a general catalogue and in per-mode
 * catalogues that are consulted first. Both are filled through Enter during static initialisation
 * and are constant afterwards, so concurrent lookups need no lock and the returned pointers stay
 * valid until the library's statics are destroyed. FieldAttributes must not be called from another
 * source file's static initialiser, which might run before the tables exist.
 */
#include "plugin/FieldAttributes.h"

#include <initializer_list>
#include <utility>

#include <boost/unordered_map.hpp>

namespace tarrow {
namespace {

using AttributeCatalogue = boost::unordered_map<std::string, FieldAttributeList>;
using Pairs = std::initializer_list<std::pair<const char*, const char*>>;

// Appends to the item's list, which operator[] creates on first use. A second call for the same
// item in one catalogue therefore extends the list rather than replacing it, and attributes keep
// the order in which they are written.
void Enter(AttributeCatalogue& catalogue, const char* item, Pairs attributes) {
  FieldAttributeList& list = catalogue[item];
  for (const auto& [name, value] : attributes) list.push_back({name, value});
}

AttributeCatalogue BuildGeneral() {
  AttributeCatalogue c;
  Enter(c, "Diagnosis", {{"uppercase", "true"}, {"persistOnCopy", "true"}, {"persistOnCopyLimit", "1"}});
  Enter(c, "Procedure", {{"uppercase", "true"}});
  Enter(c, "Age", {{"required", "true"}, {"persistOnCopy", "true"}, {"default", "25"}});
  Enter(c, "SEX", {{"required", "true"}, {"persistOnCopy", "true"}, {"default", "1"}});
  Enter(c, "DISDATE", {{"required", "true"}, {"default", "20170410"}, {"persistOnCopy", "true"}, {"date", "true"}});
  Enter(c, "MAINSPEF", {{"required", "true"}, {"default", "300"}, {"persistOnCopy", "true"}});
  Enter(c, "TRETSPEF", {{"required", "true"}, {"default", "300"}, {"persistOnCopy", "true"}});
  Enter(c, "FIRSTATT", {{"required", "true"}, {"default", "1"}});
  Enter(c, "ACC_CCUF", {{"required", "true"}, {"default", "01"}});
  for (const char* item : {"BCSD", "ACSD", "BRSD", "ARSD", "RSD", "NSD", "DSD", "LSD", "CCL2D", "CCL3D"}) {
    Enter(c, item, {{"default", "1"}});
  }
  Enter(c, "CC_Start_Date", {{"default", "20170401"}});
  Enter(c, "CC_Discharge_Date", {{"default", "20170401"}});
  Enter(c, "PCC_CCUF", {{"required", "true"}, {"default", "04"}, {"persistOnCopy", "true"}});
  Enter(c, "PerWt", {{"required", "true"}, {"default", "3.000"}});
  Enter(c, "GestLen", {{"required", "true"}, {"default", "40"}, {"persistOnCopy", "true"}});
  Enter(c, "Age_days", {{"required", "true"}, {"default", "0"}, {"incrementOnCopy", "1"}});
  Enter(c, "NCC_CCUF", {{"required", "true"}, {"default", "13"}});
  Enter(c, "CCDate", {{"required", "true"}, {"default", "20170401"}, {"incrementOnCopy", "1"}, {"date", "true"}});
  Enter(c, "ADMISORC", {{"required", "true"}, {"default", "19"}, {"persistOnCopy", "true"}});
  Enter(c, "ADMIMETH", {{"required", "true"}, {"default", "11"}, {"persistOnCopy", "true"}});
  Enter(c, "DISMETH", {{"required", "true"}, {"default", "1"}, {"persistOnCopy", "true"}});
  Enter(c, "DISDEST", {{"required", "true"}, {"default", "19"}, {"persistOnCopy", "true"}});
  Enter(c, "CLASSPAT", {{"required", "true"}, {"default", "1"}, {"persistOnCopy", "true"}});
  Enter(c, "NEOCARE", {{"default", "8"}, {"persistOnCopy", "true"}});
  Enter(c, "EpiDur", {{"required", "true"}, {"default", "0"}, {"persistOnCopy", "true"}});
  for (const char* item : {"CRITICALCAREDAYS", "REHABILITATIONDAYS", "SPCDAYS"}) Enter(c, item, {{"default", "0"}});
  for (const char* item : {"HBV", "HCV", "HIV"}) Enter(c, item, {{"default", "UNK"}});
  // The two renal items are required but have no default, unlike the other required items in this
  // catalogue.
  Enter(c, "RenalMod", {{"required", "true"}});
  Enter(c, "RenalSite", {{"required", "true"}});
  return c;
}

boost::unordered_map<std::string, AttributeCatalogue> BuildOverrides() {
  boost::unordered_map<std::string, AttributeCatalogue> overrides;
  // An override hides the general list as a whole, so it must repeat what it wants to keep: this
  // one restates the upper-case and copy attributes beside the two that it adds.
  Enter(overrides["APC"], "Diagnosis",
        {{"required", "true"},
         {"requiredLimit", "1"},
         {"uppercase", "true"},
         {"persistOnCopy", "true"},
         {"persistOnCopyLimit", "1"}});
  // With this single entry, "Age" loses its general default of "25" and its "persistOnCopy" in
  // this mode; the same holds for "EM" below.
  Enter(overrides["NRD"], "Age", {{"required", "true"}});
  Enter(overrides["EM"], "Age", {{"required", "true"}});
  return overrides;
}

const AttributeCatalogue kGeneral = BuildGeneral();
const boost::unordered_map<std::string, AttributeCatalogue> kOverrides = BuildOverrides();

}  // namespace

const FieldAttributeList* FieldAttributes(const std::string& mode, const std::string& item) {
  // A mode with overrides still falls back item by item: "NRD" with "Age" gives the override,
  // "NRD" with "HBV" finds the mode but not the item and gives the general list, and a name in
  // neither table gives null.
  if (auto modeIt = kOverrides.find(mode); modeIt != kOverrides.end()) {
    if (auto it = modeIt->second.find(item); it != modeIt->second.end()) return &it->second;
  }
  auto it = kGeneral.find(item);
  return it == kGeneral.end() ? nullptr : &it->second;
}

}  // namespace tarrow
