// TuRemotePanel: the lists and their lock, the three learn modes, the rows
// that show the lists, the texts of assignments and the control services the
// panel answers.
#include "app/remote/panRemote.h"

#include "app/panels/uVCAList.h"
#include "app/remote/uRemoteLock.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uMIDIText.h"
#include "core/services/uIDList.h"
#include "engine/synchro/uSynchroTime.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {

// Read by the MIDI library's threads (SysEx) while the main thread sets it.
std::atomic<TuRemotePanel*> gRemotePanel{nullptr};

// Row ids: base of each kind's open rows; delete rows are 0xA000 above.
struct TRowKind {
    TRemoteTypes Kind;
    const char* Caption;
    intptr_t Base;
};
// The order here is the order of the sections in the panel. Each kind has 0x1000 ids, with the
// list index added to the base: 0x5002 is the timecode entry at index 2, and its delete row is
// 0xF002.
constexpr TRowKind RowKinds[] = {
    {trtMidi, "midi learn", 0x1000}, {trtKey, "key learn", 0x2000},  {trtOsc, "osc learn", 0x3000},
    {trtBindBus, "bus", 0x4000},     {trtBindCtrl, "binds", 0x7000}, {trtTimecode, "timecode learn", 0x5000},
    {trtVCA, "vca", 0x6000},         {trtDMX, "dmx", 0x8000},
};
constexpr intptr_t DeleteRowOffset = 0xA000;

// The kind of an open-row id (the DMX range ends at 0x9000 included).
bool RowKindOf(intptr_t AId, TRemoteTypes& AKind, int32_t& AIndex) {
    if (AId < 0x1000 || AId > 0x9000) return false;
    // For example 0x3005 gives trtOsc and index 5. An id that falls in no range leaves both
    // outputs unset, so the result must be tested first.
    for (const TRowKind& r : RowKinds)
        if (AId >= r.Base && (AId < r.Base + 0x1000 || (r.Kind == trtDMX && AId == 0x9000))) {
            AKind = r.Kind;
            AIndex = int32_t(AId - r.Base);
            return true;
        }
    return false;
}

// Changes only a to z; other bytes, such as those of accented letters in UTF-8, stay as they are.
std::string UpperAZ(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

} // namespace

TuRemotePanel* TheRemotePanel() {
    return gRemotePanel.load();
}

void SetTheRemotePanel(TuRemotePanel* APanel) {
    // Sets only the pointer; the control services are connected separately by
    // InstallRemoteServices.
    gRemotePanel = APanel;
}

TuRemotePanel::TuRemotePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuSettings_Panel(AOwner, L, T, W, H), EVTTmpOsc(this, 1) {
    MinWidth = W;
    MinHeight = H;
    CanSaveSettingSnapshots = 0;
    SetCaption(tarvo::Translate("caption_remote"));
    CanEditCommands = 0;
    DontNeedSaveFormPosition = true;
    FHelpKey = "remote-panel";
    ReorganizeMargin = 5;
    dontDrawSelected = LongBoolTrue;
    HideTabs = true;
    // The remote panel has neither pin switch nor pin button.
    if (PinSwitch) {
        PinSwitch->Free();
        PinSwitch = nullptr;
    }
    if (PinButton) {
        PinButton->Free();
        PinButton = nullptr;
    }
    SetCanShow(false);
    SetVisible(false);
}

TuRemotePanel::~TuRemotePanel() {
    // Only the current panel takes the services down, so the end of a panel that has been replaced
    // does not disconnect its successor. They go before the lists, because their callbacks hold a
    // plain pointer to this panel.
    if (gRemotePanel.load() == this) {
        InstallRemoteServices(nullptr);
        gRemotePanel = nullptr;
    }
    TRemotePassLock lock(this);
    for (auto& l : FList)
        l.clear();
}

// ---- lists ----

void TuRemotePanel::AddRemote(TuControlBase* AControl, TRemoteTypes AKind, TuControlBase* ARack) {
    // AKind indexes FList and can arrive as a plain integer through the control services, so it is
    // checked before use.
    if (!AControl || AKind < trtMidi || AKind > trtnone) return;
    {
        TRemotePassLock lock(this);
        // A control is listed once per kind; adding it again changes nothing, and the rack given
        // first stays.
        for (const TRemoteListEntry& e : FList[AKind])
            if (e.control == AControl) return;
        FList[AKind].push_back({AControl, ARack});
    }
    // A new MIDI or OSC control may have feedback to send.
    if ((AKind == trtMidi || AKind == trtOsc) && Services.WakeFeedback) Services.WakeFeedback();
}

void TuRemotePanel::Remove(TuControlBase* AControl, TRemoteTypes AKind) {
    // Ends whatever learn is armed, for any control, and does so even when the kind turns out to
    // be out of range.
    CancelLearn();
    if (AKind < trtMidi || AKind > trtnone) return;
    {
        TRemotePassLock lock(this);
        std::erase_if(FList[AKind], [&](const TRemoteListEntry& e) { return e.control == AControl; });
        // The remembered DMX entries are keyed by control, so they must go with it.
        if (AKind == trtDMX) std::erase_if(FOldDmx, [&](const auto& p) { return p.first == AControl; });
    }
    // VCA members are kept in a list of their own, updated once this panel's lock is released.
    if (AKind == trtVCA) VCAList().DeleteFromVCAList(AControl);
}

void TuRemotePanel::RemoveAll(TuControlBase* AControl) {
    {
        TRemotePassLock lock(this);
        // A learn armed for this control ends with it; the others stay armed.
        for (std::atomic<TuControlBase*>* f : {&FMIDIToLearn, &FKeyToLearn, &FOscToLearn, &FDMXToLearn}) {
            // Set anew on each turn, because a failed exchange overwrites it with the control
            // found there.
            TuControlBase* expected = AControl;
            f->compare_exchange_strong(expected, nullptr);
        }
        for (auto& l : FList)
            std::erase_if(l, [&](const TRemoteListEntry& e) { return e.control == AControl; });
        std::erase_if(FOldDmx, [&](const auto& p) { return p.first == AControl; });
    }
    VCAList().DeleteFromVCAList(AControl);
}

void TuRemotePanel::RemoveAllExceptRecord(TuControlBase* AControl) {
    // Each call also cancels a learn in progress, unlike RemoveAll, which ends only those armed
    // for its own control.
    for (TRemoteTypes k :
         {trtMidi, trtOsc, trtTimecode, trtKey, trtBindBus, trtBindCtrl, trtIdent, trtVCA, trtDMX})
        Remove(AControl, k);
}

int32_t TuRemotePanel::indexOf(TuControlBase* AControl, TRemoteTypes AKind) const {
    if (AKind < trtMidi || AKind > trtnone) return -1;
    TRemotePassLock lock(this);
    const auto& l = FList[AKind];
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i].control == AControl) return int32_t(i);
    return -1;
}

std::vector<TRemoteListEntry> TuRemotePanel::Snapshot(TRemoteTypes AKind) const {
    // The VCA entries come from the VCA list and carry no rack. The other kinds are copied under
    // the lock, so callers can walk the result without it, but must still test each control for
    // destruction.
    if (AKind == trtVCA) {
        std::vector<TRemoteListEntry> v;
        for (const TRemoteArrayTokken& t : VCAList().Records())
            v.push_back({t.control, nullptr});
        return v;
    }
    TRemotePassLock lock(this);
    return FList[AKind];
}

int32_t TuRemotePanel::Count(TRemoteTypes AKind) const {
    if (AKind == trtVCA) return int32_t(VCAList().Records().size());
    TRemotePassLock lock(this);
    return int32_t(FList[AKind].size());
}

// ---- learn ----

void TuRemotePanel::ArmMIDIlearn(TuControlBase* AControl) {
    TRemotePassLock lock(this);
    // Replaces any control armed before for this kind; the other kinds of learn stay armed.
    FMIDIToLearn = AControl;
}

void TuRemotePanel::ArmKeyLearn(TuControlBase* AControl) {
    TRemotePassLock lock(this);
    FKeyToLearn = AControl;
}

void TuRemotePanel::ArmOscLearn(TuControlBase* AControl) {
    TRemotePassLock lock(this);
    FOscToLearn = AControl;
}

void TuRemotePanel::ArmDMXLearn(TuControlBase* AControl) {
    TRemotePassLock lock(this);
    // A new learn starts from an empty base, so values gathered for an earlier control cannot
    // count for this one.
    FDMXLearnBase.clear();
    FDMXToLearn = AControl;
}

void TuRemotePanel::CancelLearn() {
    TRemotePassLock lock(this);
    CancelLearnLocked();
}

void TuRemotePanel::CancelLearnLocked() {
    // The caller must hold the pass lock. The exchange takes each armed control out before it is
    // repainted, so it is no longer shown as learning.
    for (std::atomic<TuControlBase*>* f : {&FMIDIToLearn, &FKeyToLearn, &FOscToLearn, &FDMXToLearn})
        if (TuControlBase* c = f->exchange(nullptr); c && !c->IsDestroyed()) c->uFullPaint();
    FDMXLearnBase.clear();
}

void TuRemotePanel::OnMain(TuControlBase* AControl, std::function<void(TuControlBase*)> AProc) {
    // On the main thread the procedure runs before this returns; from any other thread it runs
    // later, so callers must not rely on its effects at once.
    if (IsMainThread()) {
        if (AControl && !AControl->IsDestroyed()) AProc(AControl);
        return;
    }
    // The control is found again by its id: one destroyed meanwhile is skipped.
    const int64_t uid = AControl ? AControl->UID() : 0;
    QueueOnMainThread([uid, AProc = std::move(AProc)] {
        TuIDList* reg = GetGlobalIDList();
        auto* c = reg ? dynamic_cast<TuControlBase*>(reg->GetComponent(uid)) : nullptr;
        if (c && !c->IsDestroyed()) AProc(c);
    });
}

// The steps after a learn that belong to the main thread: the inspector
// refreshes, the control repaints and, for MIDI and OSC, is deselected.
void TuRemotePanel::LearnDone(TuControlBase* AControl, bool ADeselect) {
    AControl->uFullPaint();
    // Copied into the closure, so that the queued step does not reach back into this panel.
    std::function<void()> refresh = Services.RefreshMainSettings;
    OnMain(AControl, [refresh, ADeselect](TuControlBase* c) {
        if (refresh) refresh();
        if (ADeselect) c->SetSelected(false);
    });
    // Ends the learns of every kind, not only the one that succeeded. The caller must already hold
    // the lock.
    CancelLearnLocked();
}

// ---- rows ----

std::string TuRemotePanel::GetRemoteAssignmentText(TRemoteTypes AKind, const TuControlBase* AControl) {
    if (!AControl) return {};
    const TRemoteLine& r = AControl->RemoteLine();
    switch (AKind) {
    case trtMidi:
        // This status is shown without a number: its name and "(CH 3)", where the others read
        // name, number and channel, such as "7 (CH 3)" after the name.
        if (r.MIDICtrl == 224) return MidiStatusName(r.MIDICtrl) + " (CH " + std::to_string(r.MIDIChan) + ")";
        return MidiStatusName(r.MIDICtrl) + " " + std::to_string(r.MIDICtrlNum) + " (CH " +
               std::to_string(r.MIDIChan) + ")";
    case trtKey: {
        // A stored key text wins over the shortcut code, which is shown as a bare number when no
        // service can name it.
        if (!r.keyString.empty()) return UpperAZ(r.keyString);
        const TControlServices& svc = ControlServices();
        return UpperAZ(svc.ShortCutToText ? svc.ShortCutToText(r.ShortCut) : std::to_string(r.ShortCut));
    }
    case trtOsc:
        return r.OSCMessage;
    case trtBindBus:
        return r.BindBusString;
    case trtVCA:
        return r.VCAString;
    case trtBindCtrl: {
        if (r.BindCtrlID.empty()) return {};
        TuIDList* reg = GetGlobalIDList();
        int64_t id = 0;
        try {
            // Throws when the stored id is not a number or is too large; the text is then empty,
            // as it is for a control that no longer exists.
            id = std::stoll(r.BindCtrlID);
        } catch (...) {
            return {};
        }
        auto* c = reg ? dynamic_cast<TuControlBase*>(reg->GetComponent(id)) : nullptr;
        if (!c) return {};
        std::string s = c->GetCaption();
        if (auto* p = dynamic_cast<TuControlBase*>(c->PatchParent)) s += " - patch: " + p->GetCaption();
        return s;
    }
    case trtTimecode:
        // A trigger has only a start time, a switch shows start and end as "in-out", and a control
        // that is neither gives no text.
        if (AControl->CanTimecodeLearnTrigger) return MsToTimeString(r.TimeCodeIn);
        if (AControl->CanTimecodeLearnSwitch)
            return MsToTimeString(r.TimeCodeIn) + "-" + MsToTimeString(r.TimeCodeOut);
        return {};
    case trtDMX:
        return " universe:" + std::to_string(r.DMXUniverse) + " - channel:" + std::to_string(r.DMXChannel);
    default:
        return {};
    }
}

std::string TuRemotePanel::GetRemoteControlPathText(const TuControlBase* AControl) {
    // The patch is preferred to the parent control, and with neither the caption stands alone.
    // AControl must not be null.
    if (auto* p = dynamic_cast<TuControlBase*>(AControl->PatchParent))
        return p->GetCaption() + " - " + AControl->GetCaption();
    if (TuControlBase* p = AControl->Parent()) return p->GetCaption() + " - " + AControl->GetCaption();
    return AControl->GetCaption();
}

void TuRemotePanel::updateList() {
    ClearSettings();
    // The widths must be set before CreateSettings lays out the rows: items of 440 give a minimum
    // width of 445 and a column of 450.
    UseFixedWidth = true;
    FSettingsItemWidth = 440;
    MinWidth = FSettingsItemWidth + 5;
    ColumnWidth = FSettingsItemWidth + 10;
    CreateSettings();
    Execute(this, "tab_properties", true, true, false);
}

void TuRemotePanel::CreateSettings() {
    BeginUpdate();
    TuPanel::CreateSettings();
    ClearSettingsTabs();
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    const int32_t tab = AddSettingsTab("tab_properties");
    for (const TRowKind& k : RowKinds) {
        const std::vector<TRemoteListEntry> list = Snapshot(k.Kind);
        if (list.empty()) continue;
        AddLineSeparator(tab);
        AddLineCaption(tab, k.Caption, 0);
        // The latest entry comes first, while each row id keeps the entry's place in the list:
        // three MIDI controls show as 0x1002, 0x1001, 0x1000. CallBack relies on this to find the
        // control again.
        for (size_t i = list.size(); i-- > 0;) {
            TuControlBase* c = list[i].control;
            if (!c || c->IsDestroyed()) continue;
            // The command menu's own controls are not listed.
            if (const TControlServices& svc = ControlServices();
                c->Parent() && svc.IsEditorPanel && svc.IsEditorPanel(c->Parent()))
                continue;
            const std::string text = GetRemoteAssignmentText(k.Kind, c);
            const std::string info = GetRemoteControlPathText(c);
            // Equal rows show once.
            if (SettingInfoButtonExists(text, info)) continue;
            AddLineInfoButton(tab, text, info, own, k.Base + intptr_t(i));
            AddLineVerySmallButton(tab, "delete", own, k.Base + intptr_t(i) + DeleteRowOffset);
        }
    }
    EndUpdate();
}

void TuRemotePanel::SetVisible(bool V) {
    // Only the change from hidden to shown rebuilds the rows, since RemoteUpdateListIfVisible
    // skips a hidden panel and its rows may be out of date.
    if (V && !GetVisible()) {
        TuSettings_Panel::SetVisible(true);
        SetWidth(MinWidth);
        SetHeight(MinHeight);
        updateList();
        doReorganize(true);
        return;
    }
    TuSettings_Panel::SetVisible(V);
}

void TuRemotePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TRemoteTypes kind;
    int32_t index;
    // The upper limit is the last DMX id plus the delete offset, 0x9000 + 0xA000.
    if (Msg == MsgControl && WParam >= 0x1000 && WParam <= 0x13000) {
        // For example 0xB002 less the offset is 0x1002, the delete row of the MIDI entry at index
        // 2. Ids between the two ranges are dropped by RowKindOf.
        const bool del = WParam > 0xA000;
        if (!RowKindOf(del ? WParam - DeleteRowOffset : WParam, kind, index)) return;
        const std::vector<TRemoteListEntry> list = Snapshot(kind);
        // The list is read afresh and may have become shorter since the rows were made.
        if (index < 0 || size_t(index) >= list.size()) return;
        TuControlBase* c = list[size_t(index)].control;
        if (!c || c->IsDestroyed()) return;
        if (!del) {
            if (LParam == 2) c->FindInPatch();
            if (OnOpenAssignment) OnOpenAssignment(c);
            c->EditSettings("tab_remote", true, false, false);
            return;
        }
        // The control clears its own assignment; this panel does not take the entry out of its
        // list here.
        switch (kind) {
        case trtMidi:
            c->ClearMidiLearn();
            break;
        case trtKey:
            c->ClearKeyLearn();
            break;
        case trtOsc:
            c->ClearOSCLearn();
            break;
        case trtBindBus:
            c->ClearBindBusLearn();
            break;
        case trtTimecode:
            c->ClearTimecodeLearn();
            break;
        case trtVCA:
            c->ClearVCALearn();
            break;
        case trtBindCtrl:
            c->ClearBindControlLearn();
            break;
        case trtDMX:
            c->ClearDMXLearn();
            break;
        default:
            break;
        }
        return;
    }
    TuSettings_Panel::CallBack(Sender, Msg, WParam, LParam);
}

// ---- hint ----

namespace {

std::string RemoteAssignmentsHint(const TuControlBase* C) {
    const TRemoteLine& r = C->RemoteLine();
    std::string s;
    auto line = [&](bool APresent, const char* ALabel, TRemoteTypes AKind, bool AExtraBreak) {
        if (!APresent) return;
        // The break goes before each line but the first. With the extra break after a timecode, a
        // vca line that follows is set off by an empty line.
        if (!s.empty()) s += '\n';
        s += ALabel + TuRemotePanel::GetRemoteAssignmentText(AKind, C);
        if (AExtraBreak) s += '\n';
    };
    // Either form of key is enough, matching the two that the assignment text can show.
    line(!r.keyString.empty() || r.ShortCut != 0, "key : ", trtKey, false);
    line(r.MIDICtrl > 0, "midi : ", trtMidi, false);
    line(!r.OSCMessage.empty(), "osc : ", trtOsc, false);
    line(!r.BindBusString.empty(), "bus : ", trtBindBus, false);
    line(!r.BindCtrlID.empty(), "bind : ", trtBindCtrl, false);
    line(r.TimeCodeIn != 0 || r.TimeCodeOut != 0, "timecode : ", trtTimecode, true);
    line(!r.VCAString.empty(), "vca : ", trtVCA, true);
    line(r.DMXChannel > 0, "dmx : ", trtDMX, true);
    return s;
}

} // namespace

std::string GetRemoteAssignmentsHint(const TuControlBase* AControl) {
    return AControl ? RemoteAssignmentsHint(AControl) : std::string();
}

void InstallRemoteServices(TuRemotePanel* P) {
    TControlServices& svc = ControlServices();
    if (!P) {
        // Emptied, not left in place, because the callbacks set below hold the panel by a plain
        // pointer.
        svc.RemoteAdd = nullptr;
        svc.RemoteRemove = nullptr;
        svc.RemoteRemoveAllExceptRecord = nullptr;
        svc.RemoteCancelLearn = nullptr;
        svc.RemoteUpdateListIfVisible = nullptr;
        svc.RemoteArmLearn = nullptr;
        svc.RemoteAssignmentsHint = nullptr;
        // The VCA groups keep their own list.
        svc.RemoveFromRemote = [](TuControlBase* C) { VCAList().DeleteFromVCAList(C); };
        return;
    }
    svc.RemoteAdd = [P](TuControlBase* C, int32_t K) { P->AddRemote(C, TRemoteTypes(K)); };
    svc.RemoteRemove = [P](TuControlBase* C, int32_t K) { P->Remove(C, TRemoteTypes(K)); };
    svc.RemoteRemoveAllExceptRecord = [P](TuControlBase* C) { P->RemoveAllExceptRecord(C); };
    svc.RemoteCancelLearn = [P] { P->CancelLearn(); };
    // The rows are main-thread controls: from elsewhere the refresh is posted.
    svc.RemoteUpdateListIfVisible = [P] {
        // The panel is passed as the control, so a posted refresh looks it up by id and is skipped
        // if it has been destroyed meanwhile. That also makes the cast below valid, as the control
        // found is this panel.
        P->OnMain(P, [](TuControlBase* C) {
            if (C->GetVisible()) static_cast<TuRemotePanel*>(C)->updateList();
        });
    };
    svc.RemoteArmLearn = [P](TuControlBase* C, int32_t K) {
        // Only these four kinds can be learned; any other value arms nothing.
        if (K == trtMidi) P->ArmMIDIlearn(C);
        if (K == trtKey) P->ArmKeyLearn(C);
        if (K == trtOsc) P->ArmOscLearn(C);
        if (K == trtDMX) P->ArmDMXLearn(C);
    };
    svc.RemoteAssignmentsHint = GetRemoteAssignmentsHint;
    svc.RemoveFromRemote = [P](TuControlBase* C) { P->RemoveAll(C); };
}

} // namespace tarvo
