#pragma once
// A window of the program (one native window per form) with its root node.
// The window lays out, paints and hit-tests the node tree and routes pointer,
// wheel, touch, key and drag input to its nodes. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TUiBitmap;

enum class TFormBorderStyle : int32_t { None, Single, Sizeable, ToolWindow, SizeToolWin };
enum TBorderIcon : uint32_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = uint32_t;
enum class TFormStyle : int32_t { Normal, StayOnTop, Popup };
enum class TFormPosition : int32_t { Designed, ScreenCenter, OwnerFormCenter, MainFormCenter };
enum class TCloseAction : int32_t { caNone, caHide, caFree, caMinimize };

// Modal results: how a modal window or dialog was ended. Forms of the program
// may set numbers of their own above these.
using TModalResult = int32_t;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                              mrYes = 6, mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13,
                              mrYesToAll = 14;

class TForm {
  public:
    // AOwner: the window this one belongs to (kept above it, centred on it), or none.
    explicit TForm(TForm* AOwner = nullptr);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TForm* Owner() const { return FOwner; }
    void SetOwner(TForm* AOwner);

    // The node that fills the client area; every node of the window hangs below it.
    TControl* Root() const { return FRoot.get(); }

    std::string Caption() const;
    void SetCaption(const std::string& S);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle S);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons I);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle S);
    TFormPosition PositionKind = TFormPosition::Designed; // applied when first shown
    void SetIcon(const TUiBitmap& Icon);
    TAlphaColor FillColor = 0xFFF0F0F0; // background behind the root node

    int32_t Left() const;
    int32_t Top() const;
    void SetLeft(int32_t L) { SetPosition(L, Top()); }
    void SetTop(int32_t T) { SetPosition(Left(), T); }
    void SetPosition(int32_t L, int32_t T);
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    void SetClientWidth(int32_t W) { SetClientSize(W, ClientHeight()); }
    void SetClientHeight(int32_t H) { SetClientSize(ClientWidth(), H); }
    void SetClientSize(int32_t W, int32_t H);
    TPointF ScreenToClient(const TPointF& P) const;
    TPointF ClientToScreen(const TPointF& P) const;

    void Show();
    void Hide();
    // Hides the form and gives back its native window and the pixel buffer
    // it is painted into (a form shown briefly and seldom again); the next
    // Show makes them again.
    void HideAndRelease();
    bool Visible() const;
    // Full screen on the window's display, or back to a normal window.
    void SetFullScreen(bool V);
    bool FullScreen() const;
    bool Minimized() const;
    void Maximize();
    void SetVisible(bool V) { V ? Show() : Hide(); }
    void BringToFront();
    // Raises the visible stay-on-top forms over ARaised, a normal form just shown or raised.
    static void KeepStayOnTopFormsAbove(TForm* ARaised);
    // A first place AX, AY moved beside the other windows shown, where it
    // would cover one.
    void PlaceBesideOthers(int& AX, int& AY) const;
    void Activate(); // focus the window
    bool Active() const;
    // Asks to close: OnCloseQuery may refuse; OnClose chooses hide (default),
    // none, minimise or free. caFree deletes the form later on the main thread:
    // only for forms created with new that nobody else deletes.
    void Close();

    // Modal use: shows the window above every other window of the program and
    // runs an event loop of its own until a modal result is set (and
    // OnCloseQuery agrees) or the window is closed; then hides it and returns
    // the result, mrCancel when it was closed. Main thread; may be nested.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult R);
    bool InModalLoop() const { return FModalDepth > 0; }

    // Handle of the native window (created on first use), for code that draws
    // into the window itself, such as the editor of a user module.
    uintptr_t NativeHandle() const;

    std::function<void(TForm*)> OnResize, OnActivate, OnDeactivate, OnShow, OnHide;
    std::function<void(TForm*, bool& CanClose)> OnCloseQuery;
    std::function<void(TForm*, TCloseAction& Action)> OnClose;
    std::function<void(TForm*, uint16_t& Key, char32_t& KeyChar, TShiftState)> OnKeyDown;
    // A key released that no focused node took.
    std::function<void(TForm*, uint16_t Key, char32_t KeyChar, TShiftState)> OnKeyUp;
    // Sees every pointer press, move, release and wheel turn of the window
    // (client coordinates) before its nodes do.
    enum class TMouseInputKind : int32_t { Down, Move, Up, Wheel };
    std::function<void(TForm*, TMouseInputKind, TMouseButton, TShiftState, const TPointF&,
                       int32_t WheelDelta)>
        OnMouseInput;

    // Painting.
    void Invalidate();
    void InvalidateRect(const TRectF& R); // client coordinates
    void RepaintNow();                    // paint pending areas before returning
    // Renders the client area into Bitmap (sized to the client area).
    void PaintTo(TUiBitmap& Bitmap);

    // Input routing state.
    TControl* Captured() const { return FCaptured; }
    void SetCaptured(TControl* C);
    TControl* Hovered() const { return FHovered; }
    TControl* Focused() const { return FFocused; }
    void SetFocused(TControl* C);
    TCursor CurrentCursor() const { return FCurrentCursor; }
    bool IsDragging() const;
    // Where the window last saw the pointer (client coordinates).
    TPointF PointerPosition() const;
    void BeginInternalDrag(TControl* Source, const TUiBitmap* Image);
    // An internal drag of any payload (Data.Source may be empty); the drag
    // follows the pointer from where it is now.
    void BeginDrag(const TDragObject& Data, const TUiBitmap* Image);
    void CancelDrag();

    // Every form that exists, oldest first.
    static const std::vector<TForm*>& Forms();

    // Called by the tree when nodes go away, so that nothing keeps a dangling pointer.
    void NodeRemoved(TControl* C);
    // A node hidden: the hovered node inside it is left (its leave handler runs), then forgotten.
    void NodeHidden(TControl* C);

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

    // Entry points of the input routing (the native window calls these; the
    // synthesised input of uUiSynth goes through the native window too).
    void DispatchMouseDown(TMouseButton Button, TShiftState Shift, const TPointF& P, bool DoubleClick);
    void DispatchMouseMove(TShiftState Shift, const TPointF& P);
    void DispatchMouseUp(TMouseButton Button, TShiftState Shift, const TPointF& P);
    void DispatchMouseLeaveWindow();
    void DispatchWheel(TShiftState Shift, int32_t Delta, const TPointF& P);
    void DispatchKey(bool Down, uint16_t Key, char32_t KeyChar, TShiftState Shift);
    void DispatchTouch(const std::vector<TTouch>& AbsoluteTouches, TTouchAction Action, double TimeMs);
    void DispatchExternalDrag(int32_t Phase, const TDragObject& Data, const TPointF& P, bool& Accepted);
    void DoResized();

  private:
    void UpdateHover(const TPointF& P);
    // Hit, or the node the nearest redirecting parent sends a press at P to.
    TControl* PressTargetAt(TControl* Hit, const TPointF& P);
    void UpdateCursor();
    void DragMoveTo(const TPointF& P);
    void DeliverGesture(const TGestureEventInfo& AbsInfo, const TPointF& AbsPoint);

    TForm* FOwner = nullptr;
    std::unique_ptr<TControl> FRoot;
    std::unique_ptr<Impl> FImpl;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::Sizeable;
    TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TFormStyle FFormStyle = TFormStyle::Normal;
    TControl* FCaptured = nullptr;
    TControl* FHovered = nullptr;
    TControl* FFocused = nullptr;
    TControl* FPressed = nullptr; // node that took the last press (auto capture)
    TControl* FDragTarget = nullptr;
    TCursor FCurrentCursor = TCursor::crDefault;
    TModalResult FModalResult = mrNone;
    int32_t FModalDepth = 0;
};

} // namespace tarvo
