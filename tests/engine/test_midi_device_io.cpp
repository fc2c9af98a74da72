/*
 * Drives MIDI, SysEx and laser traffic through the device layer, with fake devices that record
 * what they are sent. Short MIDI input enters by MidiDeviceCallback, waits in one ring shared by
 * the devices and is moved by PopDirectMIDIinQueue into per-device buffers that last one block;
 * SysEx input waits in per-device queues until PopSysExIn. Output goes through the send functions
 * to the fake installed in the panel, or to a hook for the shared computers. The ring, buffers,
 * drop counts, hooks and settings are global, so the fixture resets them around the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uLockers.h"
#include "core/model/uRingQueue.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "tests/core/TraceCapture.h"
#include "tests/engine/fake_device.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Counts the messages given to the shared-computers hook. At namespace scope the captureless
// lambda in SetUp can reach it; SetUp sets it back to 0.
int gSharedSends = 0;

class MIDIDeviceIOTest : public TraceCapture {
  protected:
    // Messages, drop counts and SysEx records left by earlier tests would falsify the exact counts
    // checked here, so they are cleared before the devices are installed.
    void SetUp() override {
        TraceCapture::SetUp();
        if (!TarvoSettings.DirectMIDIinQueue) {
            // The full-ring test counts on 4096 places, which is 2 to the power 12. A ring that
            // already exists is used as it is and not owned.
            TarvoSettings.DirectMIDIinQueue = new TGFlQueue<TGlobalMIDIEvtDataElement>(12);
            ownQueue = true;
        }
        TarvoSettings.DirectMIDIinQueue->clear();
        ResetMIDIDropCounts();
        FreeSysExQueues();
        Panel = std::make_unique<TuSetup_Panel>();
        Midi = Install(DeviceKindMIDI, "DeviceMidi", Panel->MIDIDevice);
        gSharedSends = 0;
        TMIDIDeviceHooks h;
        h.DeviceCaptionCleaned = [](int32_t id) { return "dev" + std::to_string(id); };
        h.SendMIDIToSharedComputers = [](TMIDI) { ++gSharedSends; };
        SetMIDIDeviceHooks(h);
    }
    // Settings are put back here and not at the end of the tests, since a failed ASSERT leaves the
    // test body early but still runs TearDown.
    void TearDown() override {
        PopDirectMIDIinQueue(); // leaves the buffers empty for the next test
        SetMIDIDeviceHooks({});
        FreeSysExQueues();
        // Destroys the fakes along with their panel; Midi dangles from here on.
        Panel.reset();
        TarvoSettings.IgnoreActiveSensing = 0;
        TarvoSettings.TraceMIDIIn = 0;
        NetworkPolicy.SHAREActive = 0;
        KioskPolicy.ModeNoLaser = 0;
        if (ownQueue) {
            delete TarvoSettings.DirectMIDIinQueue;
            TarvoSettings.DirectMIDIinQueue = nullptr;
        }
        TraceCapture::TearDown();
    }
    // Hands the fake to the panel, which owns it from then on; the device slot and the returned
    // pointer merely borrow it. The raw pointer is taken before the move, which empties d.
    TFakeDevice* Install(int32_t kind, const std::string& name, TShared<TuDeviceModule*>& slot) {
        auto d = std::make_unique<TFakeDevice>(kind, name);
        TFakeDevice* p = d.get();
        Panel->DeviceLibraries.push_back(std::move(d));
        slot = p;
        return p;
    }
    // Indexed by the device id itself, with no shift. Reading an id that has no buffer gives
    // length 0 and makes none, as the check on device 42 shows. The contents change at the next
    // PopDirectMIDIinQueue.
    static const TGlobalMIDIEvt& Buffer(int32_t id) { return TarvoSettings.DirectMIDIinDevice[size_t(id)]; }
    static TMIDI Msg(uint8_t status, uint8_t d1, uint8_t d2) { return TMIDI{0, status, d1, d2}; }
    // A message that carries its own number i (below 16384).
    static TMIDI Numbered(int32_t i) { return Msg(0xB0, uint8_t(i & 0x7F), uint8_t(i >> 7)); }
    // Reverses Numbered: 600 travels as Data1 = 88 and Data2 = 4, and 88 | (4 << 7) gives 600
    // again. Seven bits in each data byte are what limits the numbers to 16383.
    static int32_t NumberOf(const TGlobalMIDIEvtDataElement& e) { return e.midi.Data1 | (e.midi.Data2 << 7); }
    static int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    std::unique_ptr<TuSetup_Panel> Panel;
    // Borrowed from Panel, valid until TearDown resets it.
    TFakeDevice* Midi = nullptr;
    bool ownQueue = false;
};

TEST_F(MIDIDeviceIOTest, InputReachesTheBufferOfItsDeviceForOneBlock) {
    TarvoSettings.TraceMIDIIn = LongBoolTrue;
    const double before = GetElapsedMs();
    MidiDeviceCallback(1, -5.0, Msg(0x90, 60, 100));
    MidiDeviceCallback(1, -5.0, Msg(0x90, 60, 0)); // note-on at velocity 0 is a note-off
    MidiDeviceCallback(1, -5.0, Msg(0xF8, 0, 0));  // timing clock: queued, not traced
    MidiDeviceCallback(1, -5.0, Msg(0xFE, 0, 0));  // active sensing kept unless ignored
    MidiDeviceCallback(3, -5.0, Msg(0xB0, 7, 90));
    PopDirectMIDIinQueue();

    const TGlobalMIDIEvt& b1 = Buffer(1);
    ASSERT_EQ(b1.len, 4);
    const uint8_t expected[] = {0x90, 0x80, 0xF8, 0xFE};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b1.payload[size_t(i)].midi.Msg, expected[i]) << i;
    // Rewriting the status to note-off must leave the note number alone.
    EXPECT_EQ(b1.payload[1].midi.Data1, 60);
    EXPECT_EQ(b1.payload[0].deviceName, "port 3"); // port device id + 2
    EXPECT_GE(b1.payload[0].Time, before);         // the engine clock, not the library's stamp
    ASSERT_EQ(Buffer(3).len, 1);
    EXPECT_EQ(Buffer(3).payload[0].deviceName, "port 5");
    // Four messages from device 1 less the timing clock make three lines; the message of device 3
    // is traced under another name.
    EXPECT_EQ(CountContaining(PanelLines(), "MIDI IN (dev1)"), 3);

    // Nothing new is queued, so this pass shows that a buffer is emptied even when its device was
    // silent.
    PopDirectMIDIinQueue();
    EXPECT_EQ(Buffer(1).len, 0);
    EXPECT_EQ(Buffer(3).len, 0);
}

// A device's buffer is made by its first message on the device's thread; the
// block only writes buffers there are: a message queued for a device that
// never opened one is refused and counted, and no buffer is made in the block.
TEST_F(MIDIDeviceIOTest, OnlyDevicesThatSentHaveABufferAndTheBlockMakesNone) {
    TMIDIInBuffers& buffers = TarvoSettings.DirectMIDIinDevice;
    ASSERT_EQ(buffers.Find(41), nullptr);
    ASSERT_EQ(buffers.Find(42), nullptr);
    MidiDeviceCallback(41, 0, Msg(0x90, 1, 2));
    ASSERT_NE(buffers.Find(41), nullptr);
    {
        // Written straight into the ring, past the callback that would have made a buffer for
        // device 42. The braces end the slot's life before the block is taken.
        auto slot = TarvoSettings.DirectMIDIinQueue->getpush();
        ASSERT_TRUE(slot);
        slot->midi = Msg(0x90, 3, 4);
        slot->deviceID = 42;
    }
    // Read beforehand so that the check below measures this one refusal alone.
    const uint64_t refused = MIDIInBufferOverflows();
    PopDirectMIDIinQueue();
    EXPECT_EQ(Buffer(41).len, 1);
    EXPECT_EQ(Buffer(42).len, 0);
    EXPECT_EQ(buffers.Find(42), nullptr);
    EXPECT_EQ(MIDIInBufferOverflows(), refused + 1);
    EXPECT_EQ(buffers.Find(43), nullptr); // no other device got one meanwhile
}

TEST_F(MIDIDeviceIOTest, ActiveSensingIsDroppedWhenIgnored) {
    TarvoSettings.IgnoreActiveSensing = LongBoolTrue;
    MidiDeviceCallback(2, 0, Msg(0xFE, 0, 0));
    MidiDeviceCallback(2, 0, Msg(0x80, 1, 2));
    PopDirectMIDIinQueue();
    ASSERT_EQ(Buffer(2).len, 1);
    EXPECT_EQ(Buffer(2).payload[0].midi.Msg, 0x80);
}

TEST_F(MIDIDeviceIOTest, AFullRingRefusesNewMessagesAndReportsTheCount) {
    // 4106 messages spread over devices 1 to 8 with no block taken meanwhile, which is 10 more
    // than the ring holds.
    for (int32_t i = 0; i < 4096 + 10; ++i)
        MidiDeviceCallback(1 + i % 8, 0, Numbered(i));
    EXPECT_EQ(MIDIInRingDrops(), 10u);
    PopDirectMIDIinQueue();
    // The first 4096 arrived in order, none overwritten by the refused ones.
    for (int32_t d = 1; d <= 8; ++d) {
        // 4096 messages over 8 devices make 512 each, exactly what a block buffer holds, so no
        // loss can be blamed on the buffers.
        ASSERT_EQ(Buffer(d).len, 512) << d;
        // Message i went to device 1 + i % 8, so entry k of device d carries k * 8 + d - 1: entry
        // 2 of device 3 is message 18.
        for (int32_t k = 0; k < 512; ++k)
            ASSERT_EQ(NumberOf(Buffer(d).payload[size_t(k)]), k * 8 + d - 1);
    }
    EXPECT_EQ(CountContaining(Errors(), "input ring full: 10"), 1);
    EXPECT_EQ(MIDIInBufferOverflows(), 0u);
}

TEST_F(MIDIDeviceIOTest, ABlockBufferKeepsItsFirst512MessagesAndCountsTheRest) {
    // 600 messages fit in the ring, so the loss happens when the block moves them: 600 - 512 = 88.
    for (int32_t i = 0; i < 600; ++i)
        MidiDeviceCallback(2, 0, Numbered(i));
    PopDirectMIDIinQueue();
    ASSERT_EQ(Buffer(2).len, 512);
    EXPECT_EQ(NumberOf(Buffer(2).payload[511]), 511);
    EXPECT_EQ(MIDIInBufferOverflows(), 88u);
    EXPECT_EQ(CountContaining(Errors(), "more than 512 in one block: 88"), 1);
}

TEST_F(MIDIDeviceIOTest, DeviceIdsWithoutABufferAreRefused) {
    // The driver count does not limit which ids are accepted: -1 and 65 are the two counted as
    // bad, while 9 and 64 are kept.
    TarvoSettings.MIDIinDriverCount = 2;
    MidiDeviceCallback(-1, 0, Msg(0x90, 1, 1));
    MidiDeviceCallback(65, 0, Msg(0x90, 1, 1));
    MidiDeviceCallback(64, 0, Msg(0x90, 1, 1)); // MIDI sent back by patches
    MidiDeviceCallback(9, 0, Msg(0x90, 1, 1));  // beyond the driver count, still emptied each block
    PopDirectMIDIinQueue();
    EXPECT_EQ(MIDIInBadDeviceDrops(), 2u);
    EXPECT_EQ(Buffer(64).len, 1);
    EXPECT_EQ(Buffer(9).len, 1);
    PopDirectMIDIinQueue();
    EXPECT_EQ(Buffer(9).len, 0);
    TarvoSettings.MIDIinDriverCount = 0;
}

TEST_F(MIDIDeviceIOTest, SysExIsCutTo65535BytesAndQueuedPerDevice) {
    // Longer than the 65535 bytes a record may have. The bytes repeat every 256, so a value also
    // tells its position.
    std::vector<uint8_t> big(70000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i);
    MidiSysExDeviceCallback(4, 0, big.data(), int32_t(big.size()));
    TGlobalSysExEvt rec;
    ASSERT_TRUE(PopSysExIn(4, rec));
    EXPECT_EQ(rec.deviceID, 4);
    EXPECT_EQ(rec.deviceName, "dev4");
    ASSERT_EQ(rec.evt.Flen, 65535);
    // Each byte becomes one float of the event: position 300 holds 300 - 256 = 44.
    EXPECT_EQ(rec.evt.Pvalue[300], float(300 % 256));
    EXPECT_FALSE(PopSysExIn(4, rec));
    EXPECT_FALSE(PopSysExIn(5, rec));
}

TEST_F(MIDIDeviceIOTest, AFullSysExQueueDropsItsOldestRecord) {
    // Five records enter a queue of three: 0 and 1 are pushed out, and 2, 3 and 4 come back in
    // that order. Their second byte carries the number.
    MIDISysExQueueLimit = 3;
    for (uint8_t k = 0; k < 5; ++k) {
        const uint8_t msg[] = {0xF0, k, 0xF7};
        MidiSysExDeviceCallback(1, 0, msg, 3);
    }
    EXPECT_EQ(SysExInCount(1), 3);
    EXPECT_EQ(SysExInDrops(), 2u);
    for (uint8_t k = 2; k < 5; ++k) {
        TGlobalSysExEvt rec;
        ASSERT_TRUE(PopSysExIn(1, rec));
        EXPECT_EQ(rec.evt.Pvalue[1], float(k));
    }
    // The block pass also reports SysEx losses, though the records themselves do not go through
    // the ring.
    PopDirectMIDIinQueue();
    EXPECT_EQ(CountContaining(Errors(), "SysEx input messages dropped, queue full: 2"), 1);
    // The limit is a global that the fixture does not reset.
    MIDISysExQueueLimit = MIDISysExQueueLimitDefault;
}

TEST_F(MIDIDeviceIOTest, SendOutReachesTheLibraryOrTheSharedComputers) {
    // The device number picks the way: 2 goes to the library, 0 to the shared computers if sharing
    // is active, and -1 to neither, with an error traced.
    MIDISendOut(2, Msg(0x90, 64, 1));
    ASSERT_EQ(Midi->Sent.size(), 1u);
    EXPECT_EQ(Midi->Sent[0].id, 2);
    EXPECT_EQ(Midi->Sent[0].msg.Data1, 64);

    MIDISendOut(0, Msg(0x90, 64, 1)); // sharing off: warned, not sent
    EXPECT_EQ(gSharedSends, 0);
    EXPECT_EQ(CountContaining(PanelLines(), "warning_share_not_active"), 1);
    NetworkPolicy.SHAREActive = LongBoolTrue;
    MIDISendOut(0, Msg(0x90, 64, 1));
    EXPECT_EQ(gSharedSends, 1);
    EXPECT_EQ(Midi->Sent.size(), 1u);

    MIDISendOut(-1, Msg(0x90, 64, 1));
    EXPECT_EQ(CountContaining(Errors(), "error_send_midi"), 1);
}

TEST_F(MIDIDeviceIOTest, SendOutArrayFallsBackToSingleMessagesWhenTheCountIsTooLarge) {
    const TArrayMIDI three = {Msg(0x90, 1, 1), Msg(0x90, 2, 1), Msg(0x90, 3, 1)};
    MIDISendOutArray(5, three, 3);
    ASSERT_EQ(Midi->ArrayCalls.size(), 1u);
    EXPECT_EQ(Midi->ArrayCalls[0].size(), 3u);
    // The count claims 5 messages where the array has 3, so the array call is not made and the 3
    // real ones go out singly.
    MIDISendOutArray(5, three, 5);
    EXPECT_EQ(Midi->ArrayCalls.size(), 1u);
    ASSERT_EQ(Midi->Sent.size(), 3u);
    EXPECT_EQ(Midi->Sent[2].msg.Data1, 3);
}

TEST_F(MIDIDeviceIOTest, SysExOutClampsAndRoundsHalfToEven) {
    // The three values cover one case each: 255.5 is above a byte and becomes 255, -3 becomes 0,
    // and 12.5 lies halfway and goes to the even 12.
    TEVT ev(nullptr, 3);
    ev.Pvalue[0] = 255.5f;
    ev.Pvalue[1] = -3.0f;
    ev.Pvalue[2] = 12.5f;
    MIDISysExSendOut(0, ev); // SysEx never goes to the shared computers
    ASSERT_EQ(Midi->SysEx.size(), 1u);
    EXPECT_EQ(Midi->SysEx[0], (std::vector<uint8_t>{255, 0, 12}));
    // An empty event sends nothing and is no error on a valid device. The same empty event on
    // device -1 still traces one, so the device number is judged before the length.
    ev.setLen(0);
    MIDISysExSendOut(1, ev);
    EXPECT_EQ(Midi->SysEx.size(), 1u);
    MIDISysExSendOut(-1, ev);
    EXPECT_EQ(CountContaining(Errors(), "error_send_sysex"), 1);
}

TEST_F(MIDIDeviceIOTest, LaserFramesGoToTheLaserDeviceCutToThePoints) {
    // A frame of 1000 points: asking for 1200 sends 1000, asking for 10 sends 10.
    const TuILDAFrameArray points(1000);
    LaserSendOut(1, points, 1200);
    EXPECT_EQ(CountContaining(Errors(), "laser device not activated"), 1);
    TFakeDevice* laser = Install(DeviceKindLaser, "DeviceLaser", Panel->LaserDevice);
    LaserSendOut(1, points, 1200);
    LaserSendOut(1, points, 10);
    EXPECT_EQ(laser->LaserCounts, (std::vector<int32_t>{1000, 10}));
    // With the kiosk policy on, the send returns without reaching the device, so the list keeps
    // its two entries.
    KioskPolicy.ModeNoLaser = LongBoolTrue;
    LaserSendOut(1, points, 10);
    EXPECT_EQ(laser->LaserCounts.size(), 2u);
}

TEST_F(MIDIDeviceIOTest, TheLaserIsKeptAliveOncePerPeriodOfEngineTimeWithoutGaps) {
    TFakeDevice* laser = Install(DeviceKindLaser, "DeviceLaser", Panel->LaserDevice);
    // 64 samples at 48000 Hz last 1.333 ms, so the 750 blocks below cover 1000 ms.
    const double block = 64 * 1000.0 / 48000; // ms
    // A second of blocks: never longer than a period plus a block between two.
    double at = EngineClockMs + 1000, lastAt = -1, widest = 0;
    const int32_t first = laser->KeepAlives;
    int32_t seen = first;
    for (int32_t b = 0; b < 750; ++b, at += block) {
        EngineClockMs = at;
        LaserKeepAlive();
        // Only blocks in which a keep-alive went out update the gap; the others just let time
        // pass.
        if (laser->KeepAlives == seen) continue;
        seen = laser->KeepAlives;
        if (lastAt >= 0) widest = std::max(widest, at - lastAt);
        lastAt = at;
    }
    // One a block would be 750.
    EXPECT_GE(seen - first, 90);
    // 90 to 101 keep-alives in 1000 ms are one about every 10 to 11 ms.
    EXPECT_LE(seen - first, 101);
    // The clock is looked at once a block, so a period that ends just after one look is noticed a
    // block later at most.
    EXPECT_LE(widest, LaserKeepAlivePeriodMs + block);
    // A send holding the lock skips the keep-alive; the next block makes up for it.
    EngineClockMs = at += 2 * LaserKeepAlivePeriodMs;
    Lock(Lockers.LockLaserOut, nullptr);
    // Run on a second thread while this one holds the lock. If the keep-alive waited for the lock,
    // join would never return, since the lock is released only afterwards.
    std::thread([] { LaserKeepAlive(); }).join();
    UnLock(Lockers.LockLaserOut);
    EXPECT_EQ(laser->KeepAlives, seen);
    EngineClockMs = at + block;
    LaserKeepAlive();
    EXPECT_EQ(laser->KeepAlives, seen + 1);
    // The engine's clock starting again from zero keeps them going at once.
    EngineClockMs = 0;
    LaserKeepAlive();
    EXPECT_EQ(laser->KeepAlives, seen + 2);
}

} // namespace

namespace {

// MIDI threads push while the engine takes blocks: every message is either
// received once, in its device's order, or counted as lost.
TEST_F(MIDIDeviceIOTest, ConcurrentInputIsReceivedInOrderOrCounted) {
    // 12000 messages in all, well beyond the ring's 4096 places, so losses can occur and have to
    // be counted. The numbers stay below the 16384 that Numbered can carry.
    constexpr int32_t Threads = 4, PerThread = 3000;
    std::atomic<int32_t> running{Threads};
    std::vector<std::thread> producers;
    for (int32_t t = 0; t < Threads; ++t)
        producers.emplace_back([&, t] {
            for (int32_t i = 0; i < PerThread; ++i)
                MidiDeviceCallback(t + 1, 0, Numbered(i));
            // Counted down after the thread's last push, so a zero means that nothing more will
            // enter the ring.
            --running;
        });
    // Indexed by device 1 to 4, with slot 0 unused. Starting from -1 lets message 0 pass the
    // strict comparison.
    std::vector<int32_t> last(Threads + 1, -1);
    int64_t received = 0;
    auto takeBlock = [&] {
        PopDirectMIDIinQueue();
        for (int32_t d = 1; d <= Threads; ++d)
            for (int32_t k = 0; k < Buffer(d).len; ++k) {
                const int32_t n = NumberOf(Buffer(d).payload[size_t(k)]);
                // Strictly greater: a message received twice fails just like one out of order,
                // while gaps left by lost messages are allowed.
                ASSERT_GT(n, last[size_t(d)]) << "device " << d;
                last[size_t(d)] = n;
                ++received;
            }
    };
    while (running > 0)
        takeBlock();
    for (auto& p : producers)
        p.join();
    // Takes what was pushed after the loop's last block; without it those messages would be
    // neither received nor counted as lost.
    takeBlock();
    // Received plus lost in the ring plus lost in the buffers must make exactly 4 * 3000.
    EXPECT_EQ(received + int64_t(MIDIInRingDrops() + MIDIInBufferOverflows()), int64_t(Threads) * PerThread);
}

} // namespace
