// TuControlBase: settings lines and tabs, their constructors and flags, value
// transfer through events, merging, assigning and the settings dump.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeindex>

#include "controls/base/uControlBase.h"
#include "core/base/uRoomByClass.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

// Delegating to the assignment keeps the field list in one place. The new object starts with an
// empty PEVTtmp and ends with one, so a copied line builds its own event when asked.
TSettingsType::TSettingsType(const TSettingsType& o) {
    *this = o;
}

// The fields are listed by hand, so a field added to the struct must be added here too, or copies
// made by AddSetting, MergeSettings and AssignSettings silently lose it.
TSettingsType& TSettingsType::operator=(const TSettingsType& o) {
    // Without this test a self-assignment would throw away the line's own cached event.
    if (this == &o) return *this;
    // The event this line held is parked in a local and released on return, after the other fields
    // have been replaced.
    std::shared_ptr<TEVT> keep = std::move(PEVTtmp);
    // Copy every field, then drop the source's cached event: a copy owns none.
    TabNum = o.TabNum;
    FlowType = o.FlowType;
    SettingType = o.SettingType;
    SubType = o.SubType;
    SavedName = o.SavedName;
    DisplayedCaption = o.DisplayedCaption;
    PropName = o.PropName;
    PropTarget = o.PropTarget;
    // The value pointers are copied as pointers: both lines then read and write the same variable,
    // and neither owns it. The variable must outlive every line that points to it.
    PValInteger = o.PValInteger;
    PValColor = o.PValColor;
    PValBoolean = o.PValBoolean;
    PValSharedBoolean = o.PValSharedBoolean;
    PValSharedInteger = o.PValSharedInteger;
    PValSharedFloat = o.PValSharedFloat;
    PValString = o.PValString;
    PValFloat = o.PValFloat;
    Min = o.Min;
    Max = o.Max;
    List = o.List;
    Scale = o.Scale;
    Symbol = o.Symbol;
    FormatString = o.FormatString;
    FontColor = o.FontColor;
    SettingFileNameType = o.SettingFileNameType;
    CallbackID = o.CallbackID;
    CallbackProc = o.CallbackProc;
    AsyncCallBackProc = o.AsyncCallBackProc;
    DirectCallBackProc = o.DirectCallBackProc;
    CallBackTarget = o.CallBackTarget;
    DefaultValue = o.DefaultValue;
    DefaultLongBool = o.DefaultLongBool;
    DontSavedInSnapshot = o.DontSavedInSnapshot;
    DontSave = o.DontSave;
    Invisible = o.Invisible;
    ReadOnly = o.ReadOnly;
    PParameterEVT = o.PParameterEVT;
    PanelObject = o.PanelObject;
    AdjustPanelHeight = o.AdjustPanelHeight;
    width = o.width;
    Height = o.Height;
    PropInfo = o.PropInfo;
    HiddenInModule = o.HiddenInModule;
    DefferedGetSymbol = o.DefferedGetSymbol;
    HideValue = o.HideValue;
    Secret = o.Secret;
    AdditionalInfo = o.AdditionalInfo;
    inOutletMode = o.inOutletMode;
    MarkDownTarget = o.MarkDownTarget;
    ForceUpdateInPatch = o.ForceUpdateInPatch;
    IsFixtureSetting = o.IsFixtureSetting;
    IsFixtureSubParam = o.IsFixtureSubParam;
    showLineNumber = o.showLineNumber;
    DefaultFolder = o.DefaultFolder;
    // The cached event was created for the control that held the line, so it is not carried over.
    // SettingValueToEVT makes a new one on the first request.
    PEVTtmp.reset();
    return *this;
}

// ---- list and lookup ----

bool TuControlBase::SettingsIsEmpty() const {
    // A table whose lines are all invisible counts as empty, while a lone visible separator is
    // enough to make it non-empty.
    for (int32_t i = 0; i < nbOfSettings; ++i)
        if (!Settings[size_t(i)].Invisible) return false;
    return true;
}

// The count must drop with the vector, since the lookups run up to nbOfSettings. A count of 0 also
// lets CreateSettingsIfNeeded build the table again. Pointers and references to lines are dead
// after this.
void TuControlBase::ClearSettings() {
    Settings.clear();
    nbOfSettings = 0;
}

// Settings can be longer than nbOfSettings, because DeleteSettingLine leaves a spare slot at the
// end. With 5 slots and 4 lines, the next line reuses slot 4; with 5 of each, the vector grows,
// which may move the lines and invalidate references to them.
void TuControlBase::IncNbOfSettings() {
    // The new last line is always a default one: a line is large, and tables
    // are built by the thousand when a workspace opens, so a fresh one is
    // made in place rather than made and then reset.
    if (static_cast<size_t>(nbOfSettings) >= Settings.size())
        Settings.emplace_back();
    else
        Settings[size_t(nbOfSettings)] = TSettingsType();
    ++nbOfSettings;
}

// ASetting must not be a line of this same table: growing the vector may move the lines before the
// copy is made. MergeSettings passes a local copy for that reason.
void TuControlBase::AddSetting(const TSettingsType& ASetting) {
    IncNbOfSettings();
    Settings[size_t(nbOfSettings - 1)] = ASetting;
}

// Needs at least one line, as there is no check for an empty table. The reference holds only until
// the table next grows, is cleared or is shrunk.
TSettingsType& TuControlBase::LastSetting() {
    return Settings[size_t(nbOfSettings - 1)];
}

// Returns null for an unknown or empty name. The pointer goes straight into the vector, so use it
// at once and don't keep it across calls that add or delete lines.
PTSettingsType TuControlBase::GetSetting(const std::string& name) {
    int32_t i = GetSettingIndex(name);
    return i < 0 ? nullptr : &Settings[size_t(i)];
}

// Separators and icons are saved under an empty name, so an empty search is refused rather than
// landing on one of them. Where several lines share a name, the first wins.
int32_t TuControlBase::GetSettingIndex(const std::string& name) const {
    if (name.empty()) return -1;
    for (int32_t i = 0; i < nbOfSettings; ++i)
        if (Settings[size_t(i)].SavedName == name) return i;
    return -1;
}

// Lines of the same name without the fixture flag are passed over, so a fixture line is found even
// when an ordinary line with its name stands before it.
int32_t TuControlBase::GetSettingIndexFixture(const std::string& name) const {
    for (int32_t i = 0; i < nbOfSettings; ++i)
        if (Settings[size_t(i)].IsFixtureSetting && Settings[size_t(i)].SavedName == name) return i;
    return -1;
}

// Two lines are the same when saved name, type and displayed caption all agree; the tab, subtype
// and bound variable play no part. An llInteger and an llFloat line both named "Level" are
// therefore different. This is the duplicate test of MergeSettings.
bool TuControlBase::SettingExists(const TSettingsType& ASetting) const {
    for (int32_t i = 0; i < nbOfSettings; ++i) {
        const TSettingsType& s = Settings[size_t(i)];
        if (s.SavedName == ASetting.SavedName && s.SettingType == ASetting.SettingType &&
            s.DisplayedCaption == ASetting.DisplayedCaption)
            return true;
    }
    return false;
}

// The argument is compared with SavedName, not with the caption on display, so a translated
// caption is not found here.
bool TuControlBase::SettingNameExists(const std::string& Caption) const {
    for (int32_t i = 0; i < nbOfSettings; ++i)
        if (Settings[size_t(i)].SavedName == Caption) return true;
    return false;
}

// The first line of that name decides, even if a later one differs. An unknown name counts as not
// visible.
bool TuControlBase::SettingNameVisible(const std::string& Caption) const {
    for (int32_t i = 0; i < nbOfSettings; ++i)
        if (Settings[size_t(i)].SavedName == Caption) return !Settings[size_t(i)].Invisible;
    return false;
}

// Both texts must match on the same line, so several info buttons can share a saved name and still
// be told apart by their info.
bool TuControlBase::SettingInfoButtonExists(const std::string& SavedName_, const std::string& Info) const {
    for (int32_t i = 0; i < nbOfSettings; ++i)
        if (Settings[size_t(i)].AdditionalInfo == Info && Settings[size_t(i)].SavedName == SavedName_)
            return true;
    return false;
}

// AOldCaption is looked up as a saved name and only the displayed text changes, so the line is
// still found under its old name afterwards.
void TuControlBase::RenameSettingLine(const std::string& AOldCaption, const std::string& ANewCaption) {
    if (PTSettingsType s = GetSetting(AOldCaption)) s->DisplayedCaption = ANewCaption;
}

// Removes all lines of that name. The search starts afresh after each removal because the later
// lines have moved down by one; each round lowers the count, so the loop ends. An empty name
// removes nothing.
void TuControlBase::DeleteSettingLine(const std::string& Caption) {
    for (int32_t i = GetSettingIndex(Caption); i >= 0; i = GetSettingIndex(Caption))
        DeleteSettingLine(i);
}

void TuControlBase::DeleteSettingLine(int32_t AIdx) {
    if (AIdx < 0 || AIdx >= nbOfSettings) return;
    std::move(Settings.begin() + AIdx + 1, Settings.begin() + nbOfSettings, Settings.begin() + AIdx);
    --nbOfSettings;
    // The spare slot is reset so that it doesn't hold on to the callbacks, strings and cached
    // event of the line that was there.
    Settings[size_t(nbOfSettings)] = TSettingsType();
}

// Moves the line to the very top, not up by one place: with A, B, C, moving C gives C, A, B. The
// others keep their relative order, and index 0 or an unknown name changes nothing.
void TuControlBase::MoveSettingUp(const std::string& Caption) {
    int32_t i = GetSettingIndex(Caption);
    if (i > 0) std::rotate(Settings.begin(), Settings.begin() + i, Settings.begin() + i + 1);
}

// Moves the line to the end: with A, B, C, moving A gives B, C, A. The range stops at nbOfSettings
// rather than at the vector's end, otherwise a spare slot would be rotated in among the live
// lines.
void TuControlBase::MoveSettingDown(const std::string& Caption) {
    int32_t i = GetSettingIndex(Caption);
    if (i >= 0) std::rotate(Settings.begin() + i, Settings.begin() + i + 1, Settings.begin() + nbOfSettings);
}

void TuControlBase::TranslateSetting() {
    // The text translated is the saved name, so a caption set earlier with
    // SetLastSettingDisplayedCaption is overwritten. The namespace is spelled out because the
    // member Translate() hides the free function inside this class.
    LastSetting().DisplayedCaption = tarvo::Translate(LastSetting().SavedName);
}

// ---- tabs ----

int32_t TuControlBase::AddSettingsTab(const std::string& name) {
    // Safe to call repeatedly with the same name in whatever ASCII case: an existing tab gives its
    // number back and keeps its visibility.
    int32_t i = GetSettingsTabNum(name);
    if (i >= 0) return i;
    // A control has a handful of tabs: room for them in one step.
    if (SettingTabs.empty()) SettingTabs.reserve(8);
    // The name is lowered here because tab names are kept that way. Tabs are appended, so the
    // numbers already stored in the TabNum of earlier lines stay right.
    SettingTabs.push_back(TSettingTab{LowerCaseASCII(name), true});
    return GetSettingsTabsCount() - 1;
}

int32_t TuControlBase::GetSettingsTabNum(const std::string& name) const {
    // Asked for every line a control makes, mostly for the tab just added:
    // searched from the last one (names are unique), compared without a
    // lowered copy of the name (tab names are kept in lower case).
    for (size_t i = SettingTabs.size(); i-- > 0;)
        if (SameTextASCII(SettingTabs[i].name, name)) return static_cast<int32_t>(i);
    return -1;
}

// A number out of range gives an empty name instead of failing, which the callers passing -1 or a
// line's unchecked TabNum count on.
std::string TuControlBase::GetSettingsTabName(int32_t num) const {
    return num >= 0 && num < GetSettingsTabsCount() ? SettingTabs[size_t(num)].name : std::string();
}

// Returns -1 when there are no tabs or all are hidden.
int32_t TuControlBase::GetFirstVisibleTabNum() const {
    for (size_t i = 0; i < SettingTabs.size(); ++i)
        if (SettingTabs[i].visible) return static_cast<int32_t>(i);
    return -1;
}

// With no visible tab the -1 passes through GetSettingsTabName and comes out as an empty string.
std::string TuControlBase::GetFirstVisibleTabName() const {
    return GetSettingsTabName(GetFirstVisibleTabNum());
}

// Hides or shows the tab only; the Invisible flags of its lines are left alone. Unknown names are
// ignored.
void TuControlBase::SetSettingsTabVisibility(const std::string& name, bool Avisible) {
    int32_t i = GetSettingsTabNum(name);
    if (i >= 0) SettingTabs[size_t(i)].visible = Avisible;
}

// An unknown tab counts as hidden, so MergeSettings drops lines whose tab cannot be found when it
// is told to leave out invisible tabs.
bool TuControlBase::SettingsTabVisible(const std::string& name) const {
    int32_t i = GetSettingsTabNum(name);
    return i >= 0 && SettingTabs[size_t(i)].visible;
}

// ---- line constructors ----

TSettingsType& TuControlBase::AppendLine(int32_t ATab, TSettingsLineType AType, TSettingsLineSubType ASub,
                                         uint32_t AFlow, const std::string& ASavedName) {
    // Common start of the AddLine and AddProperty methods. The new line is a default one, so
    // fields not set by the caller keep their initial values. The caption equals the saved name
    // until it is translated or replaced. The returned reference must be used before another line
    // is added.
    IncNbOfSettings();
    TSettingsType& s = LastSetting();
    s.TabNum = ATab;
    s.SettingType = AType;
    s.SubType = ASub;
    s.FlowType = AFlow;
    s.SavedName = ASavedName;
    s.DisplayedCaption = ASavedName;
    return s;
}

void TuControlBase::BindProperty(TSettingsType& S, const std::string& PropName, TuControlBase* PropTarget) {
    S.PropName = PropName;
    // Without a target the property is looked up on this control. The line keeps a bare pointer,
    // so another control given here must outlive the line.
    S.PropTarget = PropTarget ? PropTarget : this;
    // The lookup result is kept in the line so that later reads and writes need no search by name.
    // It belongs to PropTarget's class, so the target must be settled first.
    S.PropInfo = S.PropTarget->PublishedProps().Find(PropName);
}

void TuControlBase::AddLineSeparator(int32_t ATab) {
    // Two separators in a row are merged into one, so code that adds optional groups can ask for a
    // separator after each without checking whether the group was empty.
    if (nbOfSettings > 0 && LastSetting().SettingType == llSeparator) return;
    TSettingsType& s = AppendLine(ATab, llSeparator, stNormal, 0, "");
    s.DisplayedCaption.clear();
}

// A colour of 0 means "take the palette's", so colour value 0 itself cannot be requested. The tab
// number is handed back unchanged.
int32_t TuControlBase::AddLineCaption(int32_t ATab, const std::string& SavedName_, TAlphaColor Color) {
    AppendLine(ATab, llCaption, stNormal, TEXT, SavedName_).FontColor =
        Color ? Color : Palette(clFontColored);
    return ATab;
}

// Works like AddLineCaption, but falls back to the light font colour.
int32_t TuControlBase::AddLineTextLine(int32_t ATab, const std::string& SavedName_, TAlphaColor Color) {
    AppendLine(ATab, llTextLine, stNormal, TEXT, SavedName_).FontColor = Color ? Color : Palette(clFontLight);
    return ATab;
}

namespace {
// The callback goes into AsyncCallBackProc, not CallbackProc, which is the field
// SetLastSettingCallback and AddLineAsyncButton fill.
void SetButton(TSettingsType& s, const TCallBackProc& cb, intptr_t id) {
    s.AsyncCallBackProc = cb;
    s.CallbackID = id;
}
} // namespace

void TuControlBase::AddLineButton(int32_t ATab, const std::string& SavedName_,
                                  const TCallBackProc& CallBackProc_, intptr_t CallbackID) {
    SetButton(AppendLine(ATab, llButton, stNormal, TRIGGER, SavedName_), CallBackProc_, CallbackID);
}
void TuControlBase::AddLineSmallButton(int32_t ATab, const std::string& SavedName_,
                                       const TCallBackProc& CallBackProc_, intptr_t CallbackID) {
    SetButton(AppendLine(ATab, llButton, stSmallButton, TRIGGER, SavedName_), CallBackProc_, CallbackID);
}
void TuControlBase::AddLineMediumButton(int32_t ATab, const std::string& SavedName_,
                                        const TCallBackProc& CallBackProc_, intptr_t CallbackID) {
    SetButton(AppendLine(ATab, llButton, stMediumButton, TRIGGER, SavedName_), CallBackProc_, CallbackID);
}
void TuControlBase::AddLineVerySmallButton(int32_t ATab, const std::string& SavedName_,
                                           const TCallBackProc& CallBackProc_, intptr_t CallbackID) {
    SetButton(AppendLine(ATab, llButton, stVerySmallButton, TRIGGER, SavedName_), CallBackProc_, CallbackID);
}
// The info text lands in AdditionalInfo, where SettingInfoButtonExists looks for it together with
// the saved name.
void TuControlBase::AddLineInfoButton(int32_t ATab, const std::string& SavedName_, const std::string& Info,
                                      const TCallBackProc& CallBackProc_, intptr_t CallbackID) {
    TSettingsType& s = AppendLine(ATab, llButton, stButtonInfo, TRIGGER, SavedName_);
    SetButton(s, CallBackProc_, CallbackID);
    s.AdditionalInfo = Info;
}
// Despite its name, this one stores the callback in CallbackProc, while the other button lines use
// AsyncCallBackProc. Code that looks for a button's callback has to consider both fields.
void TuControlBase::AddLineAsyncButton(int32_t ATab, const std::string& SavedName_,
                                       const TCallBackProc& CallBackProc_, intptr_t CallbackID) {
    TSettingsType& s = AppendLine(ATab, llButton, stNormal, TRIGGER, SavedName_);
    s.CallbackProc = CallBackProc_;
    s.CallbackID = CallbackID;
}

// The line stores the address of the caller's string, not its text, so the string must stay in
// place for as long as the line or a copy of it exists.
void TuControlBase::AddLineFileName(int32_t ATab, std::string* PFileName, const std::string& SavedName_,
                                    TSettingFileNameType typ, const std::string& ADefaultFolder) {
    TSettingsType& s = AppendLine(ATab, llString, stFileName, FILENAME, SavedName_);
    s.PValString = PFileName;
    s.SettingFileNameType = typ;
    s.DefaultFolder = ADefaultFolder;
}
void TuControlBase::AddLineFileDir(int32_t ATab, std::string* PFileName, const std::string& SavedName_,
                                   const std::string& ADefaultFolder) {
    TSettingsType& s = AppendLine(ATab, llString, stFileDir, DIRECTORY, SavedName_);
    s.PValString = PFileName;
    s.DefaultFolder = ADefaultFolder;
}
void TuControlBase::AddLineString(int32_t ATab, std::string* PTheString, const std::string& SavedName_) {
    AppendLine(ATab, llString, stNormal, TEXT, SavedName_).PValString = PTheString;
}
void TuControlBase::AddLineStringLightBackground(int32_t ATab, std::string* PTheString,
                                                 const std::string& SavedName_) {
    AppendLine(ATab, llString, stStringLightBackground, TEXT, SavedName_).PValString = PTheString;
}
void TuControlBase::AddLineLargeString(int32_t ATab, std::string* PTheString, const std::string& SavedName_) {
    AppendLine(ATab, llString, stLargeString, TEXT, SavedName_).PValString = PTheString;
}
// The Secret flag, not the PASSWORD flow type, is what makes DumpSettings mask the text. A secret
// built by another method needs SetLastSettingSecret.
void TuControlBase::AddLinePassword(int32_t ATab, std::string* PTheString, const std::string& SavedName_) {
    TSettingsType& s = AppendLine(ATab, llString, stNormal, PASSWORD, SavedName_);
    s.PValString = PTheString;
    s.Secret = LongBoolTrue;
}
void TuControlBase::AddLineCommaText(int32_t ATab, std::string* PTheString, const std::string& SavedName_,
                                     float AHeight, bool AShowLineNumber) {
    TSettingsType& s = AppendLine(ATab, llString, stCommaText, TEXT, SavedName_);
    s.PValString = PTheString;
    s.Height = AHeight;
    s.showLineNumber = ToLongBool(AShowLineNumber);
}

// The default is whatever *Pval holds at this moment, so the variable must have its initial value
// before the line is made. A null pointer gives 0.
void TuControlBase::AddLineComboBox(int32_t ATab, int32_t* Pval, const std::string& SavedName_,
                                    const std::string& list) {
    TSettingsType& s = AppendLine(ATab, llList, stComboBox, LISTBOX, SavedName_);
    s.PValInteger = Pval;
    s.List = list;
    s.DefaultValue = Pval ? static_cast<float>(*Pval) : 0;
}
// Differs from a combo box in its subtype alone, so both are llList lines and the value methods
// treat them alike.
void TuControlBase::AddLineListBox(int32_t ATab, int32_t* Pval, const std::string& SavedName_,
                                   const std::string& list) {
    AddLineComboBox(ATab, Pval, SavedName_, list);
    LastSetting().SubType = stListBox;
}

// A panel line carries no value: the value methods fall through to their default case for it. The
// line points to Content and has no part in destroying it here.
void TuControlBase::AddLinePanel(int32_t ATab, TuControlBase* Content, const std::string& SavedName_,
                                 bool AAdjustPanelHeight) {
    TSettingsType& s = AppendLine(ATab, llPanel, stNormal, 0, SavedName_);
    s.PanelObject = Content;
    s.AdjustPanelHeight = ToLongBool(AAdjustPanelHeight);
}

void TuControlBase::AddLineTimecode(int32_t ATab, float* Pval, const std::string& SavedName_) {
    AppendLine(ATab, llFloat, stTimecode, TIMECODE, SavedName_).PValFloat = Pval;
}

namespace {
// The default is taken from the variable as it stands, so set the variable before adding the line.
void SetLongBool(TSettingsType& s, TLongBool* p) {
    s.PValBoolean = p;
    s.Max = 1;
    s.DefaultLongBool = p ? *p : 0;
}
} // namespace

void TuControlBase::AddLineLongBool(int32_t ATab, TLongBool* Pval, const std::string& SavedName_) {
    SetLongBool(AppendLine(ATab, llBoolean, stNormal, SWITCH, SavedName_), Pval);
}
// The shared value is read through IsOn and the default normalised to LongBoolTrue or 0, unlike
// the plain boolean lines, which copy the raw value.
void TuControlBase::AddLineSharedBool(int32_t ATab, TSharedBool32* Pval, const std::string& SavedName_) {
    TSettingsType& s = AppendLine(ATab, llBoolean, stNormal, SWITCH, SavedName_);
    s.PValSharedBoolean = Pval;
    s.Max = 1;
    s.DefaultLongBool = Pval && Pval->IsOn() ? LongBoolTrue : 0;
}
void TuControlBase::AddLineLongBoolTrigger(int32_t ATab, TLongBool* Pval, const std::string& SavedName_) {
    SetLongBool(AppendLine(ATab, llBoolean, stTrigger, SWITCH, SavedName_), Pval);
}
void TuControlBase::AddLineLongBoolSmallSize(int32_t ATab, TLongBool* Pval, const std::string& SavedName_) {
    SetLongBool(AppendLine(ATab, llBoolean, stBooleanSmallSize, SWITCH, SavedName_), Pval);
}
void TuControlBase::AddLineLongBoolLargeSize(int32_t ATab, TLongBool* Pval, const std::string& SavedName_) {
    SetLongBool(AppendLine(ATab, llBoolean, stBooleanLargeSize, SWITCH, SavedName_), Pval);
}

namespace {
void SetInteger(TSettingsType& s, int32_t* p, float min, float max, const std::string& symbol) {
    s.PValInteger = p;
    s.Min = min;
    s.Max = max;
    s.Symbol = symbol;
    s.DefaultValue = p ? static_cast<float>(*p) : 0; // the variable, not the default passed in
}
} // namespace

// The unnamed last argument is ignored: with *Pval at 5 and 0 passed as default, DefaultValue
// becomes 5. The parameter keeps the call shaped like that of the float lines, whose default does
// count.
void TuControlBase::AddLineInteger(int32_t ATab, int32_t* Pval, const std::string& SavedName_, float min,
                                   float max, int32_t scale, const std::string& symbol, float) {
    TSettingsType& s = AppendLine(ATab, llInteger, stNormal, INTEGER, SavedName_);
    SetInteger(s, Pval, min, max, symbol);
    s.Scale = scale;
}
// Takes no scale, so Scale keeps its initial value. The two sized variants below behave the same.
void TuControlBase::AddLineIntegerValue(int32_t ATab, int32_t* Pval, const std::string& SavedName_, float min,
                                        float max, const std::string& Symbol, float) {
    SetInteger(AppendLine(ATab, llInteger, stIntegerValue, INTEGER, SavedName_), Pval, min, max, Symbol);
}
void TuControlBase::AddLineIntegerValueSmallSize(int32_t ATab, int32_t* Pval, const std::string& SavedName_,
                                                 float min, float max, const std::string& Symbol, float) {
    SetInteger(AppendLine(ATab, llInteger, stIntegerValueSmallSize, INTEGER, SavedName_), Pval, min, max,
               Symbol);
}
void TuControlBase::AddLineIntegerValueMedSize(int32_t ATab, int32_t* Pval, const std::string& SavedName_,
                                               float min, float max, const std::string& Symbol, float) {
    SetInteger(AppendLine(ATab, llInteger, stIntegerValueMedSize, INTEGER, SavedName_), Pval, min, max,
               Symbol);
}

// No default is recorded, since DefaultValue is a float and too coarse for a 32-bit colour.
void TuControlBase::AddLineColor(int32_t ATab, TAlphaColor* Pval, const std::string& SavedName_) {
    AppendLine(ATab, llColor, stNormal, COLOR, SavedName_).PValColor = Pval;
}

namespace {
// Unlike SetInteger, this takes the default from the caller and doesn't read the variable, so
// changing *p beforehand has no effect on DefaultValue.
void SetFloat(TSettingsType& s, float* p, int32_t scale, const std::string& symbol, float min, float max,
              float def, const std::string& format) {
    s.PValFloat = p;
    s.Scale = scale;
    s.Symbol = symbol;
    s.Min = min;
    s.Max = max;
    s.DefaultValue = def;
    s.FormatString = format;
}
} // namespace

void TuControlBase::AddLineFloat(int32_t ATab, float* Pval, const std::string& SavedName_, int32_t scale,
                                 const std::string& symbol, float min, float max, float ADefault,
                                 const std::string& format) {
    SetFloat(AppendLine(ATab, llFloat, stNormal, DATA_FLOAT, SavedName_), Pval, scale, symbol, min, max,
             ADefault, format);
}
void TuControlBase::AddLineFloatMedSize(int32_t ATab, float* Pval, const std::string& SavedName_,
                                        int32_t scale, const std::string& symbol, float min, float max,
                                        float ADefault, const std::string& format) {
    SetFloat(AppendLine(ATab, llFloat, stFloatMedSize, DATA_FLOAT, SavedName_), Pval, scale, symbol, min, max,
             ADefault, format);
}
void TuControlBase::AddLineFloatSmallSize(int32_t ATab, float* Pval, const std::string& SavedName_,
                                          int32_t scale, const std::string& symbol, float min, float max,
                                          float ADefault, const std::string& format) {
    SetFloat(AppendLine(ATab, llFloat, stFloatSmallSize, DATA_FLOAT, SavedName_), Pval, scale, symbol, min,
             max, ADefault, format);
}
// The order of the arguments differs from AddLineFloat: the range comes before symbol, format and
// default. The scale is fixed at 0.
void TuControlBase::AddLineFloatValue(int32_t ATab, float* Pval, const std::string& SavedName_, float min,
                                      float max, const std::string& Symbol, const std::string& Format,
                                      float ADefault) {
    SetFloat(AppendLine(ATab, llFloat, stFloatValue, DATA_FLOAT, SavedName_), Pval, 0, Symbol, min, max,
             ADefault, Format);
}
// The flow type is 0 and no range is set, so Min and Max keep their initial values.
// SettingValueToEVT still gives its event the type GENERIC, because it goes by llFloat.
void TuControlBase::AddLineGainFader(int32_t ATab, float* Pval, const std::string& SavedName_) {
    TSettingsType& s = AppendLine(ATab, llFloat, stGainFader, 0, SavedName_);
    s.PValFloat = Pval;
    s.DefaultValue = 0;
}

// The saved name is empty, so GetSetting cannot find this line. Anything still to be set on it
// must go through LastSetting.
void TuControlBase::AddLineSmallIcon(int32_t ATab, const std::string& IconFile, float AWidth, float AHeight) {
    TSettingsType& s = AppendLine(ATab, llIcon, stNormal, 0, "");
    s.AdditionalInfo = IconFile;
    s.width = AWidth;
    s.Height = AHeight;
}

void TuControlBase::AddPropertyLongBool(int32_t ATab, TLongBool* Pval, const std::string& PropName,
                                        const std::string& SavedName_, TuControlBase* PropTarget) {
    TSettingsType& s = AppendLine(ATab, llBoolean, stNormal, SWITCH, SavedName_);
    // Must come before the default is read below, as GetOrdProp needs the target and the property
    // info that this fills in.
    BindProperty(s, PropName, PropTarget);
    // Pval may be null, in which case reads go to the property. If it is given, GetSettingValue
    // reads the variable while SetSettingValue writes the property, so the variable should be the
    // one behind that property.
    s.PValBoolean = Pval;
    s.DefaultLongBool = ToLongBool(GetOrdProp(*s.PropTarget, s.PropInfo) != 0);
}

void TuControlBase::AddPropertyColor(int32_t ATab, TAlphaColor* Pval, const std::string& PropName,
                                     const std::string& SavedName_, TuControlBase* PropTarget) {
    TSettingsType& s = AppendLine(ATab, llColor, stNormal, COLOR, SavedName_);
    BindProperty(s, PropName, PropTarget);
    s.PValColor = Pval;
}

// The default is the property's current value; the unnamed float argument is ignored. As in
// AddPropertyLongBool, the property must be bound before that value can be read.
void TuControlBase::AddPropertyInteger(int32_t ATab, int32_t* Pval, const std::string& PropName,
                                       const std::string& SavedName_, float min, float max, int32_t scale,
                                       const std::string& symbol, float, TuControlBase* PropTarget) {
    TSettingsType& s = AppendLine(ATab, llInteger, stNormal, INTEGER, SavedName_);
    BindProperty(s, PropName, PropTarget);
    s.PValInteger = Pval;
    s.Min = min;
    s.Max = max;
    s.Scale = scale;
    s.Symbol = symbol;
    s.DefaultValue = static_cast<float>(GetOrdProp(*s.PropTarget, s.PropInfo));
}

// Here the passed default is ignored in favour of the property's current value, whereas
// AddLineFloat uses the one it is given.
void TuControlBase::AddPropertySingle(int32_t ATab, float* Pval, const std::string& PropName,
                                      const std::string& SavedName_, int32_t scale, float min, float max,
                                      float, const std::string& symbol, const std::string& format,
                                      TuControlBase* PropTarget) {
    TSettingsType& s = AppendLine(ATab, llFloat, stNormal, DATA_FLOAT, SavedName_);
    BindProperty(s, PropName, PropTarget);
    s.PValFloat = Pval;
    s.Min = min;
    s.Max = max;
    s.Scale = scale;
    s.Symbol = symbol;
    s.FormatString = format;
    s.DefaultValue = GetFloatProp(*s.PropTarget, s.PropInfo);
}

// There is no string pointer, so both reading and writing go through the property.
void TuControlBase::AddPropertyFileName(int32_t ATab, const std::string& PropName,
                                        const std::string& SavedName_, TuControlBase* PropTarget,
                                        const std::string& ADefaultFolder) {
    TSettingsType& s = AppendLine(ATab, llString, stFileName, FILENAME, SavedName_);
    BindProperty(s, PropName, PropTarget);
    s.DefaultFolder = ADefaultFolder;
}

void TuControlBase::AddPropertyString(int32_t ATab, const std::string& PropName,
                                      const std::string& SavedName_, TuControlBase* PropTarget) {
    BindProperty(AppendLine(ATab, llString, stNormal, TEXT, SavedName_), PropName, PropTarget);
}

// ---- flags ----

void TuControlBase::SetLastSettingCallback(TuComponent* Target, const TCallBackProc& CallBackProc_,
                                           intptr_t CallbackID) {
    // Applies to the line added last, so it must follow the AddLine call directly. It also
    // replaces the CallbackID that a button line has just been given.
    TSettingsType& s = LastSetting();
    s.CallbackProc = CallBackProc_;
    s.CallbackID = CallbackID;
    s.CallBackTarget = Target;
}
// The direct and the ordinary callback have separate procedures but share CallbackID and
// CallBackTarget: if both are set on one line, the later call's ID and target serve for both.
void TuControlBase::SetLastSettingDirectCallback(TuComponent* Target, const TCallBackProc& CallBackProc_,
                                                 intptr_t CallbackID) {
    TSettingsType& s = LastSetting();
    s.DirectCallBackProc = CallBackProc_;
    s.CallbackID = CallbackID;
    s.CallBackTarget = Target;
}
void TuControlBase::SetLastSettingForceUpdateInPatch(bool Avalue) {
    LastSetting().ForceUpdateInPatch = ToLongBool(Avalue);
}
// This flag is what makes a line visible to GetSettingIndexFixture.
void TuControlBase::SetLastSettingIsFixtureSetting(bool Avalue) {
    LastSetting().IsFixtureSetting = ToLongBool(Avalue);
}
void TuControlBase::SetLastSettingIsFixtureSubParam(bool Avalue) {
    LastSetting().IsFixtureSubParam = ToLongBool(Avalue);
}
void TuControlBase::SetLastSettingNotSavedInSnapshot() {
    LastSetting().DontSavedInSnapshot = LongBoolTrue;
}
void TuControlBase::SetLastSettingSecret() {
    LastSetting().Secret = LongBoolTrue;
}

void TuControlBase::SetLastSettingHideValue() {
    LastSetting().HideValue = LongBoolTrue;
}
// The line stays in the table and can still be found, read and written by name. It merely stops
// counting in SettingsIsEmpty and the visibility queries.
void TuControlBase::SetLastSettingInvisible() {
    LastSetting().Invisible = LongBoolTrue;
}
// Lines with this flag are left out by MergeSettings when its ADeleteHidenInModule argument is
// true.
void TuControlBase::SetLastSettingHiddenInModule() {
    LastSetting().HiddenInModule = LongBoolTrue;
}
void TuControlBase::SetLastSettingInOutletMode(TSettingInOutletMode AMode) {
    LastSetting().inOutletMode = AMode;
}
void TuControlBase::SetLastSettingNotSaved() {
    LastSetting().DontSave = LongBoolTrue;
}
void TuControlBase::SetLastSettingReadOnly() {
    LastSetting().ReadOnly = LongBoolTrue;
}
// Looks the saved name up in the setup files and only ever sets the flag: a line that is already
// read-only stays so when no value is found.
void TuControlBase::SetLastSettingReadOnlyIfLineExistsInAdditionalOrOverride() {
    if (SetupFileValueExists(LastSetting().SavedName)) LastSetting().ReadOnly = LongBoolTrue;
}
void TuControlBase::SetLastSettingDefferedSymbol(const TGetSymbolProc& ExternalGetSymbProc) {
    LastSetting().DefferedGetSymbol = ExternalGetSymbProc;
}
void TuControlBase::BindLastSettingShared(TShared<int32_t>* Pval) {
    TSettingsType& s = LastSetting();
    // The plain pointer has to go, because GetSettingValue tests it first and would not reach the
    // shared value. PValColor is not cleared, so a colour line meant for a shared value should be
    // created with a null pointer.
    s.PValInteger = nullptr;
    s.PValSharedInteger = Pval;
    // The default is refreshed from the shared value, since a line created with a null pointer
    // recorded 0. Colours are left out, as a float cannot hold all 32-bit values exactly.
    if (Pval && s.SettingType != llColor) s.DefaultValue = static_cast<float>(Pval->load());
}
// DefaultValue is left alone, because AddLineFloat has already stored the one the caller passed.
void TuControlBase::BindLastSettingShared(TShared<float>* Pval) {
    TSettingsType& s = LastSetting();
    s.PValFloat = nullptr;
    s.PValSharedFloat = Pval;
}
void TuControlBase::SetLastSettingDisplayedCaption(const std::string& ACap) {
    LastSetting().DisplayedCaption = ACap;
}

// Like the other setters by name below, this changes the first line of that name and does nothing
// when there is none, so a misspelt name goes unnoticed.
void TuControlBase::SetSettingReadOnly(const std::string& SavedName_, bool Avalue) {
    if (PTSettingsType s = GetSetting(SavedName_)) s->ReadOnly = ToLongBool(Avalue);
}
// The stored flag is the opposite of the argument, hence the negation. SetSettingSaved does the
// same with DontSave.
void TuControlBase::SetSettingVisibility(const std::string& SavedName_, bool AVisible) {
    if (PTSettingsType s = GetSetting(SavedName_)) s->Invisible = ToLongBool(!AVisible);
}
// False means either hidden or not there at all; use SettingNameExists to tell the two apart.
bool TuControlBase::GetSettingVisibility(const std::string& SavedName_) const {
    int32_t i = GetSettingIndex(SavedName_);
    return i >= 0 && !Settings[size_t(i)].Invisible;
}
void TuControlBase::SetSettingSaved(const std::string& SavedName_, bool ASaved) {
    if (PTSettingsType s = GetSetting(SavedName_)) s->DontSave = ToLongBool(!ASaved);
}
void TuControlBase::SetSettingSymbol(const std::string& SavedName_, const std::string& ASymb) {
    if (PTSettingsType s = GetSetting(SavedName_)) s->Symbol = ASymb;
}
void TuControlBase::SetSettingFormat(const std::string& SavedName_, const std::string& AFormat) {
    if (PTSettingsType s = GetSetting(SavedName_)) s->FormatString = AFormat;
}

// ---- values ----

void TuControlBase::GetSettingValue(int32_t i, TEVT* PEVT) {
    // A bad index leaves the event untouched, so its old content stays in it.
    if (!PEVT || i < 0 || i >= nbOfSettings) return;
    const TSettingsType& s = Settings[size_t(i)];
    PEVT->setLen(1);
    // Reads try the plain variable, then the shared one, then the property, and end at 0 or an
    // empty text. SetSettingValue uses another order: there the property comes first.
    const bool prop = !s.PropName.empty() && s.PropTarget;
    switch (s.SettingType) {
    case llColor:
        PEVT->SetColorArrayValue(
            0, s.PValColor ? *s.PValColor
               : s.PValSharedInteger
                   ? static_cast<TAlphaColor>(s.PValSharedInteger->load())
                   : static_cast<TAlphaColor>(prop ? GetOrdProp(*s.PropTarget, s.PropInfo) : 0));
        break;
    // Whatever non-zero value stands for true in the variable, the event carries exactly 1.
    case llBoolean:
        if (s.PValBoolean)
            PEVT->Pvalue[0] = *s.PValBoolean ? 1.0f : 0.0f;
        else if (s.PValSharedBoolean)
            PEVT->Pvalue[0] = s.PValSharedBoolean->IsOn() ? 1.0f : 0.0f;
        else
            PEVT->Pvalue[0] = prop && GetOrdProp(*s.PropTarget, s.PropInfo) != 0 ? 1.0f : 0.0f;
        break;
    // The event holds a float, which is exact for integers up to 16777216; 16777217 comes out as
    // 16777216.
    case llInteger:
        if (s.PValInteger)
            PEVT->Pvalue[0] = static_cast<float>(*s.PValInteger);
        else if (s.PValSharedInteger)
            PEVT->Pvalue[0] = static_cast<float>(s.PValSharedInteger->load());
        else
            PEVT->Pvalue[0] = prop ? static_cast<float>(GetOrdProp(*s.PropTarget, s.PropInfo)) : 0.0f;
        break;
    // Lists are not read through a property, so a list line without either pointer reads as 0.
    case llList:
        PEVT->Pvalue[0] = s.PValInteger         ? static_cast<float>(*s.PValInteger)
                          : s.PValSharedInteger ? static_cast<float>(s.PValSharedInteger->load())
                                                : 0.0f;
        break;
    case llFloat:
        if (s.PValFloat)
            PEVT->Pvalue[0] = *s.PValFloat;
        else if (s.PValSharedFloat)
            PEVT->Pvalue[0] = *s.PValSharedFloat;
        else
            PEVT->Pvalue[0] = prop ? GetFloatProp(*s.PropTarget, s.PropInfo) : 0.0f;
        break;
    // A button has no state to report, so it reads as 0.
    case llButton:
        PEVT->Pvalue[0] = 0;
        break;
    case llString:
        PEVT->SetText(s.PValString ? *s.PValString
                                   : (prop ? GetStrProp(*s.PropTarget, s.PropInfo) : std::string()));
        break;
    // Captions, separators, panels and icons have no value. The event has been set to length 1 by
    // then, but its content is not written.
    default:
        break;
    }
}

// This only stores the value. It doesn't test ReadOnly, limit to Min and Max or run the line's
// callbacks, so a caller that needs any of these must do it itself.
void TuControlBase::SetSettingValue(int32_t i, TEVT* PEVT) {
    if (!PEVT || i < 0 || i >= nbOfSettings) return;
    TSettingsType& s = Settings[size_t(i)];
    // A bound property takes precedence over the variable, so that the change passes through the
    // property instead of slipping in behind it.
    const bool prop = !s.PropName.empty() && s.PropTarget;
    const float v = PEVT->GetValue();
    switch (s.SettingType) {
    case llColor: {
        const TAlphaColor c = PEVT->GetColorValue();
        if (prop)
            SetOrdProp(*s.PropTarget, s.PropInfo, c);
        else if (s.PValColor)
            *s.PValColor = c;
        else if (s.PValSharedInteger)
            *s.PValSharedInteger = static_cast<int32_t>(c);
        break;
    }
    case llBoolean: {
        // Truncated, not rounded: 0.7 becomes 0 and so off, whereas an llInteger line turns 0.7
        // into 1. The plain variable receives the number itself, the shared one a normalised on or
        // off.
        const int32_t b = static_cast<int32_t>(TruncClamped(v));
        if (prop)
            SetOrdProp(*s.PropTarget, s.PropInfo, b);
        else if (s.PValBoolean)
            *s.PValBoolean = b;
        else if (s.PValSharedBoolean)
            *s.PValSharedBoolean = ToLongBool(b != 0);
        break;
    }
    case llInteger: {
        // Rounded to the nearest whole number, so 2.6 stores 3 and a value that came back as
        // 2.9999 doesn't drop to 2.
        const int32_t n = static_cast<int32_t>(RoundClamped(v));
        if (prop)
            SetOrdProp(*s.PropTarget, s.PropInfo, n);
        else if (s.PValInteger)
            *s.PValInteger = n;
        else if (s.PValSharedInteger)
            *s.PValSharedInteger = n;
        break;
    }
    // There is no property branch, which matches GetSettingValue. The two tests are independent,
    // so both variables are written if both are set.
    case llList:
        if (s.PValInteger) *s.PValInteger = static_cast<int32_t>(RoundClamped(v));
        if (s.PValSharedInteger) *s.PValSharedInteger = static_cast<int32_t>(RoundClamped(v));
        break;
    case llFloat:
        if (prop)
            SetFloatProp(*s.PropTarget, s.PropInfo, v);
        else if (s.PValFloat)
            *s.PValFloat = v;
        else if (s.PValSharedFloat)
            *s.PValSharedFloat = v;
        break;
    case llString:
        if (prop)
            SetStrProp(*s.PropTarget, s.PropInfo, PEVT->GetText());
        else if (s.PValString)
            *s.PValString = PEVT->GetText();
        break;
    default:
        break;
    }
}

// An unknown or empty name is ignored, with no sign to the caller.
void TuControlBase::SetSettingValueByName(const std::string& AName, TEVT* PEVT) {
    int32_t i = GetSettingIndex(AName);
    if (i >= 0) SetSettingValue(i, PEVT);
}

void TuControlBase::GetSettingValueByName(const std::string& AName, TEVT* PEVT) {
    if (!PEVT) return;
    // Emptied first so that the caller can tell the outcome: a length of 0 means the name was not
    // found, since GetSettingValue sets the length to 1 for a line that exists.
    PEVT->setLen(0);
    int32_t i = GetSettingIndex(AName);
    if (i >= 0) GetSettingValue(i, PEVT);
}

// The event belongs to the line and is reused: the next call for the same line refills it, and
// deleting or overwriting the line may destroy it. Callers should read it at once and not free it.
// A bad index gives null.
TEVT* TuControlBase::SettingValueToEVT(int32_t i) {
    if (i < 0 || i >= nbOfSettings) return nullptr;
    TSettingsType& s = Settings[size_t(i)];
    if (!s.PEVTtmp) {
        s.PEVTtmp = std::make_shared<TEVT>(this, 1);
        // The type follows SettingType, not the line's own FlowType, so a file name line yields
        // TEXT although it was created as FILENAME, and a float line yields GENERIC, not
        // DATA_FLOAT.
        switch (s.SettingType) {
        case llColor:
            s.PEVTtmp->FlowType = COLOR;
            break;
        case llBoolean:
            s.PEVTtmp->FlowType = SWITCH;
            break;
        case llInteger:
            s.PEVTtmp->FlowType = INTEGER;
            break;
        case llFloat:
            s.PEVTtmp->FlowType = GENERIC;
            break;
        case llList:
            s.PEVTtmp->FlowType = LISTBOX;
            break;
        case llButton:
            s.PEVTtmp->FlowType = TRIGGER;
            break;
        case llString:
            s.PEVTtmp->FlowType = TEXT;
            break;
        default:
            break;
        }
    }
    // Done on every call, as the variable may have changed since the event was made. The flow type
    // is set once, at creation.
    GetSettingValue(i, s.PEVTtmp.get());
    return s.PEVTtmp.get();
}

// A result of 0 is not proof of a bad index: separators, panels, icons and gain faders are created
// with flow type 0 as well.
uint32_t TuControlBase::GetSettingFlowType(int32_t i) const {
    return i >= 0 && i < nbOfSettings ? Settings[size_t(i)].FlowType : 0;
}

// ---- whole lists ----

void TuControlBase::MergeSettings(TuControlBase* ControlToAdd, bool CheckForDuplicate,
                                  bool ADeleteHidenInModule, bool ADeleteInvisibleTabs) {
    // The lines taken over keep pointing to the variables and property targets of ControlToAdd, so
    // that control must live at least as long as they are used here.
    if (!ControlToAdd) return;
    for (int32_t i = 0; i < ControlToAdd->nbOfSettings; ++i) {
        const TSettingsType& line = ControlToAdd->Settings[size_t(i)];
        if (ADeleteHidenInModule && line.HiddenInModule) continue;
        // Separators are exempt because they all have the same empty name and caption: the
        // duplicate test would let just the first through and the groups would run together.
        if (CheckForDuplicate && line.SettingType != llSeparator && SettingExists(line)) continue;
        const std::string tab = ControlToAdd->GetSettingsTabName(line.TabNum);
        if (ADeleteInvisibleTabs && !ControlToAdd->SettingsTabVisible(tab)) continue;
        // Copied so that the new tab number doesn't alter the source's own line.
        TSettingsType copy = line;
        // Tab numbers are positions in one control's list, so they are carried over by name. If
        // "audio" is tab 0 in the source and tab 2 here, the copy gets 2. A missing tab is
        // created, visible, and only once a line for it has passed the filters.
        copy.TabNum = AddSettingsTab(tab);
        AddSetting(copy);
    }
}

void TuControlBase::AssignSettings(TuControlBase* Src) {
    // Assigning a control to itself must stop here, because the clearing below would wipe the
    // source before it is read.
    if (!Src || Src == this) return;
    SettingTabs.clear();
    // The tabs are copied in the same order, so each line's TabNum stays right without the
    // renumbering MergeSettings does. Tabs hidden in the source become visible here.
    for (const TSettingTab& t : Src->SettingTabs)
        SettingTabs.push_back(TSettingTab{t.name, true});
    ClearSettings();
    for (int32_t i = 0; i < Src->nbOfSettings; ++i)
        AddSetting(Src->Settings[size_t(i)]);
}

namespace {
// A line is large: a module's table taken at once spares it the copies.
TRoomByClass& SettingsRoom() {
    // Created on first use and shared by all controls, with one entry per class.
    static TRoomByClass room;
    return room;
}
} // namespace

void TuControlBase::CreateSettingsIfNeeded() {
    // A table that already has lines is left as it is. A class whose CreateSettings adds none is
    // asked again on each call.
    if (nbOfSettings != 0) return;
    // The dynamic type of the object, so that each derived class has its own recorded length
    // instead of all sharing that of TuControlBase.
    const std::type_index kind(typeid(*this));
    if (Settings.empty())
        if (const size_t room = SettingsRoom().Get(kind)) Settings.reserve(room);
    // Measured after the reserve, so a larger capacity below shows that CreateSettings outgrew it.
    // For example, 20 lines in a table grown to 32 leave 12 spare, more than the 5 allowed, and
    // the table is shrunk; 20 lines in 24 leave 4 and it stays.
    const size_t taken = Settings.capacity();
    CreateSettings();
    SettingsRoom().Set(kind, size_t(std::max(nbOfSettings, 0)));
    // A table that grew line by line past the room it was given (the first of
    // its kind, or one longer than the last) holds up to twice its lines; the
    // ones kept for the program's life (its panels, a module's design
    // controls) keep only theirs. One given its room grew no further.
    if (Settings.capacity() > taken && Settings.capacity() - Settings.size() > Settings.size() / 4)
        Settings.shrink_to_fit();
}

void TuControlBase::doMergeSourceSettings() {
    if (!SourceSettings) return;
    // The source may not have been shown yet and so have no lines; without this step there would
    // be nothing to merge.
    if (SourceSettings->nbOfSettings == 0) SourceSettings->CreateSettingsIfNeeded();
    // The duplicate check lets this run again without doubling the named lines. Both filters are
    // off, so lines hidden in modules and lines on invisible tabs come along too.
    MergeSettings(SourceSettings, true, false, false);
}

void TuControlBase::DumpSettings() {
    // The lines as a saved file would hold them, built in memory: the trace
    // is all they are for. A secret shows only whether it is set.
    TuMemIniFile ini{std::string()};
    const std::string section = "DUMP-" + GetCaption();
    SaveSettings(ini, -1, section, false, llAll);
    // The masking has to come after SaveSettings, which writes the real values, and before the
    // text is taken below, or the secrets would reach the trace. An empty secret stays empty,
    // which shows that it is not set.
    for (int32_t i = 0; i < nbOfSettings && i < int32_t(Settings.size()); ++i)
        if (const TSettingsType& s = Settings[size_t(i)]; s.Secret && ini.ValueExists(section, s.SavedName))
            ini.WriteString(section, s.SavedName,
                            ini.ReadString(section, s.SavedName, "").empty() ? "" : "(set, not shown)");
    const std::string text = ini.Items().Text();
    TraceLog(GetCaption() + " settings", false);
    bool first = true;
    // Cuts the text at line feeds; a last line without one runs to the end of the text. For
    // "A\r\nB", the first round ends at 2 and resumes at 3, the second takes "B" and leaves the
    // loop with position 5.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // A view into text, not a copy, so text must stay unchanged during the loop.
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        // Removes the carriage return left over when lines end in CR LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The header is skipped because the caption has already been traced above as the title.
        if (first) {
            // The section header.
            first = false;
            continue;
        }
        TraceLog("  " + std::string(line), false);
    }
}

void TuControlBase::Translate() {
    // The caption serves as the saved name when none was given. This has to happen before the
    // translation, or the name would change with the language. A name already set is kept.
    if (SavedName.empty()) SavedName = FCaption;
    // Keeps the untranslated text, which SetCaption is about to replace with the translation.
    FCaptionOriginal = FCaption;
    SetCaption(tarvo::Translate(FCaption));
}

} // namespace tarvo
