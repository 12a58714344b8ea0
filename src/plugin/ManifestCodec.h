// Manifest.json, the seal of a reference set, as text: written by the tool
// when it packs or seals a set, read by preparation. One line a file; the
// checksum is written as 16 lower-case hexadecimal digits:
//
//   {"Format":"TarrowManifest","Version":1,"Checksum":"XXH3-64","Files":[
//   {"Name":"ValidationLists.csv.enc","Size":18568,"XXH3":"ff0368cf5601485c","Records":1656},
//   ...
//   ]}
#pragma once

#include <string>

#include "refdata/Manifest.h"
#include "refdata/PrepareReport.h"
#include "refdata/ReferenceData.h"
#include "util/Status.h"

namespace tarrow {

std::string ManifestJson(const Manifest& manifest);

// Refuses, with the reason, a `text` that is not such a manifest: not JSON,
// nested deeper than a manifest is, an entry that is not one of the six
// tables, or one listed twice.
Status ParseManifest(const std::string& text, Manifest& manifest);

// Reads `directory` + "Manifest.json" (the directory text used unchanged,
// as for the tables). `present` says whether the file exists (a link to
// nothing exists); refuses, with the reason, one that exists but cannot be
// read, is larger than 1 MiB or cannot be parsed. No manifest is ok.
Status ReadManifestFile(const std::string& directory, bool& present, Manifest& manifest);

// LoadReferenceData, checking the files against the directory's
// Manifest.json when it has one. A manifest that cannot be read fails the
// load (the tables are still loaded, for the report) and the report says why.
bool LoadReferenceSet(ReferenceData& data, const std::string& directory, const std::string& key,
                      ItemKindResolver itemKind, PrepareReport& report);

}  // namespace tarrow
