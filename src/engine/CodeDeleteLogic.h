// Works out which positions of a procedure list a matched rule accounts for,
// and empties them in place (positions never shift). Used after an unbundled
// match and by the procedure combiner.
#pragma once

#include <cstdint>

#include <boost/dynamic_bitset.hpp>

#include "engine/TriggerSelector.h"
#include "record/DataRecord.h"
#include "refdata/InitStatus.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class CodeDeleteLogic {
 public:
  // Finds "Site" and "Approach"; names the one missing.
  InitStatus Init(const ReferenceData& data);

  // Sets the bits of the positions that the rule's clauses on "Procedure"
  // designate; never clears a bit.
  void MarkFromRule(int32_t position, const Rule* rule, const StringList& procedures,
                    boost::dynamic_bitset<>& marks, bool withQualifiers) const;

  // Marks the codes that a trigger match used, the trigger code at
  // `position` among them, and empties them.
  void DeleteMatchedCodes(int32_t position, const TriggerMatch& match, StringList& procedures) const;

  // Empties every procedure whose bit is set; the list keeps its length.
  static void EmptyMarked(const boost::dynamic_bitset<>& marks, StringList& procedures);

 private:
  bool IsDeletionQualifier(const std::string& code) const;

  const ListMap* siteList_ = nullptr;
  const ListMap* approachList_ = nullptr;
};

}  // namespace tarrow
