// Placeholder definitions until the engine is built; replaced file by file.
#include "engine/CodeDeleteLogic.h"
#include "engine/ProcedureCombiner.h"

namespace tarrow {

bool CodeDeleteLogic::Init(const ReferenceData&) { return false; }
void CodeDeleteLogic::MarkFromRule(int32_t, const Rule*, const StringList&, boost::dynamic_bitset<>&, bool) const {}
void CodeDeleteLogic::DeleteMatchedCodes(int32_t, const TriggerMatch&, StringList&) const {}
bool ProcedureCombiner::Init(const CodeDeleteLogic&, const TriggerContext&, const ReferenceData&) { return false; }
bool ProcedureCombiner::Apply(DataRecord&) const { return false; }

}  // namespace tarrow
