// TuSwitch: construction, the on/off rules, flashes, preset fades, the quick
// colour, the design lines and the radio groups.
#include "controls/standard/uSwitch.h"
#include "controls/values/uParameterEdit.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

#include "controls/standard/uFaderValues.h"
#include "controls/standard/uSwitchOff.h"
#include "controls/values/uPresetFades.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uMaths.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uSharedCell.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {

// A switch learns MIDI as "toggle".
constexpr int32_t SwitchMIDILearnMode = 2;

// Guards TarvoSettings.SwitchesModulesList: owners change it on the main
// thread, destructors may run elsewhere.
std::mutex& GroupsGuard() {
    // A function-local static is built at the first call, in a thread-safe way, so the mutex
    // exists even for a switch made or destroyed during static initialisation.
    static std::mutex m;
    return m;
}

} // namespace

// Leaves the switch half set up: flow type, layout and default size come from an Init step, which
// the Create functions run right after construction, once a derived class C is complete. layout is
// still 0 here, so the colours are derived by the non-LED rule.
TuSwitch::TuSwitch(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt)
    : TuFader(TBare{}, AOwner, L, T, W, H, Capt) {
    // The base's first quick colour could not reach this class's part from its
    // constructor: without it the caption and border colours stay transparent
    // and a switch made without a quick colour (a menu switch) shows no caption.
    DeriveSwitchColors(Palette(clg5));
}

TuSwitch::~TuSwitch() {
    // A switch never stays listed after it is gone (the owner may have forgotten).
    std::lock_guard<std::mutex> g(GroupsGuard());
    // Remove is repeated until it returns a negative result, so a switch listed more than once
    // leaves no dangling entry behind.
    if (TModuleRefList* list = TarvoSettings.SwitchesModulesList)
        while (list->Remove(this) >= 0) {
        }
}

// ---- construction ----

void TuSwitch::InitSwitch(int32_t AGroup, void* AGroupTarget) {
    DefaultWidth = 77;
    DefaultHeight = 14;
    // The Create functions construct at 160 x 14, so a plain switch shrinks to 77 here, and the
    // steps built on this one must set their own width afterwards: a double switch goes 160, 77,
    // 160.
    SetWidth(77);
    Group = AGroup;
    GroupTarget = AGroupTarget;
    SetFlowType(SWITCH);
    FEditEnabled = LongBoolTrue;
    SmallLedONColor = SmallLedOFFColor = Palette(clAudioFlow);
    SmallLedOpacity = 1;
    CaptionHAlignment = 0;
    CanMapValue = 0;
    CanAnimate = LongBoolTrue;
    ShowSmallLed = 0;
    CanChangeMousePos = 0;
    CanChangeMouseMode = CanChangeKeyLearnMode = LongBoolTrue;
    LedSizeFactor = 0.3f;
    CanOSCLearn = CanTimecodeLearnSwitch = LongBoolTrue;
    ShowValue = 0;
    // These replace the ON and OFF colours the constructor derived; the font and border colours it
    // derived from clg5 stay in force.
    FOnColor = Palette(clSwitchOnColored);
    FOffColor = Palette(clg5);
    FBackColor = Palette(clg1);
    FForeGroundColor = Palette(clMenuForeGround);
    FMouseOverColor = Palette(clMenuMouseOver);
    // The line is fresh: only the switch's own learn mode differs. A reset
    // here would also end a learn the user is running on another control.
    EditRemoteLine().MIDILearnMode = SwitchMIDILearnMode;
}

void TuSwitch::InitRightLed() {
    InitSwitch(0, nullptr);
    SetWidth(160);
    layout = 1;
    LedSizeFactor = 0.8f;
    SetShowBorder(false);
}

void TuSwitch::InitLeftLed() {
    InitRightLed();
    LedAtLeft = LongBoolTrue;
}

void TuSwitch::InitActivityLed() {
    InitSwitch(0, nullptr);
    SetWidth(160);
    layout = 1;
    // Both states share one colour, so ON and OFF do not differ by these two fields.
    FOnColor = FOffColor = Palette(clRed);
    DontNeedSave = LongBoolTrue;
    SetShowBorder(false);
}

void TuSwitch::InitTriggerLed() {
    InitActivityLed();
    SetFlowType(TRIGGER);
    isTriggerLed = true;
}

void TuSwitch::InitDoubleSwitch() {
    InitSwitch(0, nullptr);
    SetWidth(160);
    layout = 4;
}

void TuSwitch::InitPlaySwitch() {
    InitSwitch(0, nullptr);
    SetWidth(28);
    SetHeight(28);
    layout = 2;
    // SetQuickColor leaves layout 2 alone, so a later quick colour does not replace this pair.
    FOffColor = Palette(clRed);
    FOnColor = Palette(clVuMeterAudio);
    FShowCaption = 0;
    CanRemote = LongBoolTrue;
    SetShowBorder(false);
}

void TuSwitch::InitCircleSwitch() {
    InitPlaySwitch();
    // Only the layout differs from the play switch, but that also lifts its colour lock:
    // SetQuickColor does recolour layout 3.
    layout = 3;
}

void TuSwitch::InitExpander() {
    InitSwitch(0, nullptr);
    SetWidth(14);
    SetHeight(14);
    layout = 3;
    FOnColor = FOffColor = Palette(clFontLight);
    isToolBarControl = IgnoredInReorganization = CanEditCommands = CanEditSettings = LongBoolTrue;
    SetCanShow(true);
    CanBind = LongBoolTrue;
    SetVisible(true);
    FShowCaption = 0;
    SetBackColor(0);
}

void TuSwitch::SetImage1(const std::string& AFile) {
    SetUserBackGroundBitmapName1(AFile);
}

void TuSwitch::SetUserBackGroundBitmapName1(const std::string& S) {
    // An unchanged name ends here, before the tinted looks are made. Setting FisMouseOverSwitch
    // late and giving the same file again therefore makes none.
    if (S == FUserBackGroundBitmapName1) return;
    TuFader::SetUserBackGroundBitmapName1(S);
    if (FisMouseOverSwitch) SetMouseOverAndForeGroundBitMaps(S);
}

void TuSwitch::InitBitMapSwitch(const std::string& BitMapFileName, bool AisMouseOverSwitch) {
    InitSwitch(0, nullptr);
    FisMouseOverSwitch = AisMouseOverSwitch; // before the image: it decides which images are made
    CanEditCommands = CanRemote = LongBoolTrue;
    CanEditSettings = CanBind = CanQuantize = 0;
    FitBackGroundSize = LongBoolTrue;
    SetImage1(BitMapFileName);
    FOffColor = 0;
    FOnColor = Palette(clSwitchOnColored);
    FShowCaption = 0;
    SetRoundSize(0);
}

void TuSwitch::InitBigMenuSwitch(const std::string& BitMapFileName, bool AisMouseOverSwitch) {
    InitBitMapSwitch(BitMapFileName, AisMouseOverSwitch);
    SetWidth(34);
    SetHeight(34);
    SetBorderWidth(0);
    // Takes back the ON colour InitBitMapSwitch has just set, so here the fill colour no longer
    // tells ON from OFF.
    FOnColor = 0;
    SetRoundSize(0);
    dontDrawSelected = LongBoolTrue;
}

void TuSwitch::InitSmallMenuSwitch(const std::string& BitMapFileName, bool AisMouseOverSwitch) {
    InitBigMenuSwitch(BitMapFileName, AisMouseOverSwitch);
    SetWidth(23);
    SetHeight(23);
    SetBorderWidth(0);
    FOnColor = FOffColor = 0;
    SetShowBorder(false);
    CanBeSelected = 0;
}

void TuSwitch::InitToolBarSwitch(const std::string& BitMapFileName, bool AisMouseOverSwitch) {
    InitBitMapSwitch(BitMapFileName, AisMouseOverSwitch);
    // InitBitMapSwitch cleared CanEditSettings and CanBind; a tool-bar switch needs both back, so
    // these lines must follow it.
    CanEditCommands = CanEditSettings = LongBoolTrue;
    FOffColor = FOnColor = 0;
    SetCanShow(true);
    CanBind = LongBoolTrue;
    SetVisible(true);
    isToolBarControl = IgnoredInReorganization = LongBoolTrue;
    SetShowBorder(false);
    SetBorderWidth(0);
}

// ---- tests ----

bool TuSwitch::IsOnEvent(const TEVT& e) {
    // A length of 0 is an empty event and a negative one a null event, as SetOFFValue leaves with
    // setLen(-1).
    if (e.Flen < 1) return false;
    const float v = LoadSharedCell(e);
    // With a range of 0..1, 1 and 1.5 are ON and 0.4 is not. With 0..5 only exactly 5 is ON, since
    // the "at or above" rule holds for FMax 1 alone. FMin is ruled out first, so a range whose
    // ends are equal is never ON. SwitchEventIsOn repeats this rule and must change with it.
    return v != e.FMin && (v == e.FMax || (e.FMax == 1 && v >= 1));
}

bool TuSwitch::IsOff() const {
    // Not the negation of IsOn: at 0.4 in a range of 0..1 both tests are false.
    return SwitchEventIsOff(*EVT);
}

bool TuSwitch::IsOnArray() const {
    // Looks at the largest element where IsOn looks at the first: with FMax 1, {0, 1, 0} passes
    // here but not in IsOn. The comparison is exact, without IsOn's "at or above 1" rule.
    return EVT->Flen >= 1 && EVT->MaxEVT() == EVT->FMax;
}

std::string TuSwitch::GetSettingsExtension() const {
    static const char* const suffix[] = {"", "_led", "_play", "_circle", "_double"};
    const std::string base = TuFader::GetSettingsExtension();
    // The empty entry for layout 0 lets layout index the table directly; a layout outside 1 to 4
    // gets the plain name. The suffix gives each look its own settings name, so renaming one
    // changes that name.
    return layout >= 1 && layout <= 4 ? base + suffix[layout] : base;
}

// ---- setters ----

void TuSwitch::MirrorToPair(float value, bool doRecord) {
    // The comparison is what ends the recursion when two switches are paired with each other: the
    // pair takes the value, mirrors back, finds both first cells equal and stops.
    if (TuFader* pair = LivePair(); pair && pair->EVT->Pvalue[0] != EVT->Pvalue[0]) {
        pair->SetValue(value, doRecord);
        pair->uPaintIfChanged();
    }
}

void TuSwitch::SetValue(float value, bool doRecord) {
    // The scope lasts until the method returns, so the owner's callback and the pair's update also
    // run inside it. A refused edit changes nothing and notifies nobody.
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    // The length test matters after a null OFF: the first cell already holds FMin, yet
    // SetValue(FMin) must still restore a one-element event and notify.
    if (value != EVT->Pvalue[0] || EVT->Flen <= 0) {
        EVT->setLen(1);
        StoreSharedCell(*EVT, value);
        doCallBack1(0);
        // The owner's callback may have destroyed the switch.
        if (!IsLive(this) || IsDestroyedOrNotGoodClass<TuSwitch>()) return;
        if (doRecord) ProcessRecord(value, 0, 0);
        RepaintIfVisible();
    }
    // Also reached when the value did not change, so a pair that has drifted is brought back in
    // line.
    MirrorToPair(value, doRecord);
}

void TuSwitch::SetValueNoCallBack(float value) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    const float v = std::clamp(value, 0.0f, 1.0f);
    // Any length other than 1 is rewritten, so an array event shrinks to one element even when its
    // first value is already right.
    if (v != EVT->Pvalue[0] || EVT->Flen != 1) {
        EVT->setLen(1);
        StoreSharedCell(*EVT, v);
    }
    RepaintIfVisible();
}

void TuSwitch::SetValueVariant(const TVariant& Avalue) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    double d = 0;
    // A variant that cannot be read as a number leaves the switch as it is.
    if (!Avalue.AsFloat(d)) return;
    // Halves go to the even neighbour: 0.5 becomes 0 and stays OFF in a range of 0..1, 0.6 becomes
    // 1, and 1.5 becomes 2.
    const float v = RoundFloatHalfEven(static_cast<float>(d));
    if (v != EVT->Pvalue[0]) {
        ForceFloatValueVariant(TVariant::Float(v));
        if (!IsLive(this)) return;
        RepaintIfVisible();
    }
    MirrorToPair(v, false);
}

void TuSwitch::SetEVTValue(TEVT* PEV) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    if (!PEV) return;
    if (canBeArray) {
        TuFader::SetEVTValue(PEV);
        return;
    }
    // One element is taken as it is; of several the largest counts, so {0, 1, 0} switches a 0..1
    // switch ON. An empty or null event matches neither branch and leaves the state alone.
    if (PEV->Flen == 1)
        SetValue(PEV->Pvalue[0], false);
    else if (PEV->Flen > 1)
        SetValue(PEV->MaxEVT(), false);
}

void TuSwitch::SetOFFValue() {
    try {
        if (!OffValueIsNull) {
            SetValue(EVT->FMin, true);
            return;
        }
        // FMin goes in before the event becomes null, because SwitchEventIsOff still reads this
        // cell: a stale 1 in a range of 0..1 would keep IsOff false.
        EVT->Pvalue[0] = EVT->FMin;
        // An event that is already empty or null is not announced again, so repeated OFF calls
        // give the owner one callback.
        if (EVT->Flen > 0) {
            EVT->setLen(-1);
            doCallBack1(0);
            if (IsLive(this)) RepaintIfVisible();
        }
    } catch (const std::exception&) {
        // An owner's failing callback must not stop a flash from ending.
    }
}

void TuSwitch::SetValuePresetFade(float Avalue, float AFadeTime, int32_t AShape, TLongBool AFadeEnabled) {
    const float current = EVT->Pvalue[0];
    // FMax is applied at once, as are a disabled fade, a zero time and an unchanged value. What
    // remains is a fade away from the current value towards something other than FMax.
    if (!AFadeEnabled || AFadeTime == 0 || Avalue == current || Avalue == EVT->FMax) {
        SetValue(Avalue, true);
        return;
    }
    // Earlier fades of this switch are ended before the new one is queued, so two do not compete
    // for its value.
    SetFadeInactiveForTarget(this);
    TFadeItem* item = NewFadeItem(ftSwitchOFF, this, AFadeTime, AShape);
    // From 1 to 0 this gives an initial value of 1, a delta of -1 and a target of 0. The item is
    // filled completely before AddFadeItem hands it over.
    item->InitialValue = current;
    item->DeltaValue = Avalue - current;
    item->TargetValue = Avalue;
    AddFadeItem(item);
}

void TuSwitch::Randomize() {
    // Draws below 0.5 give FMin, the others FMax, so the result is one of the two states and no
    // value between them.
    SetValue(RandomFloat() < 0.5f ? EVT->FMin : EVT->FMax, true);
    uFullPaint();
}

void TuSwitch::SetRecordedValue(float X, float Y, float Z) {
    if (FloatingPanelX || FloatingPanelY)
        TuFader::SetRecordedValue(X, Y, Z);
    else
        SetValue(X, false);
}

void TuSwitch::Flash() {
    if (!GetVisible() && !FlashEvenNotVisible) return;
    // The atomic exchange lets one caller through when several threads flash at once; the others
    // find the flag set and leave. EndFlash clears it.
    if (EstAllume.exchange(LongBoolTrue) != 0) return; // flashes do not queue up
    if (SetOnValueOnFlash) SetValue(EVT->FMax, true);
    uFullPaint();
    NeedUpdate = LongBoolTrue;
    uint32_t period = TarvoSettings.RefreshSpeedMsInt;
    if (period == 0) period = 25; // before the setup chose one
    // The floor keeps very fast refresh settings from making the flash too short: 25 gives a delay
    // of 50, 2 is raised to 5 and gives 10.
    period = std::max<uint32_t>(period, 5);
    if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
        h->uPostMessage(this, this, MakeCallBack<&TuSwitch::EndFlash>(this), MsgControl, 1, 0,
                        static_cast<int32_t>(2 * period));
}

void TuSwitch::EndFlash(TuComponent*, intptr_t, intptr_t, intptr_t) {
    // The value goes OFF while EstAllume is still set, so a Flash called from the owner's callback
    // is swallowed. SetOFFValue absorbs standard exceptions, so such a failure cannot leave the
    // flag set and block later flashes.
    if (SetOnValueOnFlash) SetOFFValue();
    EstAllume = 0;
    NeedUpdate = LongBoolTrue;
    uFullPaint();
}

// ---- look ----

void TuSwitch::SetQuickColor(TAlphaColor Col) {
    if (layout == 2) return; // the play switch keeps its fixed colours
    TuFader::SetQuickColor(Col);
    DeriveSwitchColors(Col);
}

void TuSwitch::DeriveSwitchColors(TAlphaColor Col) {
    FOnColor = Col;
    FOffColor = AdjustColorLightSat(Col, 0.5f, 0.5f, 0);
    // The rule depends on layout, so layout must be set before a quick colour is given. An LED's
    // caption has one colour in both states.
    if (layout == 1) {
        SetBackColor(FOffColor);
        FontONColor = FontOFFColor = BorderONColor = GetCaptionFontColor();
    } else {
        // Text contrast for the ON state: a luminance of 0.5 gets the light font, 0.7 and above
        // gets clg3.
        FontONColor = ColorLuminance(Col) < 0.7f ? Palette(clFontLight) : Palette(clg3);
        FontOFFColor = GetCaptionFontColor();
        BorderONColor = AdjustColorLightSat(Col, 1.9f, 1, 0.5f);
    }
    BorderOFFColor = AdjustColorLightSat(Col, 0.7f, 0.5f, 0);
    HilitedColor = AdjustColorLightSat(Col, 1.3f, 1, 0);
}

void TuSwitch::ResetRemoteLine() {
    TuFader::ResetRemoteLine();
    // Must follow the base's reset, which knows nothing of the switch's own learn mode.
    EditRemoteLine().MIDILearnMode = SwitchMIDILearnMode;
}

void TuSwitch::CreateBasicDesignSettings() {
    TuFader::CreateBasicDesignSettings();
    if (!CanEditDesign) return;
    const int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "back bitmap", 0);
    // The inherited line is removed before one of the same name is added; lines are deleted by
    // name, so the other order could hit the new one.
    DeleteSettingLine("fit size");
    AddLineComboBox(t, &BackGroundBitmapFitSize, "fit size",
                    "proportional,scaled,original,clipped,scaled with borders");
    AddPropertyFileName(t, "UserBackGroundBitmapName1", "back OFF bitmap", this, "");
    AddPropertyFileName(t, "UserBackGroundBitmapName2", "back ON bitmap", this, "");
    // The single border and caption colours give way to the ON and OFF pairs added below.
    DeleteSettingLine("border color");
    DeleteSettingLine("caption font color");
    AddLineCaption(t, "colors", 0);
    AddLineColor(t, &FOnColor, "ON color");
    AddLineColor(t, &FOffColor, "OFF color");
    AddLineColor(t, &FontONColor, "font ON color");
    AddLineColor(t, &FontOFFColor, "font OFF color");
    AddLineColor(t, &BorderONColor, "border ON color");
    AddLineColor(t, &BorderOFFColor, "border OFF color");
    SetSettingVisibility("image file", false);
    // Layouts 0 and 4 share the small-LED lines; layout 3 falls to the default and keeps just the
    // common ones.
    switch (layout) {
    case 0:
    case 4:
        DeleteSettingLine("background color");
        DeleteSettingLine("image file color");
        AddLineCaption(t, "small led", 0);
        AddLineLongBool(t, &ShowSmallLed, "show small led");
        AddLineComboBox(t, &SmallLedLayout, "small led layout", "circle,bar");
        AddLineFloat(t, &LedSizeFactor, "small led size factor", 0, "", 0, 1, LedSizeFactor, "%.4f");
        AddLineColor(t, &SmallLedONColor, "small led ON color");
        AddLineColor(t, &SmallLedOFFColor, "small led OFF color");
        AddLineFloat(t, &SmallLedOpacity, "small led opacity", 0, "", 0, 1, SmallLedOpacity, "%.4f");
        break;
    case 1:
        AddLineCaption(t, "led", 0);
        AddLineLongBool(t, &LedAtLeft, "led at left");
        AddLineLongBool(t, &roundLed, "round led");
        AddLineLongBool(t, &plainLed, "plain led");
        DeleteSettingLine("caption align");
        AddLineSeparator(t);
        break;
    case 2:
        DeleteSettingLine("caption align");
        break;
    default:
        break;
    }
}

// ---- radio groups ----

void TuSwitch::AddInGroupsList() {
    std::lock_guard<std::mutex> g(GroupsGuard());
    if (TModuleRefList* list = TarvoSettings.SwitchesModulesList) list->Add(this);
}

void TuSwitch::RemoveFromGroupsList() {
    std::lock_guard<std::mutex> g(GroupsGuard());
    if (TModuleRefList* list = TarvoSettings.SwitchesModulesList) list->Remove(this);
}

namespace {

// The live listed switches of one group, taken under the guard; the caller
// acts on them after releasing it (their owners' callbacks may list again).
std::vector<TuSwitch*> GroupMembers(const TuSwitch* AExcept, int32_t AGroup, void* ATarget) {
    std::vector<TuSwitch*> out;
    // Held until the return. The mutex is not recursive, so an owner's callback that called
    // AddInGroupsList under it would deadlock; hence the copy.
    std::lock_guard<std::mutex> g(GroupsGuard());
    TModuleRefList* list = TarvoSettings.SwitchesModulesList;
    if (!list) return out;
    for (int32_t i = 0; i < list->Count(); ++i) {
        // Only switches are listed; the registry is asked before the object is touched.
        auto* c = static_cast<TuComponent*>((*list)[i]);
        if (c == AExcept || !IsLive(c)) continue;
        auto* s = dynamic_cast<TuSwitch*>(c);
        // Both keys must match: group 1 of one target and group 1 of another are separate radio
        // groups.
        if (s && s->Group == AGroup && s->GroupTarget == ATarget) out.push_back(s);
    }
    return out;
}

} // namespace

void TuSwitch::ResetGroupBox() {
    if (Group == 0) return;
    // This switch is left out and keeps its state, so an owner can switch it ON and then clear the
    // rest. Each member is checked again because an earlier one's callback may have destroyed it.
    for (TuSwitch* s : GroupMembers(this, Group, GroupTarget))
        if (IsLive(s)) s->SetOFFValue();
}

bool TuSwitch::ToutGroupBoxEteint(int32_t group) const {
    // Uses the group passed in, not this switch's Group, and leaves this switch out of the answer.
    // An empty group gives true.
    for (const TuSwitch* s : GroupMembers(this, group, GroupTarget))
        if (s->IsOn()) return false;
    return true;
}

} // namespace tarvo
