/*
 * Implements the selector range that the selecting modules share, and joins the dispatch and
 * selector kinds into one list for the factory table. The range follows from SelectorCount and the
 * legacy flag, so UpdateSelectorRange has to run again whenever either one changes.
 */
#include "modules/mixing/pgMixing.h"

#include "core/base/uMaths.h"
#include "modules/mixing/pgSelectorRange.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

void DispatchKinds(std::vector<TModuleKind>& Out);
void SelectorKinds(std::vector<TModuleKind>& Out);

void TpgSelectorRangeModule::CreateSettings() {
    TpgArrayModule::CreateSettings();
    if (!HaslegacySelectorInputRange) return;
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "selector range", 0);
    AddLineLongBool(t, &legacySelectorInputRange, "legacy selector input range");
    SetLastSettingCallback(this, MakeCallBack<&TpgSelectorRangeModule::CallBack>(this), idLegacySelectorRange);
}

void TpgSelectorRangeModule::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    const bool legacy = HaslegacySelectorInputRange && ModulePatchSaveVersion(*this) <= LegacySelectorSaveVersion;
    if (legacy) legacySelectorInputRange = LongBoolTrue;
    // Set before the base loads its data, so the range already fits when the saved values arrive.
    // With a count of 8 the range ends at 7, or at 8 with the legacy flag on.
    if (legacy || FRangeOnEveryLoad) UpdateSelectorRange();
    TpgArrayModule::LoadData(AIniFile, nam);
}

void TpgSelectorRangeModule::UpdateSelectorRange() {
    if (!Select) return;
    const int32_t n = SelectorCount();
    Select->SetMinMax(0, float(legacySelectorInputRange ? n : n - 1));
}

bool TpgSelectorRangeModule::IsTrigger(intptr_t WParam, intptr_t) const {
    return WParam == idLegacySelectorRange;
}

bool TpgSelectorRangeModule::LegacyRangeChanged(intptr_t WParam) {
    if (WParam != idLegacySelectorRange) return false;
    UpdateSelectorRange();
    return true;
}

int64_t TruncSel(float v) {
    return TruncToInt64Sat(v);
}

std::vector<TModuleKind> MixingModuleKinds() {
    std::vector<TModuleKind> k;
    DispatchKinds(k);
    SelectorKinds(k);
    return k;
}

void RegisterMixingModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, MixingModuleKinds());
}

} // namespace tarvo
