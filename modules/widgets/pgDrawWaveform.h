#pragma once
// The waveform display modules: one or two sample arrays drawn as a waveform
// on the patch's panel, with a play cursor, a selection and up to 512
// markers that the user can also set with the mouse. "Wave Display Legacy"
// (96) counts positions from 0 to 100, its successor (661) from 0 to 1; the
// display itself always works in 0..1.
//
// Threads: "pos", "start pos", "end pos", "color", "insert marker" and
// "goto markers" call back directly on the thread that set them. The
// waveform arrays are queued into the display on the main thread only (a
// change on a patch thread posts itself there), so the display's rings have
// one writer. Process runs on the patch's thread: it sends a pending cursor
// request (one float written by the callbacks) on "pos request".
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

class TuButton;
class TuFader;
class TuOscilloscopePanel;
struct TEVT;

class TpgPanel_Wave_Display_Legacy : public TuModuleWithCtrl {
  public:
    TpgPanel_Wave_Display_Legacy(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                 bool AIsAbstractModule);
    ~TpgPanel_Wave_Display_Legacy() override;
    static constexpr intptr_t idColor = 0xA06;
    // The display's markers at most.
    static constexpr int32_t MaxMarkers = 512;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void doReset() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void Process() override;
    void CreateControls() override;
    void EditSettingsCallBackProcModule() override;
    TuOscilloscopePanel* Display() const;

    TuFader *waveform1 = nullptr, *Pos = nullptr, *PosRequest = nullptr, *StartPos = nullptr,
            *EndPos = nullptr, *nbMarkers = nullptr, *MarkersArray = nullptr, *gotoMarker = nullptr,
            *Couleur = nullptr, *waveform2 = nullptr;
    TuButton* InsertMarker = nullptr;
    // The pending cursor request in module units, -1 when none.
    std::atomic<float> RequestCursorPos{-1};
    float rangeValue = 100;
    std::unique_ptr<TEVT> WaveFormResized1, WaveFormResized2;

  protected:
    void CreateWaveDisplayControls();
    void ForgetControl(const TuFader* AControl) override;

  private:
    void FillWaveforms();
    void FillChannel(int32_t ACh, TuFader* AWave, TEVT& AResized);
    void ApplySelection();
    void ApplyMarkersArray();
    void GotoMarker();
    void ReadPanelState();
};

class TpgPanel_Wave_Display : public TpgPanel_Wave_Display_Legacy {
  public:
    using TpgPanel_Wave_Display_Legacy::TpgPanel_Wave_Display_Legacy;
    void CreateControls() override;
};

} // namespace tarvo
