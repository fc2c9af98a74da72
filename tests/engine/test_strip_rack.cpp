// Rack strips inside real racks run by the workspace list: device audio in,
// through a patch, out to the device, in every calculation mode, and a rack
// that takes another rack's output through its input strip.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/structure/uAudioDeviceModules.h"
#include "engine/structure/uPortModules.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackStripItem.h"
#include "primitives/uBlockRoutines.h"
#include "tests/engine/rack_test_support.h"
#include "tests/support/patch_fixture.h"

namespace tarvo {
namespace {

constexpr int32_t BlockLen = 64;
constexpr float Minus6dB = 0.50118723f;

class StripRack : public testing::RackTest, public testing::TPatchFixture {
  protected:
    void SetUp() override {
        RackTest::SetUp();
        InitVector(false);
        OpenPatch({RegisterAudioPortModules, RegisterAudioDeviceModules}, {.Rate = 44100.0, .Block = BlockLen});
        TarvoSettings.MAXBLOC = BlockLen;
        TarvoSettings.SoloList = new TNativeList<TObject*>;
        Channels = CreateAudioDeviceChannels();
        devIn = AnotherPatch(ptAudioInDevice);
        devIn->AddModule(715, 0, 0);
        devIn->AddModule(ModuleTypeAudioOut, 0, 0);
        devIn->addConnexion(0, 1, TTout, 1, 0, TTIn);
        devOut = AnotherPatch(ptAudioOutDevice);
        devOut->AddModule(ModuleTypeAudioIn, 0, 0);
        devOut->AddModule(757, 0, 0);
        devOut->addConnexion(0, 0, TTout, 1, 0, TTIn);
    }
    void TearDown() override {
        List.DestroyWorkspaces();
        ClosePatch(); // the device patches
        FreeAudioDeviceChannels();
        delete std::exchange(TarvoSettings.SoloList, nullptr);
        RackTest::TearDown();
    }
    // A rack whose one patch passes "Audio In" 1 to "Audio Out" 1, with strips.
    TuRack* PassRack(const std::string& Caption) {
        TuRack* r = Main().AddRack();
        r->SetCaption(Caption);
        TuPatch* p = r->Patches[0];
        p->AddModule(ModuleTypeAudioIn, 0, 0);
        p->AddModule(ModuleTypeAudioOut, 0, 0);
        p->addConnexion(0, 0, TTout, 1, 0, TTIn);
        CreateRackStrip(*r, tisInput);
        CreateRackStrip(*r, tisOutput);
        return r;
    }
    static TuRackInOutPanel* In(TuRack* r) { return static_cast<TuRackInOutPanel*>(r->InDevices[0].get()); }
    static TuRackInOutPanel* Out(TuRack* r) { return static_cast<TuRackInOutPanel*>(r->OutDevices[0].get()); }
    void EngineBlock(float input) {
        Channels->ClearAudioOut();
        TEVT& e = *Channels->inputsAudio[0]->EVT;
        e.setLen(BlockLen);
        std::fill(e.Pvalue, e.Pvalue + BlockLen, input);
        devIn->Process(false);
        devOut->ClearAudioIn();
        RackTest::Block();
        devOut->Process(false);
    }
    float Output() const { return Channels->outputsAudio[0]->EVT->Pvalue[BlockLen - 1]; }
    TuAudioDeviceChannels* Channels = nullptr;
    TuPatch *devIn = nullptr, *devOut = nullptr;
};

TEST_F(StripRack, EveryCalculationModeCarriesTheAudio) {
    for (TRackCalculationMode mode : {trcmSerie, trcmParallel, trcmThreads}) {
        TuRack* r = PassRack("r" + std::to_string(int(mode)));
        r->CalculationMode = mode;
        ASSERT_NE(In(r)->AddDeviceFrom(devIn), nullptr);
        ASSERT_NE(Out(r)->AddDeviceFrom(devOut), nullptr);
        EXPECT_EQ(In(r)->BusCount(), 1);
        EXPECT_EQ(Out(r)->BusCount(), 1);
        Out(r)->Gain->SetValue(-6, false);
        for (int b = 0; b < 3; ++b)
            EngineBlock(0.5f);
        EXPECT_NEAR(Output(), 0.5f * Minus6dB, 1e-6) << int(mode);
        // Pre-fader, a fresh item jumps to the strip-gain-free level.
        Out(r)->Devices[0]->PreFader->SetValue(1, false);
        Out(r)->Devices[0]->JustActivated = true;
        EngineBlock(0.5f);
        EXPECT_NEAR(Output(), 0.5f, 1e-6) << int(mode);
        Main().RemoveRack(r);
    }
}

// Patch threads add into one bus of the output strip at the same time.
TEST_F(StripRack, PatchThreadsSumIntoOneBus) {
    TuRack* r = PassRack("threads");
    constexpr int Patches = 6;
    while (int(r->Patches.size()) < Patches) {
        TuPatch* p = r->AddPatch();
        p->AddModule(ModuleTypeAudioIn, 0, 0);
        p->AddModule(ModuleTypeAudioOut, 0, 0);
        p->addConnexion(0, 0, TTout, 1, 0, TTIn);
    }
    r->CalculationMode = trcmThreads;
    In(r)->AddDeviceFrom(devIn);
    Out(r)->AddDeviceFrom(devOut);
    for (int b = 0; b < 40; ++b) {
        EngineBlock(0.125f);
        if (b >= 2) {
            ASSERT_FLOAT_EQ(Output(), Patches * 0.125f) << b;
        }
    }
}

TEST_F(StripRack, LinkedRackRunsAfterItsSource) {
    TuRack* a = PassRack("A");
    TuRack* b = PassRack("B");
    In(a)->AddDeviceFrom(devIn);
    // B takes A's output and gives it to the device; A gives nothing to the device.
    TuItemDeviceRackInOut* link = In(b)->AddDeviceFrom(a);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(Out(a)->IsInListAndActive(b));
    Out(b)->AddDeviceFrom(devOut);
    Out(a)->UpdateVumeterList();
    In(b)->UpdateVumeterList();
    EXPECT_EQ(In(b)->BusCount(), 1);
    for (int i = 0; i < 3; ++i)
        EngineBlock(0.25f);
    ASSERT_EQ(List.CalcOrderList.size(), 2u);
    EXPECT_EQ(List.CalcOrderList[0][0], a);
    EXPECT_NEAR(Output(), 0.25f, 1e-6);
}

// A rack removed while the engine runs and another rack takes from it: the
// removal waits for the block, and the taker's item of it goes too.
TEST_F(StripRack, RackRemovedWhileAnotherTakesFromIt) {
    TuRack* b = PassRack("B");
    Out(b)->AddDeviceFrom(devOut);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread engine([&] {
        while (!stop) {
            EngineBlock(0.25f);
            ++blocks;
        }
    });
    for (int round = 0; round < 20; ++round) {
        Lock(Lockers.MainAudioLock, nullptr); // built between two blocks
        TuRack* a = PassRack("A" + std::to_string(round));
        In(a)->AddDeviceFrom(devIn);
        const bool linked = In(b)->AddDeviceFrom(a) != nullptr;
        UnLock(Lockers.MainAudioLock);
        EXPECT_TRUE(linked) << round;
        const int seen = blocks;
        while (blocks < seen + 2)
            std::this_thread::yield();
        Main().RemoveRack(a);
    }
    const int seen = blocks;
    while (blocks < seen + 2)
        std::this_thread::yield();
    stop = true;
    engine.join();
    EXPECT_EQ(In(b)->Devices.size(), 0u) << "B's items of the removed racks went with them";
}

// All the racks of a workspace go together, each taking the one before it
// through its input strip, the first taking the device: their links go
// with them, and the engine runs on without them.
TEST_F(StripRack, RacksClearedTogetherTakeTheirLinksWithThem) {
    std::vector<TuRack*> chain;
    for (int i = 0; i < 6; ++i) {
        chain.push_back(PassRack("C" + std::to_string(i)));
        TuControlBase* from = i == 0 ? static_cast<TuControlBase*>(devIn) : chain[size_t(i) - 1];
        ASSERT_NE(In(chain[size_t(i)])->AddDeviceFrom(from), nullptr);
        if (i > 0) {
            EXPECT_TRUE(Out(chain[size_t(i) - 1])->IsAlreadyInList(chain[size_t(i)]));
        }
    }
    Out(chain.back())->AddDeviceFrom(devOut);
    for (int b = 0; b < 3; ++b)
        EngineBlock(0.25f);
    EXPECT_NEAR(Output(), 0.25f, 1e-6) << "the chain carries the device's sound";
    Main().ClearRacks();
    EXPECT_TRUE(Main().Racks().empty());
    EngineBlock(0.25f);
    EXPECT_NEAR(Output(), 0.0f, 1e-6) << "nothing plays what went";
}

// Every rack has a preset list that a save writes whole, settings included;
// a table of those settings made only for the save goes after it, and the
// next save writes the same. One that was there before (shown by the
// settings panel) stays.
TEST_F(StripRack, ASavedRacksPresetListKeepsNoSettingsTableItWasNotEditing) {
    TuRack* r = PassRack("saved");
    auto* presets = dynamic_cast<TuPresetPanel*>(r->PresetPanel);
    ASSERT_NE(presets, nullptr);
    presets->GlobalFadeDuration = 2.5f;
    const auto fade = [&](TuMemIniFile& ini) { return ini.ReadFloat("RPRESETSSE", "fade duration", -1); };
    TuMemIniFile once("");
    r->SaveData(once, "R");
    EXPECT_FLOAT_EQ(fade(once), 2.5f) << "the preset list's settings are in the file";
    EXPECT_EQ(presets->nbOfSettings, 0);
    EXPECT_EQ(presets->Settings.capacity(), 0u) << "its table went after the save";
    TuMemIniFile twice("");
    r->SaveData(twice, "R");
    EXPECT_FLOAT_EQ(fade(twice), 2.5f) << "made again for the next save";

    presets->CreateSettingsIfNeeded(); // as the settings panel does when it shows them
    const int32_t lines = presets->nbOfSettings;
    ASSERT_GT(lines, 0);
    TuMemIniFile edited("");
    r->SaveData(edited, "R");
    EXPECT_EQ(presets->nbOfSettings, lines) << "a table in use stays";
    EXPECT_FLOAT_EQ(fade(edited), 2.5f);
}

// A strip that stays is laid out again as an item leaves it; one of a rack
// the workspace frees is not: neither as the items that take from the other
// racks going with it leave, nor as its own controls go.
TEST_F(StripRack, TheStripsOfARackThatGoesAreNotLaidOutAgain) {
    TuRack* first = PassRack("first");
    TuRack* second = PassRack("second");
    TuRack* keeper = PassRack("keeper");
    TuRack* leaver = PassRack("leaver");
    // Each strip takes from both racks: the second item sits under the first.
    float under = 0;
    for (TuRack* r : {keeper, leaver}) {
        ASSERT_NE(In(r)->AddDeviceFrom(first), nullptr);
        ASSERT_NE(In(r)->AddDeviceFrom(second), nullptr);
        ASSERT_EQ(In(r)->Devices.size(), 2u);
        under = In(r)->Devices[1]->GetTop();
        ASSERT_GT(under, In(r)->Devices[0]->GetTop());
    }
    const float top = In(keeper)->Devices[0]->GetTop();

    In(keeper)->RemoveDevice(first, true);
    ASSERT_EQ(In(keeper)->Devices.size(), 1u);
    EXPECT_EQ(In(keeper)->Devices[0]->GetTop(), top) << "laid out again: the second item moves up";

    leaver->MarkGoing();
    In(leaver)->RemoveDevice(first, true);
    ASSERT_EQ(In(leaver)->Devices.size(), 1u) << "the item leaves all the same";
    EXPECT_EQ(In(leaver)->Devices[0]->GetTop(), under) << "a going rack's strip is left as it was";
    Main().ClearRacks();
    EXPECT_TRUE(Main().Racks().empty());
}

} // namespace
} // namespace tarvo
