#pragma once
// The array display: an array shown as bars on a step panel in the patch's
// control panel, edited with the mouse, and sent out as "array out"; the
// first N values also travel one by one through the "val" controls.
//
// Its values are saved under a key of their own (the module's section name
// followed by "VALUES"), so that a user name, a " (loop)" or a search filter in
// the displayed caption never loses them; files that stored them under the
// upper-cased displayed caption still load.
//
// Threads: CallBack runs under the module base's edit guard (wired values on
// the patch thread, the panel's reports and user edits on the main thread);
// UpdateOutputs also holds LockArrayVar while it writes "array out" and the
// "val" controls.
#include <string>
#include <vector>

#include "core/model/uLockers.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/panels/papgDrawStep.h"

namespace tarvo {

class TuListBox;

class TpgArray_Display : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    ~TpgArray_Display() override;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void doReset() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;

    // The panel (nullptr once its owner freed it).
    TuStepPanel* Panel() const;

    int32_t NumValuesDisplay = 0;
    TuFader *input = nullptr, *outPut = nullptr, *MinVal = nullptr, *MaxVal = nullptr, *Size = nullptr;
    TuListBox* precision = nullptr;
    std::vector<TuFader*> Values;
    TuLocker* LockArrayVar = nullptr;

  private:
    void UpdateOutputs();
    void ValuesToPanel();
    void ClampResetValue();
    void ApplyValueRange();
    void SetFromArray(const TEVT& E);
    void RandomizePanel();
    void SizeChanged();
    void PrecisionChanged();
    int32_t SizeTrunc() const;
    std::string LegacyValuesKey(const std::string& nam) const;
};

} // namespace tarvo
