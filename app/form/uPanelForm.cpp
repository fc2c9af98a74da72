// TuPanelForm: the floating window of a panel.
#include "app/form/uPanelForm.h"

#include "core/ini/uMemIniFile.h"

#include <cmath>

#include "controls/panels/uPanel.h"
#include "controls/visual/uMousePosition.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

namespace {

// Implements a panel's floating window on top of the base form and plugs it into the panels
// through a table of callbacks. A panel creates the window through that table, then drives it with
// float geometry, which is rounded to whole pixels here; halves go to the even neighbour in the
// default rounding mode, so 2.5 gives 2. While the window is hidden, position and size changes
// must also reach the geometry the base form remembers, or the next show would undo them.
int32_t RoundI(float v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

TFormBorderStyle WindowBorder(TFmxFormBorderStyle S) {
    switch (S) {
    case TFmxFormBorderStyle::None:
        return TFormBorderStyle::None;
    case TFmxFormBorderStyle::Single:
        return TFormBorderStyle::Single;
    case TFmxFormBorderStyle::Sizeable:
        return TFormBorderStyle::Sizeable;
    case TFmxFormBorderStyle::ToolWindow:
        return TFormBorderStyle::ToolWindow;
    case TFmxFormBorderStyle::SizeToolWin:
        return TFormBorderStyle::SizeToolWin;
    }
    // Reached only by a value outside the enumerators.
    return TFormBorderStyle::Sizeable;
}

} // namespace

TuPanelForm::TuPanelForm() {
    TForm& F = Form();
    F.SetFormStyle(TFormStyle::Normal);
    F.PositionKind = TFormPosition::MainFormCenter;
    SetFloating();
    F.SetBorderIcons(biSystemMenu);
    // The owner is taken once, here: a window built before a main form is registered stays without
    // one. A form must not own itself.
    if (TuForm* main = ApplicationMainForm(); main && main != this) F.SetOwner(&main->Form());
    // OnFormResize is read at each resize, so it may be set or replaced after construction.
    F.OnResize = [this](TForm*) {
        if (OnFormResize) OnFormResize();
    };
}

TuControlBase* TuPanelForm::FormBackPanel() const {
    return backPanel;
}

void TuPanelForm::SetContentPanel(TuPanel* APanel) {
    contentPanel = APanel;
}

void TuPanelForm::SetFormBorderStyle(TFmxFormBorderStyle AStyle) {
    Form().SetBorderStyle(WindowBorder(AStyle));
}

void TuPanelForm::SetFormTitle(const std::string& ATitle) {
    Form().SetCaption(ATitle);
}

TPointF TuPanelForm::FormPosition() const {
    return {float(Form().Left()), float(Form().Top())};
}

// Set while hidden, the place and size are the ones the next show restores.
void TuPanelForm::SetFormPosition(float ALeft, float ATop) {
    Form().SetPosition(RoundI(ALeft), RoundI(ATop));
    // -1 means nothing is remembered and must stay so. With 120 remembered, a hidden move to top
    // 200.4 stores 200.
    if (!Form().Visible() && OldTop != -1) OldTop = RoundI(ATop);
}

TSizeF TuPanelForm::FormClientSize() const {
    return {float(Form().ClientWidth()), float(Form().ClientHeight())};
}

void TuPanelForm::SetFormClientSize(float AWidth, float AHeight) {
    Form().SetClientSize(RoundI(AWidth), RoundI(AHeight));
    // A visible window needs no update here, as its size is remembered when it hides or closes.
    if (Form().Visible()) return;
    if (OldWidth > 0) OldWidth = RoundI(AWidth);
    if (OldHeight > 0) OldHeight = RoundI(AHeight);
}

bool TuPanelForm::FormShown() const {
    return Form().Visible();
}

void TuPanelForm::BringFormToFront() {
    Form().BringToFront();
}

void TuPanelForm::LoadForm(TuMemIniFile& AIniFile, const std::string& AName) {
    // Nothing saved yet: the first show places the window beside the others.
    if (!AIniFile.ValueExists(AName, "LEFT")) return;
    LoadData(AIniFile, AName);
    firstShow = false;
    // Cleared after loading, so that no older remembered geometry overrides the loaded one.
    OldTop = OldWidth = OldHeight = -1;
    Form().PositionKind = TFormPosition::Designed;
}

void InstallPanelForms() {
    TFloatingFormServices& s = FloatingFormServices();
    s.CreateForm = []() -> TuFormBase* { return new TuPanelForm(); };
    s.MainBackPanel = []() -> TuControlBase* {
        // Looked up at each call, so a main form registered later is found.
        TuForm* main = ApplicationMainForm();
        return main ? main->backPanel : nullptr;
    };
    s.CursorPos = [] { return MousePosition.GetCursorPos(); };
    s.MainScreenToClient = [](const TPointF& P) {
        TuForm* main = ApplicationMainForm();
        // Without a main form the point comes back unchanged, still in screen coordinates.
        return main ? main->Form().ScreenToClient(P) : P;
    };
    // A panel shown inside another (a popup) is kept within it.
    ControlServices().KeepControlInParent = [](TuControlBase* C) { KeepControlInParent(C); };
}

} // namespace tarvo
