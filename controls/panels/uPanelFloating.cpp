// TuPanel: undocking into a window of its own and docking back, the window's
// two-way size coupling and closing, the popup at the mouse, and the order of
// locked children kept in front or behind.
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "controls/panels/uFloatingForm.h"
#include "controls/panels/uPanel.h"
#include "core/base/uCastCache.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

TFloatingFormServices& FloatingFormServices() {
    static TFloatingFormServices services;
    return services;
}

TuFloatingFormIntf* TuPanel::LiveFloatingForm() const {
    if (!FloatingForm || !IsLive(FloatingForm)) return nullptr;
    return dynamic_cast<TuFloatingFormIntf*>(FloatingForm);
}

void TuPanel::FreeFloatingForm() {
    TuFormBase* form = std::exchange(FloatingForm, nullptr);
    if (!form || !IsLive(form)) return;
    if (auto* f = dynamic_cast<TuFloatingFormIntf*>(form)) {
        f->OnFormResize = nullptr;
        f->SetContentPanel(nullptr);
    }
    form->Free();
}

void TuPanel::SetFloatingWindow(bool V) {
    // Docking a docked panel must not move it into the main window.
    if (V == (FFloatingWindow != 0)) return;
    try {
        FFloatingWindow = ToLongBool(V);
        SetVisible(false);
        const bool titled = WindowBorderStyle != TFmxFormBorderStyle::None;
        if (V) {
            TuControlBase::SetPadding(0);
            TToolBarSet s = FToolBarSet;
            s.Exclude(tbsClose);
            s.Exclude(tbsMinimize);
            s.Exclude(tbsReduce);
            SetToolBarSet(s);
            // The window's title bar replaces the header.
            if (titled) {
                SetShowHeader(false);
                FShowCaption = 0;
            }
            FloatingPanelX = 0;
            FloatingPanelY = 0;
        } else {
            FreeFloatingForm();
            FloatingPanelX = LongBoolTrue;
            FloatingPanelY = LongBoolTrue;
            FToolBarSet.Include(tbsClose);
            UpdateToolBarSet();
            ShowToolBar = LongBoolTrue;
            if (titled) {
                SetShowHeader(true);
                FShowCaption = LongBoolTrue;
            }
            if (const auto& back = FloatingFormServices().MainBackPanel)
                if (TuControlBase* p = back(); p && p != this) SetParent(p);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "SetFloatingWindow", GetCaption(), E);
    }
}

void TuPanel::CreateTheForm() {
    if (!FFloatingWindow || LiveFloatingForm()) return;
    FloatingForm = nullptr;
    const TFloatingFormServices& svc = FloatingFormServices();
    if (!svc.CreateForm) return;
    TuFormBase* form = svc.CreateForm();
    auto* f = dynamic_cast<TuFloatingFormIntf*>(form);
    if (!f) {
        if (form) form->Free();
        return;
    }
    FloatingForm = form;
    // The panel sizes the window itself here: its resize events must not come back.
    DisableOnResizeFloatingForm = true;
    f->SetFormBorderStyle(WindowBorderStyle);
    f->SetFormClientSize(std::nearbyint(FWidth), std::nearbyint(GetHeight()));
    f->SetFormAutoFocus(AutoFocusFloatingWindow);
    f->SetContentPanel(this);
    f->OnFormResize = [this] { OnResizeFloatingForm(); };
    f->SetFormTitle(GetCaption());
    const float sw = TarvoSettings.MainScreenWidth, sh = TarvoSettings.MainScreenHeight;
    f->SetFormPosition(std::nearbyint(std::max(0.0f, (sw - FWidth) / 2)),
                       std::nearbyint(std::max(0.0f, (sh - GetHeight()) / 2)));
    DisableOnResizeFloatingForm = false;
    // The panel fills its window.
    TuControlBase::SetLeftTop(0, 0);
    if (TuControlBase* back = f->FormBackPanel()) SetParent(back);
}

void TuPanel::OnResizeFloatingForm() {
    if (DisableOnResizeFloatingForm) return;
    DoOnResize();
    if (TuFloatingFormIntf* f = LiveFloatingForm()) {
        const TSizeF s = f->FormClientSize();
        FWidth = s.Width;
        FHeight = s.Height;
        if (GetVisible()) ApplyGeometry();
    }
}

void TuPanel::doOnFormClose() {
    SetVisible(false);
    if (OnFormClose) OnFormClose(this);
}

void TuPanel::ShowAsPopup() {
    if (GetVisible()) return;
    const TFloatingFormServices& svc = FloatingFormServices();
    const bool first = !FAlreadyShown;
    if (FFloatingWindow) {
        FLeft = 0;
        FTop = 0;
        // The window is made on showing only for a panel that may show.
        FCanShow = LongBoolTrue;
        SetVisible(true);
        SetCanShow(true);
        BringToFront();
        if (TuFloatingFormIntf* f = LiveFloatingForm(); f && first && svc.CursorPos) {
            const TPointF p = svc.CursorPos();
            f->SetFormPosition(std::nearbyint(p.X + 5), std::nearbyint(p.Y + 5));
        }
    } else {
        if (first && svc.CursorPos) {
            TPointF p = svc.CursorPos();
            if (svc.MainScreenToClient) p = svc.MainScreenToClient(p);
            SetLeft(std::nearbyint(p.X + 5));
            SetTop(std::nearbyint(p.Y + 5));
        }
        SetVisible(true);
        SetCanShow(true);
        BringToFront();
    }
    IsOnTop = 1;
    FAlreadyShown = true;
    doAutoResize(false);
    doCheckBounds();
    if (FAutoReorganization) Reorganize();
}

void TuPanel::doUpdateStayOnTop() {
    if (IsDestroyed()) return;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* c = CachedCast<TuControlBase>(Components(i));
        if (!c || c->IsDestroyed() || !c->FLocked) continue;
        if (c->IsOnTop == 1)
            c->BringToFront();
        else if (c->IsOnTop == 2)
            c->BringToBack();
    }
    uFullPaint();
}

} // namespace tarvo
