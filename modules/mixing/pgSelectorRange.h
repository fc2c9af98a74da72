#pragma once
// What dispatchers and selectors share: the selector value that picks an
// output or an input, counted from 0, or from 1 with the "legacy selector
// input range" setting (patches saved by version 115 or older take it on
// loading); the setting's change (id 43114) sets the selector's range again.
// Members compute under the module base's edit guard (TpgArrayModule), and the
// module base's standard ids (bypass, on, reset ...) reach TuModule::CallBack.
#include <string>

#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

// The settings callback id of the legacy option.
inline constexpr intptr_t idLegacySelectorRange = 43114;
// Patches saved by this version or older count the selector from 1.
inline constexpr int32_t LegacySelectorSaveVersion = 115;

class TpgSelectorRangeModule : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateSettings() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // The selector's range: 0 .. count - 1, or 0 .. count with the legacy option.
    void UpdateSelectorRange();
    // 1 normally, 0 with the legacy option (the selector counts from 1).
    int32_t Offset() const { return legacySelectorInputRange ? 0 : 1; }

    TLongBool HaslegacySelectorInputRange = LongBoolTrue;
    TLongBool legacySelectorInputRange = 0;
    TuFader* Select = nullptr;

  protected:
    // The count the range covers.
    virtual int32_t SelectorCount() const = 0;
    // Whether loading runs UpdateSelectorRange also without the legacy option.
    bool FRangeOnEveryLoad = false;
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override;
    // Handles the setting's change; true when WParam was its id.
    bool LegacyRangeChanged(intptr_t WParam);
};

// The integer part of v, toward zero, saturated.
int64_t TruncSel(float v);

} // namespace tarvo
