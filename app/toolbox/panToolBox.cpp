/*
 * Builds the tool box, a floating panel that keeps its minimised child panels ahead of its other
 * components, and connects it to the main form. InstallToolBoxPanel registers a factory; running
 * it creates the panel and points the module and control services at it. Those services reach the
 * panel through TheToolBoxPanel, which gives null once the panel is no longer live. A
 * reorganisation first reorders the components, then sets the hint text, then lets the base class
 * lay them out. The cleanup function given along with the panel undoes the service hooks and the
 * menu switch.
 */
#include "app/toolbox/panToolBox.h"

#include <memory>
#include <vector>

#include "app/mainform/fMain.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/panels/uMasterPanel.h"
#include "controls/base/uControlServices.h"
#include "controls/panels/uFloatingForm.h"
#include "controls/panels/uShowSwitch.h"
#include "core/ini/uTranslate.h"
#include "engine/modules/uModuleServices.h"

namespace tarvo {

namespace {
TuToolBoxPanel* gToolBox = nullptr;
} // namespace

TuToolBoxPanel* TheToolBoxPanel() {
    return gToolBox && IsLive(gToolBox) ? gToolBox : nullptr;
}

TuToolBoxPanel::TuToolBoxPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetAlign(TAlignLayout::Client);
    CanResize = HasVisibleSettings = CanZoom = CanReorganize = CanAlignToGrid = CanAutoSize = LongBoolTrue;
    CanEditSettings = CanEditCommands = LongBoolTrue;
    SetAutoReorganization(true);
    MinWidth = 160;
    MinHeight = 100;
    ReorgAdjustHeightForAll = LongBoolTrue;
    SetAutoSize(true);
    dontDrawSelected = LongBoolTrue;
    SetCaption(tarvo::Translate("caption_toolbox"));
    FHelpKey = "toolbox-panel";
    SetSnapshotName("TARVO_TOOLBOX_PANEL");
    WindowBorderStyle = TFmxFormBorderStyle::Sizeable;
    SetFloatingWindow(true);
    // The show switch needs the master panel to exist already; without one the tool box gets no
    // switch and no menu entry, which the cleanup in InstallToolBoxPanel allows for.
    if (TuMasterPanel* m = TheMasterPanel()) {
        CreateShowSwitchMenu(ShowSwitch, m, GetCaption());
        ShowSwitch->SetSnapshotName("TARVO_SHOWSWITCH_TOOLBOX");
        ShowSwitch->SourceSettings = m;
        m->MenuShowSwitches.push_back(ShowSwitch);
    }
    // The first panel made stays the one TheToolBoxPanel returns; the destructor clears the
    // pointer only if it is its own.
    if (!gToolBox) gToolBox = this;
}

TuToolBoxPanel::~TuToolBoxPanel() {
    BeforeDestruction();
    if (gToolBox == this) gToolBox = nullptr;
}

void TuToolBoxPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The command is recognised by LParam, whatever Msg holds; other calls go on to the base
    // class.
    if (LParam == ToolBoxToggleFullScreen)
        ToggleFullScreen();
    else
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuToolBoxPanel::SetFullScreenON() {
    if (TuFloatingFormIntf* f = LiveFloatingForm()) f->SetFormFullScreen(true);
}

void TuToolBoxPanel::SetFullScreenOFF() {
    if (TuFloatingFormIntf* f = LiveFloatingForm()) f->SetFormFullScreen(false);
}

void TuToolBoxPanel::ToggleFullScreen() {
    if (TuFloatingFormIntf* f = LiveFloatingForm()) f->SetFormFullScreen(!f->FormFullScreen());
}

bool TuToolBoxPanel::FullScreen() const {
    const TuFloatingFormIntf* f = LiveFloatingForm();
    return f && f->FormFullScreen();
}

void TuToolBoxPanel::doReorganize(bool AForce) {
    ReorderChilds();
    // An empty tool box says what fills it.
    bool empty = true;
    for (int32_t i = 0; i < ComponentCount() && empty; ++i)
        if (auto* c = dynamic_cast<TuControlBase*>(Components(i)); c && c->Parent() == this) empty = false;
    SetCommentText(empty ? tarvo::Translate("comment_toolbox") : std::string());
    TuPanel::doReorganize(AForce);
}

void TuToolBoxPanel::ReorderChilds() {
    // Owners keep their components in insertion order: taking the others out
    // and putting them back leaves the minimised panels first.
    std::vector<TuComponent*> others;
    // Set when a minimised panel follows another component. With A, m1, B, m2 (m for minimised) it
    // becomes true, and moving A and B to the end gives m1, m2, A, B. An order that is already
    // right returns without touching the components.
    bool minimisedAfterOther = false;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        TuComponent* c = Components(i);
        auto* p = dynamic_cast<TuPanel*>(c);
        const bool minimised = p && !p->IsDestroyed() && p->GetMinimizedProp();
        if (minimised)
            minimisedAfterOther = minimisedAfterOther || !others.empty();
        else
            others.push_back(c);
    }
    if (!minimisedAfterOther) return;
    // Done after the scan, because removing components while indexing them would shift the
    // positions still to be visited.
    for (TuComponent* c : others) {
        RemoveComponent(c);
        InsertComponent(c);
    }
}

void TuToolBoxPanel::CreateSettings() {
    TuPanel::CreateSettings();
    CreateBackgroundSettings();
}

void TuToolBoxPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuToolBoxPanelVisual(*this));
}

void InstallToolBoxPanel(TMainFormPanelFactories& F) {
    if (F.Panels.count("ToolBoxPanel")) return;
    F.Panels["ToolBoxPanel"] = [](TMainForm& AForm) -> std::unique_ptr<TuPanelIntf> {
        auto* box = new TuToolBoxPanel(AForm.backPanel, 0, 0, 200, 200);
        ModuleServices().ToolBoxPanel = [] { return static_cast<TuControlBase*>(TheToolBoxPanel()); };
        ControlServices().ReorganizeToolBoxes = [](TuControlBase*) {
            if (TuToolBoxPanel* b = TheToolBoxPanel()) b->Reorganize();
        };
        // The hooks are cleared first, so the services stop offering the panel. The switch is then
        // taken out of the master panel's menu list before it is freed, or the list would keep a
        // dangling pointer.
        return std::make_unique<TuControlPanelIntf>(box, [box] {
            ModuleServices().ToolBoxPanel = nullptr;
            ControlServices().ReorganizeToolBoxes = nullptr;
            if (TuShowSwitch* s = box->ShowSwitch; s && IsLive(s)) {
                if (TuMasterPanel* m = TheMasterPanel()) std::erase(m->MenuShowSwitches, s);
                s->Free();
            }
        });
    };
}

} // namespace tarvo
