// The opening line of an explained record: which step and which row of the
// trigger table gave the record its HRG, or why no step did. It is read off
// the finished trace, so the stages need not know it exists.
#pragma once

#include <string>

#include "record/DataRecord.h"
#include "record/Trace.h"

namespace tarrow {

// One sentence, such as "HRG VB01Z: chosen by step Combinations from line
// 118 of TriggerAndRulesToHrg.csv".
std::string TraceSummary(const Trace& trace, const DataRecord& record);

}  // namespace tarrow
