// TuPanel: its design and size settings lines, the undo commands, the preset
// and undo hooks, and the "more" view.
#include <exception>

#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {
constexpr const char* TabDesign = "tab_design";
constexpr const char* TabSize = "tab_size";
} // namespace

void TuPanel::CreateSettings() {
    TuControlBase::CreateSettings();
    CreateScrollerSettings();
}

// The inherited lines have to exist first, because some of them are then deleted by their caption;
// renaming such a line in the base class means renaming it here too. The Can... flags decide which
// groups a given panel offers.
void TuPanel::CreateBasicDesignSettings() {
    TuControlBase::CreateBasicDesignSettings();
    // One callback serves the lines and buttons below, and the id given with it tells the panel
    // which action is wanted.
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    if (CanEditDesign) {
        // The header and the panel's own look replace the border lines.
        DeleteSettingLine("border width");
        DeleteSettingLine("show border");
        DeleteSettingLine("border color");
        if (CanHaveHeader) {
            const int32_t t = AddSettingsTab(TabDesign);
            AddLineCaption(t, "header", 0);
            AddPropertyLongBool(t, &FShowHeader, "ShowHeader", "show header");
            AddLineFloat(t, &HeaderHeight, "header height", 0, "pix", 0, 50, 18, "%.0f");
            AddPropertyColor(t, &FHeaderColor, "HeaderColor", "header color");
            AddLineLongBool(t, &PlainHeader, "plain header");
            if (CanChangeToolBarSettings) {
                AddLineCaption(t, "header toolbar", 0);
                AddLineLongBool(t, &ShowToolBar, "show toolbar");
                // This acts on the line added just before it, so the two must stay together.
                // ToolBarCallBack answers idRebuildToolBar with UpdateToolBarSet, which makes or
                // frees the controls to match the new value.
                SetLastSettingCallback(this, own, idRebuildToolBar);
                AddLineFloat(t, &ToolBarSizeFactor, "toolbar size factor", 0, "%", 0, 4, 1, "%.2f");
            }
        }
        if (CanHaveBottomBar) {
            const int32_t t = AddSettingsTab(TabDesign);
            AddLineCaption(t, "bottom bar", 0);
            AddLineLongBool(t, &ShowBottomBar, "show bottom bar");
        }
    }
    const int32_t t = AddSettingsTab(TabSize);
    if (FToolBarSet.Contains(tbsMinimize)) {
        AddLineCaption(t, "minimize", 0);
        AddPropertyLongBool(t, &FMinimized, "Minimized", "minimized");
        // The minimized state and the two sizes below are kept out of snapshots together, since
        // Maximize depends on those sizes to open the panel again.
        SetLastSettingNotSavedInSnapshot();
        // A zero here means that no height was stored, and Maximize then leaves the current height
        // alone. The width line below follows the same rule.
        AddLineFloat(t, &HeightBeforeMinimize, "HeightBeforeMinimize", 0, "", 0, 4096, 0, "%.4f");
        SetLastSettingInvisible();
        SetLastSettingNotSavedInSnapshot();
        SetLastSettingHiddenInModule();
        AddLineFloat(t, &WidthBeforeMinimize, "WidthBeforeMinimize", 0, "", 0, 16384, 0, "%.4f");
        SetLastSettingInvisible();
        SetLastSettingNotSavedInSnapshot();
        SetLastSettingHiddenInModule();
    }
    if (CanAlignToGrid) {
        AddLineCaption(t, "align to grid", 0);
        AddLineLongBool(t, &SnapToGrid, "snap to grid");
        // The null target and empty callback mean that changing the snap option or the grid size
        // starts no panel action from these lines.
        SetLastSettingCallback(nullptr, TCallBackProc{}, 0);
        AddLineInteger(t, &GridSize, "grid size", 1, 40, 0, "pix", 2);
        SetLastSettingCallback(nullptr, TCallBackProc{}, 0);
    }
    if (CanAutoSize) {
        AddLineCaption(t, "auto resize options", 0);
        AddPropertyLongBool(t, &FAutoSize, "AutoSize", "auto resize");
        // The margin line below carries the same id, because a change of either value can alter
        // the size the panel should take.
        SetLastSettingCallback(this, own, idAutoResize);
        AddLineFloat(t, &AutoSizeMargin, "auto resize margin", 0, "pix", 0, 20, 4, "%.0f");
        SetLastSettingCallback(this, own, idAutoResize);
    }
    if (CanReorganize) {
        AddLineCaption(t, "reorganization", 0);
        AddPropertyLongBool(t, &FAutoReorganization, "AutoReorganization", "auto reorganize");
        SetLastSettingCallback(this, own, idReorganize);
        const std::pair<float*, const char*> gaps[] = {{&ReorganizeMargin, "reorganize margin"},
                                                       {&ReorganizeInterspaceV, "reorganize interspace V"},
                                                       {&ReorganizeInterspaceH, "reorganize interspace H"}};
        // The three gaps differ in field and caption alone. They share one range and one callback
        // id, so a change to any of them asks for the same new layout.
        for (const auto& [field, name] : gaps) {
            AddLineFloat(t, field, name, 0, "pix", 0, 20, 4, "%.0f");
            SetLastSettingCallback(this, own, idReorganize);
        }
    }
    if (CanForceReorganize) {
        AddLineSeparator(t);
        AddLineAsyncButton(t, "force reorganize", own, idForceReorganize);
        SetLastSettingInOutletMode(siomIn);
    }
    if (CanForceResize) {
        AddLineSeparator(t);
        const std::pair<const char*, intptr_t> sizes[] = {{"force resize 520 pix", idForceResize520},
                                                          {"force resize 260 pix", idForceResize260},
                                                          {"force resize 129 pix", idForceResize129}};
        // Each fixed size has an id of its own, so the callback can tell the buttons apart without
        // a value being passed. The free size further down has a single id and keeps its width in
        // FForceResizeWidth.
        for (const auto& [name, id] : sizes) {
            AddLineAsyncButton(t, name, own, id);
            SetLastSettingInOutletMode(siomIn);
        }
        AddLineSeparator(t);
        AddLineButton(t, "force resize pix", own, idForceResizePix);
        SetLastSettingInOutletMode(siomIn);
        AddLineFloat(t, &FForceResizeWidth, "resize width", 0, "pix", 20, 1920, 200, "%.0f");
        SetLastSettingInOutletMode(siomIn);
    }
}

// With AVisible false the separator and both commands are still added, then marked invisible, so
// they remain registered with their shortcuts. The marking affects the last entry added, which is
// why it is repeated after each one.
void TuPanel::AddUndoCommands(bool AVisible) {
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep("cmd_undo");
    if (!AVisible) SetLastCommandInvisible();
    AddCommand("cmd_undo", own, idUndo, scCommand | 'Z', "cm-undo.png", false, false);
    if (!AVisible) SetLastCommandInvisible();
    AddCommand("cmd_redo", own, idRedo, scCommand | scShift | 'Z', "cm-redo.png", false, false);
    if (!AVisible) SetLastCommandInvisible();
}

void TuPanel::CancelLastUndo() {
    // The count stops at 0: 3 becomes 2, while 0 stays 0. The change goes through the setter
    // instead of the field.
    SetUndoCount(std::max(0, FUndoCount - 1));
}

// The preset text is built in memory: two serialisations never share a file.
std::string TuPanel::GetPresetStr(const std::string& context, int32_t AScope) {
    TuMemIniFile ini("");
    ini.SaveVersion = CurrentSaveVersion;
    // The version lines are written before the panel's own content, so they are in the text even
    // when the recursion below stops early.
    ini.WriteInteger("VERSION", "save version", CurrentSaveVersion);
    ini.WriteString("VERSION", "tarvo version", TarvoSettings.ApplicationDisplayShortName);
    ini.WriteInteger("VERSION", "date tarvo", SaveBuildDate);
    try {
        GetPresetStrRecursif(ini, context, AScope);
    } catch (const std::exception& E) {
        // The exception ends here. The caller gets the text written up to that point and learns of
        // the failure through the trace alone.
        TraceExceptionObjProcIdent(this, "GetPresetStr", GetCaption(), E);
    }
    return ini.Items().Text();
}

void TuPanel::SetPreset(const std::string& context, TuMemIniFile& SnapInifile, float AFadeTime,
                        int32_t AScope, int32_t AShape) {
    try {
        SetPresetStrRecursif(SnapInifile, context, AFadeTime, AScope, AShape);
    } catch (const std::exception& E) {
        // As in GetPresetStr, a failure is traced with the panel's caption and does not reach the
        // caller.
        TraceExceptionObjProcIdent(this, "SetPreset", GetCaption(), E);
    }
}

void TuPanel::CreateMoreButton() {
    // A live button is kept, so calling this again adds no second one. The pointer alone proves
    // nothing about the object behind it, hence the IsLive test before it is relied on.
    if (moreBtn && IsLive(moreBtn)) return;
    auto* b = TuButton::CreateBigMenuButton(this, "more", 0, 0, "more.png", true);
    b->SetWidth(28);
    b->SetHeight(28);
    b->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    b->CallBackID = idShowHideMore;
    b->SourceSettings = this;
    b->CanEditSettings = b->CanRemote = LongBoolTrue;
    moreBtn = b;
    // For a hidden panel the button keeps the visibility it was created with.
    if (GetVisible()) b->SetVisible(true);
}

} // namespace tarvo
