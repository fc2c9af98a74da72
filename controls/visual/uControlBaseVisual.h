#pragma once
// TuControlBaseVisual: the rectangle node that shows a control while it is
// visible. The control creates it when shown (through TuControlVisualFactory)
// and frees it when hidden; the visual paints the control (background with its
// state colour, background picture, border, selection, learn and highlight
// contours), turns pointer, wheel, touch and drag input into the control's
// notifications and its module's reports, moves and resizes floating controls,
// carries the selector of an unlocked control and the in-place caption editor,
// and renders screenshots and thumbnails.
//
// Ownership: owned by its control (never by the node tree). Freeing a visual
// detaches, rather than frees, the control visuals and foreign selectors placed
// in it. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "controls/base/uControlBase.h"
#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiTimer.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

class TuSelection;
class TForm;
class TMemo;

// The pointer zone of a control visual.
enum TResizeState : int32_t {
    trsNone,
    trsMove,
    trsLeft,
    trsRight,
    trsTop,
    trsBottom,
    trsPoint,
    trsFadeIn,
    trsFadeOut
};

inline constexpr int32_t VisualAliveCode = 0xABC123;

// How a single line of ATextWidth pixels at font size ASize goes into a box
// ABoxWidth wide: shrunk at most to a quarter less, then aligned to its start
// when it still overflows (a centred overflow would cut both ends).
struct TFittedLine {
    float Size;
    TTextAlign Align;
};
TFittedLine FitSingleLine(float ATextWidth, float ABoxWidth, float ASize, TTextAlign AAlign);

inline constexpr float SingleLineMinScale = 0.75f;

// Whether a key (a shortcut) of AKeyWidth pixels is drawn at the right of a
// caption ACaptionWidth wide in a row ABoxWidth wide: only when the caption
// still fits whole beside it, shrunk as FitSingleLine may. Otherwise the row
// is the caption's alone; the key still shows in the row's hover hint.
inline constexpr float KeyGap = 4;
inline bool KeyFitsBesideCaption(float ACaptionWidth, float AKeyWidth, float ABoxWidth) {
    return ACaptionWidth * SingleLineMinScale + KeyGap + AKeyWidth <= ABoxWidth;
}

class TuControlBaseVisual : public TRectangle, public TuControlVisualIntf {
  public:
    // CreateVisualControl: AControlBase is the control that asks for its visual.
    explicit TuControlBaseVisual(TuControlBase& AControlBase);
    ~TuControlBaseVisual() override;

    // ---- liveness ----
    bool IsDestroyed() const;
    template <class C> bool IsDestroyedOrNotGoodClass() const {
        return IsDestroyed() || dynamic_cast<const C*>(this) == nullptr;
    }

    // ---- painting ----
    void Paint(TCanvas& Canvas) override;
    void PaintControl(TCanvas& Canvas);
    virtual void PaintToCanvas(TCanvas& Canvas);  // background, contours (derived visuals add content)
    virtual void PaintCursorToCanvas(TCanvas&) {} // the cursor layer, never buffered
    void PaintBackGround(TCanvas& Canvas, TAlphaColor AcoloBack, const TuBitMap* ABitmap, int32_t AFrame);
    bool PaintInputCanvas(TCanvas& Canvas);
    void DrawBitMap(TCanvas& Canvas, const TuBitMap* ABitmap, int32_t AFrame);
    void DrawBorder(TCanvas& Canvas, TAlphaColor ACol);
    virtual void DrawSelected(TCanvas& Canvas, bool AALways);
    bool CanDrawSelected() const;
    void DrawContourSelected(TCanvas& Canvas, TAlphaColor ACol);
    void DrawLearnContour(TCanvas& Canvas);
    void DrawHilited(TCanvas& Canvas);
    void DrawTriangle(TCanvas& Canvas, const TPointF& P1, const TPointF& P2, const TPointF& P3);
    void FillTriangle(TCanvas& Canvas, const TPointF& P1, const TPointF& P2, const TPointF& P3);
    // The background colour after drag-over, transparency, mouse-over and disabled state.
    TAlphaColor GiveMIDILearnColorAndOpacity(TAlphaColor AcoloBack);
    // A single line wider than its box is drawn smaller, and when still too
    // wide from its start, so that what shows is readable (FitSingleLine).
    void uFillText(TCanvas& Canvas, const TRectF& ARect, const std::string& AText, bool WordWrap,
                   float AOpacity, uint32_t Flags, TTextAlign ATextAlign, TTextAlign AVTextAlign);
    void UpdateBlurEffect();
    TuBitMap* GetBitMapBuffer();
    TuBitMap* DrawBitMapTotal();
    void RecreateBitMapBuffer();
    virtual void doOnResize();
    void RealignParent();
    void doFinishAnimation();
    void doOnFinishAnimateOut();
    void Resize() override;

    // ---- pointer input ----
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DblClick() override;
    void DoMouseEnter() override;
    void DoMouseLeave() override;
    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    void DoGesture(const TGestureEventInfo& Info, bool& Handled) override;
    bool ProcessHelpMouseDown(float X, float Y);
    virtual bool BasicMouseDown(float X, float Y, TMouseButton Button);
    void BasicMouseMove(float X, float Y);
    void BasicMouseUp(float X, float Y, TMouseButton Button);
    void BasicMouseDblClick();
    void RetreiveMouseInfo(TPanelMouseState AState, float X, float Y);
    void RetreiveWheelInfo(TPanelWheelState AState, int32_t AWheelDelta);
    virtual void ProcessWheelZoom(int32_t WheelDelta, bool& Handled);
    virtual void doFillGestureInfo(int32_t ID, float D1, float D2, float D3, float D4, float D5);
    void doLongHoldSingle(float X, float Y);
    void doShortHoldSingle(float X, float Y);
    void doLongHoldDouble(float X, float Y);
    void doShortHoldDouble(float X, float Y);
    virtual void doZoomPlus(float AFactor);
    virtual void doZoomMoins(float AFactor);
    void doApplyZoomCoeff(float AScale);
    virtual float GetZoomFactor() const;
    bool TouchProtectDown() { return false; }
    bool TouchProtectUp() { return false; }
    bool TouchMoveProtect() { return false; }
    void SetLastClickedControl();
    void SetLatestClickedControlForZoom();
    void setParentMouseOver(bool AValue);
    void ProcessPatchDataOnly();

    // ---- moving and resizing ----
    virtual void GetResizeState(float X, float Y);
    void ChangeCursor(float X, float Y);
    void ProcessResizeState(float X, float Y);
    void ProcessFloating(float X, float Y);
    void doMoveDelta(float ADelta1, float ADelta2);
    // The control's parent, or the control of the node parent when that is a visual.
    TuControlBase* MoveParent() const;

    // ---- drag and drop ----
    void StartBeginAutoDrag();
    // Starts dragging this control out (a list box may drag its chosen item instead).
    virtual void BeginDragOfControl();
    void DragEnd() override;
    void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;
    void DragLeave() override;
    void DragDrop(const TDragObject& Data, const TPointF& Point) override;
    virtual bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point);
    bool CanSwap(TControl* Sender, const TDragObject& Data, const TPointF& Point);
    bool HaveSameOwnerAndParent(const TuControlBase* AObj) const;
    virtual void SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg);
    virtual bool doOnDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point);
    virtual void doOnDragLeave(TControl* Sender);
    virtual void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point);
    void CreateDropTarget();
    void SetIsDragedOver(bool B);
    bool IsDragedOver() const { return FIsDragedOver; }

    // ---- in-place caption editor ----
    void EditCaption() override;
    void CreateEdit();
    void HideEdit();
    // Closes the open editor when it has been open for more than 15 s.
    static void TryHideEdit();
    // The editor's text to the control's SetTextProc, then close.
    void ValidateLocalEdit();
    // The shared editor, for visuals that place it themselves (null until made).
    static TMemo* LocalEditor();
    void UpdateEditTimer();
    void OnEditTimer();

    // ---- selector ----
    void CreateSelector() override;
    void DestroySelector() override;
    void UpdateSelectorsPosition() override;
    void SelectorStartTrack(TMouseButton Button, TShiftState Shift, bool AMove);
    void SelectorTrack(TMouseButton Button, TShiftState Shift, bool AMove);
    void SelectorChange();
    void MagneticSelector(TRectF&) {}
    TControl* GetTopParent();
    TForm* GetTopParentForm() const;
    TPointF GetParentScale() const;
    bool IsVertical() const;
    TuSelection* Selector() const { return FSelector; }

    // ---- screenshots ----
    // The control's picture w × h (h in and out); the caller owns it.
    TuBitMap* doMakeScreenshot(float MaxWidth, float& h, float minH, float maxH);
    std::string doMakeThumbnailScreenshotAsString();
    void doMakeScreenshotToCanvas(float W, float H, TCanvas& Canv);
    // The save dialog, then the picture as PNG.
    void createScreenShot();

    // ---- TuControlVisualIntf ----
    bool IsAlive() const override { return CheckCode == VisualAliveCode; }
    bool HasVisualParent() const override { return Parent() != nullptr; }
    void PlaceInto(TuComponent* AHost) override;
    void Detach() override;
    bool IsShown() const override { return Visible(); }
    void SetShown(bool AVisible) override { SetVisible(AVisible); }
    void BeginUpdate() override { TControl::BeginUpdate(); }
    void EndUpdate() override { TControl::EndUpdate(); }
    void ApplyIsOnTop() override;
    void BringToFront() override { TControl::BringToFront(); }
    void SendToBack() override { TControl::SendToBack(); }
    TPointF Position() const override { return TControl::Position(); }
    void SetPosition(const TPointF& P) override { TControl::SetPosition(P); }
    float Width() const override { return TControl::Width(); }
    void SetWidth(float W) override { TControl::SetWidth(W); }
    float Height() const override { return TControl::Height(); }
    void SetHeight(float H) override { TControl::SetHeight(H); }
    float RotationAngle() const override { return TControl::RotationAngle(); }
    void SetRotationAngle(float ADegrees) override { TControl::SetRotationAngle(ADegrees); }
    void SetScale(float S) override { TControl::SetScale({S, S}); }
    float AbsoluteScaleX() const override { return AbsoluteScale().X; }
    void SetAlign(TAlignLayout A) override { TControl::SetAlign(A); }
    TRectF AbsoluteRect() const override { return TControl::AbsoluteRect(); }
    TRectF BoundsRect() const override { return TControl::BoundsRect(); }
    void SetFillColor(TAlphaColor C) override { Fill.Color = C; }
    void SetStrokeColor(TAlphaColor C) override { Stroke.Color = C; }
    void SetStrokeThickness(float B) override { Stroke.Thickness = B; }
    void SetCornerRadius(float R) override;
    void SetOpacity(float O) override { TControl::SetOpacity(O); }
    void SetClipChildren(bool V) override { TControl::SetClipChildren(V); }
    void SetPadding(float P) override { TControl::SetPadding({P, P, P, P}); }
    void UpdateBlur() override { UpdateBlurEffect(); }
    void Invalidate() override;
    void ClearWheelProcessing() override { MouseWheelProcessing = 0; }
    void ForceRealign() override { Realign(); }
    bool IsMouseDown(int32_t AButton) const override;
    void ResetMouseUp() override;
    TuComponent* TopForm() const override;
    void HandleMessage(intptr_t WParam, intptr_t LParam) override;
    void ZoomStep(bool AIn) override;
    bool MeasureText(const std::string& AText, float ASize, const std::string& AFamily, uint32_t AStyle,
                     float& AWidth, float& AHeight) const override;

    // ---- fields ----
    int32_t CheckCode = VisualAliveCode;
    TuControlBase* ControlBase = nullptr;
    double LastMouseDownTime = 0, LastMouseUpTime = 0, LastMouseMoveTime = 0;
    TPointF LastMouseMovePos, LastMouseDownPos, LastMouseDownPosPC, LastMouseMoveCtrlPos, LastMouseUpPos;
    bool MouseLeftDown = false, MouseMiddleDown = false, MouseRightDown = false;
    int32_t MouseWheelProcessing = 0; // direction of the last wheel tick, for 100 ms
    TResizeState ResizeState = trsNone;
    bool lockAnimation = false;
    TAlphaColor StartAnimationColor = 0;
    TRectF OldAbsoluteRect;
    bool mouseEditdown = false;
    double NextCloseEditTime = 0;
    TRectF FLocalRect;

  protected:
    // The scratch path holding the triangle P1 P2 P3.
    TPathData& TrianglePath(const TPointF& P1, const TPointF& P2, const TPointF& P3);
    // The drag-over state of the control and of its drop target, both repainted.
    void MarkDragedOver(bool B);
    std::unique_ptr<TuBitMap> FBitMapBuffer, BitMapTmp;
    std::unique_ptr<TPathData> TempPath;
    std::unique_ptr<TUiTimer> TimerEditKeyDown;
    TuSelection* FSelector = nullptr;
    bool FIsDragedOver = false;
    TShiftState FLastShift = 0; // of the last pointer or wheel event
};

// Creates a TuControlBaseVisual for every control; install it with
// SetVisualFactory at start-up (main thread).
class TuControlVisualFactory : public TuVisualFactory {
  public:
    TuControlVisualIntf* CreateVisual(TuControlBase& AControl) override;
};

// The visual of a control when it is a live TuControlBaseVisual, else null.
TuControlBaseVisual* VisualOf(const TuControlBase* AControl);

// The application's wheel-zoom target (the last clicked control that can zoom), or null.
TuControlBase* WheelZoomTarget();
// Runs drop number ANumber waiting for this visual (the deferred half of a drop).
void ReplayPendingDrop(TuControlBaseVisual& AVisual, intptr_t ANumber);

// The milliseconds of the visuals' pointer bookkeeping; a test may replace it.
double VisualNowMs();
void SetVisualClock(double (*AClock)());

} // namespace tarvo
