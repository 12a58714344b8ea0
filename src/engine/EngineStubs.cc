// Placeholder definitions until the engine is built; replaced file by file.
#include "engine/CodeDeleteLogic.h"
#include "engine/EpisodeValidator.h"
#include "engine/ProcedureCombiner.h"
#include "engine/RuleEvaluator.h"
#include "engine/TriggerSelector.h"

namespace tarrow {

bool PrepareContext(TriggerContext&, const ReferenceData&) { return false; }
bool IsQualifier(const TriggerContext&, const std::string&) { return false; }
bool EvaluateRule(const TriggerContext&, DataRecord&, const Rule*, bool) { return false; }
bool EvaluateClause(const TriggerContext&, DataRecord&, const RuleClause&, bool) { return false; }
bool SelectTrigger(const TriggerContext&, DataRecord&, const GateList&, TriggerMatch&, bool) { return false; }
bool SelectAllTriggers(const TriggerContext&, DataRecord&, const GateList&, std::vector<TriggerMatch>&) {
  return false;
}
void SetGateTrigger(DataRecord&, std::string_view, int32_t) {}
EpisodeValidator::EpisodeValidator(const ValidationLists& lists) : validationLists_(&lists) {}
bool EpisodeValidator::AddField(const std::string&, const std::string&, bool) { return false; }
bool EpisodeValidator::AddField(const std::string&, const std::string&, bool, const std::string&) { return false; }
bool EpisodeValidator::AddField(const std::string&, const std::string&, bool, const std::string&,
                                const std::string&) {
  return false;
}
bool EpisodeValidator::Validate(DataRecord&) const { return false; }
bool CodeDeleteLogic::Init(const ReferenceData&) { return false; }
void CodeDeleteLogic::MarkFromRule(int32_t, const Rule*, const StringList&, boost::dynamic_bitset<>&, bool) const {}
void CodeDeleteLogic::DeleteMatchedCodes(int32_t, const TriggerMatch&, StringList&) const {}
bool ProcedureCombiner::Init(const CodeDeleteLogic&, const TriggerContext&, const ReferenceData&) { return false; }
bool ProcedureCombiner::Apply(DataRecord&) const { return false; }

}  // namespace tarrow
