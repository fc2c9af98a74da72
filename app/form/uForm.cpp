// TuForm: registry, geometry, show and hide, keys.
#include "app/form/uForm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "app/form/uPanelForm.h"
#include "controls/base/uControlBase.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uPanel.h"
#include "controls/visual/uListboxOverlay.h"
#include "controls/visual/uMousePosition.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "core/model/uKeyState.h"
#include "core/services/uMessages.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

namespace {

// Not owned. It is null before a main form is set and again once that form is destroyed, so users
// test it first.
TuForm* gMainForm = nullptr;
TShortCutProc gShortCutDown, gShortCutUp;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundI(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// Does nothing when the form is not in the list, so callers need not check.
void RemoveFrom(std::vector<TuForm*>& list, TuForm* f) {
    std::erase(list, f);
}

// Ctrl and Command both count as the third modifier, so the two keys act alike for whoever
// receives the result.
TKeyModifiers Modifiers(TShiftState s) {
    return {(s & ssShift) != 0, (s & ssAlt) != 0, (s & (ssCtrl | ssCommand)) != 0};
}

// Pairs the window's position with the size of its client area, the same pairing that
// KeepFormOnScreen writes back.
TFormGeometry GeometryOf(const TForm& F) {
    return {F.Left(), F.Top(), F.ClientWidth(), F.ClientHeight()};
}

} // namespace

// Created at the first call, so it is ready however early a form is built. SetVisible moves a form
// to the end, which keeps the latest shown one last.
std::vector<TuForm*>& FormsList() {
    static std::vector<TuForm*> list;
    return list;
}

// Forms stand in the order in which they became visible. One that is shown again while still
// listed keeps its place.
std::vector<TuForm*>& VisibleFormsList() {
    static std::vector<TuForm*> list;
    return list;
}

// The pointer is stored before the panel forms are installed, so code run by that step already
// finds the main form. Null takes the main form away.
void SetApplicationMainForm(TuForm* AForm) {
    gMainForm = AForm;
    // With a main window, panels can float in windows of their own.
    if (AForm) InstallPanelForms();
    UiApplication::SetMainForm(AForm ? &AForm->Form() : nullptr);
}

TuForm* ApplicationMainForm() {
    return gMainForm;
}

// Replaces both handlers together. An empty one is allowed, as KeyDown and KeyUp test them before
// calling.
void SetShortCutHandlers(TShortCutProc ADown, TShortCutProc AUp) {
    gShortCutDown = std::move(ADown);
    gShortCutUp = std::move(AUp);
}

// The -1 sizes mean that nothing is remembered yet: SetVisible restores only sizes above 0.
TuForm::TuForm(TuComponent* AOwner) : TuVisualForm(AOwner) {
    AfterCreate();
    OldWidth = -1;
    OldHeight = -1;
    firstShow = true;
}

TuForm::~TuForm() {
    // Cleared first, so that the tests against FormCheckCode pass over this form while it is being
    // taken down.
    checkcode = 0;
    RemoveFrom(FormsList(), this);
    RemoveFrom(VisibleFormsList(), this);
    // Goes through the setter so that the application object drops its pointer to the inner form
    // as well.
    if (gMainForm == this) SetApplicationMainForm(nullptr);
    // The back panel is owned by the form and goes with the owned controls.
    backPanel = nullptr;
    contentPanel = nullptr;
}

// Ties the platform form's events to this object. The handlers capture this, so they are valid
// only as long as the TuForm lives.
void TuForm::AfterCreate() {
    createBackPanel();
    Form().FillColor = 0xFF000000;
    // -1 means no remembered top, which AnimateVisible tests for.
    OldTop = -1;
    Form().OnClose = [this](TForm*, TCloseAction& Action) { doOnClose(Action); };
    Form().OnKeyDown = [this](TForm*, uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
        KeyDown(Key, KeyChar, Shift);
    };
    Form().OnKeyUp = [this](TForm*, uint16_t Key, char32_t KeyChar, TShiftState Shift) {
        KeyUp(Key, KeyChar, Shift);
    };
    Form().OnMouseInput = [this](TForm*, TForm::TMouseInputKind K, TMouseButton B, TShiftState S,
                                 const TPointF& P, int32_t W) { MouseInput(K, B, S, P, W); };
    checkcode = FormCheckCode;
    // Keeps the registry free of duplicates if this runs more than once for a form.
    if (std::find(FormsList().begin(), FormsList().end(), this) == FormsList().end())
        FormsList().push_back(this);
}

// Builds the bare panel that fills the client area: no border, header or caption, and aligned to
// follow the form's size. A second call changes nothing.
void TuForm::createBackPanel() {
    if (backPanel) return;
    auto* p = new TuPanel(this, 0, 0, float(Form().ClientWidth()), float(Form().ClientHeight()));
    p->SetCaption("backpanel");
    p->SetShowCaption(false);
    p->CanResize = 0;
    p->SetBorderWidth(0);
    p->SetShowBorder(false);
    p->SetRoundSize(0);
    p->SetCaptionFontColor(0);
    p->SetBackColor(0);
    p->SetHeaderColor(0);
    p->SetShowHeader(false);
    p->ReorganizeMargin = 0;
    p->CanEditCommands = LongBoolTrue;
    p->CanRemote = 0;
    p->AdjustClientSize = LongBoolTrue;
    p->DontNeedPaint = LongBoolTrue;
    p->SetClipChildren(true);
    p->SetAlign(TAlignLayout::Client);
    backPanel = p;
    p->SetVisible(true);
}

// Reads what SaveData wrote under the same section. A missing key falls back to the form's present
// value, so a partial section changes only what it names.
void TuForm::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    TForm& F = Form();
    const int32_t left = int32_t(AIniFile.ReadInteger(AName, "LEFT", F.Left()));
    F.SetLeft(left);
    const int32_t top = int32_t(AIniFile.ReadInteger(AName, "TOP", F.Top()));
    F.SetTop(top);
    const int64_t w = AIniFile.ReadInteger(AName, "CLIENTWIDTH", F.ClientWidth());
    // Clamped while still 64 bits wide: a stored 5000000000 would wrap if narrowed first, and 0 or
    // a negative size becomes 1.
    F.SetClientWidth(int32_t(std::clamp<int64_t>(w, 1, MaxLoadedClientSize)));
    const int64_t h = AIniFile.ReadInteger(AName, "CLIENTHEIGHT", F.ClientHeight());
    F.SetClientHeight(int32_t(std::clamp<int64_t>(h, 1, MaxLoadedClientSize)));
    // Comes last because it needs the final position and size. It brings back a window saved on a
    // display that is no longer there.
    KeepFormOnScreen(this);
}

void TuForm::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    const TForm& F = Form();
    AIniFile.WriteInteger(AName, "LEFT", F.Left());
    AIniFile.WriteInteger(AName, "TOP", F.Top());
    AIniFile.WriteInteger(AName, "CLIENTWIDTH", F.ClientWidth());
    AIniFile.WriteInteger(AName, "CLIENTHEIGHT", F.ClientHeight());
}

void TuForm::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    (void)Sender;
    // The identifier travels in WParam, as posted by MouseInput. Everything else is passed to the
    // back panel with this form as the sender in place of the original one.
    if (WParam == IdAutoFocusWindow) {
        AutoFocusWindow();
        return;
    }
    if (backPanel && IsLive(backPanel)) backPanel->CallBack(this, Msg, WParam, LParam);
}

void TuForm::doOnClose(TCloseAction& Action) {
    try {
        TForm& F = Form();
        // Remembered before hiding, for the next SetVisible.
        OldTop = F.Top();
        OldHeight = F.ClientHeight();
        OldWidth = F.ClientWidth();
        if (contentPanel && IsLive(contentPanel)) {
            if (auto* p = dynamic_cast<TuPanel*>(contentPanel)) p->doOnFormClose();
            // Asked again because doOnFormClose may have destroyed the panel.
            if (IsLive(contentPanel)) contentPanel->SetCanShow(false);
        }
        RemoveFrom(VisibleFormsList(), this);
        F.Hide();
        // The window is only hidden, so the form object survives and can be shown again.
        Action = TCloseAction::caHide;
    } catch (...) {
    }
}

// Showing a form that is already visible hides it first and then shows it again. Hiding remembers
// the top, and the next showing puts it back.
void TuForm::AnimateVisible(bool V) {
    TForm& F = Form();
    if (V) {
        if (OldTop != -1) F.SetTop(OldTop);
        if (F.Visible()) F.Hide();
        F.Show();
        F.BringToFront();
        // Rescues a window too small to use: a client width of 8 becomes 50, while 10 stays as it
        // is.
        if (F.ClientWidth() < 10) F.SetClientWidth(50);
        if (F.ClientHeight() < 10) F.SetClientHeight(50);
    } else if (F.Visible()) {
        OldTop = F.Top();
        F.Hide();
    }
}

void TuForm::SetVisible() {
    TForm& F = Form();
    // The first showing centres the form on the main form's display, later ones leave the position
    // to the user. The chance is used up even if there is no main form yet.
    if (firstShow && gMainForm != this) {
        if (gMainForm) SetScreen(gMainForm->GetScreen());
        firstShow = false;
    }
    AnimateVisible(true);
    SetFloating();
    if (F.BorderStyle() == TFormBorderStyle::ToolWindow || F.BorderStyle() == TFormBorderStyle::SizeToolWin)
        F.BringToFront();
    // Applied after AnimateVisible, so a remembered size overrides the minimum set there.
    if (OldHeight > 0) F.SetClientHeight(OldHeight);
    if (OldWidth > 0) F.SetClientWidth(OldWidth);
    auto& visible = VisibleFormsList();
    if (std::find(visible.begin(), visible.end(), this) == visible.end()) visible.push_back(this);
    auto& all = FormsList();
    if (all.empty() || all.back() != this) {
        RemoveFrom(all, this);
        all.push_back(this);
    }
}

// Hides the form and hands the focus back to the main form. The visible list is cleaned even when
// the window was already hidden.
void TuForm::SetInVisible() {
    TForm& F = Form();
    if (F.Visible()) {
        AnimateVisible(false);
        if (gMainForm && gMainForm != this) gMainForm->Form().Activate();
        OldHeight = F.ClientHeight();
        OldWidth = F.ClientWidth();
    }
    RemoveFrom(VisibleFormsList(), this);
}

// Centres the form on the display, or fills the display when the form is too large in either
// direction. On a display from 0,0 to 1920,1080 a client area of 800 by 600 goes to left 560, top
// 240. An unknown index, such as the -1 from GetScreen, changes nothing.
void TuForm::SetScreen(int32_t AIndex) {
    const std::vector<TRectF> displays = GetUiScreens();
    if (AIndex < 0 || AIndex >= int32_t(displays.size())) return;
    const TRectF& r = displays[size_t(AIndex)];
    TForm& F = Form();
    const float dw = r.Right - r.Left, dh = r.Bottom - r.Top;
    if (F.ClientWidth() <= dw && F.ClientHeight() <= dh) {
        const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
        F.SetPosition(RoundI(cx - F.ClientWidth() / 2), RoundI(cy - F.ClientHeight() / 2));
    } else {
        F.SetPosition(RoundI(r.Left), RoundI(r.Top));
        F.SetClientSize(RoundI(dw), RoundI(dh));
    }
}

// Only the top left corner decides. Right and bottom edges are excluded, so with displays at 0 to
// 1920 and 1920 to 3840 a left of 1920 belongs to the second alone. Returns -1 when the corner is
// on no display.
int32_t TuForm::GetScreen() const {
    const std::vector<TRectF> displays = GetUiScreens();
    const float x = float(Form().Left()), y = float(Form().Top());
    for (size_t i = 0; i < displays.size(); ++i) {
        const TRectF& r = displays[i];
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return int32_t(i);
    }
    return -1;
}

// Activates a window lying under the pointer, so that focus follows the mouse. It runs from a
// posted message, hence the fresh look at the cursor further down.
void TuForm::AutoFocusWindow() {
    if (!AutoFocus || TarvoSettings.LoadingOrSaving) return;
    const TForm& F = Form();
    // While the last pointer position seen by this form is still inside it, focus is left alone.
    // The main form does not get this exemption.
    if (gMainForm != this && MousePosY > -20 && MousePosY < F.ClientHeight() && MousePosX > 0 &&
        MousePosX < F.ClientWidth())
        return;
    auto& visible = VisibleFormsList();
    if (visible.size() == 1) return;
    const TPointF p = GetUiCursorPos();
    // Goes from the most recently listed form backwards, and the first that qualifies wins.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        TuForm* f = *it;
        if (f->checkcode != FormCheckCode || !f->AutoFocus) continue;
        TForm& w = f->Form();
        if (!w.Visible() || w.Active()) continue;
        // The cursor is in screen coordinates, so each window converts it to its own before the
        // bounds test.
        const TPointF c = w.ScreenToClient(p);
        if (c.X < 0 || c.Y < 0 || c.X >= w.ClientWidth() || c.Y >= w.ClientHeight()) continue;
        w.Activate();
        break;
    }
}

// Records the event both in the form's own MousePosX and MousePosY and in the shared
// TarvoSettings, where other code can read it. Coordinates are relative to the client area.
// Exceptions stop here and do not reach the platform's event code.
void TuForm::MouseInput(TForm::TMouseInputKind AKind, TMouseButton AButton, TShiftState AShift,
                        const TPointF& P, int32_t AWheelDelta) {
    using K = TForm::TMouseInputKind;
    TTarvoSettings& S = TarvoSettings;
    // Uses the shared tick value, so all the times stored for one event are equal.
    const double now = S.TickCountMs;
    const TForm& F = Form();
    auto setButton = [&](bool down) {
        switch (AButton) {
        case TMouseButton::mbLeft:
            S.MouseDownLeft = down;
            break;
        case TMouseButton::mbRight:
            S.MouseDownRight = down;
            break;
        case TMouseButton::mbMiddle:
            S.MouseDownMiddle = down;
            break;
        }
    };
    try {
        S.MouseTime = now;
        switch (AKind) {
        case K::Down:
            if (AShift & ssTouch) S.TouchTime = now;
            // Follows any button, unlike the flags written by setButton, which are kept apart for
            // left, right and middle.
            MouseLeftDown = true;
            setButton(true);
            MousePosX = P.X, MousePosY = P.Y;
            if ((AShift & ssDouble) && FOnDblClick) FOnDblClick(this);
            S.MouseX = P.X, S.MouseY = P.Y;
            UpdateModifierKeys(Modifiers(AShift));
            break;
        case K::Move:
            S.MouseX = P.X, S.MouseY = P.Y;
            // The position as a fraction of the client area: x 200 in a width of 800 gives 0.25.
            // Left of or above the area the last fractions stay, and a zero size is skipped to
            // avoid dividing by it.
            if (P.X >= 0 && P.Y > 0) {
                if (F.ClientWidth() != 0) S.MouseXpc = P.X / float(F.ClientWidth());
                if (F.ClientHeight() != 0) S.MouseYpc = P.Y / float(F.ClientHeight());
            }
            MousePosX = P.X, MousePosY = P.Y;
            // The focus change is posted, not done here. The message comes back through CallBack,
            // which calls AutoFocusWindow.
            if (backPanel)
                if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
                    h->uPostMessage(backPanel, backPanel, MakeCallBack<&TuForm::CallBack>(this), MsgControl,
                                    IdAutoFocusWindow, 0, 400);
            break;
        case K::Up:
            MouseLeftDown = false;
            setButton(false);
            S.MouseX = P.X, S.MouseY = P.Y;
            UpdateModifierKeys(Modifiers(AShift));
            MousePosX = P.X, MousePosY = P.Y;
            break;
        case K::Wheel:
            S.MouseWheelDelta = float(AWheelDelta);
            MousePosition.AddWheel(AWheelDelta);
            S.MouseWheelTime = now;
            UpdateModifierKeys(Modifiers(AShift));
            break;
        }
    } catch (...) {
    }
}

// The modifiers held, with those the keyboard module forces on.
static TShiftState ForcedShift(TShiftState Shift) {
    // Only adds modifiers: one that is really held stays set whatever the forced flags say.
    const TKeyState& s = KeyState();
    if (s.ForceShift) Shift |= ssShift;
    if (s.ForceCtrl) Shift |= ssCtrl;
    if (s.ForceAlt) Shift |= ssAlt;
    return Shift;
}

// Order matters: the key is recorded, an open pop-up list may take Escape, then the shortcut
// handler runs, and last a panel is told. Nothing happens once the program is quitting.
void TuForm::KeyDown(uint16_t Key, char32_t KeyChar, TShiftState Shift) {
    if (TarvoSettings.Quiting.IsOn()) return;
    const int32_t k = NormalizeShortcutKey(Key, KeyChar);
    // Recorded before ForcedShift, so the key state holds the modifiers really pressed and not the
    // forced ones.
    RecordKeyDown(uint16_t(k), KeyChar, Shift & ssShift, Shift & ssCtrl, Shift & ssAlt);
    Shift = ForcedShift(Shift);
    // Escape closes an open pop-up list first, and does nothing else.
    if (Key == 27 && CloseOpenComboPopup()) return;
    try {
        // A focused control had the key first and clears the ones it takes
        // (the patch editor its Delete and Ctrl+C); the rest are the window's.
        if (k != 0 && gShortCutDown) gShortCutDown(k, Shift);
        if (Key == 27) CancelEsc();
        // Tested only now, because the shortcut handler may have closed the content panel. The
        // back panel is the fallback, so just one of the two hears the key.
        if (contentPanel && IsLive(contentPanel))
            contentPanel->NotifyKeyDown(this, uint16_t(k), KeyChar, Modifiers(Shift));
        else if (backPanel && IsLive(backPanel))
            backPanel->NotifyKeyDown(this, uint16_t(k), KeyChar, Modifiers(Shift));
    } catch (...) {
    }
}

// Has no test for quitting, unlike KeyDown, so a key released during shutdown is still recorded as
// up.
void TuForm::KeyUp(uint16_t Key, char32_t KeyChar, TShiftState Shift) {
    const int32_t k = NormalizeShortcutKey(Key, KeyChar);
    RecordKeyUp(uint16_t(k), Shift & ssShift, Shift & ssCtrl, Shift & ssAlt);
    Shift = ForcedShift(Shift);
    try {
        if (k != 0 && gShortCutUp) gShortCutUp(k, Shift);
        // The panel that heard the key go down hears it come up, as received
        // (a modifier it saw pressed is seen released).
        if (contentPanel && IsLive(contentPanel))
            contentPanel->NotifyKeyUp(this, Key, KeyChar, Modifiers(Shift));
        else if (backPanel && IsLive(backPanel))
            backPanel->NotifyKeyUp(this, Key, KeyChar, Modifiers(Shift));
    } catch (...) {
    }
}

// Shows the form and pumps messages until it has a modal result or is hidden. In the second case
// the caller gets mrNone.
TModalResult TuForm::uShowModal() {
    // A guard object, so that DialogShowing is lowered on every way out, exceptions included.
    struct TDialogFlag {
        TDialogFlag() { TarvoSettings.DialogShowing = true; }
        ~TDialogFlag() { TarvoSettings.DialogShowing = false; }
    } flag;
    TForm& F = Form();
    ProcessMessages();
    // A result left from an earlier showing would end the loop below at once.
    F.SetModalResult(mrNone);
    if (gMainForm && gMainForm != this) {
        gMainForm->Form().Activate();
        // What was posted before the dialog runs before it.
        ProcessMessagesQueue(qtMain);
        ProcessMessagesQueue(qtAsync);
    }
    ProcessMessages();
    SetVisible();
    F.Activate();
    while (F.ModalResult() == mrNone && F.Visible()) {
        ProcessMessages();
        F.BringToFront();
        // Without the pause the loop would keep a processor core busy while waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Read before the form is hidden, so that nothing done by hiding can alter the answer.
    const TModalResult result = F.ModalResult();
    SetInVisible();
    return result;
}

// Index of the display holding the point, else of the nearest one, or -1 for an empty list. With
// displays at 0 to 1920 and 1920 to 3840, the point -100,50 is 100 from the first and 2020 from
// the second, so index 0 is returned.
int32_t DisplayOfPoint(const std::vector<TRectF>& ADisplays, float ALeft, float ATop) {
    int32_t best = -1;
    double bestDist = std::numeric_limits<double>::max();
    for (size_t i = 0; i < ADisplays.size(); ++i) {
        const TRectF& r = ADisplays[i];
        if (ALeft >= r.Left && ALeft < r.Right && ATop >= r.Top && ATop < r.Bottom) return int32_t(i);
        const double dx = ALeft < r.Left ? r.Left - ALeft : (ALeft >= r.Right ? ALeft - r.Right : 0);
        const double dy = ATop < r.Top ? r.Top - ATop : (ATop >= r.Bottom ? ATop - r.Bottom : 0);
        // The squared distance orders the displays just as well as the true one. The strict
        // comparison below lets the lower index win a tie.
        const double d = dx * dx + dy * dy;
        if (d < bestDist) bestDist = d, best = int32_t(i);
    }
    return best;
}

TFormGeometry KeepGeometryOnDisplay(const TFormGeometry& G, const TRectF& R) {
    TFormGeometry g = G;
    const int32_t m = LayoutMargin;
    // The size is cut down first because the position limits below depend on it.
    g.Height = std::min(RoundI(R.Bottom - R.Top), g.Height);
    g.Width = std::min(RoundI(R.Right - R.Left), g.Width);
    // On a display from 0 to 1920 a window 800 wide at left 1500 moves to 1120 less the margin.
    if (g.Left > R.Right - g.Width - m) g.Left = RoundI(R.Right - g.Width - m);
    if (g.Top > R.Bottom - g.Height - m) g.Top = RoundI(R.Bottom - g.Height - m);
    // Left and top are checked last, so they win when both sides cannot be satisfied, and the
    // window's top left corner stays reachable.
    if (R.Left > g.Left) g.Left = RoundI(R.Left + m);
    if (R.Top > g.Top) g.Top = RoundI(R.Top + m);
    return g;
}

void KeepFormOnScreen(TuForm* AForm) {
    if (!AForm || AForm->checkcode != FormCheckCode) return;
    try {
        TForm& F = AForm->Form();
        const std::vector<TRectF> displays = GetUiScreens();
        const TFormGeometry g = GeometryOf(F);
        const int32_t d = DisplayOfPoint(displays, float(g.Left), float(g.Top));
        // No display is known, so there is nothing to fit the form to.
        if (d < 0) return;
        const TFormGeometry k = KeepGeometryOnDisplay(g, displays[size_t(d)]);
        // Size and position are set only if they changed, so a form that already fits is not
        // disturbed.
        if (k.Width != g.Width || k.Height != g.Height) F.SetClientSize(k.Width, k.Height);
        if (k.Left != g.Left || k.Top != g.Top) F.SetPosition(k.Left, k.Top);
    } catch (...) {
    }
}

void KeepAllFormsOnScreen() {
    // Works on a copy, because moving or resizing a form may run code that changes the registry.
    const std::vector<TuForm*> forms = FormsList();
    for (TuForm* f : forms) {
        if (f == gMainForm || f->checkcode != FormCheckCode) continue;
        try {
            KeepFormOnScreen(f);
        } catch (...) {
        }
    }
}

// Shrinks the control to W by H, then moves it inside. In a width of 300 a control 100 wide at 250
// moves to 200. The zero limits come last, so the position is never left negative.
void KeepControlInBounds(TControl* AControl, float W, float H) {
    if (!AControl) return;
    try {
        AControl->SetHeight(std::min(AControl->Height(), float(RoundI(H))));
        AControl->SetWidth(std::min(AControl->Width(), float(RoundI(W))));
        TPointF p = AControl->Position();
        if (p.X > W - AControl->Width()) p.X = float(RoundI(W - AControl->Width()));
        if (p.Y > H - AControl->Height()) p.Y = float(RoundI(H - AControl->Height()));
        if (p.X < 0) p.X = 0;
        if (p.Y < 0) p.Y = 0;
        AControl->SetPosition(p);
    } catch (...) {
    }
}

void KeepControlInParent(TuControlBase* AControl) {
    if (!AControl || !AControl->Parent()) return;
    try {
        TuControlBase* parent = AControl->Parent();
        const float pw = parent->GetWidth(), ph = parent->GetHeight();
        const float m = LayoutMargin, z = AControl->GetZoomScale();
        // Size as it appears in the parent: a width of 200 at zoom 1.5 takes up 300. Only the
        // position is corrected here, the size is kept.
        const float sw = z * AControl->GetWidth(), sh = z * AControl->GetHeight();
        if (AControl->GetLeft() + sw > pw - m) AControl->SetLeft(float(RoundI(pw - sw - m)));
        if (AControl->GetTop() + sh > ph - m) AControl->SetTop(float(RoundI(ph - sh - m)));
        // After the right and bottom limits, so a control larger than its parent shows its top
        // left corner.
        if (AControl->GetLeft() < 0) AControl->SetLeft(0);
        if (AControl->GetTop() < 0) {
            AControl->SetTop(0);
            AControl->uFullPaint();
        }
    } catch (...) {
    }
}

// Asks for a repaint of the listed visible forms only, hidden ones are not touched.
void InvalidateAllForms() {
    for (TuForm* f : VisibleFormsList())
        if (f->checkcode == FormCheckCode) f->Form().Invalidate();
}

} // namespace tarvo
