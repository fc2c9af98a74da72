// TuPanel: minimising, maximising, reducing, and the state keys a panel
// saves and loads in its owner's section.
#include "controls/panels/uFloatingForm.h"
#include "controls/panels/uPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/values/uParameter.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"

namespace tarvo {

void TuPanel::Minimize() {
    // A reduced panel is refused, so its reduced size is not stored below as the size to return
    // to.
    if (IsDestroyed() || FMinimized || FReduced) return;
    // Done before the resize, which falls back on FHeaderWidth when MinimizedWidth is 0.
    CalcHeaderWidth(true);
    FMinimized = LongBoolTrue;
    // While the workspace is being cleared the stored sizes are left as they are, though the panel
    // still folds.
    if (const TControlServices& svc = ControlServices();
        !(svc.WorkspaceClearing && svc.WorkspaceClearing())) {
        if (GetHeight() != HeaderHeight + RealTopMargin()) HeightBeforeMinimize = GetHeight();
        // A width that already equals the folded one is not stored; otherwise Maximize would bring
        // the panel back to its folded width.
        if (FWidth != MinimizedWidth) WidthBeforeMinimize = FWidth;
    }
    // The children lose their visibility here, but CanShow is not written. Maximize reads it to
    // choose which of them to show again.
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TuControlBase*>(Components(i)); c && !c->isToolBarControl)
            c->SetVisible(false);
    SetWidth(MinimizedWidth != 0 ? MinimizedWidth : FHeaderWidth);
    SetHeight(HeaderHeight + RealTopMargin() + FBorderWidth);
    if (OnMinimize) OnMinimize();
    if (ShowSwitch && IsLive(ShowSwitch)) ShowSwitch->uFullPaint();
    SetSwitchSilently(TBMinimize, true);
    if (CanReduce) {
        // The set is changed in a copy because SetToolBarSet returns early when its argument
        // equals FToolBarSet. Editing the field itself would hide the change from it.
        TToolBarSet s = FToolBarSet;
        s.Exclude(tbsReduce);
        SetToolBarSet(s);
    }
    uFullPaint();
}

void TuPanel::Maximize() {
    FMinimized = 0;
    // A stored size of 0 means there is none, so the current one stays. The width is also left
    // alone while the panel is reduced.
    if (HeightBeforeMinimize != 0) SetHeight(HeightBeforeMinimize);
    if (WidthBeforeMinimize != 0 && !FReduced) SetWidth(WidthBeforeMinimize);
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TuControlBase*>(Components(i)); c && c->GetCanShow()) c->SetVisible(true);
    PlacePresetPanel();
    if (OnMaximize) OnMaximize();
    // Comes after the children are shown again, so that the fitting sees them in their open state.
    if (FAutoSize) doAutoResize(false);
    if (ShowSwitch && IsLive(ShowSwitch)) ShowSwitch->uFullPaint();
    SetSwitchSilently(TBMinimize, false);
    if (CanReduce && !FReduced) {
        TToolBarSet s = FToolBarSet;
        s.Include(tbsReduce);
        SetToolBarSet(s);
    }
    ReorganizeParent();
    uFullPaint();
}

// The reduced size is the descendants' (racks, control panels); the panel
// only takes its tool bar away and back.
void TuPanel::Reduce() {
    HideToolBarControls();
}

void TuPanel::Enlarge() {
    ShowToolBarControls();
}

void TuPanel::ToggleReduceState() {
    if (FReduced)
        Enlarge();
    else
        Reduce();
}

void TuPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuControlBase::SaveData(AIniFile, nam);
    AIniFile.WriteBool(nam, "VISIBLE", GetVisible());
    // Written only when true. LoadData reads a missing key as false, so an open panel needs no
    // line; MOREWASVISIBLE works the same way.
    if (FMinimized) AIniFile.WriteBool(nam, "MINIMIZED", true);
    SaveReduceState(AIniFile, nam);
    if (FFloatingWindow && !DontNeedSaveFormPosition)
        if (TuFloatingFormIntf* f = LiveFloatingForm()) f->SaveForm(AIniFile, nam + "FORM");
    SaveToolbar(AIniFile, nam);
    if (FMoreWasVisible) AIniFile.WriteBool(nam, "MOREWASVISIBLE", true);
}

void TuPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuControlBase::LoadData(AIniFile, nam);
    // A floating panel keeps its visibility and minimised state.
    if (!FFloatingWindow) {
        SetMinimized(AIniFile.ReadBool(nam, "MINIMIZED", false));
        SetVisible(AIniFile.ReadBool(nam, "VISIBLE", VisibleByDefault != 0));
    } else if (const std::string form = nam + "FORM";
               !DontNeedSaveFormPosition && AIniFile.SectionExists(form)) {
        // The window is made now when the panel was not shown yet, so that
        // its saved place and size are not lost.
        CreateTheForm();
        if (TuFloatingFormIntf* f = LiveFloatingForm()) f->LoadForm(AIniFile, form);
    }
    LoadToolBar(AIniFile, nam);
    LoadReduceState(AIniFile, nam);
    // The key holds the opposite of the field: a stored true clears FShowHScroller. When the key
    // is missing the current value stays.
    if (const std::string se = nam + "SE"; AIniFile.ValueExists(se, "hide H scroller"))
        FShowHScroller = ToLongBool(!AIniFile.ReadBool(se, "hide H scroller", false));
    FMoreWasVisible = AIniFile.ReadBool(nam, "MOREWASVISIBLE", false);
}

// An unreduced panel writes nothing, and LoadReduceState leaves at once when REDUCED is missing.
// The key names, odd spelling included, must stay identical in both methods or the value is lost
// on loading.
void TuPanel::SaveReduceState(TuMemIniFile& AIniFile, const std::string& AName) {
    if (!CanReduce || !FReduced) return;
    AIniFile.WriteBool(AName, "REDUCED", true);
    AIniFile.WriteFloat(AName, "WIDTHBEFOREREDUCED", widthBeforeReduce);
    AIniFile.WriteFloat(AName, "HEIGHTBEFOREREDUCED", heightBeforeReduce);
    AIniFile.WriteColor(AName, "BACKCOLORBEFOREREDUCED", backColorBeforeReduce);
    AIniFile.WriteBool(AName, "PRESETVISIBEBEFOREREDUCED", PresetVisibleBeforeReduce);
}

void TuPanel::LoadReduceState(TuMemIniFile& AIniFile, const std::string& AName) {
    if (!CanReduce || !AIniFile.ReadBool(AName, "REDUCED", false)) return;
    // The full size first; the descendant's Reduce stores it again when it reduces.
    SetWidth(static_cast<float>(AIniFile.ReadFloat(AName, "WIDTHBEFOREREDUCED", FWidth)));
    SetHeight(static_cast<float>(AIniFile.ReadFloat(AName, "HEIGHTBEFOREREDUCED", GetHeight())));
    SetBackColor(AIniFile.ReadColor(AName, "BACKCOLORBEFOREREDUCED", GetBackColor()));
    if (!KioskPolicy.ModeNoPreset.IsOn() && PresetPanel && IsLive(PresetPanel)) {
        PresetPanel->SetCanShow(AIniFile.ReadBool(AName, "PRESETVISIBEBEFOREREDUCED", false));
        PresetPanel->SetVisible(PresetPanel->GetCanShow());
    }
    // The reduction is posted with a delay, not called here, so it starts from the full size
    // restored above.
    PostToPanel(idLoadReduce, 0, reduceDelay);
}

} // namespace tarvo
