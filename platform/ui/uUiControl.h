#pragma once
// The node tree that every visual of the program is built from: lightweight
// rectangles painted and hit-tested by the window they belong to (one native
// window per form, never one per node, so a workspace can show thousands).
// Main thread only: create, change, paint and destroy nodes there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uUiCanvas.h"
#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TForm;
class TUiBitmap;

class TControl {
  public:
    TControl();
    virtual ~TControl(); // frees the children; detaches from parent and window

    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    // --- tree ---
    TControl* Parent() const { return FParent; }
    // Sets the parent (nullptr detaches). The parent owns its children.
    void SetParent(TControl* AParent);
    // Detaches without freeing; the caller takes ownership.
    void RemoveFromParent();
    const std::vector<TControl*>& Children() const { return FChildren; }
    int32_t ChildrenCount() const { return int32_t(FChildren.size()); }
    int32_t Index() const; // in the parent's children, -1 without parent
    void SetIndex(int32_t I);
    void BringToFront(); // painted last, hit first
    void SendToBack();
    TForm* Form() const; // the window the tree is shown in, or nullptr
    std::string Name;
    int64_t Tag = 0;

    // --- geometry (local units; the node's scale maps them to the parent) ---
    TPointF Position() const { return FPosition; }
    void SetPosition(const TPointF& P);
    float Width() const { return FWidth; }
    float Height() const { return FHeight; }
    void SetWidth(float W) { SetSize(W, FHeight); }
    void SetHeight(float H) { SetSize(FWidth, H); }
    void SetSize(float W, float H);
    void SetBounds(float X, float Y, float W, float H);
    TPointF Scale() const { return FScale; }
    void SetScale(const TPointF& S);
    float RotationAngle() const { return FRotationAngle; } // degrees, about RotationCenter
    void SetRotationAngle(float A);
    TPointF RotationCenter() const { return FRotationCenter; } // fractions of the size, (0.5, 0.5) centre
    void SetRotationCenter(const TPointF& C);
    TBounds Padding() const { return FPadding; } // inner space kept free by aligned children
    void SetPadding(const TBounds& P);
    TAlignLayout Align() const { return FAlign; }
    void SetAlign(TAlignLayout A);

    TRectF LocalRect() const { return {0, 0, FWidth, FHeight}; }
    TRectF BoundsRect() const;      // in the parent's coordinates (bounding box of the mapped node)
    TMatrix LocalMatrix() const;    // local -> parent
    TMatrix AbsoluteMatrix() const; // local -> window client
    TRectF AbsoluteRect() const;    // bounding box in window client coordinates
    TPointF LocalToAbsolute(const TPointF& P) const;
    TPointF AbsoluteToLocal(const TPointF& P) const;
    TPointF LocalToScreen(const TPointF& P) const;
    // Scale of the node on the window: its own scale times every parent's
    // (rotation left out).
    TPointF AbsoluteScale() const;
    // Directions and distances (no translation): local <-> window client.
    TPointF LocalToAbsoluteVector(const TPointF& V) const;
    TPointF AbsoluteToLocalVector(const TPointF& V) const;

    // --- look ---
    float Opacity() const { return FOpacity; }
    void SetOpacity(float O);
    float AbsoluteOpacity() const; // own opacity × every parent's
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool V);
    bool ParentedVisible() const; // visible with every parent
    bool ClipChildren() const { return FClipChildren; }
    void SetClipChildren(bool C);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool E) { FEnabled = E; }
    bool HitTest() const { return FHitTest; } // takes pointer input
    void SetHitTest(bool H) { FHitTest = H; }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor C);
    bool AutoCapture() const { return FAutoCapture; } // a press captures the pointer until release
    void SetAutoCapture(bool A) { FAutoCapture = A; }
    // Blur of the node's whole picture; 0 is none. A cheap blur: quality is traded for speed.
    float BlurSoftness() const { return FBlurSoftness; }
    void SetBlurSoftness(float S);
    bool IsMouseOver() const { return FIsMouseOver; }
    bool IsFocused() const;
    bool CanFocus = false;
    void SetFocus();
    // Touch gestures this node takes (TInteractiveGestureFlag); the others go
    // on to its parents.
    TInteractiveGestures InteractiveGestures = DefaultInteractiveGestures;

    // --- painting ---
    // Marks the node's area of its window for painting (main thread only; ignored elsewhere).
    void Repaint();
    void InvalidateRect(const TRectF& LocalR);
    // While updating, size and child changes neither realign nor repaint;
    // the last EndUpdate does both once.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdating > 0; }
    void Realign();
    // Paints this node and its subtree into Canvas with the node's local
    // rectangle mapped to Dest (a screenshot into another canvas).
    void PaintTo(TCanvas& Canvas, const TRectF& Dest);
    // Picture of the node and its subtree at its unscaled size.
    std::unique_ptr<TUiBitmap> MakeScreenshot();

    // Buffered painting: the node keeps what its Paint draws in an image of its
    // size, redrawn only when the node changes (Repaint, InvalidateRect, a new
    // size or scale); every other paint of the window copies the image, placed
    // on whole pixels. Children and AfterPaint are painted as usual. Taken when
    // the node asks for it (BufferedCanvas, or the setup's "buffered drawing"
    // for every node) and NeverBufferedCanvas is off, the graphic quality is not
    // 2, hardware acceleration is off and the node's absolute opacity is exactly
    // 1; a turned node paints directly.
    bool BufferedCanvas = false;
    bool NeverBufferedCanvas = false;
    bool IsBuffered() const;     // asked for: (BufferedCanvas or the setup's) and not NeverBufferedCanvas
    bool PaintsBuffered() const; // IsBuffered and the conditions above hold now
    int32_t BufferRedraws() const { return FBufferRedraws; } // times the image was redrawn

    // --- hit testing ---
    // Whether a local point belongs to the node; override for shaped nodes.
    virtual bool PointInObjectLocal(float X, float Y) const;
    // Deepest visible, hit-testable node at a window-client point, or nullptr.
    TControl* ObjectAtPoint(const TPointF& AbsolutePoint);
    // The node that a press on AHit (this node or one inside it) at this
    // node's local point goes to instead; AHit unless a node overrides it.
    virtual TControl* PressTarget(TControl* AHit, float /*X*/, float /*Y*/) { return AHit; }

    // --- events (main thread). Defaults call the event slots when set. ---
    virtual void Paint(TCanvas& Canvas);
    virtual void AfterPaint(TCanvas&) {}
    virtual void Resize();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
    virtual void MouseMove(TShiftState Shift, float X, float Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
    virtual void DblClick();
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    virtual void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled);
    virtual void KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift);
    void KeyUp(uint16_t& Key, char32_t& KeyChar, TShiftState Shift);
    void Touch(const std::vector<TTouch>& Touches, TTouchAction Action);
    virtual void DoGesture(const TGestureEventInfo& Info, bool& Handled);
    virtual void DragEnter(const TDragObject& Data, const TPointF& Point);
    virtual void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation);
    virtual void DragLeave();
    virtual void DragDrop(const TDragObject& Data, const TPointF& Point);
    virtual void DragEnd();
    void FocusChanged(bool) {}

    std::function<void(TControl*)> OnResize;
    std::function<void(TControl*, TMouseButton, TShiftState, float, float)> OnMouseDown;
    std::function<void(TControl*, TShiftState, float, float)> OnMouseMove;
    std::function<void(TControl*, TMouseButton, TShiftState, float, float)> OnMouseUp;
    std::function<void(TControl*)> OnDblClick, OnMouseEnter, OnMouseLeave;
    std::function<void(TControl*, TShiftState, int32_t, bool&)> OnMouseWheel;
    std::function<void(TControl*, const TGestureEventInfo&, bool&)> OnGesture;
    std::function<void(TControl*, const TDragObject&, const TPointF&, TDragOperation&)> OnDragOver;
    std::function<void(TControl*, const TDragObject&, const TPointF&)> OnDragDrop;
    std::function<void(TControl*)> OnDragLeave, OnDragEnd;

    // Pointer capture by this node (the window's capture).
    void Capture();
    void ReleaseCapture();
    bool IsCaptured() const;
    // Starts an internal drag of this node carrying Image (may be empty).
    void BeginAutoDrag(const TUiBitmap* Image);

    // For the window: paints the subtree with the canvas matrix at the parent's.
    void PaintTree(TCanvas& Canvas, const TMatrix& ParentMatrix);
    // Expires when the node is destroyed (event routing tests it after callbacks).
    std::weak_ptr<int> AliveToken() const { return FAlive; }

  private:
    friend class TForm;
    void ChildrenChanged();
    void SizeChanged();
    void InvalidateOwnArea();
    void AttachForm(TForm* F);
    void SetMouseOverInternal(bool B) { FIsMouseOver = B; }
    TControl* ObjectAtLocal(const TPointF& InParent);
    void PaintSubtree(TCanvas& Canvas, const TMatrix& M);
    bool PaintFromBuffer(TCanvas& Canvas, const TMatrix& M);
    void PaintBlurred(TCanvas& Canvas, const TMatrix& M);
    TRectF SubtreeAbsoluteBounds() const;
    bool UpdatingTree() const;

    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
    struct TPaintBuffer;
    std::unique_ptr<TPaintBuffer> FPaintBuffer; // while painting buffered
    int32_t FBufferRedraws = 0;

    TControl* FParent = nullptr;
    TForm* FForm = nullptr; // set on the root of a window and inherited
    std::vector<TControl*> FChildren;
    TPointF FPosition, FScale{1, 1}, FRotationCenter{0.5f, 0.5f};
    float FWidth = 50, FHeight = 50, FRotationAngle = 0, FOpacity = 1, FBlurSoftness = 0;
    TBounds FPadding;
    TAlignLayout FAlign = TAlignLayout::None;
    bool FVisible = true, FClipChildren = false, FEnabled = true, FHitTest = true, FAutoCapture = false;
    bool FIsMouseOver = false;
    bool FDestroying = false;
    bool FChanged = false; // asked for a repaint since its last paint: its picture changed
    TCursor FCursor = TCursor::crDefault;
    int32_t FUpdating = 0;
    bool FPendingRealign = false;
};

// A node that paints a rectangle: fill, stroke, radii on chosen corners.
class TRectangle : public TControl {
  public:
    TRectangle();
    TBrush Fill;
    TStrokeBrush Stroke;
    float XRadius = 0, YRadius = 0;
    TCorners Corners = AllCorners;
    TCornerType CornerType = TCornerType::Round;
    void Paint(TCanvas& Canvas) override;
};

} // namespace tarvo
