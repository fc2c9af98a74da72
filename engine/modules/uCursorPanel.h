#pragma once
// TuCursorPanel: the module panel that shows a horizontal position axis from 0
// to 1 (the length of a sound file, a video, a grid section or a curve). It
// keeps a play cursor, the displayed part of the axis (the zoom window), an
// optional top bar band and an optional grid, converts between pixels and
// positions, and lets the user zoom, scroll and ask for a new play position.
// Curve and wave panels derive from it.
//
// Every user change of the displayed range, and every resize or load, reaches
// the module as the control message with WParam idCursorPanelChanged and
// LParam 0 on the "main" queue; the module then reads the panel's state.
//
// Threads: a module may call setCursorPos from its processing thread (it only
// stores the position and asks for a repaint of the cursor layer); everything
// else runs on the main thread.
#include <atomic>
#include <cstdint>

#include "controls/visual/uPanelVisual.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

// What a panel reports to its module after any change the user made.
inline constexpr intptr_t idCursorPanelChanged = 0xFABD08A;

// The mouse interaction state shared by the cursor, curve and wave panels.
enum TSelectionState : int32_t {
    ssNone,
    ssLoopSelect,      // the loop section in the top bar
    ssLoopSelectLeft,  // its left handle
    ssLoopSelectRight, // its right handle
    ssCursorSelect,    // the area below the top bar: cursor click, scroll
    ssMarkers,         // a marker in the marker bar
    ssPointCurve       // a curve point
};

// A module that moves its play position when the user asks for one (sample
// players, the timeline). It applies the request at its next block and then
// sets the panel's cursor itself. Called on the main thread.
class TuPlayPositionOwner {
  public:
    virtual void RequestPlayPosition(float APos) = 0;

  protected:
    ~TuPlayPositionOwner() = default;
};

class TuCursorPanel : public TuModulePanel {
  public:
    TuCursorPanel(TuComponent* AOwner, float L, float T, float W, float H);

    // ---- conversions between pixels and axis positions ----
    // The border width plus (Pos - start) over the displayed range, in the
    // working width; 0 when the displayed range is empty.
    float PosPCtoX(float Pos) const;
    // The inverse, not clamped; 0 when the working width is 0.
    float XtoPosPC(float X) const;

    // ---- cursor ----
    float CursorPos() const { return FCursorPos.load(std::memory_order_relaxed); }
    // -1 removes the cursor; any other position is clamped to 0..1. Any thread.
    void setCursorPos(float p);
    // The user's request for a new play position, clamped to 0..1, handed to
    // the owning module when it plays (nothing when it equals the cursor).
    void AskForCursorPosChange(float p);

    // ---- displayed range ----
    // Clamped to 0..1 and kept only below the end (above the start); either
    // way the panel repaints and the module is told.
    void setDisplayStartPos(float p);
    void setDisplayEndPos(float p);
    // The framework's zoom scale (0.2 .. 5) as the displayed width.
    void ApplyZoom(float S) override;

    // ---- grid, colours, settings, persistence ----
    int32_t GetHDivision() { return FnbHGridDivisions; }
    virtual void SaveBasicData(TuMemIniFile& AIniFile, const std::string& nam);
    // "DST" and "DEND" (defaults 0 and 1), neither clamped nor notified.
    virtual void LoadBasicData(TuMemIniFile& AIniFile, const std::string& nam);
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;
    void CreateCursorSettings();
    void TestAndCreateCtrl() override;
    // Tells the module (idCursorPanelChanged on "main").
    void NotifyModule();

    // ---- fields (main thread unless said) ----
    float DisplayStartPos = 0, DisplayEndPos = 1;
    float TopBarHeight = 10;
    float TopBarSelectorWidth = 8;
    TLongBool ShowTopBar = 0;
    TLongBool CanHaveGrid = LongBoolTrue;
    TLongBool ShowGrid = 0;
    TLongBool fullHeightSelector = LongBoolTrue;
    int32_t FnbHGridDivisions = 4, FnbVGridDivisions = 0;
    TLongBool FullSizeGrid = 0;
    TAlphaColor TopBarColor = 0, GridColor = 0, CursorColor = 0;
    float CursorOpacity = 1;
    float CursorWidth = 2;
    TLongBool ShowCursor = LongBoolTrue;
    std::atomic<float> FCursorPos{-1}; // written by the module's thread too
    float RequestCursorPos = 0;        // kept for derived panels
    TLongBool CanHaveCursorSettings = LongBoolTrue;
    int32_t LastWavePathHash = -1; // -1: the cached waveform path is rebuilt
    float SelectorCacheOpacity = 0;
};

class TuCursorPanelVisual : public TuPanelVisual {
  public:
    explicit TuCursorPanelVisual(TuCursorPanel& APanel);

    // Scale kind 0 linear, 1 log, 2 exp: the value at height Y of the value
    // area (between the top bar and the bottom bar), minimum at the bottom.
    float YtoPosPC(int32_t AScale, float Y, float AMin, float AMax) const;
    // Where a zoom keeps the range still: 0 its start end, 1 its end, from the
    // last mouse position (the outer fifths snap to an end).
    float CalcZoomPosPC() const;
    void ResetZoom();

    virtual void PaintBackToCanvas(TCanvas& Canvas);
    virtual void GetSelectionState(TShiftState Shift, float X, float Y);
    void DrawGrid(TCanvas& Canvas);

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void PaintCursorToCanvas(TCanvas& Canvas) override;
    void PaintToCanvas(TCanvas& Canvas) override;
    void doOnResize() override;
    void doZoomPlus(float Afactor) override;
    void doZoomMoins(float Afactor) override;
    float GetZoomFactor() const override;

    TSelectionState SelectionState() const { return FSelectionState; }
    void SetSelectionState(TSelectionState S) { FSelectionState = S; }
    TuCursorPanel& CursorPanel() const { return *FCursorPanel; }

    float TopBarHeight = 0, BottomBarHeight = 0; // bands reserved by derived visuals
    float OldCursorposInt = 0;
    float IniSelectYPos = 0, IniSelectXPos = 0;
    float IniSelectDisplayStartPos = 0, IniSelectDisplayEndPos = 0;
    TSelectionState FSelectionState = ssNone;
    bool CancelAskForCursorPosChange = false;

  protected:
    // A locked, edit-enabled panel takes cursor clicks, scrolls and zooms;
    // otherwise the generic panel handling alone runs.
    bool Interactive() const;
    float FDownX = 0; // X of the last press

  private:
    TuCursorPanel* FCursorPanel;
};

} // namespace tarvo
