#pragma once
// TuCurvePanel: a cursor panel that owns breakpoint curves drawn over its
// position axis. The user shows one curve at a time through the panel's
// commands and edits it with the mouse: a double click adds a point (or
// deletes the one under the mouse), a drag moves a point, Ctrl-click resets
// it to the curve's default. The panel builds each curve's settings (range,
// scale, curve type, bezier drawing), stores the curves in its section, and
// can make a curve that mirrors a control's range and kind. Grid elements,
// the automation recorder and the wave panel build on it.
//
// Every edit reaches the module as idCursorPanelChanged on the "main" queue.
//
// Threads: main thread; modules read the curves on their processing threads
// through TuWaveCurve::GetValue, which locks each curve against the edits.
#include <memory>
#include <string>
#include <vector>

#include "engine/modules/uCursorPanel.h"
#include "engine/modules/uWaveCurve.h"

namespace tarvo {

// Command ids of the curve menu: one per curve from idShowCurveFirst (only
// the first 15 are reachable), clear the shown curves, hide them all.
inline constexpr intptr_t idShowCurveFirst = 0xFAF01, idShowCurveLast = 0xFAF0F;
inline constexpr intptr_t idClearCurves = 0xFAFF0, idHideCurves = 0xFAFF1;

class TuCurvePanel : public TuCursorPanel {
  public:
    TuCurvePanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuCurvePanel() override;

    // ---- the curve list ----
    int32_t CurveCount() const { return static_cast<int32_t>(Curves.size()); }
    TuWaveCurve& Curve(int32_t idx) const { return *Curves[static_cast<size_t>(idx)]; }
    // Appends a curve the panel then owns.
    TuWaveCurve* AddCurve(std::unique_ptr<TuWaveCurve> ACurve);
    void HideAllCurves();
    void SetCurveVisibility(int32_t idx, bool V);
    // Curve N alone shown.
    void ShowCurve(int32_t N);
    // Curve N alone shown, or every curve hidden when N was shown.
    void ShowHideCurve(int32_t N);
    // Resets every shown curve (the first curve, shown) and tells the module.
    void ResetVisibleCurve();
    void ResetFirstCurve();
    // The captions joined by ",".
    std::string getCurvesListCommaText() const;
    // The first shown curve, or null.
    TuWaveCurve* FirstVisibleCurve() const;
    // Position-to-value shaping: x^4 for log (1), the square root for exp (2).
    static float ApplyScale(int32_t AType, float x);
    // A shown curve over co's range and kind (a fader's, a switch's or list
    // box's steps, a button's triggers), captioned additionalCaption or
    // "value". Null when the panel may have no curves.
    TuWaveCurve* CreateCurveFromControl(TuControlBase* co, const std::string& additionalCaption);
    void SetDefaultProperties(TuWaveCurve& wc, TuControlBase* co, const std::string& additionalCaption);

    // ---- persistence: "C<n>" holds curve n's points, "CAPTION<n>" its caption ----
    // Writes the points of the curves that differ from their reset shape.
    void SaveBasicData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // Resets every curve, reads the captions, the range, then the points.
    void LoadBasicData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadCurves(TuMemIniFile& AIniFile, const std::string& nam);
    // Writes every curve's points, modified or not.
    void SaveCurves(TuMemIniFile& AIniFile, const std::string& nam);

    // ---- overrides ----
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;
    void CreateCurvesSettings(const std::string& ATab);
    void CreateCommands() override;

    // ---- fields (main thread) ----
    std::vector<std::unique_ptr<TuWaveCurve>> Curves; // owned
    TAlphaColor WaveColor = 0;
    float CurveLinesWidth = 1;
    std::string ValueToDisplay; // the value of the point under the mouse or dragged
    TLongBool CanHaveCurves = LongBoolTrue;
};

class TuCurvePanelVisual : public TuCursorPanelVisual {
  public:
    explicit TuCurvePanelVisual(TuCurvePanel& APanel);

    // The index of a selected point of a shown curve (the last found), or -1.
    int32_t GetSelectedPoint() const;
    void UnSelectAllPoints();
    // The y of a value: the inverse of YtoPosPC, never below the visual.
    float PosPCToY(int32_t AScale, float AValue, float AMin, float AMax) const;
    void DrawCurve(TCanvas& Canvas, TuWaveCurve& Curve);
    void DisplayValue(TCanvas& Canvas);

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DoMouseEnter() override;
    void PaintBackToCanvas(TCanvas& Canvas) override;
    void GetSelectionState(TShiftState Shift, float X, float Y) override;

    TuCurvePanel& CurvePanel() const { return *FCurvePanel; }

    TPathData CurvePath;
    int32_t CurrSelectedPoint = -1;

  private:
    TuCurvePanel* FCurvePanel;
};

} // namespace tarvo
