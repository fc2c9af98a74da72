#pragma once
// The visual twin as the control model sees it. A control (TuControlBase) is
// two objects: the model, which lives as long as the control, and its visual,
// which exists only while the control is shown. Showing asks the installed
// visual factory for a visual; hiding frees it. With no factory installed
// (tests, headless runs) showing changes the model exactly as it would with a
// window and creates nothing, so the model builds and runs without any window.
//
// Ownership: the control owns its visual and frees it through this interface.
// The user-interface layer must never let its own node tree free a visual
// (a visual freed while its control still points to it would dangle), and a
// visual that is freed detaches, rather than frees, the visuals placed in it.
//
// Threads: every call below is made on the main thread only; the model posts
// work to the main thread when a change arrives elsewhere.
#include <cstdint>
#include <string>

#include "core/base/uPointTypes.h"
#include "core/model/uColors.h"

namespace tarvo {

class TuComponent;
class TuControlBase;

class TuControlVisualIntf {
  public:
    virtual ~TuControlVisualIntf() = default;

    // The visual's own alive marker.
    virtual bool IsAlive() const = 0;

    // Placement in the platform tree. AHost is a control (the visual goes
    // inside the host's visual) or a program window (inside its root).
    virtual bool HasVisualParent() const = 0;
    virtual void PlaceInto(TuComponent* AHost) = 0;
    virtual void Detach() = 0;
    virtual bool IsShown() const = 0;
    virtual void SetShown(bool AVisible) = 0;
    // Repaints are held back between the two; the last EndUpdate does them once.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Front or back among the siblings as the control's IsOnTop asks.
    virtual void ApplyIsOnTop() = 0;
    virtual void BringToFront() = 0;
    virtual void SendToBack() = 0;

    // Geometry, in the parent's pixels; rotation in degrees.
    virtual TPointF Position() const = 0;
    virtual void SetPosition(const TPointF& P) = 0;
    virtual float Width() const = 0;
    virtual void SetWidth(float W) = 0;
    virtual float Height() const = 0;
    virtual void SetHeight(float H) = 0;
    virtual float RotationAngle() const = 0;
    virtual void SetRotationAngle(float ADegrees) = 0;
    virtual void SetScale(float S) = 0;
    virtual float AbsoluteScaleX() const = 0;
    virtual void SetAlign(TAlignLayout A) = 0;
    virtual TRectF AbsoluteRect() const = 0;
    virtual TRectF BoundsRect() const = 0;

    // Look of the rectangle.
    virtual void SetFillColor(TAlphaColor C) = 0;
    virtual void SetStrokeColor(TAlphaColor C) = 0;
    virtual void SetStrokeThickness(float B) = 0;
    // Radius R on both axes of all four corners; no rounded corner when R is 0.
    virtual void SetCornerRadius(float R) = 0;
    virtual void SetOpacity(float O) = 0;
    virtual void SetClipChildren(bool V) = 0;
    virtual void SetPadding(float P) = 0;
    virtual void UpdateBlur() = 0;

    // Painting: repaint now (the visual clears its control's PaintAsked when
    // it paints).
    virtual void Invalidate() = 0;

    // Resize grips shown on an unlocked control, and their following of moves.
    virtual void CreateSelector() = 0;
    virtual void DestroySelector() = 0;
    virtual void UpdateSelectorsPosition() = 0;

    // Pointer and editing state.
    virtual void EditCaption() = 0;
    virtual void ClearWheelProcessing() = 0;
    virtual void ForceRealign() = 0;
    // Button: 0 left, 1 right, 2 middle.
    virtual bool IsMouseDown(int32_t AButton) const = 0;
    // A left-button release at (0, 0): ends a drag in progress.
    virtual void ResetMouseUp() = 0;
    // The program window the visual is shown in, or null.
    virtual TuComponent* TopForm() const = 0;
    // Work of the visual that reaches the control's CallBack (screenshots,
    // replayed drops); nothing by default.
    virtual void HandleMessage(intptr_t /*WParam*/, intptr_t /*LParam*/) {}
    // One zoom step in (true) or out with the visual's own zoom factor.
    virtual void ZoomStep(bool /*AIn*/) {}
    // The size of a text in a font (size in pixels, style bits: bold 1,
    // italic 2, underline 4); false where the visual cannot measure.
    virtual bool MeasureText(const std::string& /*AText*/, float /*ASize*/, const std::string& /*AFamily*/,
                             uint32_t /*AStyle*/, float& /*AWidth*/, float& /*AHeight*/) const {
        return false;
    }
};

// Creates the visual of a control when it is shown. The user-interface layer
// installs one at start-up; each control class may get its own visual class.
class TuVisualFactory {
  public:
    virtual ~TuVisualFactory() = default;
    // A new visual for AControl, or null to show nothing.
    virtual TuControlVisualIntf* CreateVisual(TuControlBase& AControl) = 0;
};

// The installed factory (null: headless). Set it on the main thread before
// any control is shown, and remove it only after every control is hidden.
void SetVisualFactory(TuVisualFactory* AFactory);
TuVisualFactory* GetVisualFactory();

} // namespace tarvo
