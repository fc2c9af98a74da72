// TuSettings_Panel: the rows of one tab (one editing control per line kind),
// the module faders lent as rows, the flow of rows into display rows and the
// scrolling by whole display rows.
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/settings/panSettings.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

namespace {

constexpr float OffScreen = 32345;

// A tab of text is as wide as its caption needs, and at least as wide as it
// was made: cut, "PATCH LIBRARY" and "SOUND LIBRARY" read alike.
void FitTabToCaption(TuSwitch& ATab) {
    // An icon tab keeps the size it was made with, as its caption plays no part in its width.
    if (!ATab.FUserBackGroundBitmapName1.empty()) return; // an icon tab
    TuControlVisualIntf* v = ATab.ControlVisual();
    // Text height left inside the borders: for CreateTabs' text tabs, 0.65 * 23 less a
    // BorderWidthx2 of 6 gives 8.95. The lower bound of 1 keeps the measured size positive on very
    // flat tabs.
    const float size = std::max(1.0f, ATab.CaptionFontSizeFactor * ATab.GetHeight() - ATab.BorderWidthx2);
    float w = 0, h = 0;
    if (!v || !v->IsAlive() ||
        !v->MeasureText(ATab.GetCaption(), size, ATab.GetCaptionFontName(), ATab.GetCaptionFontStyle(), w, h))
        return;
    // The tab can grow but not shrink. With a BorderWidthx2 of 6, a text 70.2 wide asks for 71 + 6
    // + 6 = 83, while one 40 wide asks for 52 and stays at 55. Without a live visual to measure
    // with, the width is left alone above.
    ATab.SetWidth(std::max(ATab.GetWidth(), std::ceil(w) + ATab.BorderWidthx2 + 6));
}

// The order of the table below matters in one place: MakeRow takes its fourth entry, sfntAll, as
// the fallback, so an entry inserted ahead of it would change what unlisted types get.
struct TFileFilter {
    TSettingFileNameType Type;
    const char* Ext;
    const char* Filter;
};
// Extensions and filter texts of file-name rows, by the line's file type.
const TFileFilter FileFilters[] = {
    {sfntImage, "png,jpg,jpeg,bmp,tiff,ico,gif,webp",
     "All Images | *.png; *.jpg; *.jpeg; *.bmp; *.tiff; *.ico; *.gif; *.webp;"},
    {sfntWorkspace, "wkp", "Workspace files (*.wkp)| *.wkp"},
    {sfntAudio, "wav,aiff,aif,mp3,flac,bwf", "Audio files | *.wav; *.aif; *.aiff; *.mp3; *.bwf"},
    {sfntAll, "", "All files (*.*)| *.*"},
    {sfntExe, "", "Executable files (*.app)|*.app"},
    {sfntHtml, "", "Web Page files | *.html; *.htm; *.php;"},
    {sfntOscTranslator, "", "OSC Translator File | *.osc-translator;"},
};

// A caption row: a fader that shows only its caption.
TuFader* MakeCaptionRow(TuComponent* AOwner, const std::string& ACaption, float W, float H) {
    // The Tag is left to the caller: rows that stand for no settings line get -1, whereas a
    // separator or caption line gets its line index in FillForm like other rows.
    TuFader* f = TuFader::CreateFader(AOwner, OffScreen, 0, W, H, ACaption);
    f->SetFlowType(TEXT);
    f->ShowFader = f->ShowCursor = f->ShowValue = 0;
    f->SetEditEnabled(false);
    f->CanEditSettings = f->CanRemote = 0;
    f->dontDrawSelected = LongBoolTrue;
    f->DontNeedSave = LongBoolTrue;
    f->SetBackColor(0);
    return f;
}

// A line's caption as its row shows it. A line named by a key
// ("cmd_addons_manager") shows the key's text; a key without one is logged
// (god mode) and shows as itself.
std::string RowCaption(const TSettingsType& s) {
    std::string cap = s.DisplayedCaption.empty() ? s.SavedName : s.DisplayedCaption;
    // An underscore and no space mark a key: "cmd_addons_manager" is looked up, while "gain" and
    // "low_cut filter" are shown as they are. SavedName goes through the same test when it stands
    // in for an empty DisplayedCaption.
    if (cap.find('_') != std::string::npos && cap.find(' ') == std::string::npos) cap = tarvo::Translate(cap);
    return cap;
}

void ValueLook(TuFader* f, const TSettingsType& s) {
    f->SetMinMax(s.Min, s.Max);
    f->DefaultValue = s.DefaultValue;
    if (s.DefferedGetSymbol) {
        // The procedure is copied into the lambda, so the row keeps no reference to the line. The
        // value handed in is ignored, because the line's procedure takes no argument.
        TGetSymbolProc p = s.DefferedGetSymbol;
        f->DefferedGetSymbol = [p](float) { return p(); };
    }
    f->ShowValue = ToLongBool(!s.HideValue);
    f->ShowCursor = 0;
    f->SetBackColor(0);
}

} // namespace

// Adds to both lists so that their indexes stay equal. The null lender marks a row the inspector
// made itself, and ResetSettings will free it. A null row is accepted and just takes up a
// position.
void TuSettings_Panel::AddRow(TuControlBase* ARow) {
    SettingsLine.push_back(ARow);
    FBorrowed.push_back(nullptr);
}

// Builds the bare editing control, owned by the panel and placed off screen; FillForm links it to
// its line and GetAllValues loads its value. An unknown type or subtype, or a dead panel object,
// gives null, and the line then has no row.
TuControlBase* TuSettings_Panel::MakeRow(int32_t, const TSettingsType& s, float W) {
    const std::string cap = RowCaption(s);
    TuComponent* o = this;
    const float L = OffScreen;
    auto sized = [&](TuControlBase* c, float width) {
        c->SetWidth(width);
        return c;
    };
    switch (s.SettingType) {
    case llColor: {
        TuFader* f = TuFader::CreateColorFader(o, cap, L, 0);
        f->SetBackColor(0);
        return sized(f, W);
    }
    case llBoolean: {
        TuSwitch* sw = nullptr;
        float width = W;
        switch (s.SubType) {
        case stNormal:
            sw = TuSwitch::CreateRightLed(o, cap, L, 0);
            sw->SetBackColor(0);
            break;
        case stBooleanSmallSize:
            sw = TuSwitch::CreateSwitch(o, cap, L, 0);
            width = 14;
            break;
        case stBooleanLargeSize:
            sw = TuSwitch::CreateSwitch(o, cap, L, 0);
            width = W * 0.85f;
            break;
        case stTrigger:
            sw = TuSwitch::CreateTriggerLed(o, cap, L, 0);
            sw->SetBackColor(0);
            break;
        default:
            return nullptr;
        }
        sw->FontONColor = sw->FontOFFColor = Palette(clFontLight);
        return sized(sw, width);
    }
    case llInteger: {
        TuFader* f = nullptr;
        float width = W;
        // A normal integer is a slider and returns here. The other subtypes share one value field
        // and differ in width and, for the small one, in having no caption.
        if (s.SubType == stNormal) {
            f = TuFader::CreateIntSlider(o, cap, L, 0, s.Symbol);
            f->SetMinMax(s.Min, s.Max);
            f->LogScale = static_cast<TLogScale>(s.Scale);
            f->DefaultValue = s.DefaultValue;
            f->ShowCursor = 0;
            f->SetBackColor(0);
            return sized(f, W);
        }
        // Small values are meant to stand side by side. With W 220 and a scroller 12 wide, one is
        // 26 wide, and CalcLinesHeight puts eight on a display row: 7 * 29 + 26 = 229, within its
        // limit of 230.
        if (s.SubType == stIntegerValue)
            width = W;
        else if (s.SubType == stIntegerValueSmallSize)
            width = (W - VScrollerWidth) / 8;
        else if (s.SubType == stIntegerValueMedSize)
            width = W * 0.5f;
        else
            return nullptr;
        f = TuFader::CreateIntValue(o, cap, L, 0, s.Symbol);
        ValueLook(f, s);
        f->ShowFader = 0;
        if (s.SubType == stIntegerValueSmallSize) f->FShowCaption = 0;
        return sized(f, width);
    }
    case llFloat: {
        TuFader* f = nullptr;
        float width = W;
        switch (s.SubType) {
        case stNormal:
        case stFloatMedSize:
        case stFloatSmallSize:
            f = TuFader::CreateFloatSlider(o, cap, L, 0, s.Symbol, s.FormatString);
            ValueLook(f, s);
            f->LogScale = static_cast<TLogScale>(s.Scale);
            // For a W of 220 the three sliders are 220, 176 and 132 wide.
            width = s.SubType == stNormal ? W : (s.SubType == stFloatMedSize ? W * 0.8f : W * 0.6f);
            break;
        // Gain and timecode rows do not take range, default or symbol from the line, so those
        // fields have no effect on them here.
        case stGainFader:
            f = TuFader::CreateGainSlider(o, cap, L, 0);
            f->ShowFader = f->ShowCursor = 0;
            f->SetBackColor(0);
            break;
        case stTimecode:
            f = TuFader::CreateTimecode<TuFaderTimecode>(o, cap, L, 0);
            f->SetBackColor(0);
            break;
        case stFloatValue:
            f = TuFader::CreateFloatValue(o, cap, L, 0, s.Symbol, s.FormatString);
            ValueLook(f, s);
            f->ShowFader = 0;
            break;
        default:
            return nullptr;
        }
        return sized(f, width);
    }
    case llSeparator: {
        TuFader* f = MakeCaptionRow(o, cap, W, 6);
        return f;
    }
    case llList: {
        if (s.SubType == stListBox) {
            TuListBox* lb = TuListBox::CreateListBox(o, cap, L, 0, W, 120, s.List);
            lb->SetBackColor(Palette(clg4));
            return lb;
        }
        if (s.SubType == stComboBox) {
            TuListBox* lb = TuListBox::CreateComboBox(o, cap, L, 0, s.List);
            lb->AscColor = Palette(clSwitchOnColored);
            lb->FCaptionFontColor = Palette(clFontLight);
            lb->SetBackColor(0);
            return sized(lb, W);
        }
        return nullptr;
    }
    case llCaption: {
        TuFader* f = MakeCaptionRow(o, cap, W, 20);
        f->CaptionFontSizeFactor = 0.66f;
        f->CaptionHAlignment = 1;
        f->CaptionVAlignment = 2;
        f->FCaptionFontColor = s.FontColor;
        return f;
    }
    // Widths are shares of W less 1, to leave room for the gap between neighbours. With W 220, a
    // medium button is about 145.7 and a small one 72.3, so with a gap of 3 they fill one display
    // row at 221. An information button returns early with its own look.
    case llButton: {
        float width = W;
        switch (s.SubType) {
        case stNormal:
            break;
        case stMediumButton:
            width = W * 2 / 3 - 1;
            break;
        case stSmallButton:
            width = W / 3 - 1;
            break;
        case stVerySmallButton:
            width = W / 8 - 1;
            break;
        case stButtonInfo: {
            TuButton* b = TuButton::CreateButton(o, cap, L, 0, false);
            b->AdditionalInfo = s.AdditionalInfo;
            b->CaptionHAlignment = 1;
            b->SetBackColor(0);
            b->FCaptionFontColor = Palette(clFontLight);
            return sized(b, W * 0.8f);
        }
        default:
            return nullptr;
        }
        TuButton* b = TuButton::CreateButton(o, cap, L, 0, false);
        b->SetBackColor(Palette(clg4));
        b->FCaptionFontColor = Palette(clFontLight);
        return sized(b, width);
    }
    case llString: {
        switch (s.SubType) {
        case stNormal:
        case stLargeString:
        case stStringLightBackground: {
            TuFader* f = TuFader::CreateTextField(o, cap, "", L, 0);
            // A FlowType of 0 means the line asks for nothing special and the text field keeps the
            // flow type it was created with.
            if (s.FlowType != 0) f->SetFlowType(s.FlowType);
            if (s.SubType == stLargeString) f->LocalEditHeight = 64;
            f->SetBackColor(s.SubType == stStringLightBackground ? Palette(clg4) : 0);
            return sized(f, W);
        }
        case stCommaText: {
            // The editor is given the line's string itself, which is why FillForm makes no value
            // link for it. A Height of 0 or less falls back to 120.
            TuListBox* lb = TuListBox::CreateCommatextEditor(o, cap, L, 0, W, s.Height > 0 ? s.Height : 120,
                                                             s.PValString);
            lb->SetFlowType(2048);
            lb->QuickEditEnabled = LongBoolTrue;
            lb->ItemHeight = 14;
            lb->MinimizedNames = 0;
            lb->ValueFontName = "Courier New";
            lb->DisplayLineNumber = s.showLineNumber;
            lb->SetEditEnabled(true);
            lb->SetBorderWidth(0);
            lb->SetBackColor(Palette(clg4));
            return lb;
        }
        case stFileName: {
            // A file type without an entry of its own takes every file.
            const TFileFilter* ff = &FileFilters[3];
            // A matching entry replaces the fallback; if a type stood in the table twice, the
            // later entry would win.
            for (const TFileFilter& x : FileFilters)
                if (x.Type == s.SettingFileNameType) ff = &x;
            TuFader* f = TuFader::CreateFileName(o, cap, ff->Ext, ff->Filter, L, 0, s.DefaultFolder);
            f->SetBackColor(0);
            return sized(f, W);
        }
        case stFileDir: {
            TuFader* f = TuFader::CreateDir(o, cap, "", L, 0, s.DefaultFolder);
            f->SetBackColor(0);
            return sized(f, W);
        }
        default:
            return nullptr;
        }
    }
    case llPanel: {
        TuControlBase* obj = s.PanelObject;
        if (!obj || !IsLive(obj)) return nullptr;
        // The box is just a frame without caption, border or header. FillForm moves the real panel
        // object into it, and ResetSettings takes that object out again before the box is freed.
        auto* box = new TuPanel(o, L, 0, 10, 10);
        box->FShowCaption = 0;
        box->SetBorderWidth(0);
        box->SetShowHeader(false);
        box->HeaderHeight = 0;
        // A zoom of zero or less is read as 1, so the box cannot collapse on an unset zoom.
        const float z = obj->FZoomScale > 0 ? obj->FZoomScale : 1;
        if (s.AdjustPanelHeight) {
            box->SetWidth(obj->GetWidth());
            // The box fills the panel's height instead of following the object: with the
            // constructor's margin of 4 and border of 0, a panel 600 high gives 600 - 42 - 8 =
            // 550. FillForm then gives the object the same height.
            box->SetHeight(GetHeight() - 42 - 2 * ReorganizeMargin - 2 * GetBorderWidth());
        } else {
            box->SetWidth(obj->GetWidth() * z);
            box->SetHeight(obj->GetHeight() * z);
        }
        // The column can only widen here, so the widest panel object of the tab decides. An object
        // 300 wide at zoom 1.5 needs 450 plus its border. FillForm starts each fill from the plain
        // width again.
        ColumnWidth = std::max(ColumnWidth, obj->GetWidth() * z + obj->GetBorderWidth());
        return box;
    }
    case llIcon: {
        TuButton* b = TuButton::CreateButton(o, "", L, 0, false);
        b->FShowCaption = 0;
        b->SetUserBackGroundBitmapName1(s.AdditionalInfo);
        b->SetWidth(s.width);
        b->SetHeight(s.Height);
        b->SetBackColor(0);
        // Disabled because the icon is there to be looked at, not clicked.
        b->SetEnabled(false);
        return b;
    }
    case llTextLine: {
        TuFader* f = MakeCaptionRow(o, cap, W, 14);
        f->FCaptionFontColor = s.FontColor;
        return f;
    }
    default:
        return nullptr;
    }
}

// Puts the panel's children in order and then borrows the module's faders for the current tab. The
// result says whether any fader was lent, and FillForm uses it to leave out lines marked
// HiddenInModule. CurrentSettingsTab must be settled before the call.
bool TuSettings_Panel::FillFormModule() {
    TuControlBase* c = LiveEdited();
    if (!c || c->GetSettingsTabsCount() == 0) return false;
    const std::string tabName = GetCurrentTabName();
    auto* module = dynamic_cast<TuModule*>(c->GetModuleToEditSetting(CurrentSettingsTab, tabName));
    // The header leads the panel's children, the tab switches first.
    std::vector<TuComponent*> first;
    for (TuSwitch* sw : TabSwitches)
        if (sw) first.push_back(sw);
    first.push_back(SaveSnapShotBtn);
    // An inspector may go without pin (the remote panel).
    if (PinSwitch && PinSwitch->GetVisible()) first.push_back(PinSwitch);
    if (PinButton && PinButton->GetVisible()) first.push_back(PinButton);
    first.push_back(FindInPatchBtn);
    std::vector<TuComponent*> rest;
    // The remaining children are gathered into a list of their own first, because removing and
    // inserting while walking Components would shift the indexes.
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (std::find(first.begin(), first.end(), Components(i)) == first.end())
            rest.push_back(Components(i));
    // The comma expression removes the child and then inserts the same child again. Doing this for
    // the header first and the rest afterwards gives the new order and keeps the old one within
    // the rest.
    for (TuComponent* x : first)
        InsertComponent((RemoveComponent(x), x));
    for (TuComponent* x : rest)
        InsertComponent((RemoveComponent(x), x));
    // Checked after the reordering on purpose, since controls without a module need their header
    // in front as well.
    if (!module || module->IsDestroyed()) return false;
    const float W = GetSettingsItemWidth();
    const bool setup = ShowsSetupPanel();
    bool any = false;
    for (int32_t i = 0; i < module->LengthTabFaders && i < int32_t(module->TabFaders.size()); ++i) {
        TTabFaderElmt& e = module->TabFaders[size_t(i)];
        TuFader* f = e.Control;
        if (e.Location != InModulePanel || !f || !IsLive(f)) continue;
        const std::string& fTab = f->ModuleSettingsTabName;
        const bool user = module->ClassName() == "TpgUser";
        // A fader goes to the tab it names, and one that names none goes to the first tab. The
        // setup takes all of them on any tab. For the class "TpgUser", nameless faders also go to
        // "tab_properties", wherever that tab stands.
        if (!(fTab == tabName || (fTab.empty() && CurrentSettingsTab == 0) || setup ||
              (user && fTab.empty() && tabName == "tab_properties")))
            continue;
        // The first fader lent to the first tab gets a heading if it has none. It is written into
        // the module's own element, so on the next fill the caption is no longer empty and the
        // heading comes from there.
        if (!any && e.SeparatorCaption.empty() && CurrentSettingsTab == 0) {
            e.addSeparator = true;
            e.SeparatorCaption = "module settings";
        }
        any = true;
        if (e.addSeparator) {
            TuFader* sep =
                MakeCaptionRow(this, e.SeparatorCaption, W - 2, e.SeparatorCaption.empty() ? 7 : 20);
            sep->SetBorderWidth(0);
            sep->CaptionFontSizeFactor = 0.66f;
            sep->FCaptionFontColor = Palette(clFontColored);
            sep->CaptionHAlignment = 1;
            sep->CaptionVAlignment = 2;
            sep->Tag = -1;
            sep->SetVisible(true);
            AddRow(sep);
        }
        // The owner must be read before ChangeOwner replaces it, as it is the one record of where
        // ResetSettings has to return the fader.
        TuComponent* lender = f->Owner();
        f->ChangeOwner(this);
        f->SetParent(this);
        // An unused fader is hidden but still listed as a row, so that it is handed back with the
        // others.
        if (f->GetCaption() == "not used") {
            f->SetCanShow(false);
        } else {
            f->SetCanShow(true);
            f->SetVisible(true);
        }
        f->CanEditSettings = 0;
        f->SetShowBorder(false);
        f->SetBackColor(0);
        // The Tag of -1 keeps GetAllValues from reading a settings line into this fader. Its
        // callbacks are not touched, so an edit still takes the module's own way.
        f->Tag = -1;
        f->SetWidth(W - 2);
        if (auto* b = dynamic_cast<TuButton*>(f)) {
            if (!b->isTriggerOut) b->SetWidth(b->GetWidth() / 2);
            b->SetBackColor(Palette(clg4));
        }
        SettingsLine.push_back(f);
        FBorrowed.push_back(lender);
    }
    return any;
}

// Appends to SettingsLine without clearing it, so the previous rows must already have been taken
// down, as Execute does with AReset and ChangeTab with ResetSettings. If something throws halfway,
// the rows made so far are listed and the next reset finds them.
void TuSettings_Panel::FillForm(const std::string& ActiveTab) {
    TuControlBase* c = LiveEdited();
    if (!c) return;
    BeginUpdate();
    try {
        const float W = GetSettingsItemWidth();
        ColumnWidth = W + VScrollerWidth + 10;
        const int32_t nTabs = c->GetSettingsTabsCount();
        // The tab asked for comes first, then the last one chosen, by name, then the first visible
        // one. A name the control lacks ends at tab 0. If the chosen tab is empty, tab 0 is tried
        // and then the first later tab with content; if all are empty, it stays at 0.
        if (!ActiveTab.empty())
            CurrentSettingsTab = c->GetSettingsTabNum(ActiveTab);
        else if (c->GetSettingsTabNum(LastSettingTabName) >= 0)
            CurrentSettingsTab = c->GetSettingsTabNum(LastSettingTabName);
        else
            CurrentSettingsTab = c->GetFirstVisibleTabNum();
        if (CurrentSettingsTab < 0) CurrentSettingsTab = 0;
        if (TabEmpty(c, CurrentSettingsTab)) {
            CurrentSettingsTab = 0;
            if (TabEmpty(c, 0))
                for (int32_t t = 1; t < nTabs; ++t)
                    if (!TabEmpty(c, t)) {
                        CurrentSettingsTab = t;
                        break;
                    }
        }
        // Lent faders are added before the lines' own rows and so stand above them.
        const bool moduleRows = FillFormModule();
        for (int32_t i = 0; i < c->nbOfSettings; ++i) {
            TSettingsType& s = c->Settings[size_t(i)];
            if (s.Invisible || (s.HiddenInModule && moduleRows)) continue;
            // Cleared before the tab test, so that lines of the other tabs have no link and
            // SetAllValues does not write to them.
            s.PParameterEVT = nullptr;
            if (s.TabNum != CurrentSettingsTab) continue;
            // A list shows its items only: its caption goes on a row of its own above it.
            if (s.SettingType == llList && s.SubType == stListBox) {
                if (const std::string cap = RowCaption(s); !cap.empty()) {
                    TuFader* head = MakeCaptionRow(this, cap, W, 14);
                    head->FCaptionFontColor = Palette(clFontLight);
                    head->SetShowBorder(false);
                    head->SetBorderWidth(0);
                    head->Tag = -1;
                    head->SetVisible(true);
                    AddRow(head);
                }
            }
            TuControlBase* row = MakeRow(i, s, W);
            // Recorded even when null, so positions follow the order of the lines; the loops over
            // the rows skip null entries.
            AddRow(row);
            if (!row) continue;
            const bool commaText = s.SettingType == llString && s.SubType == stCommaText;
            if (s.ReadOnly) {
                row->SetEditEnabled(false);
                row->SetEnabled(false);
                row->FCaptionFontColor = Palette(cl15);
                if (auto* sw = dynamic_cast<TuSwitch*>(row))
                    sw->FontONColor = sw->FontOFFColor = Palette(cl15);
            }
            if (!commaText) {
                row->SetShowBorder(false);
                row->SetBorderWidth(0);
            }
            // From here on the line and its row share one value event, which GetSettingValue fills
            // and SetSettingValue reads. It lives inside the row, hence the clearing in
            // ResetSettings before the row is freed.
            if (auto* p = dynamic_cast<TuParameter*>(row); p && !commaText) s.PParameterEVT = p->EVT;
            if (auto* f = dynamic_cast<TuFader*>(row)) f->ShowValueOnClick = 0;
            row->SetVisible(true);
            row->CanEditSettings = 0;
            row->CanRemote = 0;
            row->DontNeedSave = LongBoolTrue;
            if (TuControlBase* obj = s.PanelObject; obj && IsLive(obj) && s.SettingType == llPanel) {
                obj->SetParent(row);
                obj->SetLeftTop(0, 0);
                if (s.AdjustPanelHeight) obj->SetHeight(row->GetHeight());
                obj->SetCanShow(true);
                obj->SetVisible(true);
            }
            row->CallBackID = intptr_t(SettingsLine.size() - 1);
            row->DirectCallBackProc = MakeCallBack<&TuSettings_Panel::CallBack>(this);
            row->Tag = i;
        }
        GetAllValues(true);
        for (size_t t = 0; t < TabSwitches.size(); ++t)
            if (TuSwitch* sw = TabSwitches[t]; sw && IsLive(sw)) {
                // The switches are set without their callback, because a switch turned on through
                // it would start ChangeTab, which calls FillForm again.
                sw->SetValueNoCallBack(int32_t(t) == CurrentSettingsTab ? sw->EVT->FMax : sw->EVT->FMin);
                sw->uFullPaint();
            }
        const std::string tab = GetCurrentTabName();
        // The design and remote tabs offer snapshots for any control. The properties and files
        // tabs do so only if the control allows it and the tab has content.
        const bool snapshots = tab == "tab_design" || tab == "tab_remote" ||
                               (c->CanSaveSettingSnapshots && !TabEmpty(c, CurrentSettingsTab) &&
                                (tab == "tab_properties" || tab == "tab_files"));
        if (snapshots) {
            SaveSnapShotBtn->SetCanShow(true);
            GetSnapShotFilesList();
            SetSnapShotButtons();
        } else {
            SaveSnapShotBtn->SetCanShow(false);
            SnapShotFileList.clear();
        }
        for (size_t k = TabSwitches.size(); k-- > 0;) {
            TuSwitch* sw = TabSwitches[k];
            if (!sw || !IsLive(sw)) continue;
            sw->SetLeft(OffScreen);
            // A switch shows only if its tab has content and is marked visible. The index is valid
            // for SettingTabs as well, because CreateTabs made the switches after sorting the
            // tabs.
            const bool shown = !TabEmpty(c, int32_t(k)) && c->SettingTabs[k].visible;
            sw->SetCanShow(shown);
            if (shown) {
                sw->SetVisible(true);
                FitTabToCaption(*sw);
            }
        }
        if (PinSwitch) PinSwitch->SetParent(this);
        FindInPatchBtn->SetCanShow(c->CanFindInPatch != 0);
        CalcLinesHeight();
        // A panel no more than 30 high, or a control that refuses the scroller, goes without one;
        // ResetSettings has switched it off beforehand.
        if (GetHeight() - 30 > 0 && !c->DisableSettingsScroller) {
            VScrollerEnabled = LongBoolTrue;
            ReorgAlignement = traSingleColumn;
        }
        // The part of the content that fits: 300 high for 1200 of rows gives 0.25. At 1 everything
        // fits and ApplyVScroller hides nothing. The lower bound of 1 avoids dividing by zero when
        // there are no rows.
        VScrollerSizePc = std::min(1.0f, GetHeight() / std::max(1.0f, FTotalHeight));
        if (CurrentSettingsTab >= 0 && CurrentSettingsTab < int32_t(lastScrollPosTab.size()))
            VScrollerPosPc = lastScrollPosTab[size_t(CurrentSettingsTab)];
        ApplyVScroller();
    } catch (const std::exception& E) {
        TraceError(std::string("OBJECT:TuSettings_Panel/nPROC:FillForm/nERROR:") + E.what(), true);
    }
    EndUpdate();
}

// Packs the rows as they will flow. With W 220 and rows 220, 72, 72 and 72 wide and 20 high, the
// first leaves 223 used, so the second breaks the line. The numbers become 0, 1, 1, 1 and the
// height 20 + 8 + 2 + 20 = 50.
void TuSettings_Panel::CalcLinesHeight() {
    const float W = GetSettingsItemWidth();
    SettingsLineNumber.assign(SettingsLine.size(), 0);
    float running = 0, rowHeight = 0, total = 0;
    int32_t line = 0;
    bool started = false;
    for (size_t n = 0; n < SettingsLine.size(); ++n) {
        TuControlBase* c = SettingsLine[n];
        if (!c || !IsLive(c)) continue;
        const float w = c->GetWidth();
        // The 10 is slack for the gaps between neighbours. A row wider than the limit does not
        // break the line before the very first row, thanks to started.
        if (started && running + w > W + 10) {
            total += rowHeight + 2 * ReorganizeInterspaceV + 2;
            ++line;
            running = 0;
            rowHeight = 0;
        }
        started = true;
        running += w + ReorganizeInterspaceH;
        rowHeight = std::max(rowHeight, c->GetHeight());
        SettingsLineNumber[n] = float(line);
    }
    if (started) total += rowHeight;
    FTotalHeight = total;
    // line is the index of the last display row, not the count. Stretching it by 15 percent, 20 to
    // 23, lets the scroller reach further down, as the wheel stops its position at 1 -
    // VScrollerSizePc.
    nbTotalLines = std::nearbyint(float(line) * 1.15f);
}

void TuSettings_Panel::ApplyVScroller() {
    BeginUpdate();
    if (VScrollerEnabled && VScrollerSizePc < 1) {
        // The position is kept by tab index, whichever control is shown, and FillForm reads it
        // back. Tabs beyond the array's 34 entries are not remembered.
        if (CurrentSettingsTab >= 0 && CurrentSettingsTab < int32_t(lastScrollPosTab.size()))
            lastScrollPosTab[size_t(CurrentSettingsTab)] = VScrollerPosPc;
        // Rounded to whole display rows: 23 * 0.4 = 9.2 gives 9, so display rows 0 to 8 are
        // hidden. Rows are hidden through CanShow, and doReorganize below lays out what remains.
        const float first = std::nearbyint(nbTotalLines * VScrollerPosPc);
        for (size_t n = 0; n < SettingsLine.size(); ++n) {
            TuControlBase* c = SettingsLine[n];
            if (!c || !IsLive(c)) continue;
            const bool hide = n < SettingsLineNumber.size() && SettingsLineNumber[n] < first;
            // A lent fader captioned "not used" never shows.
            if (c->GetCaption() == "not used" && n < FBorrowed.size() && FBorrowed[n]) continue;
            c->SetCanShow(!hide);
            if (!hide) c->SetVisible(true);
        }
    }
    doReorganize(false);
    EndUpdate();
}

void TuSettings_Panel::doOnMouseWheel(int32_t WheelDelta) {
    // A delta of -120 moves the position from 0.30 to 0.35. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow.
    VScrollerPosPc = std::clamp(VScrollerPosPc - float(WheelDelta) * 0.05f / 120.0f, 0.0f,
                                std::max(0.0f, 1 - VScrollerSizePc));
    // The position is already updated here and only the relayout is posted, so several quick wheel
    // steps add up even if none has been laid out yet. CallBack answers idVScrollerMoved with
    // ApplyVScroller.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuSettings_Panel::CallBack>(this), MsgControl,
                        idVScrollerMoved, 0, 0);
}

} // namespace tarvo
