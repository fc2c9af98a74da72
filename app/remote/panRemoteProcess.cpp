// TuRemotePanel: whether a control listens, the one routine that sets a
// control (quantize, soft take-over), the per-block passes (automation, bound
// controls, timecode points) and the MIDI and OSC feedback.
#include <cmath>
#include <cstring>

#include "app/remote/panRemote.h"
#include "app/remote/uRemoteLock.h"
#include "controls/base/uControlServices.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uSharedRecords.h"
#include "core/services/uIDList.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uBusRegistry.h"
#include "engine/structure/uRack.h"
#include "engine/synchro/uQuantize.h"

namespace tarvo {

namespace {

// A null pointer counts as not alive, so list entries can be passed straight in. The flag is read
// from the object itself, so the memory must still exist; for a pointer that may dangle,
// ProcessBindCtrl asks IsLive instead.
bool Alive(const TuControlBase* C) {
    return C && !C->IsDestroyed();
}

// C must not be null. A PatchParent that is not a module owner gives null, which callers treat as
// having no patch.
TuModuleOwner* RootPatchOf(const TuControlBase* C) {
    auto* owner = dynamic_cast<TuModuleOwner*>(C->PatchParent);
    return owner ? owner->getRootPatch() : nullptr;
}

// The rack that holds a control: its patch's rack, else the nearest rack
// among its parents.
TuControlBase* RackOf(const TuControlBase* C) {
    if (TuModuleOwner* p = RootPatchOf(C))
        if (TuControlBase* r = p->ParentRack()) return r;
    for (TuControlBase* p = C->Parent(); p; p = p->Parent())
        if (dynamic_cast<TuRack*>(p)) return p;
    return nullptr;
}

// The value scale undone (LogScale 1: x^0.25, 2: x²) or applied (1: x⁴, 2: √x).
float UndoScale(int32_t AScale, float X) {
    // fabs keeps pow from returning NaN when rounding leaves a slightly negative input. The two
    // functions are inverses for inputs from 0 up: with scale 1, ApplyScale turns 0.5 into 0.0625
    // and UndoScale brings it back to 0.5. Any scale but 1 and 2 leaves the value linear.
    if (AScale == 1) return std::pow(std::fabs(X), 0.25f);
    if (AScale == 2) return X * X;
    return X;
}
float ApplyScale(int32_t AScale, float X) {
    if (AScale == 1) return X * X * X * X;
    if (AScale == 2) return std::sqrt(std::fabs(X));
    return X;
}

} // namespace

// Milliseconds, from the engine's clock when that service is set and otherwise from the global
// tick count. Take-over only uses differences between two readings.
double TuRemotePanel::Now() const {
    return Services.EngineTimeMs ? Services.EngineTimeMs() : double(TarvoSettings.TickCountMs.load());
}

bool TuRemotePanel::Allowed(uint32_t AAddress) const {
    return !Services.SourceAllowed || Services.SourceAllowed(AAddress);
}

// remoteOn is the master switch, and ActiveMode then narrows it to the state of the rack, of the
// patch's control panel or of the control itself. A mode whose rack or panel cannot be found makes
// the control inactive, while a mode outside 1 to 5 sets no further condition.
bool TuRemotePanel::IsRemoteActive(TuControlBase* C) const {
    if (!C || C->RemoteLine().remoteOn == 0) return false;
    switch (C->RemoteLine().ActiveMode) {
    case 1: {
        TuControlBase* r = RackOf(C);
        return r && r->GetEnabled();
    }
    case 2: {
        TuControlBase* r = RackOf(C);
        return r && r->GetSelected();
    }
    case 3: {
        TuModuleOwner* p = RootPatchOf(C);
        TuControlBase* panel = p ? p->GetControlPanel() : nullptr;
        // Here a patch that is stopping silences its controls even while its panel is still
        // enabled. Mode 4 looks only at the selection.
        return panel && panel->GetEnabled() && !p->StoppedOrStopping();
    }
    case 4: {
        TuModuleOwner* p = RootPatchOf(C);
        TuControlBase* panel = p ? p->GetControlPanel() : nullptr;
        return panel && panel->GetSelected();
    }
    case 5:
        return C->GetEditEnabled();
    default:
        return true;
    }
}

// The final step for every remote change. AEVT, when given, supplies the value and AValue is
// ignored on the immediate path. AAsPosition tells a fader whether the number is a position or a
// value in its own range, and ALength applies only to a fader set by value.
void TuRemotePanel::AddQuantizeLine(TuControlBase* C, const TEVT* AEVT, bool AAsPosition, int32_t ALength,
                                    float AValue) {
    if (!Alive(C)) return;
    const TStandardControlServices& s = StandardControlServices();
    // While the transport runs, a quantized control only has its change queued: nothing is set or
    // highlighted here. With the transport stopped the change is applied at once.
    if (C->RemoteLine().Quantize > 0 && s.TransportRunning && s.TransportRunning()) {
        AddQuantizedChange(C, AEVT, C->RemoteLine().Quantize, C->LookAheadQuantize != 0, AAsPosition, AValue);
        return;
    }
    const float v = AEVT ? AEVT->GetValue() : AValue;
    if (auto* l = dynamic_cast<TuListBox*>(C)) {
        // nearbyint follows the current rounding mode, by default to the nearest even number on a
        // tie: 2.5 selects item 2 and 3.5 selects item 4.
        l->SetDispItemIndex(int32_t(std::nearbyint(v)), true);
        if (l->EVT->Flen != 1) l->EVT->setLen(1);
    } else if (auto* f = dynamic_cast<TuFader*>(C)) {
        if (AAsPosition)
            f->SetFaderPosition(v, true);
        else {
            f->SetValue(v, true);
            if (f->EVT->Flen != ALength) f->EVT->setLen(ALength);
        }
    } else {
        // Neither a list box nor a fader: leave before the highlight, as nothing was set.
        return;
    }
    C->Hilite(true);
}

// With an event the value is in the control's own range; without one, AValue is a fader position.
// The current value is read in the same unit below, so the two can be compared.
void TuRemotePanel::SetRemoteValueWithTakeOver(TuControlBase* C, const TEVT* AEVT, float AValue) {
    // An event of any length but 1 goes straight on: no take-over test, no new LastChageTime and
    // no recording.
    if (AEVT && AEVT->Flen != 1) {
        AddQuantizeLine(C, AEVT, false, 1, 0);
        return;
    }
    auto* f = dynamic_cast<TuFader*>(C);
    if (!f) return;
    const float v = AEVT ? AEVT->GetValue() : AValue;
    // A position is compared as it stands, hence the range of 1; an event's distance is divided by
    // the control's range.
    float c = f->FFaderPosition, r = 1;
    if (AEVT) {
        c = f->EVT->GetValue();
        r = f->EVT->FMax - f->EVT->FMin;
        // A control whose minimum equals its maximum would otherwise cause a division by zero.
        if (r == 0) r = 1;
    }
    // Example: in a range of 0 to 200, a control at 50 that receives 120 is 0.35 away. The test
    // below is written as "not nearer than the threshold", so a NaN distance also counts as far
    // and is held back.
    const double now = Now();
    // Far from the control and not moved remotely for a while: the value waits
    // until the controller comes near.
    if (C->RemoteLine().SoftTakeOver != 0 && now - C->RemoteLine().LastChageTime >= SoftTakeOverHoldMs &&
        !(std::fabs(c - v) / std::fabs(r) < SoftTakeOverThreshold))
        return;
    AddQuantizeLine(C, nullptr, AEVT == nullptr, 1, v);
    // Each accepted value restarts the hold time, so a controller that keeps moving stays in
    // charge even when it jumps further than the threshold.
    C->EditRemoteLine().LastChageTime = now;
    if (const auto& rec = ControlServices().RecordRemoteInput) rec(C, v, 0, 0);
}

// ---- per block ----

void TuRemotePanel::ProcessRecord(TuControlBase* ARack) {
    TRemotePassLock lock(this);
    try {
        // The list covers all racks, so entries of other racks are passed over. An exception ends
        // the pass for the remaining entries, unlike in StopRecord.
        for (const TRemoteListEntry& e : FList[trtRecord])
            if (e.Rack == ARack && Alive(e.control)) e.control->ProcesRecordCurve();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ProcessRecord", E);
    }
}

void TuRemotePanel::StopRecord() {
    TRemotePassLock lock(this);
    for (const TRemoteListEntry& e : FList[trtRecord]) {
        // The try sits inside the loop so that one control that throws does not leave those after
        // it recording.
        try {
            if (Alive(e.control)) e.control->StopRecord();
        } catch (...) {
        }
    }
}

// Copies each source control's value to the control bound to it, but only when the source has
// changed since the last copy. The remembered value lives in the bound control's remote line.
void TuRemotePanel::ProcessBindCtrl() {
    const TRemoteBlockPassLock lock(this);
    // Skipping a block loses no change: the remembered values stay as they were, so the next pass
    // still sees the difference.
    if (!lock.Held) return;
    std::vector<TRemoteListEntry>& list = FList[trtBindCtrl];
    for (size_t i = 0; i < list.size(); ++i) {
        TuControlBase* C = list[i].control;
        auto* self = dynamic_cast<TuParameter*>(C);
        if (!Alive(C) || !IsRemoteActive(C) || C->EditRemoteLine().BindCtrlID.empty()) continue;
        TRemoteLine& r = C->EditRemoteLine();
        TuControlBase* S = r.BindCtrl;
        // The cached source may be gone: asked of the registry, not of its memory.
        if (!IsLive(S) || S->UIDStr() != r.BindCtrlID) {
            int64_t id = 0;
            try {
                // stoll throws on text that is not a number or is too large. The id then stays 0,
                // the registry is not asked, and the bind is removed below.
                id = std::stoll(r.BindCtrlID);
            } catch (...) {
            }
            TuIDList* reg = GetGlobalIDList();
            S = reg && id ? dynamic_cast<TuControlBase*>(reg->GetComponent(id)) : nullptr;
            if (!Alive(S)) {
                // The bind goes; its inspector and panel refresh on the main thread.
                r.BindCtrl = nullptr;
                r.BindCtrlID.clear();
                r.BindCtrlOldValue = BindCtrlNoValue;
                // Stepping back makes the loop's ++i land on the entry that moved into this slot.
                // At index 0 the unsigned i wraps round and ++i brings it back to 0.
                list.erase(list.begin() + std::ptrdiff_t(i--));
                CancelLearnLocked();
                OnMain(C, [](TuControlBase* c) { c->AfterClearLearn(); });
                continue;
            }
            r.BindCtrl = S;
        }
        auto* src = dynamic_cast<TuParameter*>(S);
        if (!src || !self) continue;
        const uint32_t flow = src->EVT->FlowType;
        float a = src->EVT->GetValue();
        // Discrete values are copied as they are, without fitting them to the target's range;
        // inverse applies only to switches.
        if (flow == LISTBOX || flow == TRIGGER || flow == SWITCH) {
            if (flow == SWITCH && r.inverse) a = 1 - a;
            if (a == r.BindCtrlOldValue) continue;
            r.BindCtrlOldValue = a;
            self->SetValue(a, false);
        } else if (flow == COLOR) {
            // Colours have their own remembered field and ignore inverse.
            const TAlphaColor col = src->EVT->GetColorValue();
            if (col == r.BindCtrlOldColor) continue;
            r.BindCtrlOldColor = col;
            self->SetColorValue(col, -1);
        } else if (flow & ALL_DATA) {
            // The value travels as a scale-free fraction. Example: a linear source at 50 in 0 to
            // 200 gives 0.25; a target of 10 to 20 with LogScale 2 makes that 0.5 and is set to
            // 15. A source with an empty range counts as 0.
            const float range = src->EVT->FMax - src->EVT->FMin;
            a = range != 0 ? (a - src->EVT->FMin) / range : 0;
            if (r.inverse) a = 1 - a;
            a = UndoScale(src->LogScale, a);
            if (a == r.BindCtrlOldValue) continue;
            // Remembered before the target's scale is applied, so the comparison depends only on
            // the source and on inverse.
            r.BindCtrlOldValue = a;
            a = ApplyScale(self->LogScale, a);
            self->SetValue(self->EVT->FMin + a * (self->EVT->FMax - self->EVT->FMin), false);
        } else {
            continue;
        }
        // Reached only after a real change, since the unchanged cases have already gone on to the
        // next entry.
        C->Hilite(true);
    }
}

// Works in place on E, whose values are expected as fractions from 0 to 1. The mapper bends them
// first, then they are stretched: 0.25 in a range of 10 to 50 becomes 20.
void TuRemotePanel::MapIntoRange(TEVT& E, const TuParameter& P) {
    const TRemoteLine& r = P.RemoteLine();
    const TControlServices& svc = ControlServices();
    if (r.Mapper && r.MapperCurve != 2 && svc.MapperProcessSingleValue)
        for (int32_t i = 0; i < E.Flen; ++i)
            svc.MapperProcessSingleValue(r.Mapper, E.Pvalue[i]);
    E.Mult(P.EVT->FMax - P.EVT->FMin);
    E.Add(P.EVT->FMin);
}

// Takes no lock of its own; RefreshAllBindBusIndex holds the remote lock around it.
void TuRemotePanel::RefreshBindBusIndex(TuControlBase* C) {
    if (!Alive(C)) return;
    TRemoteLine& r = C->EditRemoteLine();
    r.BindBusIndex = BoundBusIndex(r.BindBusString, r.BindBusIndex);
}

void TuRemotePanel::RefreshAllBindBusIndex() {
    TRemotePassLock lock(this);
    for (const TRemoteListEntry& e : FList[trtBindBus])
        RefreshBindBusIndex(e.control);
}

void TuRemotePanel::ProcessBindBus() {
    const TRemoteBlockPassLock lock(this);
    if (!lock.Held) return;
    const uint64_t now = TarvoSettings.EngineCount;
    // By index: setting a control may change the list.
    for (size_t i = 0; i < FList[trtBindBus].size(); ++i) {
        TuControlBase* C = FList[trtBindBus][i].control;
        if (!Alive(C)) continue;
        TRemoteLine& r = C->EditRemoteLine();
        // The bus found when the control was bound (or the bus list last
        // changed, RefreshAllBindBusIndex): never another of its name from here.
        const int32_t id = r.BindBusIndex;
        TBusRec* bus = id >= 0 ? BusAt(id) : nullptr;
        // A first, cheap look without the bus lock; destroyed is read again below once the lock is
        // held.
        if (!bus || bus->destroyed || !IsRemoteActive(C)) continue;
        bool recent = false, channels = false;
        std::string name;
        {
            // The lock covers only the reads. Tracing, fetching the values and setting the control
            // all happen after it is released.
            TBusLock l(*bus);
            // Only a bus written within the last two counts is followed: at count 100 a last
            // change at 98 passes and one at 97 does not. The Id test rejects a slot that now
            // holds another bus.
            recent = !bus->destroyed && bus->Id == id && bus->LastCountChanged + 2 >= now;
            channels = bus->nbChannels > 0;
            if (recent && !channels) name = bus->Name;
        }
        if (!recent) continue;
        if (!channels) {
            TraceWarning("invalid audio bus channel in " + name);
            continue;
        }
        // An empty result is skipped because the lines below read and write the first value.
        // EVTTmpBind is one scratch event reused for each entry.
        if (!GetBusEVT(id, 0, EVTTmpBind) || EVTTmpBind.Flen < 1) continue;
        if (r.inverse) EVTTmpBind.Pvalue[0] = 1 - EVTTmpBind.Pvalue[0];
        if (dynamic_cast<TuPanel*>(C)) {
            // Inverse has already been applied. Exactly 0.5 turns the panel off.
            SetPanelEnabled(C, EVTTmpBind.Pvalue[0] > 0.5f);
        } else if (auto* p = dynamic_cast<TuParameter*>(C)) {
            if (auto* b = dynamic_cast<TuButton*>(C)) b->SetOFFValue();
            // The control's scale works on the fraction, so it must come before MapIntoRange
            // stretches the value to the control's range.
            EVTTmpBind.Pvalue[0] = ApplyScale(p->LogScale, EVTTmpBind.Pvalue[0]);
            MapIntoRange(EVTTmpBind, *p);
            SetRemoteValueWithTakeOver(C, &EVTTmpBind, 0);
        }
        // The colour and highlight show bus activity: they are set even when take-over has held
        // the value back.
        C->HilitedColor = GetBusBindColor(id, C->HilitedColor);
        C->Hilite(true);
    }
}

void TuRemotePanel::ProcessTimecode(double APrevious, double ATime) {
    // The window excludes its start and includes its end, so a time on the border of two adjoining
    // passes fires once. A time of 0 means none is set. After a jump from 1000 to 5000, 4600 still
    // fires, but 4500 and 2000 are too old. A jump backwards fires nothing.
    auto fires = [&](float T) { return T != 0 && APrevious < T && T <= ATime && ATime - T < 500; };
    TRemotePassLock lock(this);
    for (const TRemoteListEntry& e : FList[trtTimecode]) {
        TuControlBase* C = e.control;
        if (!Alive(C) || !IsRemoteActive(C)) continue;
        auto* f = dynamic_cast<TuFader*>(C);
        if (!f) continue;
        // A trigger uses only TimeCodeIn. These changes skip soft take-over but still go through
        // quantize.
        if (C->CanTimecodeLearnTrigger) {
            if (!fires(C->RemoteLine().TimeCodeIn)) continue;
            if (auto* b = dynamic_cast<TuButton*>(C)) b->SetOFFValue();
            AddQuantizeLine(C, nullptr, false, 1, f->EVT->FMax);
        } else if (C->CanTimecodeLearnSwitch) {
            // When both times fall in the same pass, TimeCodeIn wins and the switch goes to its
            // maximum.
            if (fires(C->RemoteLine().TimeCodeIn))
                AddQuantizeLine(C, nullptr, false, 1, f->EVT->FMax);
            else if (fires(C->RemoteLine().TimeCodeOut))
                AddQuantizeLine(C, nullptr, false, 1, f->EVT->FMin);
        }
    }
}

// ---- feedback ----

namespace {

// A control's value for the controller, 0 to 1 for faders.
float NormalizedFeedback(TuControlBase* C, float c) {
    // Index 3 of 4 items gives 0.75. An empty list has no index to divide, so the raw value is
    // returned.
    if (auto* l = dynamic_cast<TuListBox*>(C))
        return l->Count() > 0 ? float(l->getItemIndex()) / float(l->Count()) : c;
    if (auto* s = dynamic_cast<TuSwitch*>(C)) return s->IsOn() ? 1.0f : 0.0f;
    if (auto* f = dynamic_cast<TuFader*>(C)) {
        const float range = f->EVT->FMax - f->EVT->FMin;
        const float n = range != 0 ? (c - f->EVT->FMin) / range : 0;
        // Undoing the scale gives the fader's place rather than its value: with LogScale 1 and a
        // range of 0 to 1, a value of 0.0625 is reported as 0.5.
        return UndoScale(f->LogScale, n);
    }
    return c;
}

} // namespace

namespace {

// The feedback outputs, which the devices panel rebuilds under the remote lock.
bool HasMidiFeedbackOutputs(const TObject* AContext) {
    const TuList<TMidiOutDevice>* out = TarvoSettings.MIDIRemoteOutDevicesList;
    if (!out) return false;
    TRemotePassLock lock(AContext);
    return out->Count() > 0;
}

} // namespace

bool TuRemotePanel::HasSendsPending() const {
    // MIDI needs both a bound control and an open output; for OSC a bound control is enough.
    return (Count(trtMidi) > 0 && HasMidiFeedbackOutputs(this)) || Count(trtOsc) > 0;
}

void TuRemotePanel::TrySendMIDIProc() {
    const TuList<TMidiOutDevice>* out = TarvoSettings.MIDIRemoteOutDevicesList;
    TRemotePassLock lock(this);
    if (!out || out->Count() == 0) return;
    try {
        for (const TRemoteListEntry& e : FList[trtMidi]) {
            TuControlBase* C = e.control;
            auto* p = dynamic_cast<TuParameter*>(C);
            if (!Alive(C) || !p || !IsRemoteActive(C)) continue;
            TRemoteLine& r = C->EditRemoteLine();
            const float c = p->EVT->GetValue();
            if (c == r.OldControlValueMIDI) continue;
            // Remembered even when the control is not motorized, so switching Motorized on sends
            // nothing until the value next changes or an update is forced.
            r.OldControlValueMIDI = c;
            if (!r.Motorized) continue;
            // Clamped so that a raw or out-of-range value cannot wrap when narrowed to a byte.
            const float n = std::clamp(NormalizedFeedback(C, c), 0.0f, 1.0f);
            SendCodeTmp.Channel = uint8_t(r.MIDIChan);
            SendCodeTmp.Msg = uint8_t(r.MIDICtrl);
            if (r.MIDICtrl == 224) {
                const int32_t m = int32_t(n * float(PitchBendFullScale));
                SendCodeTmp.Data1 = uint8_t(m % 127);
                SendCodeTmp.Data2 = uint8_t(m / 127);
            } else {
                SendCodeTmp.Data1 = uint8_t(r.MIDICtrlNum);
                // Truncated, not rounded: 0.5 gives 63, and only a full 1 gives 127.
                SendCodeTmp.Data2 = uint8_t(int32_t(n * 127));
            }
            // Output is limited to one device name only if feedback to all is off, names are
            // memorized at learn and this control has one.
            const bool all = TarvoSettings.MIDIFeedbackToAll.IsOn() ||
                             !TarvoSettings.MIDIMemorizeDeviceNameInlearn.IsOn() || r.MIDIDeviceName.empty();
            for (int32_t i = 0; i < out->Count(); ++i) {
                const TMidiOutDevice& d = (*out)[i];
                if (!all && d.deviceName != r.MIDIDeviceName) continue;
                if (Services.MIDISendOut)
                    Services.MIDISendOut(d.ID, SendCodeTmp);
                else
                    MIDISendOut(d.ID, SendCodeTmp);
            }
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "TrySendMIDIProc", E);
    }
}

void TuRemotePanel::TrySendOSCProc() {
    TRemotePassLock lock(this);
    for (const TRemoteListEntry& e : FList[trtOsc]) {
        TuControlBase* C = e.control;
        auto* p = dynamic_cast<TuParameter*>(C);
        // OSCFeedback is tested before the comparison, so while it is off the remembered value
        // stays old. A change made meanwhile is sent once it is switched on.
        if (!Alive(C) || !p || !C->EditRemoteLine().OSCFeedback || !IsRemoteActive(C)) continue;
        TRemoteLine& r = C->EditRemoteLine();
        const float c = p->EVT->GetValue();
        if (c == r.OldControlValueOSC) continue;
        float v = c;
        // Mode 1 sends a fraction of the range, 30 in 10 to 50 giving 0.5; other modes send the
        // raw value. The control's LogScale is not undone here.
        if (r.OscMode == 1) {
            const float range = p->EVT->FMax - p->EVT->FMin;
            v = range != 0 ? (c - p->EVT->FMin) / range : 0;
        }
        r.OldControlValueOSC = c;
        const std::string host = NetworkPolicy.SHAREBroadcastAddress;
        // Clamped before narrowing, since 70000 would otherwise wrap to port 4464.
        const uint16_t port = uint16_t(std::clamp(r.OSCFeedbackPort, 0, 65535));
        const std::string address = r.OSCMessage.substr(0, 255);
        if (Services.SendOscFloatValue) {
            Services.SendOscFloatValue(address, v, host, port, true);
        } else if (TGFlQueue<TOSCPaketToSend>* q = NetworkPolicy.OSCOutQueue) {
            TOSCPaketToSend packet;
            packet.bytes = OscEncode(address, &v, 1, false);
            packet.broadcast = true;
            packet.DestHost = host;
            packet.DestPort = port;
            q->push(packet);
        }
    }
}

// Overwrites the remembered value chosen by AField, so the next send pass sees a difference and
// sends again. Inactive controls are left alone.
void TuRemotePanel::MarkSendAgain(TRemoteTypes AKind, float TRemoteLine::*AField) {
    {
        TRemotePassLock lock(this);
        for (const TRemoteListEntry& e : FList[AKind])
            if (Alive(e.control) && IsRemoteActive(e.control))
                e.control->EditRemoteLine().*AField = RemoteSendAgainMarker;
    }
    // Called after the inner scope has released the lock, so a woken sender does not have to wait
    // for this thread.
    if (Services.WakeFeedback) Services.WakeFeedback();
}

void TuRemotePanel::forceMIDIUpdate() {
    MarkSendAgain(trtMidi, &TRemoteLine::OldControlValueMIDI);
}

void TuRemotePanel::forceOSCUpdate() {
    MarkSendAgain(trtOsc, &TRemoteLine::OldControlValueOSC);
}

// Chooses controls by their rack being enabled, whatever their ActiveMode; TrySendMIDIProc still
// applies IsRemoteActive before anything goes out.
void TuRemotePanel::forceMIDIUpdateForActiveGridRacks() {
    int marked = 0;
    {
        TRemotePassLock lock(this);
        for (const TRemoteListEntry& e : FList[trtMidi])
            if (TuControlBase* r = Alive(e.control) ? RackOf(e.control) : nullptr; r && r->GetEnabled()) {
                e.control->EditRemoteLine().OldControlValueMIDI = RemoteSendAgainMarker;
                ++marked;
            }
    }
    // With nothing marked there is nothing to send, so neither the trace nor the wake-up happens.
    if (marked == 0) return;
    TraceToPanel(tarvo::Translate("trace_remote_update"), false, tmTraceAndLog);
    if (Services.WakeFeedback) Services.WakeFeedback();
}

} // namespace tarvo
