// Every item name that the modes, their stages and the rules read or write
// by a name known when the library is built. Each has a fixed slot, so that
// a record finds it by index rather than by hashing its name, and each is a
// constant here, so that a misspelt name does not compile. Names that only
// the reference data or a request brings are held by name instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarrow {

// The known names, in slot order.
#define TARROW_ITEM_NAMES(X) \
  X(Id) \
  X(HRG) \
  X(ALT_HRG) \
  X(GroupingMethodFlag) \
  X(DGVP) \
  X(UnbundledHRG) \
  X(SpellReportFlag) \
  X(Age) \
  X(SEX) \
  X(CLASSPAT) \
  X(ADMISORC) \
  X(ADMIMETH) \
  X(DISDEST) \
  X(DISMETH) \
  X(EpiDur) \
  X(MAINSPEF) \
  X(NEOCARE) \
  X(TRETSPEF) \
  X(Diagnosis) \
  X(Procedure) \
  X(ProcedureOld) \
  X(CRITICALCAREDAYS) \
  X(REHABILITATIONDAYS) \
  X(SPCDAYS) \
  X(PDiag) \
  X(SDiag) \
  X(EpiCount) \
  X(PBC) \
  X(SSC) \
  X(SpellSSC) \
  X(BP) \
  X(DiagnosisCC) \
  X(EpiDurArray) \
  X(CCAC) \
  X(AdmiType) \
  X(AdmiTypeNE) \
  X(AgeType) \
  X(PSSCLASSPAT) \
  X(PSSAge) \
  X(GateTriggerField) \
  X(GateTriggerPos) \
  X(DiagHRG) \
  X(ProcHRG) \
  X(TraumaHRG) \
  X(ExceptHRG) \
  X(DomTraumaProcedure) \
  X(HRG_ERROR) \
  X(FIRSTATT) \
  X(AEPatGroup) \
  X(Invest) \
  X(Treat) \
  X(ACC_CCUF) \
  X(ACCDays) \
  X(BCSD) \
  X(ACSD) \
  X(BRSD) \
  X(ARSD) \
  X(RSD) \
  X(NSD) \
  X(DSD) \
  X(LSD) \
  X(CCL2D) \
  X(CCL3D) \
  X(CC_Start_Date) \
  X(CC_Discharge_Date) \
  X(Calc_CC_Days) \
  X(Flag) \
  X(PCC_CCUF) \
  X(PerWt) \
  X(PerWtBand) \
  X(GestLen) \
  X(Age_days) \
  X(NCC_CCUF) \
  X(CCDate) \
  X(DISDATE) \
  X(RenalMod) \
  X(RenalSite) \
  X(RenalAccess) \
  X(RenalBBV) \
  X(HBV) \
  X(HCV) \
  X(HIV) \
  X(Loopback1) \
  X(Loopback2) \
  X(Loopback3)

enum class ItemSlot : uint8_t {
#define TARROW_ITEM_SLOT(name) name,
  TARROW_ITEM_NAMES(TARROW_ITEM_SLOT)
#undef TARROW_ITEM_SLOT
};

// A known item name: its slot and its text.
struct ItemName {
  ItemSlot slot;
  std::string_view text;
  constexpr size_t index() const { return static_cast<size_t>(slot); }
};

namespace item {
#define TARROW_ITEM_CONSTANT(name) inline constexpr ItemName k##name{ItemSlot::name, #name};
TARROW_ITEM_NAMES(TARROW_ITEM_CONSTANT)
#undef TARROW_ITEM_CONSTANT
}  // namespace item

inline constexpr std::array<std::string_view, 0
#define TARROW_ITEM_COUNT(name) +1
    TARROW_ITEM_NAMES(TARROW_ITEM_COUNT)
#undef TARROW_ITEM_COUNT
    >
    kItemNameTexts = {
#define TARROW_ITEM_TEXT(name) #name,
        TARROW_ITEM_NAMES(TARROW_ITEM_TEXT)
#undef TARROW_ITEM_TEXT
};

inline constexpr size_t kKnownItemCount = kItemNameTexts.size();

// The slot of a known name, or -1 for any other name.
int KnownItemSlot(std::string_view name);

// A name resolved once, where a stage or a rule is prepared: its slot when
// it is a known name, kOtherItem when it is not, and its text, which must
// outlive the key. A key not resolved (-1) is looked up by its text.
struct ItemKey {
  static constexpr int32_t kOtherItem = -2;

  int32_t slot = -1;
  std::string_view text;

  static ItemKey Of(std::string_view name) {
    const int slot = KnownItemSlot(name);
    return ItemKey{slot >= 0 ? slot : kOtherItem, name};
  }

  // The known name's slot, or -1 for any other name; a key not resolved is
  // looked up by its text.
  int KnownSlot() const {
    if (slot >= 0) return slot;
    return slot == kOtherItem ? -1 : KnownItemSlot(text);
  }
};

}  // namespace tarrow
