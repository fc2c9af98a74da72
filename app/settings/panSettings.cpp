// TuSettings_Panel: the panel, showing a control, its tabs, and the dispatch
// of edits between the rows and the inspected control.
#include "app/settings/panSettings.h"

#include <algorithm>
#include <exception>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

namespace {

// Panels whose UseFixedWidth is false share this width. A change reaches a panel's ColumnWidth at
// its next FillForm, which reads the width again, whereas the constructor takes MinWidth from it
// once.
float gSettingsItemWidth = 220;

// The image of a tab switch: the standard tabs have their own, a tab named
// after an image file is its own image.
std::string TabImage(const std::string& ATab) {
    static const std::pair<const char*, const char*> images[] = {
        {"tab_properties", "settings main.png"}, {"tab_remote", "settings remote.png"},
        {"tab_design", "settings design.png"},   {"tab_mouse", "settings mouse.png"},
        {"tab_size", "settings resize.png"},     {"tab_curves", "settings curves.png"},
        {"tab_files", "settings list.png"},      {"tab_info", "settings info.png"}};
    for (const auto& [tab, image] : images)
        if (ATab == tab) return image;
    // The extension is compared in lower case, but the name comes back as given: "Logo.PNG" yields
    // "Logo.PNG". A name without a dot or with another extension ends in an empty string, which
    // tells CreateTabs to build a text switch instead of an icon one.
    static const char* exts[] = {"png", "jpg", "jpeg", "bmp", "tiff", "ico", "gif", "webp"};
    const size_t dot = ATab.find_last_of('.');
    if (dot != std::string::npos) {
        const std::string ext = LowerCaseASCII(ATab.substr(dot + 1));
        for (const char* e : exts)
            if (ext == e) return ATab;
    }
    return {};
}

void TraceLine(const TuComponent* AObj, const std::string& AProc, const std::string& AIdent,
               const std::exception& E) {
    TraceError("OBJECT:" + std::string(AObj ? AObj->ClassName() : "") + "/nPROC:" + AProc +
                   "/nIDENT:" + AIdent + "/nERROR:" + E.what(),
               true);
}

} // namespace

// A single instance, built at the first call. An empty std::function throws std::bad_function_call
// when called, so the callers here test an entry before they use it.
TInspectorServices& InspectorServices() {
    static TInspectorServices s;
    return s;
}

float GlobalSettingsItemWidth() {
    return gSettingsItemWidth;
}

void SetGlobalSettingsItemWidth(float W) {
    // Zero, negative and NaN widths fail this test and leave the old width in place.
    if (W > 0) gSettingsItemWidth = W;
}

TuSettings_Panel::TuSettings_Panel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetAutoReorganization(true);
    SetToolBarSet(TToolBarSet{tbsClose});
    CanEditCommands = 0;
    SetCaption(tarvo::Translate("caption_settings"));
    SetCanShow(false);
    ReorganizeMargin = 4;
    ReorganizeInterspaceV = 4;
    ReorganizeInterspaceH = 3;
    SetBorderWidth(0);
    SetRoundSize(0);
    dontDrawSelected = LongBoolTrue;
    HasVScroller = LongBoolTrue;
    // UseFixedWidth still has its initial false here, so both widths start from the global one:
    // with 220, MinWidth is 240 and ColumnWidth 270. FillForm sets ColumnWidth anew for the tab it
    // shows.
    MinWidth = GetSettingsItemWidth() + 20;
    ColumnWidth = GetSettingsItemWidth() + 50;
    SetAlign(TAlignLayout::Right);
    SetBackColor(Palette(clg3));
    SetHeaderColor(Palette(clg3));
    SetQuickColor(GetBackColor());
    ReorgAlignement = traHorizontal;
    FHelpKey = "settings-panel";
    // Header controls start with CanShow off and Visible on, so one later SetCanShow decides
    // whether they appear: SetVisible does it for the two pins, FillForm for the save and find
    // buttons. FillFormModule also relies on Visible when it looks for the pins.
    auto header = [this](TuFader* c) {
        c->SetCanShow(false);
        c->SetVisible(true);
        c->CanEditSettings = 0;
        c->CanRemote = 0;
        c->DontNeedSave = LongBoolTrue;
    };
    SaveSnapShotBtn =
        TuButton::CreateSmallMenuButton(this, "save snapshot", 32345, 0, "settings save.png", true);
    SaveSnapShotBtn->SetBackColor(0);
    // A Tag of -1 ties a control to no settings line. DispatchRowEdit takes a Tag from 0 up as a
    // line index, so 0 would name the first line.
    SaveSnapShotBtn->Tag = -1;
    SaveSnapShotBtn->CallBackID = idSaveSnapShot;
    SaveSnapShotBtn->AsyncCallBackProc = MakeCallBack<&TuSettings_Panel::CallBack>(this);
    header(SaveSnapShotBtn);
    PinButton = TuButton::CreateSmallMenuButton(this, "pin", 32345, 0, "settings pin on.png", true);
    PinButton->CallBackID = idPinDetach;
    PinButton->CallBackProc = MakeCallBack<&TuSettings_Panel::CallBack>(this);
    header(PinButton);
    PinSwitch = TuSwitch::CreateSmallMenuSwitch(this, "pin settings", 32345, 0, "settings pin.png", true);
    PinSwitch->SetUserBackGroundBitmapName2("settings pin on.png");
    PinSwitch->BorderONColor = Palette(clRed);
    PinSwitch->BorderOFFColor = 0;
    header(PinSwitch);
    FindInPatchBtn =
        TuButton::CreateSmallMenuButton(this, "find in patch", 32345, 0, "settings find.png", true);
    FindInPatchBtn->CallBackID = idFindInPatch;
    FindInPatchBtn->CallBackProc = MakeCallBack<&TuSettings_Panel::CallBack>(this);
    header(FindInPatchBtn);
}

// ControlToEdit is dropped last because ResetSettings needs it to reach the lines, clear their row
// links and let go of their panel objects. Inside a destructor the virtual call runs this class's
// ResetSettings, not an override in a derived class.
TuSettings_Panel::~TuSettings_Panel() {
    BeforeDestruction();
    // The borrowed faders go home before the children are freed.
    ResetSettings(true);
    ControlToEdit = nullptr;
}

void TuSettings_Panel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuSettings_Panel_Visual(*this));
}

// ControlToEdit is a plain pointer to a control owned elsewhere, which may be freed while it is
// shown. Methods that read or write its lines fetch it here and stop on null.
TuControlBase* TuSettings_Panel::LiveEdited() const {
    TuControlBase* c = ControlToEdit;
    return c && IsLive(c) ? c : nullptr;
}

bool TuSettings_Panel::ShowsSetupPanel() const {
    const auto& f = InspectorServices().IsSetupPanel;
    return ControlToEdit && f && f(ControlToEdit);
}

namespace {
bool Protected() {
    const auto& f = InspectorServices().ProtectMode;
    return f ? f() : KioskPolicy.State.IsOn();
}
} // namespace

// The steps depend on their order: the old rows go first, then ControlToEdit changes, then
// CreateTabs may renumber the control's tabs, and only then does FillForm turn a tab name into a
// number. A std::exception is logged and swallowed, so EndUpdate still balances BeginUpdate.
void TuSettings_Panel::Execute(TuControlBase* ACtrl, const std::string& AActiveTab, bool AForceReedit,
                               bool AIgnorePin, bool AReset) {
    if (!AIgnorePin && PinSwitch && PinSwitch->IsOn()) return;
    // The handler runs before the test for an unchanged control, so it is also called when the
    // same control and tab are asked for again.
    if (ACtrl && IsLive(ACtrl))
        if (const auto* h = ACtrl->HandlersIfAny(); h && h->OnEditSettings) h->OnEditSettings(this);
    // Asking again for what is already shown refreshes the title and keeps the rows and the scroll
    // position. An empty tab name counts as the current tab; AForceReedit skips this shortcut.
    if (ACtrl && ACtrl == ControlToEdit && !AForceReedit &&
        (AActiveTab.empty() || AActiveTab == GetCurrentTabName())) {
        SetCurrentCaption();
        return;
    }
    BeginUpdate();
    try {
        // ResetSettings works on the lines of ControlToEdit, so it has to run while that is still
        // the previous control. After the assignment below, the previous control's lines would
        // keep pointers into rows that no longer exist.
        if (AReset) ResetSettings(true);
        ControlToEdit = ACtrl;
        if (TuControlBase* c = LiveEdited()) {
            c->isEditedInSettingsPanels = true;
            SetCurrentCaption();
            CreateTabs();
            CurrentActiveTab = AActiveTab;
            const bool setup = ShowsSetupPanel();
            // In protect mode a tab name the control does not have leaves the form unfilled,
            // except for the setup panel. The tab switches made above stay.
            if (!(Protected() && c->GetSettingsTabNum(AActiveTab) < 0 && !setup)) {
                FillForm(CurrentActiveTab);
                GetAllValues(true);
                uFullPaint();
            }
        }
    } catch (const std::exception& E) {
        TraceLine(this, "Execute", GetCaption(), E);
    }
    EndUpdate();
    BringToFront();
}

// The last source that applies wins: the control's own caption, its translation for a header
// button, then the caption of a module's live panel if that is not empty. Line breaks are removed
// without a space in their place, so "Left\nGain" becomes "LeftGain".
void TuSettings_Panel::SetCurrentCaption() {
    TuControlBase* c = LiveEdited();
    if (!c) return;
    std::string cap = c->GetCaption();
    // A header button keeps its translation key as its caption (its hint is
    // found by it): the inspector's title is the key's text.
    if (c->isToolBarControl) cap = tarvo::Translate(cap);
    if (auto* m = dynamic_cast<TuModule*>(c); m && m->panCtrl && IsLive(m->panCtrl)) {
        const std::string p = m->panCtrl->GetCaption();
        if (!p.empty()) cap = p;
    }
    std::erase_if(cap, [](char ch) { return ch == '\n' || ch == '\r'; });
    SetCaption(cap);
}

// Empty when no live control is shown or the index is out of range, as with the initial -1. The
// tab name tests in doHelp and FillForm then simply fail to match.
std::string TuSettings_Panel::GetCurrentTabName() const {
    TuControlBase* c = LiveEdited();
    if (!c || CurrentSettingsTab < 0 || CurrentSettingsTab >= c->GetSettingsTabsCount()) return {};
    return c->GetSettingsTabName(CurrentSettingsTab);
}

bool TuSettings_Panel::TabIsEnabled(const std::string& ATabName) const {
    return !(ATabName == "tab_remote" && Protected() && !ShowsSetupPanel());
}

bool TuSettings_Panel::TabEmpty(TuControlBase* Ctrl, int32_t Num) const {
    if (!Ctrl) return true;
    // Modules, module panels and controls inside a live module count as filled on every tab,
    // because FillFormModule can put lent faders on a tab that has no settings line.
    if (dynamic_cast<TuModule*>(Ctrl) || dynamic_cast<TuModulePanel*>(Ctrl) ||
        IsLive(Ctrl->GetModuleParent()))
        return false;
    for (int32_t i = 0; i < Ctrl->nbOfSettings; ++i) {
        const TSettingsType& s = Ctrl->Settings[size_t(i)];
        if (s.TabNum == Num && !s.Invisible) return false;
    }
    return true;
}

// ---- values ----

void TuSettings_Panel::GetAllValues(bool forceRepaint) {
    // Copies values from the control into the rows. A line is reached through the row's Tag, and
    // its value travels through PParameterEVT, the row's own value event, so the display must be
    // updated after GetSettingValue has written it.
    TuControlBase* c = LiveEdited();
    if (!c) return;
    const auto& popup = InspectorServices().PopupListVisible;
    try {
        for (TuControlBase* row : SettingsLine) {
            auto* f = dynamic_cast<TuFader*>(row);
            if (!f || !IsLive(f) || !f->GetVisible()) continue;
            // The row held under the mouse is left alone, otherwise a refresh would overwrite the
            // value the user is setting.
            if (TarvoSettings.MouseDownLeft && TarvoSettings.LastClickedControl == f) continue;
            const int32_t i = int32_t(f->Tag);
            // Captions and lent module faders carry Tag -1. They have no line to read from, so
            // they just redraw what they already hold.
            if (i < 0 || i >= c->nbOfSettings) {
                f->UpdDisp();
                f->uFullPaint();
                continue;
            }
            TSettingsType& s = c->Settings[size_t(i)];
            if (s.SettingType == llString && s.SubType == stCommaText) {
                if (auto* lb = dynamic_cast<TuListBox*>(f); lb && s.PValString)
                    lb->SetCommaText(*s.PValString);
                continue;
            }
            if (!s.PParameterEVT) continue;
            if (s.SettingType == llList && popup && popup()) continue;
            c->GetSettingValue(i, s.PParameterEVT);
            f->UpdDisp();
            if (forceRepaint)
                f->uFullPaint();
            else
                f->uPaintIfChanged();
        }
    } catch (const std::exception& E) {
        TraceLine(this, "GetAllValues", GetCaption(), E);
        // Letting go of the control makes later refreshes and edits stop at LiveEdited instead of
        // running into the same failure again.
        ControlToEdit = nullptr;
    }
}

void TuSettings_Panel::SetAllValues() {
    TuControlBase* c = LiveEdited();
    if (!c) return;
    // Only lines linked to a row have a PParameterEVT, so lines without one keep their values. A
    // line that throws is logged and the rest are still written; the control's callback runs once,
    // after the loop.
    for (int32_t i = 0; i < c->nbOfSettings; ++i) {
        TSettingsType& s = c->Settings[size_t(i)];
        if (!s.PParameterEVT) continue;
        try {
            c->SetSettingValue(i, s.PParameterEVT);
        } catch (const std::exception& E) {
            TraceLine(c, "SetAllValues", GetCaption(), E);
        }
    }
    c->EditSettingsCallBackProc();
    c->uFullPaint();
    if (TuControlBase* p = c->Parent(); p && IsLive(p)) p->uFullPaint();
}

void TuSettings_Panel::SetOneValue(int32_t i) {
    TuControlBase* c = LiveEdited();
    if (!c || i < 0 || i >= c->nbOfSettings) return;
    TSettingsType& s = c->Settings[size_t(i)];
    // A comma text line has no value event, so nothing is copied for it, yet the callback and the
    // repaints below still run.
    if (s.PParameterEVT) {
        try {
            c->SetSettingValue(i, s.PParameterEVT);
        } catch (const std::exception& E) {
            TraceLine(c, "SetAllValues", GetCaption(), E);
        }
    }
    c->EditSettingsCallBackProc();
    c->uFullPaint();
    if (TuControlBase* p = c->Parent(); p && IsLive(p)) p->uFullPaint();
}

// The id travels as Msg here, with 1 as WParam, unlike the other ids, which CallBack looks for in
// WParam. Without a graphic message handler the request is dropped.
void TuSettings_Panel::RefreshAllSettings() {
    if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
        h->uPostMessage(this, this, MakeCallBack<&TuSettings_Panel::CallBack>(this), idRefreshAllSettings, 1,
                        0, 0);
}

TuControlBase* TuSettings_Panel::FindSettingFader(const std::string& ACaption) const {
    // Captions are compared as the rows show them, so after translation. When several rows share a
    // caption, the one at the lowest position is returned.
    for (TuControlBase* row : SettingsLine)
        if (row && IsLive(row) && row->GetCaption() == ACaption) return row;
    return nullptr;
}

// ---- edits and commands ----

void TuSettings_Panel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (Msg == idRefreshAllSettings) {
        const auto& lock = InspectorServices().LockSwitchOn;
        if (GetVisible() && LiveEdited() && !(lock && lock())) GetAllValues(false);
        // This return matters: the posted WParam of 1 lies in the range of row positions, so going
        // on would reach DispatchRowEdit and write the rows' values back to the control.
        return;
    }
    if (WParam == idSaveSnapShot) {
        if (LParam == 0) doSaveSnapShot();
        return;
    }
    if (WParam == idFindInPatch) {
        if (LParam == 0)
            if (TuControlBase* c = LiveEdited()) c->FindInPatch();
        return;
    }
    if (WParam == idVScrollerMoved) {
        ApplyVScroller();
        return;
    }
    if (WParam == idPinDetach) {
        if (LParam == 0) Detach();
        return;
    }
    // The range follows the number of switches: with four tabs, idTabSwitchBase to idTabSwitchBase
    // + 3 are taken, and the distance from the base is the tab index.
    if (WParam >= idTabSwitchBase && WParam < idTabSwitchBase + intptr_t(TabSwitches.size())) {
        // Only a switch turned on changes the tab; turning the shown tab's
        // switch off leaves the tab as it is.
        auto* sw = dynamic_cast<TuSwitch*>(Sender);
        if (LiveEdited() && (LParam == 0 || LParam == 1) && (!sw || sw->IsOn()))
            ChangeTab(int32_t(WParam - idTabSwitchBase));
        return;
    }
    if (WParam >= 0 && WParam <= idLastRowPosition && (LParam == 0 || LParam == 2) && ControlToEdit)
        DispatchRowEdit(Sender, WParam, LParam);
}

void TuSettings_Panel::DispatchRowEdit(TuComponent* Sender, intptr_t, intptr_t LParam) {
    TuControlBase* c = LiveEdited();
    if (!c) return;
    auto* row = dynamic_cast<TuControlBase*>(Sender);
    const bool tied = row && IsLive(row) && row != c && row->Tag >= 0 && row->Tag < c->nbOfSettings;
    if (!tied) {
        SetAllValues();
    } else {
        const int32_t i = int32_t(row->Tag);
        SetOneValue(i);
        // SetOneValue has just run the control's own callback, which may have removed lines or
        // ended the control, so both are checked again before the line is read.
        if (i < c->nbOfSettings && LiveEdited()) {
            const TSettingsType& s = c->Settings[size_t(i)];
            // At most one of the three callbacks runs: the direct one wins over the asynchronous
            // one, and that over the plain one. They receive the inspected control as sender, not
            // the row.
            if (s.DirectCallBackProc) {
                s.DirectCallBackProc(c, MsgControl, s.CallbackID, LParam);
            } else if (s.AsyncCallBackProc) {
                if (TuMessagesHandler* h = MessagesHandler(qtAsync))
                    h->uPostMessage(c, s.CallBackTarget ? s.CallBackTarget : c, s.AsyncCallBackProc,
                                    MsgControl, s.CallbackID, LParam, 0);
            } else if (s.CallbackProc) {
                s.CallbackProc(c, MsgControl, s.CallbackID, LParam);
            }
        }
    }
    // The setup is the program's, not the workspace's: it is kept on its own.
    if (const auto& changed = InspectorServices().WorkspaceChanged; changed && !ShowsSetupPanel()) changed();
    // Writing one line can change others in the control, so all rows are read back.
    GetAllValues(false);
}

// The tab switches stay as they are, since the one that was clicked may still be in its callback;
// only the rows are replaced. The remembered name lets a later FillForm without a tab name reopen
// this tab, even for another control that has a tab of that name.
void TuSettings_Panel::ChangeTab(int32_t ATab) {
    TuControlBase* c = LiveEdited();
    if (!c) return;
    BeginUpdate();
    CurrentSettingsTab = ATab;
    ResetSettings(true);
    LastSettingTabName = c->GetSettingsTabName(ATab);
    FillForm(LastSettingTabName);
    EndUpdate();
    uFullPaint();
}

void TuSettings_Panel::Detach() {
    TuControlBase* c = LiveEdited();
    TInspectorServices& svc = InspectorServices();
    if (!c || (svc.OtherInspectorShows && svc.OtherInspectorShows(c))) return;
    if (svc.OpenStandAlone) svc.OpenStandAlone(c, CurrentActiveTab);
    // With false, lent faders are not handed back to their lenders, as the inspector just opened
    // for this control may have borrowed them in turn.
    ResetSettings(false);
    SettingsLine.clear();
    ControlToEdit = nullptr;
    if (svc.CurrentWorkspace)
        if (TuControlBase* w = svc.CurrentWorkspace()) Execute(w, CurrentActiveTab, true, true, false);
}

void TuSettings_Panel::SetVisible(bool V) {
    // Without separate settings windows the pin keeps the control here instead.
    const bool windows = static_cast<bool>(InspectorServices().OpenStandAlone);
    if (PinButton) PinButton->SetCanShow(windows);
    if (PinSwitch) PinSwitch->SetCanShow(!windows);
    // Worked out before anything changes, because ShowsSetupPanel reads ControlToEdit, which is
    // cleared below, and GetVisible must still give the old state. The service is told last, once
    // the panel is hidden.
    const bool setupClosing = !V && GetVisible() && ShowsSetupPanel();
    if (!V) {
        ResetIncludedPanels();
        ControlToEdit = nullptr;
    }
    TuPanel::SetVisible(V);
    if (setupClosing)
        if (const auto& closed = InspectorServices().SetupClosed) closed();
}

void TuSettings_Panel::doHelp(bool ATestMode) {
    TuControlBase* c = LiveEdited();
    const std::string tab = GetCurrentTabName();
    if (c && tab == "tab_properties") {
        c->doHelp(ATestMode);
        return;
    }
    // The tab's own page where there is one, else the page of what is shown:
    // the setup's, or this panel's.
    const std::string base = ShowsSetupPanel() ? std::string("setup") : FHelpKey;
    if (const auto& help = ControlServices().ShowControlHelp) {
        const std::string saved = FHelpKey;
        // The key is passed through FHelpKey, which is put back afterwards. On the design tab
        // "settings-panel-tab_design" is tried first, then "settings-panel". The call with true
        // only asks whether a page exists, so test mode opens nothing.
        for (const std::string& key : {base + "-" + tab, base}) {
            FHelpKey = key;
            if (help(this, true)) {
                if (!ATestMode) help(this, false);
                break;
            }
        }
        FHelpKey = saved;
    }
}

// ---- taking the rows down ----

void TuSettings_Panel::ResetIncludedPanels() {
    // Panel objects belong to others and are only shown here, so they are hidden and moved out
    // rather than freed. Without a home service their parent becomes null.
    TuControlBase* c = LiveEdited();
    if (!c) return;
    try {
        const auto& home = InspectorServices().PanelForInvisibleObjects;
        TuControlBase* back = home ? home() : nullptr;
        for (int32_t i = 0; i < c->nbOfSettings; ++i) {
            TuControlBase* p = c->Settings[size_t(i)].PanelObject;
            if (!p || !IsLive(p)) continue;
            p->SetVisible(false);
            p->SetCanShow(false);
            p->SetParent(back);
        }
    } catch (const std::exception& E) {
        TraceLine(this, "ResetIncludedPanels", GetCaption(), E);
        ControlToEdit = nullptr;
    }
}

// Links are cut before rows are freed: PParameterEVT points into a row, and a panel object sits
// inside its box row. The loop over the rows does not need the control, so rows are taken down
// even when the control is already gone.
void TuSettings_Panel::ResetSettings(bool AChangeOwner) {
    ResetIncludedPanels();
    if (TuControlBase* c = LiveEdited())
        for (int32_t i = 0; i < c->nbOfSettings; ++i) {
            TSettingsType& s = c->Settings[size_t(i)];
            s.PParameterEVT = nullptr;
            if (TuControlBase* p = s.PanelObject; p && IsLive(p)) {
                p->SetVisible(false);
                p->SetParent(nullptr);
                p->SetCanShow(false);
            }
        }
    for (size_t n = 0; n < SettingsLine.size(); ++n) {
        TuControlBase* row = SettingsLine[n];
        if (!row || !IsLive(row)) continue;
        // FBorrowed runs parallel to SettingsLine. A null entry means the inspector made the row
        // and frees it; otherwise the entry is the owner the fader had before it was lent.
        TuComponent* lender = n < FBorrowed.size() ? FBorrowed[n] : nullptr;
        if (!lender) {
            row->SetVisible(false);
            row->Free();
            continue;
        }
        TuControlBase* m = row->GetModuleParent();
        if (!m || !IsLive(m) || !IsLive(lender)) {
            // The module is gone: the fader has no home left.
            row->Free();
            continue;
        }
        if (AChangeOwner) {
            row->SetCanShow(false);
            row->ChangeOwner(lender);
            row->SetParent(dynamic_cast<TuControlBase*>(lender));
            row->SetLeft(0);
        }
    }
    if (SaveSnapShotBtn) SaveSnapShotBtn->SetCanShow(false);
    VScrollerEnabled = 0;
    // The three lists share one index and are emptied together, so a later FillForm starts again
    // at position 0.
    SettingsLine.clear();
    SettingsLineNumber.clear();
    FBorrowed.clear();
}

// ---- tab switches ----

void TuSettings_Panel::ClearTabs() {
    for (TuSwitch* sw : TabSwitches) {
        if (!sw || !IsLive(sw)) continue;
        try {
            sw->SetVisible(false);
            sw->Free();
        } catch (const std::exception& E) {
            TraceLine(this, "ClearTabs", GetCaption(), E);
        }
    }
    TabSwitches.clear();
}

// Puts properties, design and remote first and info last, with the others between them in their
// old order. For info, size, design, properties (0 to 3), order becomes 3, 2, 1, 0. The control's
// own tabs and lines are changed, so a second call finds them sorted and returns.
void TuSettings_Panel::SortSettingsTabs() {
    TuControlBase* c = LiveEdited();
    if (!c) return;
    const int32_t n = c->GetSettingsTabsCount();
    std::vector<int32_t> order;
    auto take = [&](const std::string& name) {
        const int32_t i = c->GetSettingsTabNum(name);
        if (i >= 0 && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    };
    take("tab_properties");
    take("tab_design");
    take("tab_remote");
    const int32_t info = c->GetSettingsTabNum("tab_info");
    for (int32_t i = 0; i < n; ++i)
        if (i != info && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    if (info >= 0) order.push_back(info);
    bool same = true;
    for (int32_t k = 0; k < n; ++k)
        same = same && order[size_t(k)] == k;
    if (same) return;
    // Through an offset, so that no two tabs share a number while they move.
    std::vector<TSettingTab> newTabs(static_cast<size_t>(n));
    // In that example lines on tab 3 go to 100 and then to 0. Written as 0 at once, they would be
    // moved again when old tab 0 has its turn. The scheme needs tab numbers below 100.
    for (int32_t k = 0; k < n; ++k) {
        const int32_t old = order[size_t(k)];
        newTabs[size_t(k)] = c->SettingTabs[size_t(old)];
        for (int32_t i = 0; i < c->nbOfSettings; ++i)
            if (c->Settings[size_t(i)].TabNum == old) c->Settings[size_t(i)].TabNum = k + 100;
    }
    for (int32_t i = 0; i < c->nbOfSettings; ++i)
        if (c->Settings[size_t(i)].TabNum >= 100) c->Settings[size_t(i)].TabNum -= 100;
    c->SettingTabs = std::move(newTabs);
}

void TuSettings_Panel::CreateTabs() {
    ClearTabs();
    TuControlBase* c = LiveEdited();
    if (!c || HideTabs) return;
    SortSettingsTabs();
    const int32_t n = c->GetSettingsTabsCount();
    // The list is as long as the control's tab list and keeps null for a disabled tab, so an index
    // here is also the tab's index, for the callback id as well as in FillForm.
    TabSwitches.assign(size_t(n), nullptr);
    for (int32_t i = 0; i < n; ++i) {
        const std::string name = c->GetSettingsTabName(i);
        if (!TabIsEnabled(name)) continue;
        const std::string image = TabImage(name);
        TuSwitch* sw = nullptr;
        if (!image.empty()) {
            sw = TuSwitch::CreateSmallMenuSwitch(this, name, 32345, 0, image, true);
        } else {
            sw = TuSwitch::CreateSwitch(this, name, 32345, 0);
            sw->SetWidth(55);
            sw->SetHeight(23);
            sw->CaptionFontSizeFactor = 0.65f;
        }
        sw->SetCanShow(false);
        sw->CanEditSettings = 0;
        sw->DirectCallBackProc = MakeCallBack<&TuSettings_Panel::CallBack>(this);
        sw->CallBackID = idTabSwitchBase + i;
        sw->SetCaption(UpperCaseASCII(tarvo::Translate(name)));
        sw->CaptionFontBold = 0;
        sw->FontONColor = sw->FontOFFColor = Palette(clFontLight);
        sw->FOnColor = Palette(clSwitchOnColored);
        sw->FOffColor = 0;
        sw->SetShowBorder(false);
        sw->SetBorderWidth(3);
        sw->SetRoundSize(3);
        sw->dontDrawSelected = LongBoolTrue;
        sw->CanRemote = 0;
        sw->DontNeedSave = LongBoolTrue;
        sw->Tag = -1;
        sw->FHelpKey = FHelpKey + "-" + name;
        TabSwitches[size_t(i)] = sw;
    }
}

// The wheel event is reported as handled even when the inspector is gone, so it is not offered
// further.
void TuSettings_Panel_Visual::MouseWheel(TShiftState, int32_t WheelDelta, bool& Handled) {
    if (Inspector && IsLive(Inspector)) Inspector->doOnMouseWheel(WheelDelta);
    Handled = true;
}

} // namespace tarvo
