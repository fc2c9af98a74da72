// MIDI through a rack: a MIDI input device's patch, the input strip, a
// patch's "MIDI In" with its filters and "MIDI Out" with its channel, the
// output strip and the output device; note memory on stop; the release ring
// of the unpack modules; full buffers that count instead of overwriting.
#include <gtest/gtest.h>
#include <malloc.h>

#include "controls/standard/uListbox.h"
#include "core/model/uRingQueue.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/structure/uMIDIPortModules.h"
#include "tests/engine/fake_device.h"
#include "tests/engine/strip_test_support.h"

namespace tarvo {
namespace {

using testing::TTestRack;

constexpr int32_t InDevice = 1, OutDevice = 2;

TMIDI Msg(uint8_t ch, uint8_t msg, uint8_t d1, uint8_t d2) {
    return TMIDI{ch, msg, d1, d2};
}
bool Same(const TMIDI& a, const TMIDI& b) {
    return a.Channel == b.Channel && a.Msg == b.Msg && a.Data1 == b.Data1 && a.Data2 == b.Data2;
}

class StripMIDI : public testing::StripTest {
  protected:
    void SetUp() override {
        StripTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterMIDIPortModules);
        if (!TarvoSettings.DirectMIDIinQueue) {
            TarvoSettings.DirectMIDIinQueue = new TGFlQueue<TGlobalMIDIEvtDataElement>(12);
            ownQueue = true;
        }
        Panel = std::make_unique<TuSetup_Panel>();
        auto d = std::make_unique<testing::TFakeDevice>(DeviceKindMIDI, "DeviceMidi");
        Device = d.get();
        Panel->DeviceLibraries.push_back(std::move(d));
        Panel->MIDIDevice = Device;

        devIn = NewDevicePatch(ptMIDIInDevice, "keys");
        devIn->deviceID = InDevice;
        devIn->AddModule(ModuleTypeMIDIIn, 0, 0);
        devIn->AddModule(ModuleTypeMIDIOut, 0, 0);
        ASSERT_TRUE(devIn->addConnexion(0, 0, TTout, 1, 0, TTIn));
        devOut = NewDevicePatch(ptMIDIOutDevice, "synth");
        devOut->deviceID = OutDevice;
        devOut->AddModule(ModuleTypeMIDIIn, 0, 0);
        devOut->AddModule(ModuleTypeMIDIOut, 0, 0);
        ASSERT_TRUE(devOut->addConnexion(0, 0, TTout, 1, 0, TTIn));
        rack = NewRack();
        patch = rack->AddPatch();
        In = static_cast<TpgInput_Midi*>(patch->AddModule(ModuleTypeMIDIIn, 0, 0));
        Out = static_cast<TpgOutput_Midi*>(patch->AddModule(ModuleTypeMIDIOut, 0, 0));
        ASSERT_TRUE(patch->addConnexion(0, 0, TTout, 1, 0, TTIn));
        rack->UpdateOrders();
        ASSERT_NE(rack->In->AddDeviceFrom(devIn), nullptr);
        ASSERT_NE(rack->Out->AddDeviceFrom(devOut), nullptr);
        EXPECT_EQ(rack->In->MIDIDevicesID, std::vector<int32_t>{InDevice});
    }
    void TearDown() override {
        PopDirectMIDIinQueue(); // leaves the buffers empty for the next test
        TarvoSettings.GlobalWorkspaceMIDIin.len = 0;
        Panel->MIDIDevice = nullptr;
        Racks.clear();
        ForgetOtherPatches(); // the device patches
        Panel.reset();
        if (ownQueue) delete std::exchange(TarvoSettings.DirectMIDIinQueue, nullptr);
        StripTest::TearDown();
    }
    // One engine block: the devices' input, the rack, the devices' output.
    void EngineBlock() {
        PopDirectMIDIinQueue();
        TarvoSettings.GlobalWorkspaceMIDIin.len = 0;
        devIn->Process(false);
        devOut->ClearMIDIIn();
        rack->Block();
        devOut->Process(false);
    }
    // Every message the output device received, in order.
    std::vector<TMIDI> Received() const {
        std::vector<TMIDI> all;
        for (const auto& call : Device->ArrayCalls)
            all.insert(all.end(), call.begin(), call.end());
        return all;
    }

    std::unique_ptr<TuSetup_Panel> Panel;
    testing::TFakeDevice* Device = nullptr;
    bool ownQueue = false;
    TuPatch *devIn = nullptr, *devOut = nullptr, *patch = nullptr;
    TTestRack* rack = nullptr;
    TpgInput_Midi* In = nullptr;
    TpgOutput_Midi* Out = nullptr;
};

TEST_F(StripMIDI, DeviceToPatchToDeviceWithFiltersChannelAndNotesOffOnStop) {
    In->ChannelFilter->ForceItemIndexNoCallBack(2); // "chan 1"
    In->filter->ForceItemIndexNoCallBack(1);        // "ON-OFF-BEND"
    Out->midich->ForceItemIndexNoCallBack(3);       // channel 3
    MidiDeviceCallback(InDevice, 0, Msg(1, 0x90, 60, 100));
    MidiDeviceCallback(InDevice, 0, Msg(1, 0xB0, 7, 90));   // dropped by the message filter
    MidiDeviceCallback(InDevice, 0, Msg(1, 0xB0, 123, 0));  // passes: all notes off
    MidiDeviceCallback(InDevice, 0, Msg(2, 0x90, 61, 100)); // dropped by the channel filter
    MidiDeviceCallback(InDevice, 0, Msg(1, 0xC0, 5, 0));    // passes, keeps its channel
    MidiDeviceCallback(5, 0, Msg(1, 0x90, 62, 100));        // a device the strip does not list
    EngineBlock();
    std::vector<TMIDI> got = Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(Same(got[0], Msg(3, 0x90, 60, 100)));
    EXPECT_TRUE(Same(got[1], Msg(3, 0xB0, 123, 0)));
    EXPECT_TRUE(Same(got[2], Msg(1, 0xC0, 5, 0)));
    EXPECT_EQ(rack->Out->GlobalMIDI.Get().len, 0); // delivered and emptied
    // Stopping the patch sends a note-off for the note still held.
    Device->ArrayCalls.clear();
    patch->SetAboutToStop();
    for (int b = 0; b < 3; ++b)
        EngineBlock();
    got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Same(got[0], Msg(3, 0x80, 60, 0)));
}

// A strip holds no MIDI buffer until it carries MIDI: one that lists a MIDI
// device has it from then on, one a patch sends to makes it with the first
// message. Until then it reads as empty.
TEST_F(StripMIDI, AStripMakesItsMIDIBufferOnlyOnceItCarriesMIDI) {
    TTestRack* quiet = NewRack("quiet");
    quiet->Block();
    EXPECT_FALSE(quiet->In->GlobalMIDI.IsOpen());
    EXPECT_FALSE(quiet->Out->GlobalMIDI.IsOpen());
    EXPECT_EQ(quiet->Out->GlobalMIDI.Get().len, 0);
    EXPECT_TRUE(rack->In->GlobalMIDI.IsOpen()) << "it lists the keys";
    TGlobalMIDIEvtDataElement e;
    e.midi = Msg(1, 0x90, 64, 90);
    ASSERT_TRUE(quiet->Out->AppendMIDI(e));
    ASSERT_TRUE(quiet->Out->GlobalMIDI.IsOpen());
    EXPECT_EQ(quiet->Out->GlobalMIDI.Get().len, 1);
    EXPECT_EQ(quiet->Out->GlobalMIDI.Get().payload[0].midi.Data1, 64);
    quiet->Block();
    EXPECT_EQ(quiet->Out->GlobalMIDI.Get().len, 0) << "emptied by the block";
}

// What a rack of two strips costs without MIDI: about 15 KB, well under the
// two MIDI buffers (32 KB each) it would hold if every strip had its own.
TEST_F(StripMIDI, ARackWithoutMIDIStaysSmall) {
    constexpr int N = 64;
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < N; ++i)
        NewRack("small");
    const size_t perRack = (mallinfo2().uordblks - before) / N;
    EXPECT_LT(perRack, size_t(40000)) << perRack << " bytes a rack";
}

TEST_F(StripMIDI, LaterPatchTakesTheMessagesInsteadOfTheStrip) {
    rack->Serie = true;
    TuPatch* second = rack->AddPatch();
    auto* in2 = static_cast<TpgInput_Midi*>(second->AddModule(ModuleTypeMIDIIn, 0, 0));
    rack->UpdateOrders();
    MidiDeviceCallback(InDevice, 0, Msg(1, 0x90, 60, 100));
    EngineBlock();
    EXPECT_TRUE(Received().empty());
    ASSERT_EQ(in2->inOutFader->EVT->Flen, 1);
    EXPECT_EQ(in2->inOutFader->EVT->GetMIDIArrayValue(0)->Data1, 60);
}

TEST_F(StripMIDI, FullBuffersRefuseAndCount) {
    TGlobalMIDIEvtDataElement e;
    for (int32_t i = 0; i < TGlobalMIDIEvt::Capacity; ++i)
        ASSERT_TRUE(rack->Out->AppendMIDI(e));
    e.midi = Msg(1, 0x90, 1, 1);
    EXPECT_FALSE(rack->Out->AppendMIDI(e));
    EXPECT_EQ(rack->Out->MIDIDrops(), 1u);
    // The last message stays what it was.
    EXPECT_EQ(rack->Out->GlobalMIDI.Get().payload[TGlobalMIDIEvt::Capacity - 1].midi.Data1, 0);
    const uint64_t before = WorkspaceMIDIDrops();
    TarvoSettings.GlobalWorkspaceMIDIin.len = TGlobalMIDIEvt::Capacity;
    EXPECT_FALSE(AppendWorkspaceMIDI(e));
    EXPECT_EQ(WorkspaceMIDIDrops(), before + 1);
}

TEST_F(StripMIDI, UnpackReleasesOneMessageEveryWaitCycles) {
    auto* u = static_cast<TpgMIDI_unPack*>(patch->AddModule(488, 0, 0));
    u->waitCycles->SetValueNoCallBack(3);
    for (int b = 0; b < 5; ++b) // idle for a while
        u->Process();
    TEVT& in = *u->inOutFader->EVT;
    for (uint8_t k = 0; k < 5; ++k)
        in.ConcatMIDI(Msg(1, 0x90, uint8_t(60 + k), 100));
    std::vector<int> releasedAt;
    for (int b = 0; b < 15; ++b) {
        u->Process();
        in.setLen(0);
        if (u->midiOut->EVT->Flen == 1) {
            releasedAt.push_back(b);
            EXPECT_EQ(u->MIDIdata1->EVT->GetValue(), 60 + float(releasedAt.size() - 1));
            EXPECT_EQ(u->receiveTrigger->EVT->GetValue(), 1);
        } else {
            EXPECT_EQ(u->receiveTrigger->EVT->GetValue(), 0);
        }
    }
    EXPECT_EQ(releasedAt, (std::vector<int>{0, 3, 6, 9, 12}));
}

TEST_F(StripMIDI, ChannelOfTheRackAndSplitOutlets) {
    rack->Order = 2;
    In->ChannelFilter->ForceItemIndexNoCallBack(1); // "chan : rack num"
    MidiDeviceCallback(InDevice, 0, Msg(1, 0x90, 60, 100));
    MidiDeviceCallback(InDevice, 0, Msg(2, 0x90, 61, 90));
    MidiDeviceCallback(InDevice, 0, Msg(2, 0xB0, 7, 80));
    EngineBlock();
    // Array mode: every passing message at once, split into the outlets.
    ASSERT_EQ(In->inOutFader->EVT->Flen, 2);
    EXPECT_EQ(In->MIDIdata1->EVT->Flen, 2);
    EXPECT_EQ(In->MIDIdata1->EVT->Pvalue[0], 61);
    EXPECT_EQ(In->MIDIdata2->EVT->Pvalue[1], 80);
    EXPECT_EQ(In->deviceID->EVT->Pvalue[0], InDevice);
}

} // namespace
} // namespace tarvo
