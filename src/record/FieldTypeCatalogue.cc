/*
 * Fills one hash table from two lists of names, arrays first and scalars second, and answers type
 * lookups from it. A new data item needs its name in one of the lists: without it the response
 * writer leaves the field out and the schema calls its type "default".
 */
#include "record/FieldTypeCatalogue.h"

#include <boost/unordered_map.hpp>

#include "util/CodeHash.h"

namespace tarrow {
namespace {

boost::unordered_map<std::string, int32_t, CodeHash> BuildCatalogue() {
  boost::unordered_map<std::string, int32_t, CodeHash> catalogue;
  for (const char* name : {"UnbundledHRG", "Procedure", "ProcedureOld", "CCAC", "RenalBBV", "Treat", "Invest",
                           "ACCDays", "Diagnosis", "DiagnosisCC", "EpiDurArray", "SSC", "SpellSSC", "BP"}) {
    catalogue.emplace(name, kFieldArray);
  }
  for (const char* name :
       {"HRG",         "ALT_HRG",     "GroupingMethodFlag", "DGVP",          "Loopback1",         "Loopback2",
        "Loopback3",   "Id",          "Age",                "SEX",           "RenalMod",          "RenalSite",
        "RenalAccess", "HBV",         "HCV",                "HIV",           "MAINSPEF",          "TRETSPEF",
        "FIRSTATT",    "AEPatGroup",  "ACC_CCUF",           "BCSD",          "ACSD",              "BRSD",
        "ARSD",        "RSD",         "NSD",                "DSD",           "LSD",               "CCL2D",
        "CCL3D",       "CC_Start_Date", "CC_Discharge_Date", "Calc_CC_Days", "Flag",              "PCC_CCUF",
        "PerWt",       "PerWtBand",   "GestLen",            "Age_days",      "NCC_CCUF",          "CCDate",
        "DISDATE",     "EpiCount",    "ADMISORC",           "ADMIMETH",      "CLASSPAT",          "CRITICALCAREDAYS",
        "DISDEST",     "DISMETH",     "EpiDur",             "REHABILITATIONDAYS", "NEOCARE",      "PBC",
        "SPCDAYS",     "SpellReportFlag", "PDiag",          "SDiag",         "AgeType",           "AdmiType",
        "AdmiTypeNE",  "PSSCLASSPAT", "PSSAge",             "ADMIMETH"}) {
    // emplace keeps an entry already held: the second "ADMIMETH" changes nothing, and a name put
    // in both lists would stay an array.
    catalogue.emplace(name, kFieldScalar);
  }
  return catalogue;
}

// Not changed after static initialisation, so concurrent lookups need no lock; a static
// initialiser in another source file must not rely on it being built yet.
const boost::unordered_map<std::string, int32_t, CodeHash> kCatalogue = BuildCatalogue();

}  // namespace

// Names match by exact case: "Age" gives kFieldScalar, "AGE" gives kFieldUnknown.
int32_t FieldType(const std::string& name) {
  auto it = kCatalogue.find(name);
  return it == kCatalogue.end() ? kFieldUnknown : it->second;
}

}  // namespace tarrow
