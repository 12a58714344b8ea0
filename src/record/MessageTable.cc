/*
 * Turns message and section numbers into fixed texts by a bounds-checked array look-up. Both
 * functions return references to strings of static storage, so a caller can hold the result
 * without copying it.
 */
#include "record/MessageTable.h"

#include <array>

namespace tarrow {
namespace {

// The position is the message number, so the order must match MessageId: entry 7, "Spell exceeds
// 87 episodes", answers kMsgSpellTooLong.
const std::array<std::string, kMessageCount> kMessages = {
    "",
    "Backwards compatibility",
    "is blank",
    "is invalid",
    "UZ01 - Invalid Primary Diagnosis",
    "UZ02 - Poorly Coded Primary Diagnosis",
    "is not unique in the spell",
    "Spell exceeds 87 episodes",
    "rises by more than expected in the spell",
    "falls in episodes in the spell",
    "is inconsistent in spell",
    "UZ05 - Invalid procedure for Casemix grouping purposes",
    "UZ06 - Poorly coded procedure for Casemix grouping purposes",
    "UZ14 - Renal (NRD) Error",
    "UZ11 - Neonatal Critical Care Error",
    "UZ21 - CCAC Inappropriate for NCC",
    "UZ13 - ACC grouping error",
    "UZ03 - Diagnosis Conflicts with Age",
    "UZ04 - Diagnosis Conflicts with Anatomical Site",
};

const std::array<std::string, 2> kSections = {"episode", "spell"};
// Gives the out-of-range case a string that outlives the call.
const std::string kNone;

}  // namespace

const std::string& MessageText(int32_t id) {
  return id >= 0 && id < kMessageCount ? kMessages[id] : kNone;
}

const std::string& SectionName(int32_t section) {
  return section >= 0 && section < static_cast<int32_t>(kSections.size()) ? kSections[section] : kNone;
}

}  // namespace tarrow
