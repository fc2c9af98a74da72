#pragma once
// The range fader module (83): a two-handle selection inside a scale from
// "min" to "max" on the patch's panel. The selector is the trace display in
// its range-fader mode, without audio; "minpos" and "maxpos" give the
// selection's ends in scale units, "pos" shows a play cursor. The module keeps
// the display and the value boxes in step both ways.
//
// Threads: "min", "max", "minpos", "maxpos" and "color" call back directly on
// the thread that set them (a patch thread for a wire) and write the
// display's selection fields; "pos", "precision" and the display's own
// messages arrive on the main thread.
#include <cstdint>
#include <optional>

#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

class TuFader;
class TuListBox;
class TuOscilloscopePanel;

class TpgPanel_Range_Fader : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    static constexpr intptr_t idMinMax = 2561, idMinPos = 2563, idMaxPos = 2564, idColor = 2567, idPos = 2568,
                              idPrecision = 2569;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void doReset() override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CreateControls() override;
    void EditSettingsCallBackProcModule() override;
    TuOscilloscopePanel* Display() const;

    TuFader *Minpos = nullptr, *Maxpos = nullptr, *MinVal = nullptr, *MaxVal = nullptr, *Pos = nullptr,
            *Couleur = nullptr;
    TuListBox* precision = nullptr;
    float DeltaVal = 1;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    // The value box clamped into the scale, then the display's end from it.
    std::optional<float> ClampEnd(TuFader* AEnd);
    void LowerEndStep();
    void UpperEndStep();
    bool IntegerPrecision() const;
};

} // namespace tarvo
