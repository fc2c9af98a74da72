#pragma once
// TuDisplayControl: the base of the control modules (faders, knobs, lists,
// switches, leds, buttons ...). The module owns one visible control, the
// "control in form", which is at the same time its main inlet and its main
// outlet (terminal 1, right after "where"): a wire sets the control, the user
// changes the same event, and the outlet carries it, with no processing step
// in between. The base places the control with the "where" list, keeps its
// value in presets (key "V" of the section context + the control's preset
// id), answers reset, randomize, caption and arrow-key requests, and saves
// the control under the module's "CTRL" suffix.
//
// Threads:
//   - The control's value: written on the main thread by the user and on the
//     patch's thread by a wire (the edit rule of uModule.h holds for both).
//   - Direct callbacks of setting inlets run on the thread that set them. A
//     setting that changes how the control draws (format, symbol, captions,
//     colours, scale, list items) is applied on the main thread: from any
//     other thread the callback posts itself to the main queue
//     (ApplyOnMainThread), and the main thread reads the inlet under the edit
//     guard. So the painting thread never reads a text or look another thread
//     writes. The range, like the value it clamps, changes at once, between
//     two blocks (in the block, or under the edit guard).
//   - Everything else (creation, saving, presets, placement): main thread.
#include <cstdint>
#include <string>

#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

class TuFader;

// The module's own identifiers that the control modules share.
inline constexpr intptr_t idResetValueChanged = 0xFABD0BA; // "reset value"
inline constexpr intptr_t idUpdateAllClustersModules = 0xFABD081;
// The control in form's terminal, which is also its callback id.
inline constexpr int32_t ControlInFormTerminal = 1;
// Key codes of the arrows as controls report them.
inline constexpr intptr_t KeyArrowLeft = 237, KeyArrowUp = 238, KeyArrowRight = 239, KeyArrowDown = 240;

class TuDisplayControl : public TuModuleWithCtrl {
  public:
    TuDisplayControl(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2, bool AIsAbstractModule);
    ~TuDisplayControl() override;

    // ---- Virtual operations added, in slot order ----
    virtual void ArrowUpKey() {}
    virtual void ArrowDownKey() {}
    virtual void IncrementValue(float /*AValue*/) {}
    virtual void DecrementValue(float /*AValue*/) {}

    // ---- Overrides ----
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void doReset() override;
    // Saving is the base's: the module's section, then the control under "CTRL".
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadDataAtTheEnd() override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CreateSettings() override;
    void CreateControls() override;
    void SetControlsCaption(const std::string& capt) override;
    void ModuleControlCaptionChanged(TuControlBase* AControl, const std::string& ACaption) override;
    TuControlBase* PanelControl() const override;

    // ---- What the concrete classes call ----
    // The control just registered becomes the panel control, remote
    // controllable, recordable, borderless, coloured clg5, design saved.
    void SetControlInFormOptions();
    void SetControlsPrecision(int32_t idx);
    void SetControlsScale(int32_t scale);
    void SetControlsSymbol(const std::string& symb);
    void SetControlsMin(float m);
    void SetControlsMax(float m);
    void SetNullFlow();
    // Asks the main form (500 ms later) to refresh every cluster module.
    void UpdateAllClustersModules();
    // The default caption's number: the patch's MaxControlOrder, raised by one.
    int32_t NewControlNumber();
    // Where a new control goes on the patch's control panel.
    float BestXPos();
    float BestYPos();
    // False on the main thread; elsewhere posts (MsgControl, WParam, 0) to
    // this module's CallBack on the main queue and returns true.
    bool ApplyOnMainThread(intptr_t WParam);
    // Posts (MsgControl, WParam, 0) to this module's CallBack on the main queue.
    void PostToSelf(intptr_t WParam, int32_t ADelayMs = 0);
    // The control and a full repaint of it.
    void RepaintControl();

    // ---- Fields ----
    TuFader* ControlInform = nullptr;
    bool IsSubPatchOut = false; // written by the sub-patch module; read by nothing here

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

} // namespace tarvo
