/*
 * Carries MIDI, SysEx and laser data between the device modules and the engine. Short MIDI
 * messages go from the input callback into one shared ring, and PopDirectMIDIinQueue later spreads
 * them over per-device buffers that last until its next call. SysEx takes its own route through a
 * bounded queue per device, emptied by PopSysExIn. The MIDI senders fetch the module from the
 * setup panel under LockMIDIOut, so it stays in place for the whole send. Input losses are counted
 * on the thread where they happen and traced from PopDirectMIDIinQueue.
 */
#include "engine/devices/uMIDIDeviceIO.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uLockers.h"
#include "core/model/uMIDIText.h"
#include "core/model/uRingQueue.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uDropReport.h"

namespace tarvo {

// Read again at each SysEx arrival, so a lowered limit trims a device's queue at its next message.
// Values below 1 count as 1.
TShared<int32_t> MIDISysExQueueLimit{MIDISysExQueueLimitDefault};

namespace {

constexpr uint8_t MsgNoteOff = 0x80;
constexpr uint8_t MsgNoteOn = 0x90;
constexpr uint8_t MsgTimingClock = 0xF8;
constexpr uint8_t MsgActiveSensing = 0xFE;
// Longer messages are cut, not refused: of 70000 bytes the first 65535 are kept.
constexpr int32_t SysExMaxBytes = 65535;

std::mutex gHooksGuard;
TMIDIDeviceHooks gHooks;

// Returns a copy so that a hook runs with the guard released and may itself call
// SetMIDIDeviceHooks without a deadlock.
TMIDIDeviceHooks Hooks() {
    std::lock_guard<std::mutex> g(gHooksGuard);
    return gHooks;
}

TuDropReport gRingDrops("MIDI input messages dropped, input ring full");
TuDropReport gBufferOverflows("MIDI input messages dropped, more than 512 in one block");
TuDropReport gBadDevice("MIDI input messages dropped, device id outside 0..64");
TuDropReport gSysExDrops("SysEx input messages dropped, queue full");

// The per-device buffers the last drain wrote to (engine thread): only these
// need emptying at the next block, which then touches two or three of the 65
// buffers, 32 KiB apart, instead of all of them.
std::array<int32_t, MIDIInDeviceIdMax + 1> gFilled;
// Number of valid entries in gFilled. Drain lists a device only while its buffer is empty, so an
// id appears once and the count stays within the array.
int32_t gFilledCount = 0;

// Per-device SysEx queues, created on a device's first message; guarded by LockMIDISysExInVar.
std::array<std::unique_ptr<std::deque<TGlobalSysExEvt>>, MIDIInDeviceIdMax + 1> gSysExQueues;

// Both ends are valid ids, which is why the per-device arrays have MIDIInDeviceIdMax + 1 entries.
bool ValidDevice(int32_t id) {
    return id >= 0 && id <= MIDIInDeviceIdMax;
}

// The atomic load does not keep the module alive: callers hold LockMIDIOut or gInputModuleGuard
// for as long as they use the pointer.
TuDeviceModule* MIDIModule() {
    TuSetup_Panel* p = SetupPanel();
    return p ? p->MIDIDevice.load() : nullptr;
}

std::string CleanedCaption(int32_t id) {
    TMIDIDeviceHooks h = Hooks();
    return h.DeviceCaptionCleaned ? h.DeviceCaptionCleaned(id) : std::string();
}

// Device 0 is the shared computers of the local network.
void SendToSharedComputers(TMIDI message, bool& warned) {
    // The caller owns warned, so an array of 100 messages sent while sharing is off traces one
    // warning, not 100.
    if (NetworkPolicy.SHAREActive.IsOn()) {
        if (auto send = Hooks().SendMIDIToSharedComputers) send(message);
    } else if (!warned) {
        TraceWarning(Translate("warning_share_not_active"));
        warned = true;
    }
}

// The length read first bounds the loop: messages pushed during the drain wait for the next call,
// so a flood cannot hold the block. If that first step fails, n stays 0 and nothing is popped.
void Drain(TGFlQueue<TGlobalMIDIEvtDataElement>& q) {
    int32_t n = 0;
    GuardedStep("PopDirectMIDIinQueue 1", [&] {
        TLockedScope lock(Lockers.LockMIDIInVar);
        n = q.length();
    });
    GuardedStep("PopDirectMIDIinQueue 2", [&] {
        // One drain under the ring's lock: no producer can reuse a slot while it is copied.
        TLockedScope lock(q.locker);
        for (int32_t k = 0; k < n; ++k) {
            const TGlobalMIDIEvtDataElement* e = q.getpopNoLock();
            if (!e) break;
            if (!ValidDevice(e->deviceID)) {
                // The message has already left the ring, so skipping it here discards it and the
                // drain goes on with the next one.
                gBadDevice.Add();
                continue;
            }
            // The callback opened the device's buffer before queueing its
            // first message; one queued past it is refused like a full one.
            TGlobalMIDIEvt* b = TarvoSettings.DirectMIDIinDevice.Find(static_cast<size_t>(e->deviceID));
            // The earliest messages win: once a device's buffer is full its later ones are
            // dropped, while other devices in the same drain are still filled.
            if (!b || b->len >= TGlobalMIDIEvt::Capacity) {
                gBufferOverflows.Add();
                continue;
            }
            // Must come before len is raised, since a length of 0 marks the device's first
            // message. Messages from devices 3, 3 and 7 leave gFilled as 3, 7 with a count of 2.
            if (b->len == 0) gFilled[static_cast<size_t>(gFilledCount++)] = e->deviceID;
            b->payload[static_cast<size_t>(b->len)] = *e;
            ++b->len;
        }
    });
}

} // namespace

void SetMIDIDeviceHooks(const TMIDIDeviceHooks& hooks) {
    std::lock_guard<std::mutex> g(gHooksGuard);
    gHooks = hooks;
}

namespace {
// Held by an input callback while it reads the device module's port names;
// the setup takes it once after it let go of the module, before freeing it.
std::mutex gInputModuleGuard;
} // namespace

// The guard is held until the caption has been copied into the returned string, so the name stays
// valid after the module is freed. Empty when there is no module.
std::string GetMIDIInDeviceName(int32_t id) {
    std::lock_guard<std::mutex> g(gInputModuleGuard);
    TuDeviceModule* m = MIDIModule();
    return m ? m->PortCaption(id + 2) : std::string();
}

// The empty locked section is the wait itself: it returns once a reader inside GetMIDIInDeviceName
// has left. The module pointer must be cleared before this call, because a later reader loads it
// again and must find null.
void WaitForMIDIInputCallbacks() {
    std::lock_guard<std::mutex> g(gInputModuleGuard);
}

void MidiDeviceCallback(int32_t deviceID, double /*TimeStamp*/, TMIDI Code) {
    GuardedStep("MidiDeviceCallback2", [&] {
        // MIDI allows a note-on with velocity 0 to mean note-off. Turning it into 0x80 here lets
        // the queue and the trace carry a single form; Data2 stays 0.
        if (Code.Msg == MsgNoteOn && Code.Data2 == 0) Code.Msg = MsgNoteOff;
        if (Code.Msg == MsgActiveSensing && TarvoSettings.IgnoreActiveSensing.IsOn()) return;
        if (!ValidDevice(deviceID)) {
            gBadDevice.Add();
            return;
        }
        // Time and name are taken before LockMIDIInVar, so the lock covers little more than
        // filling the slot, and Time does not include the wait for it. The device's own time stamp
        // is not used.
        const double now = GetElapsedMs();
        const std::string name = GetMIDIInDeviceName(deviceID);
        // Made on a device's first message (the engine's own device, which
        // calls here from a block, has its buffer opened by its module).
        TarvoSettings.DirectMIDIinDevice.Open(static_cast<size_t>(deviceID));
        CallSafeLock(
            Lockers.LockMIDIInVar, nullptr,
            [&] {
                TGFlQueue<TGlobalMIDIEvtDataElement>* q = TarvoSettings.DirectMIDIinQueue;
                auto slot = q ? q->getpush() : TGFlQueue<TGlobalMIDIEvtDataElement>::TPushSlot();
                if (!slot) {
                    gRingDrops.Add();
                    // Leaves only the inner function, so a message refused by the ring is still
                    // traced below as MIDI IN.
                    return;
                }
                slot->midi = Code;
                slot->Time = now;
                slot->deviceID = deviceID;
                slot->deviceName = name;
            },
            "MidiDeviceCallback1");
        // Timing clock runs at 24 messages per quarter note, 48 a second at 120 BPM, and would
        // bury the other lines.
        if (TarvoSettings.TraceMIDIIn.IsOn() && Code.Msg != MsgTimingClock)
            TraceMIDIMessage("MIDI IN", Code, deviceID);
    });
}

// Empties the buffers of the previous call before draining: a message is visible for one block,
// and Drain relies on the zero lengths to list devices again.
void PopDirectMIDIinQueue() {
    TTarvoSettings& S = TarvoSettings;
    // Every buffer written, not only the first MIDIinDriverCount: library
    // devices count from 1, so the last one would otherwise never be emptied.
    for (int32_t i = 0; i < gFilledCount; ++i)
        S.DirectMIDIinDevice.Find(static_cast<size_t>(gFilled[static_cast<size_t>(i)]))->len = 0;
    gFilledCount = 0;
    TGFlQueue<TGlobalMIDIEvtDataElement>* q = S.DirectMIDIinQueue;
    // An empty ring costs neither of Drain's locks. A message pushed just after this test waits
    // for the next call.
    if (q && q->length() > 0) Drain(*q);
    // Losses of the MIDI threads and of this block, at most a line a second each.
    const double now = GetElapsedMs();
    // Reported even when nothing was drained, so drops held back by the one-second limit still get
    // their line in a later, quiet block.
    gRingDrops.Report(now);
    gBufferOverflows.Report(now);
    gBadDevice.Report(now);
    gSysExDrops.Report(now);
}

void MidiSysExDeviceCallback(int32_t deviceID, double /*ATimeStamp*/, const uint8_t* ASysEx, int32_t ASize) {
    GuardedStep("MidiSysExDeviceCallback1", [&] {
        if (!ASysEx || ASize <= 0) return;
        const int32_t n = std::min(ASize, SysExMaxBytes);
        // One copy serves the whole call, so the test for TrySysExLearn and the call to it see the
        // same hook even if the hooks are replaced meanwhile.
        const TMIDIDeviceHooks h = Hooks();
        const bool trace = TarvoSettings.TraceMIDIIn.IsOn();
        std::string text;
        // The text is built only when the trace or the learn hook needs it, and from the cut
        // length n.
        if (trace || h.TrySysExLearn) text = TrimControls(MidiBytesToText(TMIDI{0, 0xF0, 0, 0}, n, ASysEx));
        if (trace) TraceToPanel("sysex in : " + text, true, tmTraceOnly);
        if (!ValidDevice(deviceID)) {
            gBadDevice.Add();
            return;
        }
        TGlobalSysExEvt rec;
        rec.deviceID = deviceID;
        if (!KioskPolicy.ModeNoDevice.IsOn()) rec.deviceName = CleanedCaption(deviceID);
        if (h.TrySysExLearn) h.TrySysExLearn(text, rec.deviceName);
        // Each byte is stored as one float, which holds 0 to 255 exactly; MIDISysExSendOut does
        // the reverse. The record is complete before the lock is taken, so a reader waits only for
        // the queue work.
        rec.evt.create(nullptr, n);
        for (int32_t i = 0; i < n; ++i)
            rec.evt.Pvalue[i] = static_cast<float>(ASysEx[i]);
        TLockedScope lock(Lockers.LockMIDISysExInVar);
        auto& q = gSysExQueues[static_cast<size_t>(deviceID)];
        if (!q) q = std::make_unique<std::deque<TGlobalSysExEvt>>();
        const size_t limit = static_cast<size_t>(std::max<int32_t>(1, MIDISysExQueueLimit));
        // A loop, because the limit may have dropped since the last message: with 8 queued and a
        // limit of 3, six go and the new one makes 3. Unlike the ring, which refuses the newest
        // message, this queue gives up the oldest.
        while (q->size() >= limit) {
            q->pop_front();
            gSysExDrops.Add();
        }
        q->push_back(std::move(rec));
    });
}

// Takes the device's oldest message. On false the record is left untouched, so a caller can loop
// until false.
bool PopSysExIn(int32_t deviceID, TGlobalSysExEvt& record) {
    if (!ValidDevice(deviceID)) return false;
    TLockedScope lock(Lockers.LockMIDISysExInVar);
    auto& q = gSysExQueues[static_cast<size_t>(deviceID)];
    if (!q || q->empty()) return false;
    record = std::move(q->front());
    q->pop_front();
    return true;
}

// The count can change as soon as the lock is released; the result of PopSysExIn decides whether a
// message is there.
int32_t SysExInCount(int32_t deviceID) {
    if (!ValidDevice(deviceID)) return 0;
    TLockedScope lock(Lockers.LockMIDISysExInVar);
    auto& q = gSysExQueues[static_cast<size_t>(deviceID)];
    return q ? static_cast<int32_t>(q->size()) : 0;
}

// Messages still queued are discarded without counting as drops. A device's next message creates
// its queue again.
void FreeSysExQueues() {
    TLockedScope lock(Lockers.LockMIDISysExInVar);
    for (auto& q : gSysExQueues)
        q.reset();
}

// Also counts messages that arrived while no ring existed.
uint64_t MIDIInRingDrops() {
    return gRingDrops.Total();
}
uint64_t MIDIInBufferOverflows() {
    return gBufferOverflows.Total();
}
// Covers short messages and SysEx alike.
uint64_t MIDIInBadDeviceDrops() {
    return gBadDevice.Total();
}
uint64_t SysExInDrops() {
    return gSysExDrops.Total();
}
void ResetMIDIDropCounts() {
    gRingDrops.Reset();
    gBufferOverflows.Reset();
    gBadDevice.Reset();
    gSysExDrops.Reset();
}

// A negative deviceID leaves out the caption, as the send paths do by passing -1.
void TraceMIDIMessage(const std::string& caption, TMIDI message, int32_t deviceID) {
    std::string line = caption;
    if (deviceID >= 0 && !KioskPolicy.ModeNoDevice.IsOn())
        line += " (" + CleanedCaption(deviceID) + ") ";
    else
        line += " ";
    TraceToPanel(line + MidiBytesToText(message, 0, nullptr), true, tmTraceOnly);
}

void MIDISendOut(int32_t deviceID, TMIDI Code) {
    if (deviceID < 0) {
        TraceError(Translate("error_send_midi"), true);
        return;
    }
    GuardedStep("MIDISendOut", [&] {
        TLockedScope lock(Lockers.LockMIDIOut);
        // Device 0 needs no module here: its messages go through the network hook.
        if (deviceID == 0) {
            bool warned = false;
            SendToSharedComputers(Code, warned);
        } else if (TuDeviceModule* m = MIDIModule()) {
            if (m->FMidiSendOut) m->FMidiSendOut(m->Handle, deviceID, Code);
        }
        // Still under LockMIDIOut, so trace lines follow the order of the sends.
        if (TarvoSettings.TraceMIDIOut.IsOn() && Code.Msg != MsgTimingClock)
            TraceMIDIMessage("MIDI OUT", Code, -1);
    });
}

void MIDISendOutArray(int32_t deviceID, const TArrayMIDI& messages, int32_t count) {
    if (deviceID < 0) return;
    GuardedStep("MIDISendOutArray3", [&] {
        // The module is read under the lock the setup holds while it lets go of it.
        TLockedScope lock(Lockers.LockMIDIOut);
        TuDeviceModule* m = MIDIModule();
        if (!m) return;
        bool warned = false;
        // The batch call gets a bare pointer and a count, so a count beyond the array must not
        // reach it. With 10 messages and a count of 12, the branch below sends the 10 one by one.
        if (m->FMidiSendOutArray && count > 0 && static_cast<size_t>(count) <= messages.size()) {
            GuardedStep("MIDISendOutArray1", [&] {
                if (deviceID == 0)
                    for (int32_t i = 0; i < count; ++i)
                        SendToSharedComputers(messages[static_cast<size_t>(i)], warned);
                else
                    m->FMidiSendOutArray(m->Handle, deviceID, messages.data(), count);
            });
            if (TarvoSettings.TraceMIDIOut.IsOn())
                for (int32_t i = 0; i < count; ++i)
                    TraceMIDIMessage("MIDI OUT", messages[static_cast<size_t>(i)], -1);
        } else if (m->FMidiSendOut) {
            GuardedStep("MIDISendOutArray2", [&] {
                const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(messages.size()));
                for (int32_t i = 0; i < n; ++i) {
                    const TMIDI msg = messages[static_cast<size_t>(i)];
                    if (deviceID == 0)
                        SendToSharedComputers(msg, warned);
                    else
                        m->FMidiSendOut(m->Handle, deviceID, msg);
                }
            });
        }
    });
}

void MIDISysExSendOut(int32_t deviceID, const TEVT& event) {
    if (deviceID < 0) {
        TraceError(Translate("error_send_sysex"), true);
        return;
    }
    GuardedStep("MIDISysExSendOut", [&] {
        // Flen may exceed what is stored, so the smaller of the two bounds the read.
        const int32_t n = std::min(event.Flen, event.StorageLen());
        if (n <= 0) return;
        TByteArray bytes(static_cast<size_t>(n));
        // Clamped before rounding so that the cast cannot wrap: 300 becomes 255 and -4 becomes 0.
        for (int32_t i = 0; i < n; ++i)
            bytes[static_cast<size_t>(i)] =
                static_cast<uint8_t>(RoundClamped(std::clamp(event.Pvalue[i], 0.0f, 255.0f)));
        {
            // The module is read under the lock the setup holds while it lets go of it.
            TLockedScope lock(Lockers.LockMIDIOut);
            TuDeviceModule* m = MIDIModule();
            if (!m || !m->FMidiSysexSendOut) return;
            m->FMidiSysexSendOut(m->Handle, deviceID, bytes.data(), n);
        }
        if (TarvoSettings.TraceMIDIOut.IsOn())
            TraceToPanel("sysex out : " +
                             TrimControls(MidiBytesToText(TMIDI{0, 0xF0, 0, 0}, n, bytes.data())),
                         true, tmTraceOnly);
    });
}

namespace {
std::atomic<bool> gLaserStopped{false};
TuDeviceModule* LaserModule() {
    TuSetup_Panel* p = SetupPanel();
    return p ? p->LaserDevice.load() : nullptr;
}
} // namespace

bool LaserEmergencyStopped() {
    return gLaserStopped.load();
}

void LaserEmergencyStop(bool latched) {
    // The latch is set before the module is told, so later LaserSendOut calls send no points even
    // when the module has no stop function.
    gLaserStopped = latched;
    if (TuDeviceModule* m = LaserModule(); m && m->FLaserEmergencyStop)
        m->FLaserEmergencyStop(m->Handle, latched ? 1 : 0);
    TraceToPanel(latched ? "Laser emergency stop" : "Laser emergency stop released", true, tmTraceAndLog);
}

void LaserKeepAlive() {
    // The feeds blank after half a second without a keep-alive: one per
    // LaserKeepAlivePeriodMs of engine time holds them as one per block did,
    // without the lock and a clock read per feed in every block.
    static std::atomic<double> last{-1}; // none yet
    const double now = EngineClockMs.load();
    const double before = last.load(std::memory_order_relaxed);
    // A clock that went backwards sends at once: with last at 5000 and the clock restarted at 0,
    // the difference alone would stay below the period until the clock had passed 5000 again.
    if (before >= 0 && now >= before && now - before < LaserKeepAlivePeriodMs) return;
    // A block never waits for a laser send in progress. last stays unchanged on this path, so the
    // next call tries again.
    if (!TryLock(Lockers.LockLaserOut, nullptr)) return;
    if (TuDeviceModule* m = LaserModule(); m && m->FLaserKeepAlive) m->FLaserKeepAlive(m->Handle);
    UnLock(Lockers.LockLaserOut);
    // A negative time is stored as 0, since a negative value means none yet.
    last.store(std::max(now, 0.0), std::memory_order_relaxed);
}

void LaserSendOut(int32_t deviceID, const TuILDAFrameArray& points, int32_t count) {
    if (KioskPolicy.ModeNoLaser.IsOn()) return;
    // While stopped, the call still goes through with 0 points, so the module receives an empty
    // frame instead of nothing.
    if (gLaserStopped.load()) count = 0;
    GuardedStep("LaserSendOut", [&] {
        TLockedScope lock(Lockers.LockLaserOut);
        TuSetup_Panel* p = SetupPanel();
        TuDeviceModule* m = p ? p->LaserDevice.load() : nullptr;
        if (!m) {
            TraceError(Translate("laser device not activated"), true);
            return;
        }
        // Keeps the module's read inside the array: a count of 500 with 300 points sends 300, and
        // a negative count sends 0.
        const int32_t n = std::clamp<int32_t>(count, 0, static_cast<int32_t>(points.size()));
        if (m->FLaserSendOut)
            m->FLaserSendOut(m->Handle, deviceID, points.data(), n, LaserPolicy.LaserSpeedPPS);
        if (TarvoSettings.TraceLaserOut.IsOn())
            TraceToPanel("Laser out : " + std::to_string(n), true, tmTraceOnly);
    });
}

} // namespace tarvo
