// Writes a reference set of real-world size for benchmarks: the sample
// tables first (so that every mode finds what it initialises from), then
// generated rows on the scale of a production release: about 12,000
// diagnosis codes, 9,000 procedure codes, 3,000 rules and 45,000 trigger
// rows. The generated codes join the lists and trigger tables that the modes
// read (ICD, OPCS, the hierarchies, Core1 and the unbundling, trauma, SSC and
// PBC tables), so requests drawn from them group against tables of that
// size. The rows are deterministic, so runs compare.
#pragma once

#include <string>

namespace tarrow::bench {

// Writes the six plaintext tables into `plainDirectory` (created when
// missing), starting each with the same-named table of `sampleDirectory`
// when that holds one. False with `error` set when a file cannot be written.
bool GenerateReferenceSet(const std::string& sampleDirectory, const std::string& plainDirectory, std::string& error);

}  // namespace tarrow::bench
