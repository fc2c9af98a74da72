// TuControlBase: the remote line, its "tab_remote" settings, clearing each
// kind of learn, re-registration after loading, value mapping and the remote
// data saved with the application state.
#include <algorithm>

#include "controls/base/uControlBase.h"
#include "controls/base/uDMXLearn.h"
#include "controls/base/uLinesForTheCall.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

// Manages a control's remote line, the fields that tie it to MIDI, keys, OSC, timecode, buses,
// other controls, VCA groups, DMX and clusters. CreateRemoteSettings binds those fields to
// settings lines, a load fills them, and AfterRemoteLoad turns them into registrations through
// AddRemote. The Clear methods go the other way: they empty the fields first and end in
// AfterClearLearn, which recomputes NeedSave. That flag decides whether SaveRemoteData writes the
// lines at all. Other panels are reached through ControlServices hooks, which may be unset and are
// tested before they are called.
void AddRemote(TuControlBase* C, TRemoteTypes K) {
    if (TControlServices& svc = ControlServices(); svc.RemoteAdd) svc.RemoteAdd(C, K);
}

// Removes an assignment kind; the remote panel also cancels a learn running for it.
void RemoveRemote(TuControlBase* C, TRemoteTypes K) {
    if (TControlServices& svc = ControlServices(); svc.RemoteRemove) svc.RemoteRemove(C, K);
}

// Takes no control or kind: it cancels whatever learn is running, even one armed for another
// control.
void CancelLearn() {
    if (TControlServices& svc = ControlServices(); svc.RemoteCancelLearn) svc.RemoteCancelLearn();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks inside the text stay: " a b" followed by a tab gives "a b". A text of blanks only gives
// an empty one, since the first loop moves b up to e and the second then has nothing to do.
std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The words "INPUT" and "OUTPUT" and a leading "IN " or "OUT " are not part of a device's name.
std::string CleanDeviceCaption(std::string s) {
    // The search restarts at the beginning after each erase, so a word formed by joining the two
    // remaining halves is removed as well. "IN Pad OUTPUT" becomes "IN Pad " here, then "Pad " and
    // at last "Pad". The comparison is case-sensitive.
    for (const std::string w : {"OUTPUT", "INPUT"})
        for (size_t p = s.find(w); p != std::string::npos; p = s.find(w))
            s.erase(p, w.size());
    // Order matters for a name with both prefixes: "IN OUT Pad" loses both, while "OUT IN Pad"
    // loses only "OUT " and stays "IN Pad".
    if (s.rfind("IN ", 0) == 0) s.erase(0, 3);
    if (s.rfind("OUT ", 0) == 0) s.erase(0, 4);
    return TrimBlanks(s);
}

} // namespace

// Returns the same message IDs that the learn buttons in CreateRemoteSettings send. With OSC
// switched off by the kiosk policy and light allowed, the result is the MIDI, key and DMX
// messages, in that order.
std::vector<intptr_t> TuControlBase::LearnModeArmMessages() const {
    // MIDI and key learn are armed for every remote-capable control; OSC where
    // the remote tab offers its learn button; DMX where light is on.
    std::vector<intptr_t> ids = {idArmMIDILearn, idArmKeyLearn};
    if (CanOSCLearn && !KioskPolicy.ModeNoOSC.IsOn()) ids.push_back(idArmOscLearn);
    if (!KioskPolicy.ModeNoLight.IsOn()) ids.push_back(idArmDMXLearn);
    return ids;
}

// Builds the lines through which the remote fields are shown, saved and loaded; a field without a
// line here is not written by SaveSettings. The lines hold addresses of fields, so the remote line
// has to stay where it is in memory as long as they exist.
void TuControlBase::CreateRemoteSettings() {
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // Attaches the idAfterRemoteLoad callback to the line added last, so each cb() has to stay
    // directly behind its line; a line inserted between the two would take the callback over.
    // LoadSettings posts the same callback after reading such a line.
    auto cb = [&] { SetLastSettingCallback(this, own, idAfterRemoteLoad); };
    if (!KioskPolicy.ModeNoLearn.IsOn() && CanRemote) {
        // The lines are bound to the fields: a control that can be assigned has its line.
        TRemoteLine& r = EditRemoteLine();
        const int32_t t = AddSettingsTab("tab_remote");
        AddLineCaption(t, "remote settings", 0);
        AddLineButton(t, "clear all learn", own, idClearAllLearn);
        AddLineCaption(t, "general", 0);
        AddLineLongBool(t, &r.remoteOn, "remote active");
        cb();
        AddLineComboBox(t, &r.ActiveMode, "active mode",
                        "\"always\",\"if rack is ON\",\"if rack is selected\",\"if patch is ON\","
                        "\"if patch is selected\",\"if edition enabled\"");
        cb();
        AddLineLongBool(t, &r.inverse, "inverse");
        cb();
        if (CanQuantize) {
            AddLineComboBox(t, &r.Quantize, "quantize", "none,cycle,bar,beat,eight,sixteen");
            cb();
        }
        AddLineCaption(t, "midi", 0);
        AddLineButton(t, "start MIDI learn", own, idArmMIDILearn);
        AddLineComboBox(t, &r.MIDILearnMode, "mode", "\"absolute\",\"relative\",\"toggle\"");
        AddLineString(t, &r.MIDIDeviceName, "device name");
        AddLineInteger(t, &r.MIDIChan, "channel", 1, 16, 0, "", 1);
        cb();
        // The numbers after the equals signs are the stored values, MIDI status bytes without
        // their channel: control change is 176, and the channel is kept apart in MIDIChan. The
        // value 0 means that no control is assigned, which AfterRemoteLoad and CalcNeedSaveRemote
        // test for.
        AddLineComboBox(t, &r.MIDICtrl, "control type",
                        "\"none=0\",\"note OFF=128\",\"note ON=144\",\"poly aftertouch=160\","
                        "\"control change=176\",\"program change=192\",\"chan aftertouch=208\","
                        "\"pitch bend=224\"");
        cb();
        // The limits match AfterRemoteLoad, which registers MIDI only with a control number below
        // 128 and a channel of at most 16.
        AddLineInteger(t, &r.MIDICtrlNum, "control num", 0, 127, 0, "", 0);
        cb();
        AddLineString(t, &r.MIDISysEx, "sysex");
        cb();
        AddLineLongBool(t, &r.Motorized, "motorized");
        cb();
        AddLineLongBool(t, &r.MackieMode, "mackie mode");
        cb();
        AddLineLongBool(t, &r.SoftTakeOver, "soft take over");
        cb();
        if (CanKeyLearn) {
            AddLineCaption(t, "keyboard", 0);
            AddLineButton(t, "start KEY learn", own, idArmKeyLearn);
            AddLineString(t, &r.keyString, "key");
            cb();
            // The upper limit is the one AfterRemoteLoad and SetRemoteShortCut apply: a larger
            // code is not registered.
            AddLineInteger(t, &r.ShortCut, "short cut", 0, 65535, 0, "", 0);
            cb();
            if (CanChangeKeyLearnMode) {
                AddLineComboBox(t, &r.KeyLearnMode, "key mode", "\"absolute\",\"toggle\"");
                cb();
            }
        }
        if (CanChangeMouseMode) {
            AddLineCaption(t, "mouse", 0);
            AddLineComboBox(t, &r.MouseMode, "mouse mode", "\"absolute\",\"toggle\"");
            cb();
        }
        if (CanTimecodeLearnTrigger) {
            AddLineCaption(t, "timecode synchro", 0);
            AddLineTimecode(t, &r.TimeCodeIn, "time code");
            cb();
        }
        // A switch uses two times, TimeCodeIn for ON and TimeCodeOut for OFF; a trigger uses
        // TimeCodeIn alone. AfterRemoteLoad registers either of them on a TimeCodeIn other than 0.
        if (CanTimecodeLearnSwitch) {
            AddLineCaption(t, "timecode synchro", 0);
            AddLineTimecode(t, &r.TimeCodeIn, "time code ON");
            cb();
            AddLineTimecode(t, &r.TimeCodeOut, "time code OFF");
            cb();
        }
        if (CanOSCLearn && !KioskPolicy.ModeNoOSC.IsOn()) {
            AddLineCaption(t, "OSC", 0);
            AddLineButton(t, "start OSC learn", own, idArmOscLearn);
            AddLineString(t, &r.OSCMessage, "osc message");
            cb();
            AddLineInteger(t, &r.OscTagOrder, "osc tag order", 1, 256, 0, "", 1);
            cb();
            AddLineComboBox(t, &r.OscMode, "osc mode", "\"real value\",\"in [0..1]\"");
            cb();
            AddLineLongBool(t, &r.OSCFeedback, "osc feedback");
            cb();
            AddLineIntegerValue(t, &r.OSCFeedbackPort, "osc feedback port", 0, 65535, "",
                                OSCFeedbackDefaultPort);
            cb();
        }
        if (CanBind) {
            AddLineCaption(t, "bind buses", 0);
            AddLineString(t, &r.BindBusString, "binding");
            cb();
            AddLineButton(t, "clear bind bus", own, idClearBindBusLearn);
            AddLineCaption(t, "bind controls", 0);
            AddLineString(t, &r.BindCtrlID, "bind ID");
            cb();
            AddLineButton(t, "clear bind ctrl", own, idClearBindControlLearn);
        }
        CreateVCASettings();
        if (canBeInCluster) {
            AddLineCaption(t, "cluster settings", 0);
            AddLineString(t, &r.ClusterName, "cluster name");
            // The cluster name asks for a cluster update instead of idAfterRemoteLoad, because
            // AfterRemoteLoad does nothing with clusters.
            SetLastSettingCallback(this, own, idUpdateCluster);
        }
        if (!KioskPolicy.ModeNoLight.IsOn()) {
            AddLineCaption(t, "DMX", 0);
            AddLineButton(t, "start DMX learn", own, idArmDMXLearn);
            AddLineInteger(t, &r.DMXUniverse, "dmx universe", 0, 32767, 0, "", 0);
            cb();
            // Channels run from 1 to 512, and the 0 below that range stands for no assignment. A
            // load accepts it while the field holds 0, because ReadCheckedInteger lets the value
            // held before pass.
            AddLineInteger(t, &r.DMXChannel, "dmx channel", 1, 512, 0, "", 0);
            cb();
        }
        if (CanMapValue) {
            TControlServices& svc = ControlServices();
            // The mapper panel is made once and then kept in the remote line, so a later rebuild
            // of the lines finds it and does not make another. ResetRemoteLine carries it over for
            // the same reason. Without the hook it stays null, and the save and load of its line
            // skip a null panel.
            if (!r.Mapper && svc.CreateMapperPanel) {
                r.Mapper = svc.CreateMapperPanel(this, ExpertPolicy.SettingsPanelWidth, 100);
                // Starts as a linear curve with coefficient 1, the values ClearMidiLearn also goes
                // back to. AfterRemoteLoad builds it again from the loaded fields.
                if (r.Mapper && svc.MapperCreateCurve) svc.MapperCreateCurve(r.Mapper, 2, 1);
            }
            AddLineCaption(t, "mapping", 0);
            AddLineFloat(t, &r.RangeMin, "range min", 0, "", 0, 1, 0, "%.4f");
            AddLineFloat(t, &r.RangeMax, "range max", 0, "", 0, 1, 1, "%.4f");
            AddLineComboBox(t, &r.MapperCurve, "curve", "\"log or exp\",\"S curve\",\"linear\"");
            cb();
            AddLineFloat(t, &r.MapperCurveValue, "coeff", 1, "", 0.001f, 100, 1, "%.4f");
            cb();
            AddLinePanel(t, r.Mapper, "mapperpanel", false);
            AddLineSeparator(t);
        }
    }
    // From here on the blocks no longer depend on CanRemote or the learn policy: a control that
    // cannot be learned still gets its recording, ID and address lines.
    if (CanRecord) {
        const int32_t t = AddSettingsTab("tab_curves");
        AddLineCaption(t, "curves", 0);
        AddLineLongBool(t, &AutoRecOnClick, "auto record on click");
        SetLastSettingCallback(this, own, idSetAutoRecOnClick);
        AddLineButton(t, "delete curve", own, idClearRecord);
        // Read-only and never saved: the inspector only reads the flag's 32 bits.
        AddLineLongBool(t, reinterpret_cast<TLongBool*>(&Hilited), "is playing record");
        SetLastSettingNotSaved();
        SetLastSettingReadOnly();
    }
    if (ExpertPolicy.GodMode.IsOn()) {
        const int32_t t = AddSettingsTab("tab_remote");
        AddLineCaption(t, "intern ID", 0);
        // The line edits a copy of the ID's text, so typing in it does not change the UID itself.
        // The copy lives in the extras because the line keeps its address after this method
        // returns.
        TExtras& x = EditExtras();
        x.ShownUID = UIDStr();
        AddLineString(t, &x.ShownUID, "unique ID");
        SetLastSettingNotSaved();
        AddLineString(t, &PresetUIDStr, "preset ID");
        // Not saved as a line because SaveUID already writes this text under PRESETUID.
        SetLastSettingNotSaved();
        AddLineButton(t, "recreate ID", own, idRecreateAllID);
        SetLastSettingInOutletMode(siomIn);
        AddLineSeparator(t);
    }
    if (!IgnoredInTarvoObjectsList) {
        const int32_t t = AddSettingsTab("tab_remote");
        AddLineCaption(t, "object remote access", 0);
        AddLineString(t, &AbsoluteObjectAddress, "absolute");
        SetLastSettingNotSaved();
        AddLineString(t, &LocalObjectAddress, "local");
        SetLastSettingNotSaved();
    }
    if (HasUserAddress) {
        const int32_t t = AddSettingsTab("tab_remote");
        AddLineCaption(t, "user remote access", 0);
        AddLineString(t, &UserAddress, "user addr");
        SetLastSettingCallback(this, own, idRebuildObjects);
        // SaveUID stores the address under USERADDR, so the line itself stays out of the settings.
        SetLastSettingNotSaved();
    }
}

void TuControlBase::ResetRemoteLine() {
    // An unmade line already holds the defaults.
    if (HasRemoteLine()) {
        // Starting from a new object resets any field that is not copied below, including one
        // added to the type later. A new field that has to survive a reset needs its own copy
        // here.
        TRemoteLine fresh;
        TRemoteLine& r = EditRemoteLine();
        // The fields without a default (VCA type and event, the last bound colour,
        // the mapper, the time and the feedback values) stay.
        fresh.VCAType = r.VCAType;
        fresh.OnVCAChanged = std::move(r.OnVCAChanged);
        fresh.BindCtrlOldColor = r.BindCtrlOldColor;
        fresh.Mapper = r.Mapper;
        fresh.LastChageTime = r.LastChageTime;
        fresh.OldControlValueMIDI = r.OldControlValueMIDI;
        fresh.OldControlValueOSC = r.OldControlValueOSC;
        // Assigned into the existing object and not swapped for another, because the settings
        // lines point at its fields.
        r = std::move(fresh);
    }
    TControlServices& svc = ControlServices();
    // Without a main form the lists and the running learn are left alone; only the fields are
    // reset.
    if (svc.MainFormExists && svc.MainFormExists()) {
        if (svc.RemoteRemoveAllExceptRecord) svc.RemoteRemoveAllExceptRecord(this);
        CancelLearn();
    }
}

// Goes beyond the MIDI fields: quantize, active mode, inverse, range and curve return to their
// defaults too. With a range of 0 to 1 and curve 2, MappSingleValue then returns its input
// unchanged, as 0 + (1 - 0) * V.
void TuControlBase::ClearMidiLearn() {
    TRemoteLine& r = EditRemoteLine();
    r.DefaultMIDIMode = 0;
    r.MIDICtrlNum = 0;
    r.MIDICtrl = 0;
    r.MIDIChan = 1;
    r.Quantize = 0;
    r.MIDILearnMode = 0;
    r.MIDIDeviceName.clear();
    r.MIDISysEx.clear();
    r.Motorized = r.MackieMode = 0;
    r.ActiveMode = 0;
    r.RangeMin = 0;
    r.RangeMax = 1;
    r.MapperCurve = 2;
    r.MapperCurveValue = 1;
    r.inverse = 0;
    r.SoftTakeOver = 0;
    RemoveRemote(this, trtMidi);
    CancelLearn();
    // Last, since it recomputes NeedSave from the fields cleared above; called earlier, it would
    // still see the old MIDICtrl.
    AfterClearLearn();
}

// Works directly on the remote line through EditRemoteLine, without the HasRemoteLine test of the
// bind, VCA, DMX and timecode versions.
void TuControlBase::ClearKeyLearn() {
    TRemoteLine& r = EditRemoteLine();
    r.KeyLearnMode = 1;
    r.MouseMode = 1;
    r.defaultKey = 0;
    r.keyString.clear();
    r.ShortCut = 0;
    RemoveRemote(this, trtKey);
    AfterClearLearn();
}

void TuControlBase::ClearOSCLearn() {
    TRemoteLine& r = EditRemoteLine();
    r.OSCMessage.clear();
    r.OscTagOrder = 1;
    r.OscMode = 0;
    r.OSCFeedback = 0;
    r.OSCFeedbackPort = OSCFeedbackDefaultPort;
    RemoveRemote(this, trtOsc);
    CancelLearn();
    AfterClearLearn();
}

void TuControlBase::ClearBindBusLearn() {
    // An unmade line already holds the cleared values.
    if (HasRemoteLine()) {
        TRemoteLine& r = EditRemoteLine();
        r.BindBusString.clear();
        // -1 stands for no bus, the same value AfterRemoteLoad uses when there is no hook to look
        // the name up.
        r.BindBusIndex = -1;
    }
    RemoveRemote(this, trtBindBus);
    CancelLearn();
    AfterClearLearn();
}

// Clears the pointer together with the ID text, so the line no longer refers to the control it was
// bound to. BindCtrlNoValue marks that no earlier value is known.
void TuControlBase::ClearBindControlLearn() {
    if (HasRemoteLine()) {
        TRemoteLine& r = EditRemoteLine();
        r.BindCtrl = nullptr;
        r.BindCtrlID.clear();
        r.BindCtrlOldValue = BindCtrlNoValue;
    }
    RemoveRemote(this, trtBindCtrl);
    CancelLearn();
    AfterClearLearn();
}

void TuControlBase::ClearVCALearn() {
    if (HasRemoteLine()) {
        TRemoteLine& r = EditRemoteLine();
        r.VCAString.clear();
        r.VCACoeff = 1;
    }
    // Comes after the name is emptied, because it hands the current VCAString to the VCA list;
    // called before, it would enter the control under its old group again.
    updateVCA();
    RemoveRemote(this, trtVCA);
    CancelLearn();
    AfterClearLearn();
}

void TuControlBase::ClearDMXLearn() {
    if (HasRemoteLine()) {
        TRemoteLine& r = EditRemoteLine();
        r.DMXUniverse = 0;
        r.DMXChannel = 0;
    }
    RemoveRemote(this, trtDMX);
    CancelLearn();
    AfterClearLearn();
}

void TuControlBase::ClearTimecodeLearn() {
    if (HasRemoteLine()) {
        TRemoteLine& r = EditRemoteLine();
        r.TimeCodeIn = 0;
        r.TimeCodeOut = 0;
    }
    RemoveRemote(this, trtTimecode);
    CancelLearn();
    AfterClearLearn();
}

void TuControlBase::ClearClusterLearn() {
    if (HasRemoteLine()) EditRemoteLine().ClusterName.clear();
    // Runs after the name is emptied, so the update works from the cleared name.
    updateCluster();
    AfterClearLearn();
}

// ResetRemoteLine already removes the registrations and cancels a learn, which is why neither is
// done here. The two updates then pass the emptied VCA and cluster names on.
void TuControlBase::ClearAllLearn() {
    ResetRemoteLine();
    updateVCA();
    updateCluster();
    AfterClearLearn();
}

// Shared end of the Clear methods. The fields have to be cleared before it runs, since it first
// recomputes NeedSave and then has the panels repaint and read the values again. It also marks the
// workspace as changed, which AfterRemoteLoad holds back while loading.
void TuControlBase::AfterClearLearn() {
    CalcNeedSaveRemote();
    uFullPaint();
    TControlServices& svc = ControlServices();
    if (svc.RepaintAllSettings) svc.RepaintAllSettings();
    if (svc.RemoteUpdateListIfVisible) svc.RemoteUpdateListIfVisible();
    MarkWorkspaceChanged();
    if (svc.SettingsPanelGetAllValues) svc.SettingsPanelGetAllValues();
}

// NeedSave sums up whether anything is assigned: SaveRemoteData, IsLearned and, for controls
// without editable settings, SaveSettingsData rely on it. A DMX channel of 0 or a quantize of 0
// does not count, 1 does.
void TuControlBase::CalcNeedSaveRemote() {
    const TRemoteLine& r = RemoteLine();
    const bool need = !r.VCAString.empty() || r.MIDICtrl != 0 || !r.keyString.empty() ||
                      !r.BindBusString.empty() || !r.BindCtrlID.empty() || !r.OSCMessage.empty() ||
                      !r.MIDISysEx.empty() || r.Quantize >= 1 || r.DMXChannel >= 1;
    // Written only when it differs, so a control with nothing assigned does not get a remote line
    // made just to store false.
    if (need != r.NeedSave) EditRemoteLine().NeedSave = need;
}

void TuControlBase::AfterRemoteLoad() {
    // The assignments read back are as saved: no change to save.
    const TNoWorkspaceChange asSaved;
    // Nothing was ever assigned: the line stays unmade, and only the bound
    // kinds' clearing below has anything to report.
    if (!HasRemoteLine()) {
        ClearBindBusLearn();
        ClearBindControlLearn();
        CalcNeedSaveRemote();
        return;
    }
    TRemoteLine& r = EditRemoteLine();
    // Either a control type or a sysex text is enough to register. A channel above 16 or a control
    // number above 127 leaves MIDI unregistered but does not alter the fields.
    if ((r.MIDICtrl != 0 || !r.MIDISysEx.empty()) && r.MIDIChan <= 16 && r.MIDICtrlNum < 128) {
        AddRemote(this, trtMidi);
        r.NeedSave = true;
    }
    if (!r.keyString.empty() && r.ShortCut <= 65535) {
        // A single blank is the space key itself; trimming would empty it and lose the assignment.
        if (r.keyString != " ") r.keyString = TrimBlanks(r.keyString);
        // Without a shortcut code the text alone names the key, so "a" becomes "A". With a code,
        // the text keeps its case.
        if (r.ShortCut == 0) r.keyString = UpperCaseASCII(r.keyString);
        AddRemote(this, trtKey);
    }
    if (!r.OSCMessage.empty()) AddRemote(this, trtOsc);
    if (r.TimeCodeIn != 0) AddRemote(this, trtTimecode);
    if (!r.BindBusString.empty()) {
        TControlServices& svc = ControlServices();
        // Only the bus name has a settings line, so the index is looked up again from the name
        // after each load. Without the hook it is -1.
        r.BindBusIndex = svc.BusIndexOf ? svc.BusIndexOf(r.BindBusString, r.BindBusIndex) : -1;
        AddRemote(this, trtBindBus);
    } else {
        ClearBindBusLearn();
    }
    if (!r.BindCtrlID.empty())
        AddRemote(this, trtBindCtrl);
    else
        ClearBindControlLearn();
    if (r.DMXChannel > 0) AddRemote(this, trtDMX);
    // A loaded control joins its VCA groups again.
    if (!r.VCAString.empty()) updateVCA();
    // Follows the registrations and clearings so that the flag reflects the final fields.
    CalcNeedSaveRemote();
    // CreateRemoteSettings built the mapper with default values; this gives it the loaded curve
    // and coefficient.
    if (TControlServices& svc = ControlServices(); r.Mapper && svc.MapperCreateCurve)
        svc.MapperCreateCurve(r.Mapper, r.MapperCurve, r.MapperCurveValue);
}

// The curve runs first, on the incoming value, and the range is applied to its result. With
// RangeMin 1 and RangeMax 0, 0.25 becomes 1 + (0 - 1) * 0.25 = 0.75. Curve 2 is linear and skips
// the mapper. Nothing is clamped, so an input outside 0 to 1 can leave the range.
void TuControlBase::MappSingleValue(float& V) const {
    const TRemoteLine& r = RemoteLine();
    if (TControlServices& svc = ControlServices();
        r.Mapper && r.MapperCurve != 2 && svc.MapperProcessSingleValue)
        svc.MapperProcessSingleValue(r.Mapper, V);
    // A maximum below the minimum maps inversely (a fader that runs backwards).
    V = r.RangeMin + (r.RangeMax - r.RangeMin) * V;
}

// A code outside 0 to 65535 changes nothing. The text is set along with the code because
// AfterRemoteLoad registers a key only when keyString is not empty; without the hook, the code's
// decimal digits serve as text.
void TuControlBase::SetRemoteShortCut(int32_t key) {
    if (key > 65535 || key < 0) return;
    TRemoteLine& r = EditRemoteLine();
    r.ShortCut = key;
    TControlServices& svc = ControlServices();
    r.keyString = svc.ShortCutToText ? svc.ShortCutToText(key) : std::to_string(key);
    AddRemote(this, trtKey);
}

// Three things count: a place in the grid, a remote assignment on a remote-capable control, or an
// existing recorder on a recordable one, even if its curve has no points yet.
bool TuControlBase::IsLearned() const {
    return GetIsInGrid() || (CanRemote && RemoteLine().NeedSave) || (CanRecord && RecordCurve);
}

// Replaces any earlier group name. A caption "Drums" joins the group "DRUMS", the same upper-case
// form that updateVCA gives to typed names.
void TuControlBase::SetVCAasCaption() {
    EditRemoteLine().VCAString = UpperCaseASCII(GetCaption());
    updateVCA();
}

void TuControlBase::updateVCA() {
    // Leaves before the name is brought into its common form, so without the mixer the text stays
    // as entered.
    if (KioskPolicy.ModeNoMixer.IsOn()) return;
    if (HasRemoteLine()) {
        TRemoteLine& r = EditRemoteLine();
        // " drums " becomes "DRUMS", so names that differ only in case or outer blanks lead to the
        // same group.
        r.VCAString = UpperCaseASCII(TrimBlanks(r.VCAString));
    }
    TControlServices& svc = ControlServices();
    // Also called with an empty name, as after ClearVCALearn, so that the list learns that the
    // control no longer names a group.
    if (svc.RemoteAddToVCAList) svc.RemoteAddToVCAList(RemoteLine().VCAString, this);
    if (svc.MixerApplyVCAChanges)
        if (TuControlBase* w = GetParentWorkspace()) svc.MixerApplyVCAChanges(w);
}

// The control leaves the remote lists before the mixer applies its VCA changes, so that pass runs
// without it. The field values are kept; only registrations go.
void TuControlBase::RemoveFromRemote() {
    TControlServices& svc = ControlServices();
    if (svc.RemoveFromRemote) svc.RemoveFromRemote(this);
    if (!RemoteLine().VCAString.empty() && !KioskPolicy.ModeNoMixer.IsOn() && svc.MixerApplyVCAChanges)
        if (TuControlBase* w = GetParentWorkspace()) svc.MixerApplyVCAChanges(w);
    if (!RemoteLine().ClusterName.empty() && svc.RemoveFromClusters) svc.RemoveFromClusters(this);
}

void TuControlBase::RemoveFromGrid() {
    TControlServices& svc = ControlServices();
    if (!KioskPolicy.ModeNoGrid.IsOn() && svc.RemoveFromGrid) svc.RemoveFromGrid(this);
}

// Writes the identity in every case, then the remote tab alone and only when NeedSave is set. A
// section with just the identity is what LoadRemoteData later recognizes as nothing assigned.
void TuControlBase::SaveRemoteData(TuMemIniFile& AIniFile, const std::string& nam) {
    SaveUID(AIniFile, nam + "SE");
    if (!CanRemote || !RemoteLine().NeedSave) return;
    TLinesForTheCall forTheCall(*this);
    CreateSettingsIfNeeded();
    const int32_t tab = GetSettingsTabNum("tab_remote");
    // The sign test matters: SaveSettings takes -1 as all tabs, so passing on a tab that was not
    // found could write the whole table instead of the remote lines.
    if (tab >= 0) SaveSettings(AIniFile, tab, nam + "SE", false, llAll);
}

// The counterpart of SaveRemoteData, reading the identity first. A remote-capable control whose
// section holds more than that then loads its remote tab only; its other settings are not touched.
void TuControlBase::LoadRemoteData(TuMemIniFile& AIniFile, const std::string& nam) {
    LoadUID(AIniFile, nam + "SE");
    if (!CanRemote) return;
    // Nothing assigned when it was saved: its remote lines keep what they
    // hold, and its settings table (tens of kilobytes for a panel's control)
    // is not made for them. What the loaded lines would have asked for still
    // comes: the assignments it holds (a command's own key) register.
    if (!HoldsMoreThanIdentity(AIniFile, nam + "SE")) {
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessageOnce(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                MsgControl, idAfterRemoteLoad, 0, 0);
        return;
    }
    TLinesForTheCall forTheCall(*this);
    CreateSettingsIfNeeded();
    const int32_t tab = GetSettingsTabNum("tab_remote");
    // As in the save, a negative tab number must not reach LoadSettings, where -1 stands for all
    // tabs.
    if (tab >= 0) LoadSettings(AIniFile, tab, nam + "SE", false, llAll);
    if (HasRemoteLine()) {
        TRemoteLine& r = EditRemoteLine();
        // A stored device name may still carry its direction words: "IN Pad" is kept as "Pad".
        r.MIDIDeviceName = CleanDeviceCaption(r.MIDIDeviceName);
    }
}

} // namespace tarvo
