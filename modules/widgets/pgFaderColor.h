#pragma once
// The colour fader module (289): one colour field on a panel, chosen with the
// colour form (optionally its small palette), with a colour reset value, and
// its colour kept in presets under "C", where a recalled colour can fade.
// Threads: as TuDisplayControl.
#include "modules/controls/pgDisplayControl.h"

namespace tarvo {

class TpgControl_Fader_Color : public TuDisplayControl {
  public:
    using TuDisplayControl::TuDisplayControl;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CreateSettings() override;
    void CreateControls() override;
};

} // namespace tarvo
