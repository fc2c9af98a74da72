#include "engine/usermodules/uUserModulePanel.h"

#include <exception>
#include <stdexcept>

#include "controls/base/uControlVisualIntf.h"
#include "controls/standard/uSwitch.h"
#include "core/log/uTrace.h"
#include "engine/usermodules/uUserModule.h"

namespace tarvo {

namespace {

// An exception of a library call on the panel, traced with the panel's caption.
template <class F> void PanelGuard(const TuControlBase& APanel, const char* ALabel, F&& AWork) {
    try {
        AWork();
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(&APanel, ALabel, APanel.GetCaption(), e);
    } catch (...) {
        TraceExceptionObjProcIdent(&APanel, ALabel, APanel.GetCaption(),
                                   std::runtime_error("unknown exception"));
    }
}

} // namespace

// ---- TuUserModulePanel ----

TuUserModulePanel::TuUserModulePanel(TpgUser* AModule, float L, float T, float W, float H)
    : TuModulePanel(AModule, L, T, W, H), UserModule(AModule) {}

TuUserLibrary* TuUserModulePanel::Library() const {
    if (!UserModule || IsDestroyed()) return nullptr;
    TuUserLibrary& lib = UserModule->Library();
    return lib.theModule ? &lib : nullptr;
}

void TuUserModulePanel::SetRecordedValue(float X, float Y, float Z) {
    if (FloatingPanelX || FloatingPanelY) {
        TuModulePanel::SetRecordedValue(X, Y, Z);
        return;
    }
    TuUserLibrary* lib = Library();
    if (!lib || !lib->E.FSetRecordedValue) return;
    lib->E.FSetRecordedValue(lib->theModule, X, Y, Z);
    uFullPaint();
}

void TuUserModulePanel::TestAndCreateCtrl() {
    if (ControlVisual()) return;
    // Headless (no factory installed): no visual, as for every control.
    if (!GetVisualFactory()) return;
    AdoptControlVisual(new TuUserModulePanelVisual(*this));
}

void TuUserModulePanel::SetQuickColor(TAlphaColor Col) {
    if (TuUserLibrary* lib = Library(); lib && lib->E.FSetQuickColor)
        lib->E.FSetQuickColor(lib->theModule, Col);
    TuModulePanel::SetQuickColor(Col);
}

void TuUserModulePanel::EditSettingsCallBackProc() {
    if (UserModule) UserModule->CopyStringsToLibrary();
    if (TuUserLibrary* lib = Library(); lib && lib->E.FSettingsHasChanged)
        PanelGuard(*this, "EditSettingsCallBackProc", [&] { lib->E.FSettingsHasChanged(lib->theModule); });
    TuModulePanel::EditSettingsCallBackProc();
    uFullPaint();
}

void TuUserModulePanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    AddSettingsTab("tab_design");
    AddPropertyString(AddSettingsTab("tab_properties"), "Caption", "caption");
    if (UserModule) UserModule->ForgetLibraryStrings();
    if (TuUserLibrary* lib = Library(); lib && lib->E.FCreateSettings)
        PanelGuard(*this, "CreateSettings", [&] { lib->E.FCreateSettings(lib->theModule); });
}

void TuUserModulePanel::CreateCommands() {
    TuModulePanel::CreateCommands();
    if (TuUserLibrary* lib = Library(); lib && lib->E.FCreateCommands)
        PanelGuard(*this, "CreateCommands", [&] { lib->E.FCreateCommands(lib->theModule); });
}

// ---- TuUserModulePanelVisual ----

TuUserModulePanelVisual::TuUserModulePanelVisual(TuUserModulePanel& APanel)
    : TuPanelVisual(APanel), UserPanel(&APanel) {}

template <class F> void TuUserModulePanelVisual::Guarded(const char* ALabel, F&& AWork) {
    PanelGuard(*UserPanel, ALabel, std::forward<F>(AWork));
}

namespace {

// The module's standard mouse outlets, when it has them: x, y and pressed.
bool MouseEvents(TpgUser* M, PTSDKEVT& X, PTSDKEVT& Y, PTSDKEVT& P) {
    if (!M || !M->MouseXPos || !M->MouseYPos || !M->MousePressed) return false;
    X = reinterpret_cast<PTSDKEVT>(M->MouseXPos->EVT);
    Y = reinterpret_cast<PTSDKEVT>(M->MouseYPos->EVT);
    P = reinterpret_cast<PTSDKEVT>(M->MousePressed->EVT);
    return true;
}

} // namespace

void TuUserModulePanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (TouchProtectDown()) return;
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    if (IsDestroyed() || !UserPanel->GetEditEnabled()) return;
    TuUserLibrary* lib = UserPanel->Library();
    if (!lib || !lib->E.FMouseDown) return;
    const TPointF p = UserPanel->PointPixToPC({X, Y});
    const int32_t b = static_cast<int32_t>(Button);
    Guarded("MouseDown", [&] {
        lib->E.FMouseDown(lib->theModule, b, Shift, p.X, p.Y);
        PTSDKEVT ex, ey, ep;
        if (lib->E.FMouseDownMulti && MouseEvents(UserPanel->UserModule, ex, ey, ep))
            lib->E.FMouseDownMulti(lib->theModule, b, Shift, ex, ey, ep);
    });
    UserPanel->uFullPaint();
}

void TuUserModulePanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || TouchMoveProtect()) return;
    TuPanelVisual::MouseMove(Shift, X, Y);
    if (IsDestroyed() || !UserPanel->GetEditEnabled()) return;
    TuUserLibrary* lib = UserPanel->Library();
    if (!lib) return;
    const TPointF p = UserPanel->PointPixToPC({X, Y});
    Guarded("MouseMove", [&] {
        if (lib->E.FMouseMove) lib->E.FMouseMove(lib->theModule, Shift, p.X, p.Y);
        PTSDKEVT ex, ey, ep;
        if (lib->E.FMouseMoveMulti && MouseEvents(UserPanel->UserModule, ex, ey, ep))
            lib->E.FMouseMoveMulti(lib->theModule, Shift, ex, ey, ep);
    });
    if (Shift & ssLeft) UserPanel->uFullPaint();
}

void TuUserModulePanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (TouchProtectUp()) return;
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
    if (IsDestroyed() || !UserPanel->GetEditEnabled()) return;
    TuUserLibrary* lib = UserPanel->Library();
    if (!lib) return;
    const TPointF p = UserPanel->PointPixToPC({X, Y});
    const int32_t b = static_cast<int32_t>(Button);
    Guarded("MouseUp", [&] {
        if (lib->E.FMouseUp) lib->E.FMouseUp(lib->theModule, b, Shift, p.X, p.Y);
        PTSDKEVT ex, ey, ep;
        if (lib->E.FMouseUpMulti && MouseEvents(UserPanel->UserModule, ex, ey, ep))
            lib->E.FMouseUpMulti(lib->theModule, b, Shift, ex, ey, ep);
    });
    UserPanel->uFullPaint();
}

void TuUserModulePanelVisual::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
    if (IsDestroyed() || !UserPanel->GetEditEnabled()) return;
    TuPanelVisual::MouseWheel(Shift, WheelDelta, Handled);
    Handled = true;
    TuUserLibrary* lib = UserPanel->Library();
    if (!lib || !lib->E.FMouseWheel) return;
    // One notch of 120 units is 1; the division truncates toward zero.
    Guarded("MouseWheel", [&] { lib->E.FMouseWheel(lib->theModule, Shift, WheelDelta / 120); });
    UserPanel->uFullPaint();
}

void TuUserModulePanelVisual::PaintToCanvas(TCanvas& Canvas) {
    if (!IsAlive()) return;
    Guarded("PaintToCanvas", [&] {
        DrawBasics(Canvas);
        TuUserLibrary* lib = UserPanel->Library();
        if (lib && lib->E.FPaint && UserPanel->UserModule) {
            // The drawing services draw on this canvas while the library paints.
            TUserDrawScope scope(*UserPanel->UserModule, Canvas);
            lib->E.FPaint(lib->theModule);
        }
        DrawHilited(Canvas);
        DrawSelected(Canvas, false);
        UserPanel->CanvasChanged();
    });
}

void TuUserModulePanelVisual::doOnResize() {
    TuPanelVisual::doOnResize();
    if (!IsDestroyed() && UserPanel->UserModule) UserPanel->UserModule->doResize();
}

} // namespace tarvo
