// TuControlBase: the persistence frame (identity keys, the settings section,
// recorded automation) and the mapping of settings lines to ini keys.
#include "controls/base/uControlBase.h"
#include "controls/base/uControlPlacement.h"
#include "controls/base/uLinesForTheCall.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <set>

#include "core/base/uStringsUtils.h"
#include "core/base/uBasicUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/services/uMessages.h"

namespace tarvo {

// Writes and reads a control's state in an ini file, over sections named from one base name:
// identity under the name itself, identity again plus settings under the name with "SE", and
// automation through the record methods. The settings path runs from SaveSettingsData or
// LoadSettingsData through SaveSettings or LoadSettings, which filter lines with Skipped, to
// SaveSettingLine or LoadSettingLine, which handle one line by its type. A numeric line's current
// value is the fallback of its read, so a missing key changes nothing. Identity comes first, and
// the kiosk policy can leave automation out in both directions.
void TuControlBase::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    SaveUID(AIniFile, nam);
    SaveSettingsData(AIniFile, nam);
    if (!KioskPolicy.ModeNoRecAutomation.IsOn()) SaveRecord(AIniFile, nam);
}

// The ID is read twice: from the base section here, then from the "SE" section inside
// LoadSettingsData, with the ID just read as the default. Where both sections hold a UID the
// second one wins; where "SE" has none, the first stays.
void TuControlBase::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    LoadUID(AIniFile, nam);
    LoadSettingsData(AIniFile, nam);
    if (!KioskPolicy.ModeNoRecAutomation.IsOn()) LoadRecord(AIniFile, nam);
}

namespace {
// The keys of a control's identity in its section.
constexpr const char* UIDKey = "UID";
constexpr const char* PresetUIDKey = "PRESETUID";
constexpr const char* UserAddressKey = "USERADDR";
} // namespace

// An identity key added here has to be named in HoldsMoreThanIdentity as well, or a section with
// nothing but identity would count as holding settings. The user address is written only by a
// control that has one, while LoadUID asks for it in any case and keeps the current one when the
// key is absent.
void TuControlBase::SaveUID(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.WriteInteger(nam, UIDKey, UID());
    AIniFile.WriteString(nam, PresetUIDKey, PresetUIDStr);
    if (HasUserAddress) AIniFile.WriteString(nam, UserAddressKey, UserAddress);
}

// Lets LoadRemoteData skip making the settings table when a section has no key besides those
// SaveUID writes. Names are compared without regard to ASCII case, so "uid" counts as identity
// too. An empty key list gives false.
bool TuControlBase::HoldsMoreThanIdentity(TuMemIniFile& AIniFile, const std::string& nam) {
    TStringList keys;
    AIniFile.ReadSection(nam, keys);
    return std::any_of(keys.begin(), keys.end(), [](const std::string& k) {
        return !SameTextASCII(k, UIDKey) && !SameTextASCII(k, PresetUIDKey) && !SameTextASCII(k, UserAddressKey);
    });
}

// Fills the gaps a section may have: a missing UID keeps the current ID, and a zero one is
// replaced by a new ID. With UID=57 and no PRESETUID, id is 57 and PresetUIDStr becomes "57".
void TuControlBase::LoadUID(TuMemIniFile& AIniFile, const std::string& nam) {
    int64_t id = AIniFile.ReadInteger(nam, UIDKey, UID());
    if (id == 0) id = NewComponentId();
    // The optional keeps a missing key apart from an empty one. A missing key takes the text of
    // id; an empty one is copied as empty and gets the text of another new ID further down.
    if (const std::optional<std::string_view> p = AIniFile.FindValue(nam, PresetUIDKey))
        PresetUIDStr.assign(*p);
    else
        AssignDecimal(PresetUIDStr, id);
    UserAddress = AIniFile.ReadString(nam, UserAddressKey, UserAddress);
    if (PresetUIDStr.empty()) PresetUIDStr = std::to_string(NewComponentId());
    if (UID() == 0) SetUID(NewComponentId());
    SetUID(id);
}

void MemorizePlacement(TuControlBase& C) {
    if (!C.CanBeAlsoVisibleInIB || C.AlsoVisibleInIB <= 0) return;
    // Keep the placement it has now; the other one was stored when it left
    // it. Outside a workspace there is no builder: it is at home, and the
    // load puts it back there.
    TuControlBase* wkp = C.GetParentWorkspace();
    TControlServices& svc = ControlServices();
    auto& x = C.EditExtras();
    if (wkp && svc.IsInterfaceBuilderPanel && svc.IsInterfaceBuilderPanel(C.Owner(), wkp)) {
        // The builder's horizontal scroll is taken off: a left of 140 with a scroll of 40 is
        // stored as 100. Without the hook the left is stored as it is.
        x.MemoIBLeft = C.GetLeft() - (svc.InterfaceBuilderScrollX ? svc.InterfaceBuilderScrollX(C.Owner()) : 0);
        x.MemoIBTop = C.GetTop();
        x.MemoIBWidth = C.GetWidth();
        x.MemoIBHeight = C.GetHeight();
    } else {
        x.MemoLocationLeft = C.GetLeft();
        x.MemoLocationTop = C.GetTop();
        x.MemoLocationWidth = C.GetWidth();
        x.MemoLocationHeight = C.GetHeight();
        // The reduced state belongs to the home placement only; the builder branch leaves the
        // stored one as it was.
        x.MemoReduced = ToLongBool(C.GetReduced());
    }
}

// The identity is written before the test, so a control with nothing else to save still leaves its
// IDs in the "SE" section. Settings follow when they can be edited, or when a remote-capable
// control has NeedSave set.
void TuControlBase::SaveSettingsData(TuMemIniFile& AIniFile, const std::string& nam) {
    SaveUID(AIniFile, nam + "SE");
    if (!CanEditSettings && !(CanRemote && RemoteLine().NeedSave)) return;
    // Has to come before SaveSettings, whose lines write the Memo fields refreshed here. Called
    // later, it would leave the previous placement in the file.
    MemorizePlacement(*this);
    TLinesForTheCall forTheCall(*this);
    SaveSettings(AIniFile, -1, nam + "SE", false, llAll);
}

void TuControlBase::LoadSettingsData(TuMemIniFile& AIniFile, const std::string& nam) {
    LoadUID(AIniFile, nam + "SE");
    // Unlike the save, this test does not ask for NeedSave: the assignments are still in the file,
    // so the flag cannot tell yet whether there are any.
    if (!CanEditSettings && !CanRemote) return;
    TLinesForTheCall forTheCall(*this);
    LoadSettings(AIniFile, -1, nam + "SE", false, llAll);
    // Follows LoadSettings because the Memo fields used here are filled by the lines it reads.
    if (AlsoVisibleInIB > 0) {
        // Back to the normal location; a coordinate of 16384 or more was never
        // set, and the control then stays where it is.
        TExtras& x = EditExtras();
        if (x.MemoLocationLeft < 16384) SetLeft(x.MemoLocationLeft);
        if (x.MemoLocationTop < 16384) SetTop(x.MemoLocationTop);
        if (x.MemoLocationWidth < 16384) SetWidth(x.MemoLocationWidth);
        SetHeight(x.MemoLocationHeight);
        // A size never set stays unset: the builder then keeps the size the control has.
        if (x.MemoReduced) FReduced = x.MemoReduced;
    }
    StatusCompatibility(AIniFile, nam + "SE");
    // Registers the assignments the lines have just brought in and recomputes NeedSave. Before
    // LoadSettings it would register what the control held earlier.
    AfterRemoteLoad();
}

namespace {

// Saving and loading share this filter, so with the same arguments a line left out of the file is
// not looked for in it either. A tab of -1 and a type of llAll switch off their tests: with
// ATabNum 3 a line of tab 2 is skipped, with -1 it is not. LoadSettings passes its preset flag as
// ASnapshot.
bool Skipped(const TSettingsType& S, int32_t ATabNum, bool ASnapshot, TSettingsLineType AType) {
    return S.DontSave || (ASnapshot && S.DontSavedInSnapshot) || (ATabNum != -1 && ATabNum != S.TabNum) ||
           (AType != llAll && AType != S.SettingType);
}

} // namespace

// For colour, boolean, number and text lines a property binding goes before the fields. A colour,
// boolean, integer or float line with nothing bound still writes its key, with 0 or false, whereas
// a list line then writes none.
void TuControlBase::SaveSettingLine(TuMemIniFile& AIniFile, const std::string& nam, const TSettingsType& S) {
    const bool prop = !S.PropName.empty() && S.PropTarget;
    const std::string& key = S.SavedName;
    switch (S.SettingType) {
    case llColor:
        AIniFile.WriteColor(nam, key,
                            prop ? static_cast<TAlphaColor>(GetOrdProp(*S.PropTarget, S.PropInfo))
                            : S.PValSharedInteger ? static_cast<TAlphaColor>(S.PValSharedInteger->load())
                                                  : (S.PValColor ? *S.PValColor : 0));
        break;
    case llBoolean:
        AIniFile.WriteBool(nam, key,
                           prop ? GetOrdProp(*S.PropTarget, S.PropInfo) != 0
                                : ((S.PValBoolean && *S.PValBoolean) ||
                                   (S.PValSharedBoolean && S.PValSharedBoolean->IsOn())));
        break;
    case llInteger:
        AIniFile.WriteInteger(nam, key,
                              prop                  ? GetOrdProp(*S.PropTarget, S.PropInfo)
                              : S.PValSharedInteger ? int64_t{S.PValSharedInteger->load()}
                                                    : (S.PValInteger ? *S.PValInteger : 0));
        break;
    case llList:
        if (S.PValInteger) AIniFile.WriteInteger(nam, key, int64_t{*S.PValInteger});
        if (S.PValSharedInteger) AIniFile.WriteInteger(nam, key, int64_t{S.PValSharedInteger->load()});
        break;
    case llFloat:
        AIniFile.WriteData(nam, key,
                           prop                ? GetFloatProp(*S.PropTarget, S.PropInfo)
                           : S.PValSharedFloat ? S.PValSharedFloat->load()
                                               : (S.PValFloat ? *S.PValFloat : 0.0f));
        break;
    case llString: {
        const std::string text =
            prop ? GetStrProp(*S.PropTarget, S.PropInfo) : (S.PValString ? *S.PValString : std::string());
        // An empty text writes no key, so a later load takes the missing-key path of
        // LoadSettingLine.
        if (!text.empty()) AIniFile.WriteString(nam, key, text);
        break;
    }
    case llPanel:
        // A panel gets sections of its own, named from this section and the key: nam "GAINSE" with
        // key "eq" gives "GAINSEeq". LoadSettingLine builds the same name, and the two have to
        // change together.
        if (S.PanelObject) S.PanelObject->SaveData(AIniFile, nam + key);
        break;
    default:
        break;
    }
}

namespace {

// A value outside its line's choices or range takes the line's value before
// the read (its default); each such value is said once.
void SayOutOfRange(TuMemIniFile& AIniFile, const std::string& nam, const std::string& key,
                   const std::string& AValue, const std::string& ADefault) {
    // Shared by all controls and kept for the run of the program, hence the lock.
    static std::mutex lock;
    static std::set<std::string> said;
    {
        // The lock covers the set alone; the message is built and traced after it is released.
        std::lock_guard<std::mutex> g(lock);
        // The entry is made before the message goes out, so of two threads that meet the same bad
        // key only one reports it. The value is not part of the entry: once a 7 is reported for a
        // key, a later 9 under that key passes in silence.
        if (!said.insert(AIniFile.FileName() + "\n" + nam + "\n" + key).second) return;
    }
    const std::string text = "The value \"" + key + "=" + AValue.substr(0, 32) + "\" of " + AIniFile.FileName() +
                             " is not one it may take: " + ADefault + " is used";
    TraceWarning(text);
    TraceLog(TraceWarningPrefix + text, false);
}

// Reading a number instead of a boolean lets other values be told apart. A missing key comes back
// as the default's own 1 or 0 and passes without a message; a stored 2 is reported and ADefault is
// kept.
bool ReadCheckedBool(TuMemIniFile& AIniFile, const std::string& nam, const std::string& key, bool ADefault) {
    const int64_t v = AIniFile.ReadInteger(nam, key, ADefault ? 1 : 0);
    if (v == 0 || v == 1 || v == -1) return v != 0; // -1: an all-bits-set true
    SayOutOfRange(AIniFile, nam, key, std::to_string(v), ADefault ? "1" : "0");
    return ADefault;
}

// With a range of 1 to 512 and 0 held before, a missing key gives 0, which is accepted because it
// equals ADefault, while a stored 600 is reported and 0 is kept. A line whose Min is not below its
// Max has no range, and only the 32-bit limits apply.
int32_t ReadCheckedInteger(TuMemIniFile& AIniFile, const std::string& nam, const TSettingsType& S,
                           int32_t ADefault) {
    // Kept in 64 bits until it is checked: 4294967297 cut to 32 bits would pass as 1, but here it
    // fails the size test and is reported.
    const int64_t v = AIniFile.ReadInteger(nam, S.SavedName, ADefault);
    bool ok = v >= INT32_MIN && v <= INT32_MAX;
    // A list's value is not always a position in its items (a MIDI status,
    // a code): only its size is checked.
    if (S.SettingType != llList && S.Min < S.Max) ok = ok && double(v) >= double(S.Min) && double(v) <= double(S.Max);
    // The value before the read is the line's own (an "off" below the range, as a DMX channel 0).
    if (ok || v == ADefault) return static_cast<int32_t>(v);
    SayOutOfRange(AIniFile, nam, S.SavedName, std::to_string(v), std::to_string(ADefault));
    return ADefault;
}

float ReadCheckedFloat(TuMemIniFile& AIniFile, const std::string& nam, const TSettingsType& S, float ADefault) {
    const float v = AIniFile.ReadData(nam, S.SavedName, ADefault);
    // NaN and infinity are refused even on a line without a range, which is what the negated Min
    // and Max test lets through. The value held before is accepted outside the range: with 0 to 1
    // and 2 held, a missing key returns 2 without a message.
    if (std::isfinite(v) && (!(S.Min < S.Max) || (v >= S.Min && v <= S.Max) || v == ADefault)) return v;
    SayOutOfRange(AIniFile, nam, S.SavedName, std::to_string(v), std::to_string(ADefault));
    return ADefault;
}

} // namespace

// Storing a loaded value may rebuild the settings table and leave S referring to a line that is
// gone. In each case the store is therefore the last use of S, and code added after it should not
// read S again.
void TuControlBase::LoadSettingLine(TuMemIniFile& AIniFile, const std::string& nam, TSettingsType& S) {
    const bool prop = !S.PropName.empty() && S.PropTarget;
    const std::string& key = S.SavedName;
    switch (S.SettingType) {
    case llColor:
        if (prop) {
            TAlphaColor cur = static_cast<TAlphaColor>(GetOrdProp(*S.PropTarget, S.PropInfo));
            SetOrdProp(*S.PropTarget, S.PropInfo, AIniFile.ReadColor(nam, key, cur));
        } else if (S.PValColor) {
            *S.PValColor = AIniFile.ReadColor(nam, key, *S.PValColor);
        } else if (S.PValSharedInteger) {
            *S.PValSharedInteger = static_cast<int32_t>(
                AIniFile.ReadColor(nam, key, static_cast<TAlphaColor>(S.PValSharedInteger->load())));
        }
        break;
    case llBoolean:
        if (prop) {
            bool cur = GetOrdProp(*S.PropTarget, S.PropInfo) != 0;
            SetOrdProp(*S.PropTarget, S.PropInfo, AIniFile.ReadBool(nam, key, cur) ? LongBoolTrue : 0);
        } else if (S.PValBoolean) {
            *S.PValBoolean = ToLongBool(ReadCheckedBool(AIniFile, nam, key, *S.PValBoolean != 0));
        } else if (S.PValSharedBoolean) {
            *S.PValSharedBoolean = ToLongBool(ReadCheckedBool(AIniFile, nam, key, S.PValSharedBoolean->IsOn()));
        }
        break;
    case llInteger:
        if (prop) {
            int64_t cur = GetOrdProp(*S.PropTarget, S.PropInfo);
            SetOrdProp(*S.PropTarget, S.PropInfo, AIniFile.ReadInteger(nam, key, cur));
        } else if (S.PValInteger) {
            *S.PValInteger = ReadCheckedInteger(AIniFile, nam, S, *S.PValInteger);
        } else if (S.PValSharedInteger) {
            *S.PValSharedInteger = ReadCheckedInteger(AIniFile, nam, S, *S.PValSharedInteger);
        }
        break;
    case llList:
        if (S.PValInteger) *S.PValInteger = ReadCheckedInteger(AIniFile, nam, S, *S.PValInteger);
        if (S.PValSharedInteger) *S.PValSharedInteger = ReadCheckedInteger(AIniFile, nam, S, *S.PValSharedInteger);
        break;
    case llFloat:
        if (prop) {
            float cur = GetFloatProp(*S.PropTarget, S.PropInfo);
            SetFloatProp(*S.PropTarget, S.PropInfo, static_cast<float>(AIniFile.ReadFloat(nam, key, cur)));
        } else if (S.PValFloat) {
            *S.PValFloat = ReadCheckedFloat(AIniFile, nam, S, *S.PValFloat);
        } else if (S.PValSharedFloat) {
            *S.PValSharedFloat = ReadCheckedFloat(AIniFile, nam, S, S.PValSharedFloat->load());
        }
        break;
    case llString:
        // A text bound only to a property defaults to empty: a missing key empties it.
        {
            const std::string text =
                AIniFile.ReadString(nam, key, S.PValString ? *S.PValString : std::string());
            if (prop)
                SetStrProp(*S.PropTarget, S.PropInfo, text);
            else if (S.PValString)
                *S.PValString = text;
            break;
        }
    case llPanel:
        if (S.PanelObject) S.PanelObject->LoadData(AIniFile, nam + key);
        break;
    default:
        break;
    }
}

// The table has to exist before the loop, which runs on nbOfSettings. Lines go out in table order.
void TuControlBase::SaveSettings(TuMemIniFile& AIniFile, int32_t ATabNum, const std::string& nam,
                                 bool ASnapshot, TSettingsLineType ASettingType) {
    CreateSettingsIfNeeded();
    for (int32_t i = 0; i < nbOfSettings; ++i) {
        const TSettingsType& s = Settings[size_t(i)];
        if (!Skipped(s, ATabNum, ASnapshot, ASettingType)) SaveSettingLine(AIniFile, nam, s);
    }
}

void TuControlBase::LoadSettings(TuMemIniFile& AIniFile, int32_t ATabNum, const std::string& nam, bool preset,
                                 TSettingsLineType ASettingType) {
    CreateSettingsIfNeeded();
    // The count is read again on every pass: a loaded value may rebuild lines.
    for (int32_t i = 0; i < nbOfSettings; ++i) {
        TSettingsType& s = Settings[size_t(i)];
        if (Skipped(s, ATabNum, preset, ASettingType)) continue;
        LoadSettingLine(AIniFile, nam, s);
        // The load may have shortened the table: with i at 40 and 30 lines left, reading
        // Settings[40] would run past the valid lines.
        if (i >= nbOfSettings) break;
        // Fetched again by index, because s may refer to a line that a rebuild has replaced.
        const TSettingsType& after = Settings[size_t(i)];
        // Buttons are left out because posting their callback amounts to pressing them: the "clear
        // all learn" button sits among the remote lines, and a load would wipe what it had just
        // read. Other callbacks are posted to the main queue, not called from inside this loop.
        if (after.CallbackProc && after.CallBackTarget && after.SettingType != llButton)
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessageOnce(after.CallBackTarget, after.CallBackTarget, after.CallbackProc,
                                    MsgControl, after.CallbackID, 0, 0);
    }
    // Runs once after the whole pass, even when the filter let no line through.
    EditSettingsCallBackProc();
}

} // namespace tarvo
