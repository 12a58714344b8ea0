// Placeholder definitions until the engine is built; replaced file by file.
#include "engine/CodeDeleteLogic.h"
#include "engine/EpisodeValidator.h"
#include "engine/ProcedureCombiner.h"

namespace tarrow {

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
