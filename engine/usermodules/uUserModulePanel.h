#pragma once
// TuUserModulePanel: the control a panel user module (ModuleType 2) shows on
// its patch's control panel. The library draws it through the host table's
// drawing services and receives its mouse; the panel forwards painting, mouse,
// wheel, resizing, settings, commands, quick colour and recorded automation
// to the library of the module that owns it, and adds nothing of its own
// beyond the panel base. Coordinates reach the library as fractions of the
// panel's working area.
//
// The panel reaches its library only while its module lives: the module
// clears UserModule first thing when it is destroyed.
//
// Threads: main thread only (painting, mouse, settings). The library's Paint
// and mouse entries are never called concurrently with each other, but may run
// while its Process runs in the patch's thread.
#include "controls/visual/uPanelVisual.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TpgUser;
class TuUserLibrary;

class TuUserModulePanel : public TuModulePanel {
  public:
    TuUserModulePanel(TpgUser* AModule, float L, float T, float W, float H);

    // A played-back automation value: moves a floating panel, else goes to the library.
    void SetRecordedValue(float X, float Y, float Z) override;
    // Its own visual, when the user interface is there.
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    void CreateCommands() override;

    // The library of the owning module, while it has an instance; else null.
    TuUserLibrary* Library() const;

    TpgUser* UserModule = nullptr;
    std::string BackBitMapFilenameAnsi;
};

class TuUserModulePanelVisual : public TuPanelVisual {
  public:
    explicit TuUserModulePanelVisual(TuUserModulePanel& APanel);

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    // Panel basics, then the library's Paint on this canvas, then the frames.
    void PaintToCanvas(TCanvas& Canvas) override;
    // The panel's resize, then the new working size to the library.
    void doOnResize() override;

    TuUserModulePanel* UserPanel = nullptr;

  private:
    // Runs a library call in the panel's guard ("OBJECT:...PROC:...IDENT:...").
    template <class F> void Guarded(const char* ALabel, F&& AWork);
};

} // namespace tarvo
