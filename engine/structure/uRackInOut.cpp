/*
 * Mixes audio, video, MIDI and SysEx between a strip's listed devices and its own buses, where the
 * VU meters' event buffers serve as the audio buses. An input strip gathers its items' sources
 * into those buses and then applies its gain in place; an output strip leaves its buses unscaled
 * and sends them on to devices with the gain folded into each item's coefficient. Process adds to
 * the buses without emptying them, so ClearVuMeters has to run before a new block is mixed.
 * Devices and VuMeters change under the rack lock, and the strip gain crosses threads as one
 * atomic float. When sources come, go or return after loading, the binding methods relink the
 * items by pointer, id or caption and then bring the bus count up to date.
 */
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackGainFader.h"

#include <algorithm>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/services/uIDList.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uModuleNode.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRackStripItem.h"

namespace tarvo {

namespace {

// Given to SmoothValueToEVT for a running gain; a strip in its first blocks passes 0 instead (see
// GetSmooth).
constexpr float StripSmoothFactor = 0.9995f;

TuPatch* DevicePatch(const TuItemDeviceRackInOut* it) {
    return it ? it->SrcPatch() : nullptr;
}

bool Contains(const std::vector<int32_t>& v, int32_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// The "sysex" inlet of a MIDI input port module, when it has one.
TEVT* PortSysExEVT(TPatchNode* n) {
    // A node that is not a module node gives null, and ProcessMIDIOut then skips SysEx for that
    // port.
    auto* mn = dynamic_cast<TModuleNode*>(n);
    if (!mn) return nullptr;
    TuFader* f = mn->Module()->findFaderByCaption("sysex");
    return f ? f->EVT : nullptr;
}

} // namespace

// Both policies must agree. While this is false, ClearVuMeters and ResetVuMeters leave the video
// buses alone and ProcessIn mixes no video.
bool StripVideoActive() {
    return VideoPolicy.VideoActive && !KioskPolicy.ModeNoVideo;
}

// VuMeters is still empty here. The gain fader receives the vector's address, so it follows the
// meters that SetNbVuMeter adds or frees later, and the vector must stay at that address for the
// fader's lifetime.
TuRackInOutPanel::TuRackInOutPanel(TuComponent* AOwner, TuRackStripHost* AHost, float L, float T, float W,
                                   float H, TRackInOutType Atyp)
    : TuPanel(AOwner, L, T, W, H), ftyp(Atyp), FHost(AHost) {
    MinWidth = MinimizedWidth = 114;
    const bool output = Atyp == tisOutput;
    MIDIVumeter = TuFader::CreateMIDIVumeter(this, "midi", 0, 0);
    MIDIVumeter->CallBackID = -1;
    for (TuFader*& v : VideoVumeter) {
        v = TuFader::CreateBitMapFader(this, "video", 0, 0);
        v->CallBackID = -1;
    }
    Gain = TuRackGainFader::CreateRackGainSlider(this, "gain", 0, 0, this, &VuMeters, output);
    Gain->SavedName = "gain";
    Gain->CallBackID = idStripGain;
    // A gain change reaches the strip at once, so the next block already uses it.
    Gain->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // The other callback is emptied so that one gain change does not run CallBack by two routes.
    Gain->CallBackProc = {};
    Coeffgain = 1.0f;
    // Input strips get no switches, which is why code shared by both kinds tests Mute, Solo and
    // Onoff for null before using them.
    if (output) CreateSoloAndMuteSwitch();
    GlobalSysEx.evt.create(this, 0);
    // Length 0 means "no message": ProcessMIDIOut tests Flen > 0 to decide whether there is SysEx
    // to send.
    GlobalSysEx.evt.setLen(0);
}

// Builds the strip with no host first and then gives it one of its own. FOwnHost holds the
// ownership, while FHost is the plain pointer that the methods use, whether the host is owned or
// passed in.
TuRackInOutPanel::TuRackInOutPanel(TuRack& ARack, TRackInOutType Atyp)
    : TuRackInOutPanel(nullptr, nullptr, 0, 0, 114, 70, Atyp) {
    FOwnHost = MakeRackHost(ARack);
    FHost = FOwnHost.get();
}

// The rack takes ownership through the unique_ptr, so the returned pointer is a borrowed one.
// AddStereoOut has to follow AddOutDevice, because only then can FirstOut tell whether this strip
// is the main output; a second output strip starts with no device.
TuRackInOutPanel* CreateRackStrip(TuRack& ARack, TRackInOutType ATyp) {
    auto s = std::make_unique<TuRackInOutPanel>(ARack, ATyp);
    TuRackInOutPanel* p = s.get();
    if (ATyp == tisInput) {
        ARack.AddInDevice(std::move(s));
    } else {
        ARack.AddOutDevice(std::move(s));
        // The main output plays through the first audio output device.
        if (ARack.FirstOut() == p) p->AddStereoOut();
    }
    return p;
}

// The loop walks a copy of the list, so a change to Devices while an item is being deleted cannot
// upset the iteration.
TuRackInOutPanel::~TuRackInOutPanel() {
    // Items first: they unlink their partners and leave the solo list.
    for (TuItemDeviceRackInOut* it : std::vector<TuItemDeviceRackInOut*>(Devices))
        delete it;
    Devices.clear();
    // SetNbVuMeter creates the meters with a null owner, so the strip has to delete them itself.
    for (TuVuMeter* m : VuMeters)
        delete m;
    VuMeters.clear();
}

// One lambda builds the three switches: ON starts at 1, M and S at 0. The on/off switch is of its
// own class and needs rackIO to reach the strip; the other two are plain switches.
void TuRackInOutPanel::CreateSoloAndMuteSwitch() {
    auto make = [&](const std::string& capt, intptr_t id, float def) -> TuSwitch* {
        TuSwitch* s = nullptr;
        if (id == idStripOnOff) {
            auto* rs = TuSwitch::CreateSwitch<TuRackOnOffSwitch>(this, capt, 0, 0);
            rs->rackIO = this;
            s = rs;
        } else {
            s = TuSwitch::CreateSwitch(this, capt, 0, 0);
        }
        s->DefaultValue = def;
        // Set without a callback, because building a strip must not enable its rack or touch its
        // gain.
        s->SetValueNoCallBack(def);
        s->CallBackID = id; // queued to the strip's CallBack
        return s;
    };
    Onoff = make("ON", idStripOnOff, 1);
    Onoff->SavedName = "ON";
    Mute = make("M", idStripMute, 0);
    Solo = make("S", idStripSolo, 0);
}

// The caption is composed at each call, so it follows a renamed rack: "Drums" reads "Drums in" or
// "Drums out".
std::string TuRackInOutPanel::GetCaption() const {
    // A module's further strip carries a caption of its own.
    if (FHost && !IsAdditional)
        return FHost->RackControl()->GetCaption() + (ftyp == tisInput ? " in" : " out");
    return TuPanel::GetCaption();
}

// With no host there is no lock to take, and this and UnlockRack both do nothing. FHost must
// therefore stay the same between the two calls of a pair.
void TuRackInOutPanel::LockRack() {
    if (FHost) Lock(FHost->RackLocker(), this);
}

void TuRackInOutPanel::UnlockRack() {
    if (FHost) UnLock(FHost->RackLocker());
}

// Turns the fader's decibels into a linear factor: 0 dB gives 1, -6 dB about 0.5, and a mute
// forces 0 whatever the fader says. Relaxed order is enough since the float stands alone and
// announces no other data.
void TuRackInOutPanel::RecomputeCoeffGain() {
    float c = DBToGain(Gain->EVT->GetValue());
    if (Mute && Mute->IsOn()) c = 0;
    Coeffgain.store(c, std::memory_order_relaxed);
}

// WParam carries the id of the control that sent the message, and a nonzero LParam goes to the
// base class only. Gain and mute share a case because both feed the one coefficient.
void TuRackInOutPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    switch (WParam) {
    case idStripGain:
    case idStripMute:
        RecomputeCoeffGain();
        Gain->uFullPaint();
        break;
    // The strip's solo is copied onto its items, so it overrides what they were set to one by one.
    // Items without a solo switch are passed over.
    case idStripSolo:
        for (TuItemDeviceRackInOut* it : Devices)
            if (it->Solo) it->Solo->SetValue(Solo && Solo->IsOn() ? 1.0f : 0.0f, true);
        break;
    case idStripClear:
        ClearDevices();
        break;
    case idStripReorder:
        ReorderChilds();
        break;
    case idStripOnOff:
        if (FHost && Onoff) FHost->SetRackEnabled(Onoff->EVT->GetValue() == 1.0f);
        break;
    default:
        break;
    }
}

// ---- Per block ----

float TuRackInOutPanel::GetSmooth() const {
    // The factor is 0 while the rack's block counter is at most 1, and StripSmoothFactor
    // afterwards. A strip without a host has no counter and uses StripSmoothFactor from the start.
    return FHost && FHost->RackProcessCounter() <= 1 ? 0.0f : StripSmoothFactor;
}

// Product of the strip's VCA, its fader and mute, and the host's two grid factors: 0.5 * 1 * 0.5 *
// 1 gives 0.25. ProcessOut uses it for its meters and devices, and another rack's ProcessIn uses
// it when it listens to this strip after the fader.
float TuRackInOutPanel::GetMainGainOut() const {
    float g = Gain->RemoteLine().VCACoeff * Coeffgain.load(std::memory_order_relaxed);
    if (FHost) g *= FHost->RackGridFadeCoeff() * FHost->RackGridAudioVolumeCoeff();
    return g;
}

// Empties the buffers that carry the signal. The positions shown on the meters are a separate
// matter, handled by ResetVuMeters.
void TuRackInOutPanel::ClearVuMeters() {
    for (TuVuMeter* m : VuMeters)
        m->EVT->ClearAudio();
    if (StripVideoActive())
        for (TuFader* v : VideoVumeter)
            v->EVT->Clear();
}

void TuRackInOutPanel::ClearAndResetVuMeters() {
    ClearVuMeters();
    ResetVuMeters();
    // The strip's meters are drawn from their published readings: the silence
    // is published and drawn at once, or the last block's level stays shown.
    // Their decaying peaks and held peaks start over too.
    for (TuVuMeter* m : VuMeters) {
        m->SetToZero();
        m->EVT->FAudioPeak = 0;
        m->lastPeak = 0;
    }
    // Comes last because it works from the readings zeroed above; run earlier, it would still find
    // the old peaks.
    if (TuRackGainFader* g = MasterGain()) g->uFullpaintIfRMSchanged();
}

void TuRackInOutPanel::ResetVuMeters() {
    for (TuVuMeter* m : VuMeters)
        m->ForceFaderPositionNoCallBack(0);
    if (StripVideoActive())
        for (TuFader* v : VideoVumeter)
            v->ForceFaderPositionNoCallBack(0);
}

// Scales the buses in place, so whoever reads an input strip's bus after ProcessIn gets post-gain
// audio. Unlike GetMainGainOut it leaves out the host's grid factors; ProcessIn has already
// applied the items' own grid factors in their coefficients.
void TuRackInOutPanel::ApplyMainGainIn() {
    const float c = Coeffgain.load(std::memory_order_relaxed) * Gain->RemoteLine().VCACoeff;
    for (TuVuMeter* m : VuMeters)
        m->EVT->Mult(c);
}

// Adds ASrc times ACoeff onto ABus. A silent or empty source returns before the bus is touched. A
// bus whose length is not the block size is cleared first, and no more than the source holds is
// mixed: 64 samples in a block of 128 change only the first 64 of the bus.
void TuRackInOutPanel::AddWithCoeff(const TEVT& ASrc, TEVT& ABus, const TEVT& ACoeff) {
    if (ASrc.Flen <= 0 || ASrc.isSilence()) return;
    const int32_t N = EVTBlockSize();
    if (ABus.Flen != N) ABus.ClearAudio();
    const int32_t n = std::min(ASrc.Flen, N);
    uVectorMPYADDENV(ASrc.Pvalue, ABus.Pvalue, ACoeff.Pvalue, n, ACoeff.Flen);
}

void TuRackInOutPanel::Process() {
    if (ftyp == tisInput)
        ProcessIn();
    else
        ProcessOut();
}

// The order matters: items are summed first, the master gain then scales that sum once, and the
// meter step comes last so that it measures the level after the gain.
void TuRackInOutPanel::ProcessIn() {
    // 1. MIDI of the listed devices.
    // A strip without MIDI devices has no buffer to fill (UpdateMIDIDevicesList
    // makes it for one that has).
    int32_t n = 0;
    // The buffer is refilled from index 0 and its length set to n, so what it held before this
    // block is gone. With a list of {3}, messages from devices 3, 5, 3 leave two. Past Capacity
    // the remaining messages are not taken.
    if (TGlobalMIDIEvt* own = GlobalMIDI.Find()) {
        const TGlobalMIDIEvt& in = TarvoSettings.GlobalWorkspaceMIDIin;
        if (!MIDIDevicesID.empty())
            for (int32_t i = 0; i < in.len && n < TGlobalMIDIEvt::Capacity; ++i)
                if (Contains(MIDIDevicesID, in.payload[size_t(i)].deviceID))
                    own->payload[size_t(n++)] = in.payload[size_t(i)];
        own->len = n;
    }
    if (n > 0) MIDIVumeter->AllumeMIDIorBitmap();
    // 2. SysEx.
    const TGlobalSysExEvt& sx = TarvoSettings.GlobalWorkspaceSysExIn;
    // Only a message from a listed device is copied. Otherwise the length goes to 0, so that a
    // message from an earlier block is not taken for a new one.
    if (sx.evt.isValid() && sx.evt.Flen > 0 && Contains(MIDIDevicesID, sx.deviceID)) {
        sx.evt.copyto(GlobalSysEx.evt);
        GlobalSysEx.deviceID = sx.deviceID;
        MIDIVumeter->AllumeMIDIorBitmap();
    } else {
        GlobalSysEx.evt.setLen(0);
    }
    // 3. Items.
    const int32_t buses = BusCount();
    // Read once, so that the items of one block agree on whether video is mixed.
    const bool video = StripVideoActive();
    // The sources are tried in a fixed order: a patch, then a grid line, then another rack. The
    // first one found decides how the item is mixed.
    for (TuItemDeviceRackInOut* it : Devices) {
        if (it->GetEnabled()) {
            if (TuPatch* p = DevicePatch(it)) {
                // A patch that is stopping or whose panel is disabled adds nothing, and its
                // smoothed coefficient stays where it was.
                if (p->AboutToStop == 0 && p->PanelEnabled()) {
                    const float target = it->GetCoeffGain() * it->GridFadeCoeff * it->GridAudioVolumeCoeff;
                    // Done once per item and not per channel: OldCoeff carries the smoothing from
                    // block to block, so a call for each channel would advance it several times in
                    // one block.
                    SmoothValueToEVT(it->OldCoeff, it->CurrCoeff, target, it->GetSmooth());
                    const int32_t nOut = p->PortCount(pkAudioOutPort);
                    // Ports count from 1 and buses from 0, so port 1 feeds bus 0. Ports beyond the
                    // last bus are dropped: with two buses, a third port is not heard.
                    for (int32_t k = 1; k <= nOut && k - 1 < buses; ++k)
                        if (TPatchNode* port = p->Port(pkAudioOutPort, k))
                            if (TEVT* e = port->NodePortEVT())
                                AddWithCoeff(*e, *VuMeters[size_t(k - 1)]->EVT, it->CurrCoeff);
                    if (video) {
                        const int32_t nv = std::min(p->PortCount(pkVideoOutPort), StripVideoBuses);
                        for (int32_t k = 1; k <= nv; ++k)
                            if (TPatchNode* port = p->Port(pkVideoOutPort, k))
                                if (TEVT* e = port->NodePortEVT(); e && e->Flen > 0)
                                    VideoVumeter[size_t(k - 1)]->EVT->ConcatEVT(*e);
                    }
                }
            } else if (TRackLineSource* l = it->SrcLineSource()) {
                SmoothValueToEVT(it->OldCoeff, it->CurrCoeff,
                                 it->GetCoeffGain() * it->GridFadeCoeff * it->GridAudioVolumeCoeff,
                                 it->GetSmooth());
                // The callback captures nothing and gets its data through a void pointer, so this
                // struct carries what it needs. It lives on the stack, so the callbacks have to
                // finish before ForEachLineChannel returns.
                struct TAdd {
                    TuRackInOutPanel* Strip;
                    const TEVT* Coeff;
                    int32_t Buses;
                } add{this, &it->CurrCoeff, buses};
                l->ForEachLineChannel(
                    [](void* ACtx, int32_t k, const TEVT& AChannel) {
                        // Line channels count from 0, unlike ports, so k is the bus index as it
                        // stands.
                        auto& a = *static_cast<TAdd*>(ACtx);
                        if (k < a.Buses) AddWithCoeff(AChannel, *a.Strip->VuMeters[size_t(k)]->EVT, *a.Coeff);
                    },
                    &add);
            } else if (TuRackStripHost* h = it->SrcRackHost(); h && h->RackEnabled()) {
                // Reads the buses of the other rack's first output strip, so that rack has to be
                // processed before this one to deliver the current block. Changes to the item list
                // call NeedCalcProcessOrder for that reason.
                TuRackInOutPanel* s = h->FirstOutStrip();
                if (s) {
                    if (video)
                        for (int32_t k = 0; k < StripVideoBuses; ++k)
                            if (s->VideoVumeter[size_t(k)]->EVT->Flen > 0)
                                VideoVumeter[size_t(k)]->EVT->ConcatEVT(*s->VideoVumeter[size_t(k)]->EVT);
                    TuItemDeviceRackInOut* partner = it->PendingItem;
                    // The partner is the matching item in the other rack, and that rack can remove
                    // it, hence the IsLive test. Audio needs a partner; the video above passes
                    // without one.
                    if (partner && IsLive(partner)) {
                        float target = it->GetCoeffGain() * partner->GetCoeffGain() * it->GridFadeCoeff *
                                       it->GridAudioVolumeCoeff;
                        float factor = it->GetSmooth();
                        // The other strip's buses are unscaled, so its gain is applied here unless
                        // the partner is set to pre-fader. With item 0.5, partner 1, both item
                        // grid factors 1 and strip gain 0.5, the target is 0.25 after the fader
                        // and 0.5 before it.
                        if (!(partner->PreFader && partner->PreFader->IsOn())) {
                            target *= s->GetMainGainOut();
                            // Replaces the item's own factor in the post-fader case: 0 for an item
                            // just activated or a source rack in its first blocks, so the
                            // smoothing there also depends on the other rack's state.
                            factor =
                                it->JustActivated || h->RackProcessCounter() < 2 ? 0.0f : StripSmoothFactor;
                        }
                        SmoothValueToEVT(it->OldCoeff, it->CurrCoeff, target, factor);
                        const int32_t m = std::min(buses, s->BusCount());
                        for (int32_t k = 0; k < m; ++k)
                            AddWithCoeff(*s->VuMeters[size_t(k)]->EVT, *VuMeters[size_t(k)]->EVT,
                                         it->CurrCoeff);
                    }
                }
            }
        }
        // Cleared for disabled items too, so the mark lasts for one pass of the loop at most.
        it->JustActivated = false;
    }
    // 4. Master gain: the input buses hold post-gain audio.
    ApplyMainGainIn();
    // The meters' level step, on the strip's display ticks only.
    if (needCptRefresh()) MasterGain()->uFullpaintIfRMSchanged();
}

void TuRackInOutPanel::ProcessOut() {
    // 1. The meters show the level after the strip gain; the buses stay unscaled.
    const float g = GetMainGainOut();
    for (TuVuMeter* m : VuMeters)
        m->GlobalMPYfactor = g;
    // 2. Items.
    const int32_t buses = BusCount();
    // Handles audio and video output devices; MIDI outputs are served by ProcessMIDIOut. Video
    // frames are passed on without any gain.
    for (TuItemDeviceRackInOut* it : Devices) {
        if (it->GetEnabled() && IsLive(it)) {
            if (TuPatch* p = DevicePatch(it)) {
                const TPatchType t = p->PatchType();
                if (t == ptVideoOutDevice) {
                    const int32_t nv = std::min(p->PortCount(pkVideoInPort), StripVideoBuses);
                    for (int32_t k = 1; k <= nv; ++k)
                        if (TPatchNode* port = p->Port(pkVideoInPort, k))
                            if (TEVT* e = port->NodePortEVT()) ConcatFromVideoVuMeter(*e, k);
                } else if (t == ptAudioOutDevice) {
                    float target = it->GetCoeffGain() * it->GridFadeCoeff * it->GridAudioVolumeCoeff;
                    // A pre-fader item leaves out the strip gain and therefore also the strip's
                    // mute. With item gain 0.5, both grid factors 1 and g 0.5, the target is 0.25,
                    // or 0.5 when pre-fader.
                    if (!(it->PreFader && it->PreFader->IsOn())) target *= g;
                    SmoothValueToEVT(it->OldCoeff, it->CurrCoeff, target, it->GetSmooth());
                    const int32_t nIn = p->PortCount(pkAudioInPort);
                    // Port k takes bus k - 1. A port for which AudioInToWrite gives no buffer is
                    // skipped.
                    for (int32_t k = 1; k <= nIn && k - 1 < buses; ++k)
                        if (TEVT* e = p->AudioInToWrite(k)) AddFromAudioVuMeter(k - 1, *e, &it->CurrCoeff);
                }
            }
        }
        it->JustActivated = false;
    }
    // 3, 4. MIDI and SysEx.
    ProcessMIDIOut();
    if (needCptRefresh()) MasterGain()->uFullpaintIfRMSchanged();
}

// Sends the collected messages to the MIDI inputs of each enabled MIDI output device, then empties
// both buffers whether or not a device took them, so nothing is sent again in the next block.
void TuRackInOutPanel::ProcessMIDIOut() {
    TGlobalMIDIEvt* own = GlobalMIDI.Find();
    const int32_t n = own ? own->len : 0;
    const bool sysex = GlobalSysEx.evt.Flen > 0;
    if (n > 0 || sysex) {
        MIDIVumeter->AllumeMIDIorBitmap();
        for (TuItemDeviceRackInOut* it : Devices) {
            if (!it->GetEnabled()) continue;
            TuPatch* p = DevicePatch(it);
            if (!p || p->PatchType() != ptMIDIOutDevice) continue;
            const int32_t nIn = p->PortCount(pkMIDIInPort);
            for (int32_t k = 1; k <= nIn; ++k) {
                TPatchNode* port = p->Port(pkMIDIInPort, k);
                if (!port) continue;
                if (TEVT* e = port->NodePortEVT(); e && n > 0) {
                    // Appends behind what other strips have already written; a negative length
                    // counts as 0. With 2 messages present and n = 3, the length becomes 5 and
                    // indexes 2 to 4 are filled.
                    const int32_t start = std::max(e->Flen, 0);
                    e->setLen(start + n);
                    for (int32_t i = 0; i < n; ++i)
                        e->SetMIDIArrayValue(start + i, own->payload[size_t(i)].midi);
                }
                // SysEx is copied over the inlet's content and not appended as the short messages
                // are.
                if (sysex)
                    if (TEVT* s = PortSysExEVT(port)) GlobalSysEx.evt.copyto(*s);
            }
        }
    }
    if (own) own->len = 0;
    if (sysex) GlobalSysEx.evt.setLen(0);
}

// ---- Bus access ----

TEVT* TuRackInOutPanel::AudioBus(int32_t Anum) const {
    // The one range check for the audio bus methods: numbers count from 0, and one out of range
    // gives null.
    return Anum >= 0 && Anum < BusCount() ? VuMeters[size_t(Anum)]->EVT : nullptr;
}

// FBusLock lets several threads add to one bus in turn. CopyToAudioVuMeter and
// CrossFadeToAudioVuMeter do not take it, so their caller has to be the bus's only writer at that
// moment.
void TuRackInOutPanel::AddToAudioVuMeter(int32_t Anum, const TEVT& AEVT, const TEVT* APGain) {
    TEVT* bus = AudioBus(Anum);
    if (!bus) return;
    std::lock_guard<std::mutex> g(FBusLock);
    if (!APGain) {
        bus->AddEVT(AEVT);
        return;
    }
    AddWithCoeff(AEVT, *bus, *APGain);
}

// Replaces the bus content. The gain is applied to the copy, so AEVT stays unchanged for its other
// readers.
void TuRackInOutPanel::CopyToAudioVuMeter(int32_t Anum, const TEVT& AEVT, const TEVT* APGain) {
    TEVT* bus = AudioBus(Anum);
    if (!bus) return;
    AEVT.copyto(*bus);
    if (APGain) bus->MultEVTAudio(*APGain);
}

void TuRackInOutPanel::CrossFadeToAudioVuMeter(int32_t Anum, const TEVT& AEVT, float AOriginFadeCoeff) {
    TEVT* bus = AudioBus(Anum);
    if (!bus) return;
    if (AOriginFadeCoeff != 0) {
        bus->Mult(AOriginFadeCoeff);
        bus->AddEVT(AEVT);
    } else {
        AEVT.copyto(*bus);
    }
}

// An unknown bus number gives silence, so AEVT does not keep old audio. AddFromAudioVuMeter leaves
// its target as it is in that case, since it only adds.
void TuRackInOutPanel::copyFromAudioVuMeter(int32_t Anum, TEVT& AEVT, const TEVT* APGain) const {
    TEVT* bus = AudioBus(Anum);
    if (!bus) {
        AEVT.ClearAudio();
        return;
    }
    bus->copyto(AEVT);
    if (APGain) AEVT.MultEVTAudio(*APGain);
}

// The target can be a device's input that several strips write to, so the lock is the global
// device-output one and not this strip's FBusLock.
void TuRackInOutPanel::AddFromAudioVuMeter(int32_t Anum, TEVT& AEVT, const TEVT* APGain) const {
    TEVT* bus = AudioBus(Anum);
    if (!bus) return;
    Lock(Lockers.LockDeviceOutVar, this);
    if (!APGain)
        AEVT.AddEVT(*bus);
    else
        AddWithCoeff(*bus, AEVT, *APGain);
    UnLock(Lockers.LockDeviceOutVar);
}

// Video orders count from 1, unlike audio bus numbers: order 1 is VideoVumeter[0]. An order out of
// range leaves AEVT as it was.
void TuRackInOutPanel::copyFromVideoVuMeter(TEVT& AEVT, int32_t AOrder) const {
    if (AOrder >= 1 && AOrder <= StripVideoBuses) VideoVumeter[size_t(AOrder - 1)]->EVT->copyto(AEVT);
}

void TuRackInOutPanel::copyToVideoVuMeter(const TEVT& AEVT, int32_t AOrder) {
    if (AOrder >= 1 && AOrder <= StripVideoBuses) AEVT.copyto(*VideoVumeter[size_t(AOrder - 1)]->EVT);
}

void TuRackInOutPanel::ConcatToVideoVuMeter(const TEVT& AEVT, int32_t AOrder) {
    if (AOrder < 1 || AOrder > StripVideoBuses || AEVT.Flen <= 0) return;
    std::lock_guard<std::mutex> g(FBusLock);
    VideoVumeter[size_t(AOrder - 1)]->EVT->ConcatEVT(AEVT);
}

// Takes the same global lock as AddFromAudioVuMeter, because strips sharing a video device append
// to the same input.
void TuRackInOutPanel::ConcatFromVideoVuMeter(TEVT& ATARG, int32_t AOrder) const {
    if (AOrder < 1 || AOrder > StripVideoBuses) return;
    Lock(Lockers.LockDeviceOutVar, this);
    ATARG.ConcatEVT(*VideoVumeter[size_t(AOrder - 1)]->EVT);
    UnLock(Lockers.LockDeviceOutVar);
}

bool TuRackInOutPanel::AppendMIDI(const TGlobalMIDIEvtDataElement& AElement) {
    std::lock_guard<std::mutex> g(FBusLock);
    // The first message a strip carries makes its buffer, once, unless the
    // main thread made it beforehand (a strip listing MIDI devices).
    TGlobalMIDIEvt& own = GlobalMIDI.Open();
    // The test and the write below share one hold of FBusLock, or two threads could take the same
    // slot. When the buffer is full the message is dropped and counted, and the caller gets false.
    if (own.len >= TGlobalMIDIEvt::Capacity) {
        FMIDIDrops.Add();
        FMIDIDrops.Report(TarvoSettings.TickCountMs);
        return false;
    }
    own.payload[size_t(own.len)] = AElement;
    ++own.len;
    return true;
}

// ---- Device list ----

int32_t TuRackInOutPanel::GetControlIndex(TuControlBase* ACtrl) const {
    // This test is needed because an item's unused source pointers are null: without it, a null
    // ACtrl would match the first item that lacks one of its sources.
    if (!ACtrl) return -1;
    for (size_t i = 0; i < Devices.size(); ++i) {
        const TuItemDeviceRackInOut* it = Devices[i];
        if (it == ACtrl || it->srcpatch == ACtrl || it->srcrack == ACtrl || it->srcGridHeader == ACtrl)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Tries the pointers first, then the saved id, which finds an item whose source is known by id but
// not yet linked. An id of 0 means none and is not compared.
TuItemDeviceRackInOut* TuRackInOutPanel::GetDeviceItem(TuControlBase* ACtrl) const {
    const int32_t i = GetControlIndex(ACtrl);
    if (i >= 0) return Devices[size_t(i)];
    if (!ACtrl) return nullptr;
    for (TuItemDeviceRackInOut* it : Devices)
        if (it->srcUID != 0 && it->srcUID == ACtrl->UID()) return it;
    return nullptr;
}

// The cast drops const only for the lookup, which changes nothing. An object that is not a control
// becomes null and so yields false.
bool TuRackInOutPanel::IsInListAndActive(const TObject* AObject) const {
    const int32_t i = GetControlIndex(dynamic_cast<TuControlBase*>(const_cast<TObject*>(AObject)));
    return i >= 0 && Devices[size_t(i)]->GetEnabled();
}

// Expects a nonzero id: items unbound by RemoveDevicesWhere carry 0 and would match it.
bool TuRackInOutPanel::DevicesExistsByUID(int64_t AUID) const {
    for (const TuItemDeviceRackInOut* it : Devices)
        if (it->srcUID == AUID) return true;
    return false;
}

// Returns null when the source is already listed. The item is built before the lock is taken, so a
// running block waits only for the push_back, which may move the array it walks.
TuItemDeviceRackInOut* TuRackInOutPanel::AddDeviceFrom(TuControlBase* ACtrl, bool ANoWarning, bool addPending,
                                                       bool AMinimizeItem) {
    if (IsAlreadyInList(ACtrl)) {
        if (!ANoWarning) TraceWarning("warning_item_exists");
        return nullptr;
    }
    auto* it = new TuItemDeviceRackInOut(this, ACtrl);
    if (AMinimizeItem) it->SetMinimized(true);
    LockRack();
    Devices.push_back(it);
    UnlockRack();
    if (addPending && it->srcrack) it->AddPendingItem(it->srcrack);
    if (FHost) FHost->NeedCalcProcessOrder();
    ReorderChilds();
    return it;
}

// Takes the item off the list under the lock and deletes it after the lock is released, so the
// rack is held only briefly. An item not in the list is left alone, so a second call for the same
// one does nothing.
void TuRackInOutPanel::RemoveDevice(TuItemDeviceRackInOut* ADeviceItem) {
    LockRack();
    auto pos = std::find(Devices.begin(), Devices.end(), ADeviceItem);
    const bool found = pos != Devices.end();
    if (found) Devices.erase(pos);
    UnlockRack();
    if (!found) return;
    TuItemDeviceRackInOut* partner = ADeviceItem->PendingItem;
    if (partner && IsLive(partner) && ADeviceItem->srcrack && partner->srcrack) {
        // Both links are cut before the partner is removed. The nested RemoveDevice then sees no
        // partner and stops there; otherwise the two calls would keep calling each other.
        partner->PendingItem = nullptr;
        ADeviceItem->PendingItem = nullptr;
        if (TuRackStripHost* h = ADeviceItem->SrcRackHost()) {
            if (TuRackInOutPanel* s = h->FirstInStrip(); s && s->GetControlIndex(partner) >= 0)
                s->RemoveDevice(partner);
            if (TuRackInOutPanel* s = h->FirstOutStrip(); s && s->GetControlIndex(partner) >= 0)
                s->RemoveDevice(partner);
        }
    }
    if (IsLive(ADeviceItem)) delete ADeviceItem;
    if (FHost) FHost->NeedCalcProcessOrder();
    ReorderChilds();
}

void TuRackInOutPanel::RemoveDevicebyPointer(TuControlBase* ADevicePtr, bool ARemoveFromList) {
    RemoveDevice(static_cast<const TObject*>(ADevicePtr), ARemoveFromList);
}

// ADevice is matched by address alone and must not be null, since an item with an empty srcpatch
// or srcrack would match null.
void TuRackInOutPanel::RemoveDevice(const TObject* ADevice, bool ARemoveFromList) {
    RemoveDevicesWhere([ADevice](const TObject* d) { return d == ADevice; }, ARemoveFromList);
}

// Handles a whole set of devices in one pass over the items. The null test keeps items with an
// empty source pointer out of the match.
void TuRackInOutPanel::RemoveDevicesOf(const std::unordered_set<const TObject*>& ADevices) {
    RemoveDevicesWhere([&ADevices](const TObject* d) { return d && ADevices.count(d) != 0; }, true);
}

// Unbinds the items whose patch or rack the predicate accepts, then removes them or keeps them as
// placeholders. Grid lines are not looked at here; CleanGridLineHeader deals with those.
template <class TakesFrom>
void TuRackInOutPanel::RemoveDevicesWhere(TakesFrom ATakesFrom, bool ARemoveFromList) {
    const auto takesFrom = [&](const TuItemDeviceRackInOut* it) {
        return ATakesFrom(static_cast<const TObject*>(it->srcpatch)) ||
               ATakesFrom(static_cast<const TObject*>(it->srcrack));
    };
    // Asked of every strip of every rack for each rack that goes: most take
    // nothing from it, and their list is not copied for nothing.
    if (std::none_of(Devices.begin(), Devices.end(), takesFrom)) return;
    for (TuItemDeviceRackInOut* it : std::vector<TuItemDeviceRackInOut*>(Devices)) {
        // An item taken out with its partner meanwhile is gone.
        if (std::find(Devices.begin(), Devices.end(), it) == Devices.end() || !takesFrom(it)) continue;
        // A kept item keeps the device's caption: a device of that caption binds to it later.
        if (TuPatch* p = it->SrcPatch(); p && !ARemoveFromList) it->SetCaption(p->GetCaption());
        LockRack();
        // Cleared before RemoveDevice runs, so for these items that call no longer enters its
        // partner branch, which needs srcrack.
        it->srcpatch = nullptr;
        it->srcrack = nullptr;
        UnlockRack();
        // A kept item also loses its id, so it can return by caption through BindBySources but not
        // through FindPatchDevices, which skips id 0.
        it->srcUID = 0;
        if (ARemoveFromList) RemoveDevice(it);
    }
}

void TuRackInOutPanel::AddLineHeaderDevice(TuControlBase* AGridHeader) {
    if (!dynamic_cast<TRackLineSource*>(AGridHeader)) return;
    AddDeviceFrom(AGridHeader, true, false, false);
    UpdateVumeterList();
}

// Links waiting items to a grid line by saved id. Items that have a patch or rack, or already
// point at this line, are skipped, and the meter count is recomputed once at the end.
void TuRackInOutPanel::RetreiveLineHeaderDevicesByUID(int64_t AUID, TuControlBase* AGridHeader) {
    if (AUID == 0 || !dynamic_cast<TRackLineSource*>(AGridHeader)) return;
    bool bound = false;
    for (TuItemDeviceRackInOut* it : Devices) {
        if (it->srcUID != AUID || it->srcpatch || it->srcrack || it->srcGridHeader == AGridHeader) continue;
        LockRack();
        it->srcGridHeader = AGridHeader;
        UnlockRack();
        it->FromGridLine = true;
        it->SetCaption(AGridHeader->GetCaption());
        it->uFullPaint();
        bound = true;
    }
    if (bound) UpdateVumeterList();
}

void TuRackInOutPanel::CleanGridLineHeader(const TObject* AGridHeader) {
    bool cleaned = false;
    for (TuItemDeviceRackInOut* it : Devices) {
        if (static_cast<const TObject*>(it->srcGridHeader) != AGridHeader) continue;
        // The item stays and waits for a line of the same id (a grid loaded again).
        LockRack();
        // srcUID is kept on purpose: RetreiveLineHeaderDevicesByUID needs it to find this item
        // again.
        it->srcGridHeader = nullptr;
        UnlockRack();
        cleaned = true;
    }
    if (cleaned) UpdateVumeterList();
}

// Takes the front item each time and keeps no iterator, because RemoveDevice changes the list and
// may take a partner with it. Each call removes at least the front item, so the loop ends.
void TuRackInOutPanel::ClearDevices() {
    while (!Devices.empty())
        RemoveDevice(Devices.front());
}

// Does nothing in the no-device kiosk mode or when no lookup service is set. An output already
// listed is refused without a warning, so repeated calls do not add it twice.
void TuRackInOutPanel::AddStereoOut() {
    const auto& first = StripDeviceServices().FirstOfKind;
    if (KioskPolicy.ModeNoDevice.IsOn() || !first) return;
    if (TuPatch* p = first(ptAudioOutDevice)) AddDeviceFrom(p, true);
}

void TuRackInOutPanel::AddDeviceOutByName(const std::string& AName) {
    const auto& containing = StripDeviceServices().Containing;
    if (KioskPolicy.ModeNoDevice.IsOn() || !containing) return;
    if (TuPatch* p = containing(CleanStripDeviceName(AName), {ptAudioOutDevice})) AddDeviceFrom(p, true);
}

void TuRackInOutPanel::RemoveStereoOut() {
    const auto& first = StripDeviceServices().FirstOfKind;
    if (KioskPolicy.ModeNoDevice.IsOn() || !first) return;
    // Walks a copy, since RemoveDevice erases from Devices during the loop.
    if (TuPatch* p = first(ptAudioOutDevice))
        for (TuItemDeviceRackInOut* it : std::vector<TuItemDeviceRackInOut*>(Devices))
            if (it->SrcPatch() == p) RemoveDevice(it);
}

// Offers one patch, one rack or both to the unbound items. The caption is trimmed and put in upper
// case because BindBySources compares in upper case. The lambda refers to locals of this method,
// which works because BindBySources uses it before returning. Without a rack, named stays empty
// and the rack case is skipped.
void TuRackInOutPanel::RetreiveRackPatchDevicesByCaptions(const std::string& ACaption, TuPatch* APatch,
                                                          TuRack* ARack) {
    const std::string caption = UpperCaseASCII(TrimControls(ACaption));
    const std::vector<TuRack*> one = {ARack};
    TRacksNamed named;
    if (ARack)
        named = [&](const std::string& ASuffix) -> const std::vector<TuRack*>* {
            return ASuffix == caption ? &one : nullptr;
        };
    BindBySources(caption, APatch, named, nullptr);
}

// The null patch switches off the match by patch caption, leaving racks and items whose own device
// went.
void TuRackInOutPanel::RetreiveRacksByCaptions(const TRacksNamed& ARacksNamed, const TuRack* AOwn) {
    BindBySources(std::string(), nullptr, ARacksNamed, AOwn);
}

// Each item without a live patch or rack goes through one of three cases, in order: its old patch
// pointer is still set, its caption equals the offered patch's, or its caption names a rack.
void TuRackInOutPanel::BindBySources(const std::string& ACaption, TuPatch* APatch,
                                     const TRacksNamed& ARacksFor, const TuRack* AOwn) {
    const bool noDevice = KioskPolicy.ModeNoDevice.IsOn();
    const auto& containing = StripDeviceServices().Containing;
    // Patch types that fit the strip's direction, so an input strip does not bind an output device
    // that has the same caption.
    TPatchTypeSet kinds;
    for (int32_t t = 0; t < 16; ++t)
        if (ftyp == tisInput ? IsInputDevicePatch(TPatchType(t)) : IsOutputDevicePatch(TPatchType(t)))
            kinds.Include(TPatchType(t));
    for (TuItemDeviceRackInOut* it : std::vector<TuItemDeviceRackInOut*>(Devices)) {
        if (it->SrcPatch() || it->SrcRackHost()) continue; // a live source stays
        // The item's own caption: what it was saved or last bound as.
        const std::string own = UpperCaseASCII(it->TuPanel::GetCaption());
        TuPatch* bind = nullptr;
        if (it->srcpatch && !noDevice) {
            // Its device went: the device now holding its caption, if any.
            bind = containing ? containing(CleanStripDeviceName(own), kinds) : nullptr;
            LockRack();
            it->srcpatch = bind;
            UnlockRack();
        } else if (APatch && !noDevice && own == ACaption) {
            if (!kinds.Contains(APatch->PatchType())) continue;
            bind = APatch;
            LockRack();
            it->srcpatch = bind;
            UnlockRack();
        } else if (ARacksFor) {
            // The rack's name is what follows the first dash: "IN-BASS-2" asks for "BASS-2". A
            // caption without a dash names no rack, and the item is passed over.
            const size_t dash = own.find('-');
            const std::vector<TuRack*>* racks =
                dash == std::string::npos ? nullptr : ARacksFor(own.substr(dash + 1));
            if (!racks) continue;
            // Of several racks of that caption, the first that has the item.
            for (TuRack* r : *racks) {
                if (!r || r == AOwn || !IsLive(r)) continue;
                // Set on trial: AddPendingItem looks for the partner in that rack, and when none
                // turns up the pointer is cleared again before the next rack is tried.
                it->srcrack = r;
                it->AddPendingItem(r);
                if (it->PendingItem) break;
                it->srcrack = nullptr;
            }
            if (FHost) FHost->NeedCalcProcessOrder();
        }
        if (bind) {
            it->SetCaption(bind->GetCaption());
            if (FHost) FHost->NeedCalcProcessOrder();
        }
        it->uFullPaint();
    }
    UpdateVumeterList();
}

// Relinks items by saved id through the global id list. An id that is unknown or belongs to
// something other than a patch leaves the item waiting. Both lists are refreshed afterwards
// because a found device can bring channels or a MIDI id.
void TuRackInOutPanel::FindPatchDevices() {
    TuIDList* ids = GetGlobalIDList();
    for (TuItemDeviceRackInOut* it : Devices) {
        if (it->SrcPatch() || it->SrcRackHost() || it->srcUID == 0 || !ids) continue;
        TuComponent* c = nullptr;
        if (!ids->findByID(it->srcUID, c)) continue;
        if (auto* p = dynamic_cast<TuPatch*>(c)) {
            it->srcpatch = p;
            it->uFullPaint();
            if (FHost) FHost->NeedCalcProcessOrder();
        }
    }
    UpdateVumeterList();
    UpdateMIDIDevicesList();
}

void TuRackInOutPanel::UpdateMIDIDevicesList() {
    // Never waits for a running block: a busy rack keeps the old list.
    if (FHost && !TryLock(FHost->RackLocker(), this)) return;
    MIDIDevicesID.clear();
    for (TuItemDeviceRackInOut* it : Devices) {
        TuPatch* p = it->SrcPatch();
        // Disabled items are left out, so the list has to be rebuilt when an item is switched on
        // or off.
        if (!p || !it->GetEnabled()) continue;
        if (p->PatchType() == ptMIDIInDevice || p->PatchType() == ptMIDIOutDevice)
            MIDIDevicesID.push_back(p->deviceID);
    }
    if (!MIDIDevicesID.empty()) GlobalMIDI.Open();
    if (FHost) UnLock(FHost->RackLocker());
}

// A rack source counts as audio whatever it carries, and disabled items count too. Items fed by a
// grid line are not counted.
bool TuRackInOutPanel::ContainsAudio() const {
    for (const TuItemDeviceRackInOut* it : Devices) {
        if (TuPatch* p = it->SrcPatch()) {
            const TPatchType t = p->PatchType();
            if (t == ptNormal || t == ptAudioInDevice || t == ptAudioOutDevice) return true;
        } else if (it->SrcRackHost()) {
            return true;
        }
    }
    return false;
}

bool TuRackInOutPanel::ContainsMIDI() const {
    for (const TuItemDeviceRackInOut* it : Devices)
        if (TuPatch* p = it->SrcPatch())
            if (p->PatchType() == ptMIDIInDevice || p->PatchType() == ptMIDIOutDevice) return true;
    return false;
}

bool TuRackInOutPanel::ContainsVideo() const {
    for (const TuItemDeviceRackInOut* it : Devices)
        if (TuPatch* p = it->SrcPatch())
            if (p->PatchType() == ptVideoInDevice || p->PatchType() == ptVideoOutDevice) return true;
    return false;
}

bool TuRackInOutPanel::ContainsAtLeastOneAudioOutDevice() const {
    for (const TuItemDeviceRackInOut* it : Devices)
        if (TuPatch* p = it->SrcPatch(); p && p->PatchType() == ptAudioOutDevice) return true;
    return false;
}

// ---- Channel count ----

int32_t TuRackInOutPanel::GetNbVuMetersForDevices() const {
    int32_t r = 0;
    for (const TuItemDeviceRackInOut* it : Devices) {
        if (!it->GetEnabled()) continue;
        if (TuPatch* p = it->SrcPatch()) {
            r = std::max(r, p->PortCount(ftyp == tisInput ? pkAudioOutPort : pkAudioInPort));
        } else if (TRackLineSource* l = it->SrcLineSource()) {
            r = std::max(r, l->LineChannelCount());
        } else if (TuRackStripHost* h = it->SrcRackHost()) {
            if (ftyp == tisInput) {
                if (TuRackInOutPanel* s = h->FirstOutStrip()) r = std::max(r, s->GetNbVuMetersForDevices());
            } else if (FHost) {
                r = FHost->GetNbOutputs();
            }
        }
    }
    return r;
}

int32_t TuRackInOutPanel::GetNbVuMetersForPatches() const {
    if (!FHost) return 0;
    return ftyp == tisInput ? FHost->GetNbInputs() : FHost->GetNbOutputs();
}

void TuRackInOutPanel::UpdateVumeterList() {
    SetNbVuMeter(GetNbVuMetersForDevices(), GetNbVuMetersForPatches());
}

// The larger of the two counts wins: 2 from the devices and 8 from the rack give 8 meters, and a
// negative count is treated as 0. An unchanged count returns before the rack is locked.
void TuRackInOutPanel::SetNbVuMeter(int32_t ANumInDevices, int32_t ANumInRack) {
    const size_t want = static_cast<size_t>(std::max({ANumInDevices, ANumInRack, 0}));
    if (want == VuMeters.size()) return;
    std::vector<TuVuMeter*> freed;
    LockRack();
    while (VuMeters.size() < want) {
        TuVuMeter* m = TuVuMeter::CreateVertPCM(nullptr, "vu-meter", 0, 0);
        m->CallBackID = -1;
        // A new meter is a bus at once, so it must hold silence before the next block adds to it.
        m->EVT->ClearAudio();
        VuMeters.push_back(m);
    }
    // Surplus meters leave from the front, so the last ones stay.
    while (VuMeters.size() > want) {
        // Going from 4 meters to 2 frees the old 0 and 1, and the old 2 and 3 become buses 0 and
        // 1.
        freed.push_back(VuMeters.front());
        VuMeters.erase(VuMeters.begin());
    }
    // Updated under the same lock as the list, so that a block does not see a count that disagrees
    // with it.
    MasterGain()->ANumVisibleVumeters = int32_t(VuMeters.size());
    UnlockRack();
    // The freed meters are out of the list by now, so they can be deleted without holding up the
    // rack.
    for (TuVuMeter* m : freed)
        delete m;
}

} // namespace tarvo
