// TuRack as a panel: its commands and what they do, its folding (minimised
// to its header, reduced to a narrow column) and its name in object addresses.
#include <cstdio>

#include "controls/base/uControlMessages.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"

namespace tarvo {

// All entries share one callback; the id given with each comes back as WParam in CallBack, so a
// new command needs both an entry here and a case there.
void TuRack::CreateCommands() {
    TuPanel::CreateCommands();
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep("cmd_rack");
    AddCommand("cmd_clear_rack", cb, idRackClear, 0, "cm-clear.png", false, false);
    AddCommand("cmd_open_rack", cb, idRackOpen, 0, "cm-open.png", false, false);
    AddCommand("cmd_save_rack", cb, idRackSave, 0, "cm-save.png", false, false);
    AddCommand("cmd_save_rack_as", cb, idRackSaveAs, 0, "", false, false);
    AddCommand("cmd_reload_rack", cb, idRackReload, 0x9052, "cm-reload.png", false, false);
    AddCommand("cmd_export_rack", cb, idRackExport, 0, "", true, false);
    AddCommSep("cmd_edit");
    AddCommand("cmd_duplicate_rack", cb, idRackDuplicate, 0x1044, "", false, false);
    AddCommand("cmd_copy_rack", cb, idRackCopy, 0x1043, "cm-copy.png", false, false);
    AddCommand("cmd_delete_rack", cb, idRackDelete, 8, "cm-delete.png", false, false);
    AddCommSep("patch");
    AddCommand("cmd_add_new_patch", cb, idRackAddPatch, 0, "", false, false);
    // Whether the wires command is listed is settled when this runs, from the patches the rack
    // holds at that moment.
    if (!KioskPolicy.ModeNoModular.IsOn() && ContainsModularTlet()) {
        AddCommSep("cmd_modular");
        AddCommand("cmd_clear_all_wires_rack", cb, idRackClearAllWires, 0, "", false, false);
    }
    AddCommSep("workspace");
    AddCommand("cmd_new_generic_rack", cb, idRackNew, 0x1054, "", false, false);
}

// Null entries and patches already destroyed are passed over, and a rack without patches gives
// false.
bool TuRack::ContainsModularTlet() const {
    for (const TuPatch* p : Patches)
        if (p && !p->IsDestroyed() && p->ContainsModularTlet()) return true;
    return false;
}

// Returns false with nothing exported when no folder chooser is installed, the choice is declined
// or the folder comes back empty. The chosen folder is remembered before the export runs, so it is
// the next starting point even if doExport fails, which it reports by an empty result.
bool TuRack::ExportRack() {
    const auto& choose = DocumentServices().SelectFolder;
    std::string folder = TarvoSettings.LastPatchPath;
    if (!choose || !choose(tarvo::Translate("cmd_export_rack"), folder) || folder.empty()) return false;
    TarvoSettings.LastPatchPath = folder;
    const bool media = DocumentConfirm(tarvo::Translate("dlg_export_media_files"));
    return !doExport(folder, TarvoSettings.ExportSeparatedPatches.IsOn(), media, true).empty();
}

// The base class handles the message first, and the rack may be destroyed by the time it returns,
// hence the test before any member is used.
void TuRack::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (IsDestroyed()) return;
    // The container lays out the rack's children: the preset strip takes its
    // place under the header, or gives it back.
    if (WParam == idToolBarPreset) {
        if (auto* container = dynamic_cast<TuPanel*>(Parent()); container && IsLive(container))
            container->doReorganize(true);
        return;
    }
    // Here LParam carries the patch itself, so this case has to stand before the test that turns
    // away every non-zero LParam.
    if (WParam == idRackRemovePatch) {
        RemovePatch(reinterpret_cast<TuPatch*>(LParam), false);
        return;
    }
    if (LParam != 0) return;
    switch (WParam) {
    case idRackClear:
        ClearRack(false);
        break;
    case idRackOpen:
        Open();
        break;
    case idRackSave:
        Save();
        break;
    case idRackSaveAs:
        SaveAs();
        break;
    case idRackReload:
        Reload();
        break;
    case idRackExport:
        ExportRack();
        break;
    case idRackDuplicate:
        Duplicate();
        break;
    case idRackCopy:
        CopyRack();
        break;
    case idRackAddPatch:
        AddNewPatch();
        break;
    case idRackClearAllWires:
        clearAllWires();
        break;
    // The id travels on unchanged in WParam, which is how the receiver tells deletion from a new
    // rack. Without an owner or an asynchronous message handler the command does nothing.
    case idRackDelete:
    case idRackNew:
        // The panel that shows the rack deletes it or adds the new one, once this command is over.
        if (TuComponent* shownIn = Owner())
            if (TuMessagesHandler* h = MessagesHandler(qtAsync))
                h->uPostMessage(this, shownIn, MakeCallBack<&TuComponent::CallBack>(shownIn), MsgControl,
                                WParam, reinterpret_cast<intptr_t>(this), 0);
        break;
    default:
        break;
    }
}

// ---- Folding ----------------------------------------------------------------------------

namespace {

// Casts across from the strip interface to the control behind it. An empty pointer, a strip that
// is no control and one no longer live all give null, which ShowControl accepts.
TuControlBase* StripControl(const std::unique_ptr<TuRackStripIntf>& AStrip) {
    auto* c = dynamic_cast<TuControlBase*>(AStrip.get());
    return c && IsLive(c) ? c : nullptr;
}

TuControlPanel* ControlPanelOf(TuPatch* APatch) {
    TuControlPanel* cp = APatch && !APatch->IsDestroyed() ? APatch->ControlPanel() : nullptr;
    return cp && IsLive(cp) ? cp : nullptr;
}

void ShowControl(TuControlBase* C, bool V) {
    if (!C) return;
    C->SetCanShow(V);
    C->SetVisible(V);
}

} // namespace

TToolBarSet TuRack::StandardToolBar() {
    TToolBarSet bar{tbsMinimize, tbsReduce, tbsEnable};
    if (!KioskPolicy.ModeNoPreset.IsOn()) bar.Include(tbsPreset);
    return bar;
}

// The top byte is the colour's alpha: 0x00FFFFFF shifted by 24 gives 0 and keeps the panel's
// background, while 0xFF202020 gives 255 and the reduced rack takes its header's colour.
TAlphaColor TuRack::GetBackColor() const {
    // A rack without a header colour of its own keeps its background.
    return FReduced && (GetHeaderColor() >> 24) != 0 ? GetHeaderColor() : TuPanel::GetBackColor();
}

void TuRack::Minimize() {
    TuPanel::Minimize();
    ReorganizeParent();
}

// The control panels are allowed to show again before the base class maximises; their visible flag
// is not touched here.
void TuRack::Maximize() {
    for (TuPatch* p : Patches)
        if (TuControlPanel* cp = ControlPanelOf(p)) cp->SetCanShow(true);
    TuPanel::Maximize();
    ReorganizeParent();
}

// Narrows the rack to a column holding little more than its first output strip, and saves what
// Enlarge needs to undo it. widthBeforeReduce doubles as the mark that a saved state exists: while
// it is not 0 a second call returns at once, so the narrow width never overwrites the saved one.
void TuRack::Reduce() {
    if (!GetVisible() || !CanReduce || FMinimized || FReduced || !(FWidth > 0) || widthBeforeReduce != 0) return;
    BeginUpdate();
    try {
        // What Enlarge gives back, taken before the rack turns to its header's colour.
        widthBeforeReduce = FWidth;
        heightBeforeReduce = GetHeight();
        backColorBeforeReduce = TuPanel::GetBackColor();
        TuPanel::Reduce();
        FReduced = LongBoolTrue;
        SetToolBarSet(TToolBarSet{tbsEnable});
        // Read before the preset strip is hidden on the next line; afterwards it would always be
        // false.
        PresetVisibleBeforeReduce = FPresets && IsLive(FPresets) && FPresets->GetVisible();
        if (!KioskPolicy.ModeNoPreset.IsOn() && FPresets && IsLive(FPresets)) ShowControl(FPresets, false);
        // The first output strip stays on screen in its own reduced form; the loop further down
        // starts at 1 and hides the others.
        if (!OutDevices.empty())
            if (TuControlBase* out = StripControl(OutDevices.front())) out->Reduce();
        for (TuPatch* p : Patches)
            ShowControl(ControlPanelOf(p), false);
        for (size_t i = 1; i < OutDevices.size(); ++i)
            ShowControl(StripControl(OutDevices[i]), false);
        // Only the first input strip's visibility is remembered, and it must be read before the
        // loop hides them all.
        TuControlBase* in = InDevices.empty() ? nullptr : StripControl(InDevices.front());
        RackIOinVisibleBeforeReduce = in && in->GetVisible();
        for (const auto& s : InDevices)
            ShowControl(StripControl(s), false);
        SetWidth(ReducedWidth);
    } catch (const std::exception& E) {
        // A standard exception is traced and not passed on, so EndUpdate still balances
        // BeginUpdate and the parent is laid out again.
        TraceExceptionObjProc(this, "Reduce", E);
    }
    EndUpdate();
    ReorganizeParent();
    uFullPaint();
}

// Undoes Reduce, and runs only when a width was saved. FReduced stays set until the children are
// restored, so GetBackColor still answers as for a reduced rack during these steps.
void TuRack::Enlarge() {
    if (!GetVisible() || !CanReduce || FMinimized || !FReduced || !(FWidth > 0) || widthBeforeReduce == 0)
        return;
    BeginUpdate();
    try {
        TuPanel::Enlarge();
        // A rack that sizes itself does not get its saved width and height back here.
        if (!FAutoSize) {
            SetWidth(widthBeforeReduce);
            SetHeight(heightBeforeReduce);
        }
        SetToolBarSet(StandardToolBar());
        // Cleared only after the sizes were used. A rack 400 wide saves 400 in Reduce, is set back
        // to 400 above, and the 0 stored here lets the next Reduce pass its guard.
        widthBeforeReduce = 0;
        heightBeforeReduce = 0;
        SetBackColor(backColorBeforeReduce);
        if (!KioskPolicy.ModeNoPreset.IsOn() && PresetVisibleBeforeReduce && FPresets && IsLive(FPresets)) ShowControl(FPresets, true);
        if (!OutDevices.empty())
            if (TuControlBase* out = StripControl(OutDevices.front())) out->Enlarge();
        for (TuPatch* p : Patches)
            ShowControl(ControlPanelOf(p), true);
        for (size_t i = 1; i < OutDevices.size(); ++i)
            ShowControl(StripControl(OutDevices[i]), true);
        // With three input strips and the first hidden before Reduce, strips 1 and 2 are shown and
        // strip 0 stays hidden.
        for (size_t i = 0; i < InDevices.size(); ++i)
            if (i > 0 || RackIOinVisibleBeforeReduce) ShowControl(StripControl(InDevices[i]), true);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "Enlarge", E);
    }
    EndUpdate();
    FReduced = 0;
    ReorganizeParent();
    uFullPaint();
}

// The precision pads with zeros to two digits without cutting longer numbers: 7 gives rack07, 12
// gives rack12 and 123 gives rack123.
std::string TuRack::GetTarvoObjectCaption() const {
    char s[24];
    std::snprintf(s, sizeof s, "rack%.2d", RackOrder);
    return s;
}

} // namespace tarvo
