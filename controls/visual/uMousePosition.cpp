// The pointer service over the user-interface layer: its screen list, its
// pointer and the native events it synthesises into the program's windows.
#include "controls/visual/uMousePosition.h"

#include <cstring>
#include <vector>

#include "controls/base/uControlBase.h"
#include "core/base/uPolicies.h"
#include "core/log/uMainThread.h"
#include "core/services/uMainPumpWake.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiSynth.h"

namespace tarvo {

TuMousePosition MousePosition;

namespace {

uint64_t Pack(const TPointF& P) {
    uint32_t x, y;
    std::memcpy(&x, &P.X, 4);
    std::memcpy(&y, &P.Y, 4);
    return (uint64_t(y) << 32) | x;
}

TPointF Unpack(uint64_t V) {
    const uint32_t x = uint32_t(V), y = uint32_t(V >> 32);
    TPointF p;
    std::memcpy(&p.X, &x, 4);
    std::memcpy(&p.Y, &y, 4);
    return p;
}

// The display holding P (the first one when none does: the pointer may sit
// on an edge a rounding puts outside).
int32_t ScreenOf(const TPointF& P, TRectF* ABounds) {
    const std::vector<TRectF> screens = GetUiScreens();
    int32_t found = 0;
    for (size_t i = 0; i < screens.size(); ++i)
        if (P.X >= screens[i].Left && P.X < screens[i].Right && P.Y >= screens[i].Top &&
            P.Y < screens[i].Bottom) {
            found = int32_t(i);
            break;
        }
    if (ABounds) *ABounds = screens.empty() ? TRectF{} : screens[size_t(found)];
    return found;
}

} // namespace

void TuMousePosition::Refresh() {
    if (IsMainThread()) FCached.store(Pack(GetUiCursorPos()), std::memory_order_relaxed);
}

TPointF TuMousePosition::GetCursorPos() {
    if (IsMainThread())
        Refresh();
    else if (!FReadElsewhere.load(std::memory_order_relaxed)) {
        // The first read since the pump's last look: a slowed pump comes back.
        FReadElsewhere.store(true);
        WakeMainPump();
    }
    return Unpack(FCached.load(std::memory_order_relaxed));
}

void TuMousePosition::SetCursorPos(const TPointF& APoint) {
    SetUiCursorPos(APoint);
    Refresh();
}

int32_t TuMousePosition::GetScreenIndex() {
    return ScreenOf(GetCursorPos(), nullptr);
}

TPointF TuMousePosition::GetCurrentMonitorTopLeft() {
    TRectF b;
    ScreenOf(GetCursorPos(), &b);
    return {b.Left, b.Top};
}

bool TuMousePosition::PatchesMayDrive() const {
    return AllowPatches.IsOn() && !KioskPolicy.State.IsOn();
}

bool TuMousePosition::SendMouseDown(const TPointF& APoint) {
    return SendButton(APoint, true);
}

bool TuMousePosition::SendMouseUp(const TPointF& APoint) {
    return SendButton(APoint, false);
}

bool TuMousePosition::SendButton(const TPointF& APoint, bool ADown) {
    // A show in kiosk mode is never clicked by a patch.
    if (KioskPolicy.State.IsOn() || !IsMainThread()) return false;
    // The newest visible window under the point takes the click.
    const std::vector<TForm*>& forms = TForm::Forms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        TForm& f = **it;
        if (!f.Visible()) continue;
        const TPointF c = f.ScreenToClient(APoint);
        if (c.X < 0 || c.Y < 0 || c.X >= float(f.ClientWidth()) || c.Y >= float(f.ClientHeight())) continue;
        if (ADown)
            UiSynth::MouseDown(f, TMouseButton::mbLeft, c);
        else
            UiSynth::MouseUp(f, TMouseButton::mbLeft, c);
        return true;
    }
    return false;
}

bool ControlScreenRect(const TuControlBase* C, TRectF& R) {
    if (!C || C->IsDestroyed() || !C->isVisibleAndParentsVisible()) return false;
    const auto* v = dynamic_cast<const TControl*>(C->ControlVisual());
    if (!v || !v->Form() || !v->Form()->Visible()) return false;
    const TPointF tl = v->LocalToScreen({0, 0});
    const TPointF sc = v->AbsoluteScale();
    R = {tl.X, tl.Y, tl.X + v->Width() * sc.X, tl.Y + v->Height() * sc.Y};
    return true;
}

bool MainFormClientRect(TRectF& R) {
    const TForm* f = UiApplication::MainForm();
    if (!f) return false;
    const TPointF tl = f->ClientToScreen({0, 0});
    R = {tl.X, tl.Y, tl.X + float(f->ClientWidth()), tl.Y + float(f->ClientHeight())};
    return true;
}

} // namespace tarvo
