// TuControlBaseVisual: the in-place caption editor. One editor serves the
// whole application; it opens over the visual that asks for it, reports every
// change to the control, applies its text on Return, and closes without
// applying on Escape, when idle, or when the visual goes.
#include <algorithm>
#include <exception>
#include <memory>

#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uVisualServices.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {
// Applied before the zoom: a control 40 wide gets an editor of 80, which is 120 on screen at zoom
// 1.5.
constexpr float MinEditWidth = 80;
constexpr int32_t IdleTimerMs = 15000;
// The idle limit is checked only on timer ticks, so the editor closes at the first tick past 30 s
// without a key, not exactly at 30 s.
constexpr double IdleLimitMs = 30000, StaleLimitMs = 15000;

// Kept between uses; recreated when another window needs it.
std::unique_ptr<TMemo>& SharedEditor() {
    static std::unique_ptr<TMemo> editor;
    return editor;
}

TuControlBaseVisual* EditedVisual() {
    // CreateEdit stores the visual here and HideEdit clears it. A visual has to pass through
    // HideEdit before it goes, or this pointer dangles.
    return static_cast<TuControlBaseVisual*>(TarvoSettings.CurrentLocalEditControlVisual);
}

float GlobalZoom() {
    const auto& f = VisualServices().GlobalZoomScale;
    return f ? f() : 1.0f;
}
} // namespace

void DropCaptionEditorOf(const TForm* F) {
    auto& ed = SharedEditor();
    if (!ed || ed->Parent() != F) return;
    // HideEdit comes before the reset, as it still reaches the memo through SharedEditor to detach
    // the handlers.
    if (TuControlBaseVisual* v = EditedVisual()) v->HideEdit();
    ed.reset();
}

TMemo* SharedCaptionEditor() {
    TMemo* m = SharedEditor().get();
    // A hidden editor counts as none here, whereas LocalEditor returns it even when hidden.
    return m && m->Visible() ? m : nullptr;
}

void TuControlBaseVisual::EditCaption() {
    if (IsDestroyed()) return;
    mouseEditdown = false;
    TuControlBase& c = *ControlBase;
    // The control renamed may be another than the one edited over: the text goes to target, while
    // position and font come from this control.
    TuControlBase* target = c.GetRenameTarget();
    if (!c.CanEditCaption || !target) {
        TraceWarning(Translate("warning_cant_rename"));
        return;
    }
    mouseEditdown = true;
    CreateEdit();
    TMemo* m = SharedEditor().get();
    if (!m) return;
    // The closure outlives this call and holds a raw pointer, so the target is checked again when
    // the text is applied.
    c.Handlers().SetTextProc = [target](const std::string& S) {
        if (IsLive(target)) target->SetCaption(S);
    };
    m->SetText(target->FCaption);
    // With the mouse the whole caption is selected, so typing replaces it; under touch nothing is
    // selected.
    if (TouchPolicy.isTouching.IsOn())
        m->ResetSelection();
    else
        m->SelectAll();
}

void TuControlBaseVisual::CreateEdit() {
    TForm* form = Form();
    if (!form) return; // the editor lives in a window
    auto& ed = SharedEditor();
    // The editor is tied to the window it was made for. Another window gets a new memo, and the
    // old one is destroyed with its handlers.
    if (!ed || ed->Parent() != form) ed = std::make_unique<TMemo>(form);
    TMemo* m = ed.get();
    m->Hide();
    m->OnKeyDown = [this](TMemo*, uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
        // The handlers capture this visual but sit on a shared memo, so they act only while this
        // visual is the one being edited.
        if (IsDestroyed() || EditedVisual() != this) return;
        // Each key moves the idle deadline, including those typed with Shift.
        UpdateEditTimer();
        if (Shift & ssShift) return; // Shift+Return enters a new line
        if (Key == vkReturn) {
            // Key and KeyChar are cleared so that the memo does not also enter a line break.
            Key = 0;
            KeyChar = 0;
            ValidateLocalEdit();
        } else if (Key == vkEscape) {
            Key = 0;
            KeyChar = 0;
            mouseEditdown = false;
            // Closes without going through ValidateLocalEdit, so the typed text is dropped.
            HideEdit();
        }
    };
    m->OnChangeTracking = [this](TMemo* M) {
        if (!IsDestroyed() && EditedVisual() == this)
            if (const auto* h = ControlBase->HandlersIfAny(); h && h->LocalEditKeyPressed)
                h->LocalEditKeyPressed(M->Text());
    };
    m->OnExit = [this](TMemo*) {
        // Losing the focus neither applies the text nor closes the editor; it only resets the
        // flag.
        if (!IsDestroyed()) mouseEditdown = false;
    };
    m->SetFontStyle(ControlBase->GetCaptionFontStyle());
    m->SetWordWrap(true);
    const float zoom = GlobalZoom();
    const float w = std::max(ControlBase->FWidth, MinEditWidth);
    // The qualified call takes TControl's own rectangle, bypassing any override.
    const TRectF abs = TControl::AbsoluteRect();
    TRectF r{abs.Left, abs.Top + LastMouseMovePos.Y, 0, 0};
    r.Right = r.Left + w * zoom;
    r.Bottom = r.Top + ControlBase->LocalEditHeight * zoom;
    // Back inside the window's client area.
    const float cw = float(form->ClientWidth()), ch = float(form->ClientHeight());
    const float dx = std::max(0.0f, r.Right - cw), dy = std::max(0.0f, r.Bottom - ch);
    // In a window 800 wide, an editor from 750 to 870 sticks out by 70 and moves to 680. The
    // minimum with Left stops the shift at 0 when the editor is wider than the room, and a
    // negative Left is brought back to 0.
    r.Offset(-std::min(dx, r.Left), -std::min(dy, r.Top));
    m->SetBounds(r);
    m->SetFontSize(11 * zoom);
    m->SetEnabled(true);
    m->BringToFront();
    m->Show();
    m->SetFocus();
    UpdateEditTimer();
    // From here on, HideEdit of a visual edited before stops only its own timer and leaves the
    // shared editor alone.
    TarvoSettings.CurrentLocalEditControlVisual = this;
    // Despite its name this field holds a deadline: TryHideEdit leaves the editor open until 15 s
    // have passed, so the release of the press that opened it does not close it.
    TarvoSettings.CurrentLocalEditCreateTime = TarvoSettings.TickCountMs + StaleLimitMs;
}

void TuControlBaseVisual::UpdateEditTimer() {
    try {
        if (!TimerEditKeyDown) {
            TimerEditKeyDown = std::make_unique<TUiTimer>();
            TimerEditKeyDown->SetInterval(IdleTimerMs);
            TimerEditKeyDown->OnTimer = [this](TUiTimer*) { OnEditTimer(); };
        }
        TimerEditKeyDown->SetEnabled(true);
        NextCloseEditTime = VisualNowMs() + IdleLimitMs;
    } catch (const std::exception&) {
        // Without a timer the editor still works, but nothing closes it when idle.
        TraceLog("error update Timer", false);
    }
}

void TuControlBaseVisual::OnEditTimer() {
    // With the last key at 10 s the deadline is 40 s: ticks at 15 s and 30 s do nothing, and one
    // at 45 s closes the editor.
    if (VisualNowMs() <= NextCloseEditTime) return;
    if (TimerEditKeyDown) TimerEditKeyDown->SetEnabled(false);
    // An editor left alone closes without applying: a value typed and
    // forgotten must not reach the control later, in the middle of a show.
    mouseEditdown = false;
    HideEdit();
}

void TuControlBaseVisual::ValidateLocalEdit() {
    TMemo* m = SharedEditor().get();
    // The text is read first and the editor closed before the setter runs, so a setter that opens
    // the editor again is not undone by the HideEdit here.
    const std::string text = m ? m->Text() : std::string();
    HideEdit();
    if (!IsDestroyed())
        if (const auto* h = ControlBase->HandlersIfAny(); h && h->SetTextProc) h->SetTextProc(text);
}

TMemo* TuControlBaseVisual::LocalEditor() {
    return SharedEditor().get();
}

void TuControlBaseVisual::HideEdit() {
    try {
        if (TimerEditKeyDown) TimerEditKeyDown->SetEnabled(false);
        // A visual that is not being edited must not close another one's editor. This also makes a
        // repeated call harmless.
        if (EditedVisual() == this) {
            if (TMemo* m = SharedEditor().get()) {
                // The handlers go before Hide, so nothing that hiding triggers can call back into
                // this visual.
                m->OnKeyDown = nullptr;
                m->OnChangeTracking = nullptr;
                m->OnExit = nullptr;
                m->Hide();
            }
            TarvoSettings.CurrentLocalEditControlVisual = nullptr;
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("HideEdit", e);
    }
}

void TuControlBaseVisual::TryHideEdit() {
    TuControlBaseVisual* v = EditedVisual();
    // Acts on whichever visual is being edited, not on this one.
    if (v && TarvoSettings.TickCountMs > TarvoSettings.CurrentLocalEditCreateTime) v->HideEdit();
}

} // namespace tarvo
