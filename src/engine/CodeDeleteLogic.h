// Works out which positions of a procedure list a matched rule accounts for,
// and empties them in place (positions never shift). Used after an unbundled
// match and by the procedure combiner.
#pragma once

#include <cstdint>

#include <boost/dynamic_bitset.hpp>

#include "engine/TriggerContext.h"
#include "engine/TriggerSelector.h"
#include "record/DataRecord.h"
#include "refdata/InitStatus.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class CodeDeleteLogic {
 public:
  // Takes the qualifier lists ("Approach" and "Site") from the mode's
  // prepared context, which must outlive this object.
  void Init(const TriggerContext& context);

  // Sets the bits of the positions that the rule's clauses on "Procedure"
  // designate; never clears a bit.
  void MarkFromRule(int32_t position, const Rule* rule, const StringList& procedures,
                    boost::dynamic_bitset<>& marks, bool withQualifiers) const;

  // Marks the codes that a trigger match used, the trigger code at
  // `position` among them, and empties them.
  void DeleteMatchedCodes(int32_t position, const TriggerMatch& match, StringList& procedures) const;
  // The positions DeleteMatchedCodes empties, without emptying them.
  boost::dynamic_bitset<> MatchedCodes(int32_t position, const TriggerMatch& match, const StringList& procedures) const;

  // Empties every procedure whose bit is set; the list keeps its length.
  static void EmptyMarked(const boost::dynamic_bitset<>& marks, StringList& procedures);

 private:
  // A code of a qualifier list; unlike a trigger qualifier, an empty code is not one.
  bool IsDeletionQualifier(const std::string& code) const { return InQualifierList(*context_, code); }

  const TriggerContext* context_ = nullptr;
};

}  // namespace tarrow
