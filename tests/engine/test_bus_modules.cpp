// The bus modules in real patches: a data bus crossing patches one block
// later whatever order the patches run in, audio buses summing writers, MIDI
// buses merging writers in run order (switched off, stopping, unresolved),
// the bus going with its last Set module, and everything
// saved and loaded with the patch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uMIDIBusModules.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/engine/bus_test_support.h"
#include "tests/support/patch_fixture.h"

namespace tarvo {
namespace {

using testing::Notes;

class BusModules : public testing::ModuleTest, public testing::TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testing::RegisterBusFamilies();
        ClearAllBuses();
        TarvoSettings.EngineCount = 1;
        root = test::MakeTempFolder("tarvo-buses");
    }
    void TearDown() override {
        ClosePatch();
        ClearAllBuses();
        TarvoSettings.EngineCount = 0;
        testing::UnregisterBusFamilies();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        ModuleTest::TearDown();
    }
    template <class M> M* Add(TuPatch* P, int32_t Num, const std::string& Name, int32_t Target = btGlobal) {
        return testing::AddBusModule<M>(P, Num, Name, Target);
    }
    // One engine block: the buses' step, then the patches in this order.
    static void Block(const std::vector<TuPatch*>& Order) {
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
        PrepareBusesForBlock();
        for (TuPatch* p : Order)
            p->Process(false);
    }
    static void SetMIDI(TuFader* F, const std::vector<uint8_t>& N) { testing::SetNotes(F, N); }
    std::string root;
};

TEST_F(BusModules, DataBusDeliversTheLastBlockWhateverThePatchOrder) {
    for (bool writerFirst : {true, false}) {
        SCOPED_TRACE(writerFirst ? "writer first" : "reader first");
        ForgetOtherPatches();
        ClearAllBuses();
        TuPatch* a = AnotherPatch();
        TuPatch* b = AnotherPatch();
        auto* set = Add<TpgBus_Set_Data_or_Array>(a, ModuleTypeSetBus, " level ");
        auto* get = Add<TpgBus_Get_Data_or_Array>(b, ModuleTypeGetBus, "LEVEL");
        ASSERT_NE(get->Bus(), nullptr);
        EXPECT_EQ(get->Bus()->Name, "LEVEL");
        std::vector<float> seen;
        for (int k = 1; k <= 4; ++k) {
            set->Variable->SetValue(float(10 * k), false);
            Block(writerFirst ? std::vector<TuPatch*>{a, b} : std::vector<TuPatch*>{b, a});
            if (k > 1) seen.push_back(get->Variable->EVT->GetValue());
        }
        EXPECT_EQ(seen, (std::vector<float>{10, 20, 30}));
        // Switched off, the Set module no longer writes: the last value stays.
        set->OnOff->SetValue(0, false);
        Block({a, b});
        Block({a, b});
        EXPECT_EQ(get->Variable->EVT->GetValue(), 40);
    }
}

TEST_F(BusModules, AudioBusSumsItsWriters) {
    InitMix(); // the fade curves of the block size
    TuPatch* a = AnotherPatch();
    TuPatch* b = AnotherPatch();
    TuPatch* c = AnotherPatch();
    auto* s1 = Add<TpgBus_Set_Audio>(a, ModuleTypeSetAudioBus, "drums");
    auto* s2 = Add<TpgBus_Set_Audio>(b, ModuleTypeSetAudioBus, "drums");
    auto* get = Add<TpgBus_Get_Audio>(c, ModuleTypeGetAudioBus, "drums");
    ASSERT_EQ(s1->Inputs.size(), size_t(DefaultAudioBusChannels));
    ASSERT_EQ(get->Outputs.size(), size_t(DefaultAudioBusChannels));
    EXPECT_EQ(s1->FIndex, s2->FIndex); // one bus, two owners
    const int32_t n = EVTBlockSize();
    auto fill = [n](TuFader* f, float v) {
        f->EVT->setLen(n);
        f->EVT->FillValue(v);
    };
    fill(s1->Inputs[0], 0.25f);
    fill(s1->Inputs[1], 0.5f);
    fill(s2->Inputs[0], 0.125f);
    fill(s2->Inputs[1], -0.5f);
    Block({c, a, b});
    Block({c, a, b});
    ASSERT_EQ(get->Outputs[0]->EVT->Flen, n);
    EXPECT_FLOAT_EQ(get->Outputs[0]->EVT->Pvalue[n - 1], 0.375f);
    EXPECT_FLOAT_EQ(get->Outputs[1]->EVT->Pvalue[0], 0.0f);
    // The first writer's last block before stopping is faded out to silence.
    a->SetAboutToStop();
    Block({a, c});
    Block({a, c});
    Block({c});
    EXPECT_NEAR(get->Outputs[0]->EVT->Pvalue[n - 1], 0.0f, 1e-3f);
}

TEST_F(BusModules, MIDIBusMergesWritersInRunOrderOneBlockLater) {
    TuPatch* a = AnotherPatch();
    TuPatch* b = AnotherPatch();
    TuPatch* c = AnotherPatch();
    auto* s1 = Add<TpgBus_Set_MIDI>(a, ModuleTypeSetMIDIBus, "keys");
    auto* s2 = Add<TpgBus_Set_MIDI>(b, ModuleTypeSetMIDIBus, "keys");
    auto* get = Add<TpgBus_Get_MIDI>(c, ModuleTypeGetMIDIBus, "keys");
    EXPECT_EQ(get->Variable->GetFlowType(), MIDI);
    SetMIDI(s1->Variable, {60});
    SetMIDI(s2->Variable, {64, 67});
    Block({b, c, a}); // b writes first: its messages lead
    EXPECT_EQ(Notes(*get->Variable->EVT), std::vector<int>{});
    SetMIDI(s1->Variable, {});
    SetMIDI(s2->Variable, {});
    Block({a, c, b});
    EXPECT_EQ(Notes(*get->Variable->EVT), (std::vector<int>{64, 67, 60}));
    // Empty inlets still write: the bus holds an empty event from the next block on.
    Block({a, b, c});
    EXPECT_EQ(Notes(*get->Variable->EVT), std::vector<int>{});

    // A bus written in one block and then not at all keeps delivering it.
    SetMIDI(s1->Variable, {72});
    s2->OnOff->SetValue(0, false);
    Block({a, b, c}); // b switched off empties the bus once, after a's write
    Block({c});
    EXPECT_EQ(Notes(*get->Variable->EVT), std::vector<int>{});
    Block({a, c});
    Block({c});
    Block({c});
    EXPECT_EQ(Notes(*get->Variable->EVT), std::vector<int>{72});
    // The last block of a stopping patch empties the bus after writing.
    a->SetAboutToStop();
    Block({a, c}); // countdown 2
    Block({a, c}); // countdown 1: written, then emptied
    Block({c});
    EXPECT_EQ(Notes(*get->Variable->EVT), std::vector<int>{});
}

TEST_F(BusModules, UnresolvedMIDIBusGivesNothingAndTraces) {
    TuPatch* c = AnotherPatch();
    c->SetFileName("/patches/keys.pat");
    auto* get = Add<TpgBus_Get_MIDI>(c, ModuleTypeGetMIDIBus, "nobody");
    SetMIDI(get->Variable, {60});
    TarvoSettings.TraceBus = LongBoolTrue;
    Block({c}); // the patch's first block counts as just activated
    TarvoSettings.TraceBus = 0;
    EXPECT_EQ(get->Variable->EVT->Flen, 0);
    EXPECT_TRUE(Traced("nobody in /patches/keys.pat"));
    // The bus appears: on the reader's next activation its request resolves it.
    TuPatch* a = AnotherPatch();
    auto* set = Add<TpgBus_Set_MIDI>(a, ModuleTypeSetMIDIBus, "NOBODY");
    SetMIDI(set->Variable, {61});
    c->SetJustActivated();
    Block({a, c});
    Drain(qtMain);
    ASSERT_NE(get->Bus(), nullptr);
    Block({c});
    EXPECT_EQ(Notes(*get->Variable->EVT), std::vector<int>{61});
}

TEST_F(BusModules, TheBusGoesWithItsLastSetModule) {
    TuPatch* a = AnotherPatch();
    auto* s1 = Add<TpgBus_Set_Data_or_Array>(a, ModuleTypeSetBus, "shared");
    auto* s2 = Add<TpgBus_Set_Data_or_Array>(a, ModuleTypeSetBus, "shared");
    const int32_t bus = s1->FIndex;
    ASSERT_EQ(s2->FIndex, bus);
    a->delModule(static_cast<TuModule*>(s1));
    a->flushToDelete();
    EXPECT_FALSE(BusAt(bus)->destroyed);
    a->delModule(static_cast<TuModule*>(s2));
    a->flushToDelete();
    EXPECT_TRUE(BusAt(bus)->destroyed);
    EXPECT_EQ(FindBusIndex("SHARED"), -1);
}

// A reader whose bus went keeps the row's address while its patch does not
// run; when a bus of another name takes the row, the reader reads nothing of it.
TEST_F(BusModules, AReaderNeverReadsTheBusThatTakesTheRowOfItsOwn) {
    TuPatch* a = AnotherPatch();
    TuPatch* b = AnotherPatch();
    auto* set = Add<TpgBus_Set_Data_or_Array>(a, ModuleTypeSetBus, "old");
    auto* get = Add<TpgBus_Get_Data_or_Array>(b, ModuleTypeGetBus, "OLD");
    TBusRec* row = get->Bus();
    ASSERT_NE(row, nullptr);
    a->delModule(static_cast<TuModule*>(set));
    a->flushToDelete();
    EXPECT_EQ(get->Bus(), nullptr);
    for (uint64_t k = 0; k < BusRowReuseBlocks; ++k)
        Block({a});
    auto* taker = Add<TpgBus_Set_Data_or_Array>(a, ModuleTypeSetBus, "new");
    ASSERT_EQ(taker->Bus(), row) << "the row is taken again";
    taker->Variable->SetValue(42, true);
    Block({a, b});
    Block({a, b});
    EXPECT_EQ(get->Bus(), nullptr);
    EXPECT_NE(get->Variable->EVT->GetValue(), 42);
    Drain(qtMain);
    EXPECT_EQ(get->Bus(), nullptr) << "no bus of its name";
}

// "send to shared computers": offered by the buses the instance network
// carries; off, nothing leaves; on, the changes made before the real-time
// queue runs leave as one send of the latest value under the bus's command.
TEST_F(BusModules, SetBusModulesSendTheirValueToTheSharedComputersWhenAsked) {
    std::vector<std::string> sent;
    BusServices().SendBusToSharedComputers = [&](const std::string& C, const std::string& N, const TEVT& V) {
        std::string s = C + " " + N + ":";
        for (int32_t i = 0; i < V.Flen; ++i)
            s += " " + std::to_string(V.RawCell(i));
        sent.push_back(s);
    };
    TuPatch* p = AnotherPatch();
    auto* data = Add<TpgBus_Set_Data_or_Array>(p, ModuleTypeSetBus, "levels");
    auto* colour = Add<TpgBus_Set_Color>(p, ModuleTypeSetColorBus, "wash");
    auto* audio = Add<TpgBus_Set_Audio>(p, ModuleTypeSetAudioBus, "mix");
    auto* midi = Add<TpgBus_Set_MIDI>(p, ModuleTypeSetMIDIBus, "notes");
    ASSERT_TRUE(data && colour && audio && midi);
    for (auto* m :
         {static_cast<TpgBus_Set_Data_or_Array*>(data), static_cast<TpgBus_Set_Data_or_Array*>(colour)})
        EXPECT_TRUE(m->SettingNameExists("send to shared computers"));
    for (auto* m :
         {static_cast<TpgBus_Set_Data_or_Array*>(audio), static_cast<TpgBus_Set_Data_or_Array*>(midi)})
        EXPECT_FALSE(m->SettingNameExists("send to shared computers"));

    // The inlets report on the main queue; the sends wait on the real-time one.
    auto Deliver = [] {
        ProcessMessagesQueue(qtMain);
        ProcessMessagesQueue(qtRealTime);
    };
    auto raw = [](const TuFader* F) { return std::to_string(F->EVT->RawCell(0)); };
    data->Variable->SetValue(3, false);
    Deliver();
    EXPECT_TRUE(sent.empty()) << "the setting is off";
    data->SendToSharedComputer = LongBoolTrue;
    data->Variable->SetValue(4, false);
    data->Variable->SetValue(5, false);
    Deliver();
    EXPECT_EQ(sent, std::vector<std::string>{"UBUS LEVELS: " + raw(data->Variable)});
    // A colour bus under its own command; a switched-off module sends nothing.
    colour->SendToSharedComputer = LongBoolTrue;
    colour->Variable->SetValue(7, false);
    const std::string wash = "UBUSCOLOR WASH: " + raw(colour->Variable);
    data->OnOff->SetValue(0, false);
    data->Variable->SetValue(6, false);
    Deliver();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], wash);
    // A send still queued when its module goes is dropped.
    colour->Variable->SetValue(8, false);
    p->delModule(static_cast<TuModule*>(colour));
    p->flushToDelete();
    Deliver();
    EXPECT_EQ(sent.size(), 2u);
    BusServices().SendBusToSharedComputers = nullptr;
}

TEST_F(BusModules, BusModulesAreSavedAndLoadedWithThePatch) {
    const std::string file = root + "/buses.pat";
    {
        TuPatch* p = AnotherPatch();
        auto* set = Add<TpgBus_Set_Data_or_Array>(p, ModuleTypeSetBus, "gain", btWorkspace);
        set->Variable->SetValue(0.5f, false);
        set->SendToSharedComputer = LongBoolTrue;
        Add<TpgBus_Get_Data_or_Array>(p, ModuleTypeGetBus, "gain");
        auto* midi = Add<TpgBus_Set_MIDI>(p, ModuleTypeSetMIDIBus, "notes");
        midi->OnOff->SetValue(0, false);
        p->AddModule(ModuleTypeGetAudioBus, 0, 0, "", "", false, 6);
        ASSERT_TRUE(p->SavePatch(file));
        ForgetOtherPatches();
    }
    EXPECT_EQ(FindBusIndex("GAIN"), -1); // gone with its module
    TuPatch* p = AnotherPatch();
    ASSERT_TRUE(p->openPatch(file));
    ASSERT_EQ(p->TabModulesLength(), 4);
    auto* set = dynamic_cast<TpgBus_Set_Data_or_Array*>(p->findModuleByIndex(0));
    auto* get = dynamic_cast<TpgBus_Get_Data_or_Array*>(p->findModuleByIndex(1));
    auto* midi = dynamic_cast<TpgBus_Set_MIDI*>(p->findModuleByIndex(2));
    auto* audio = dynamic_cast<TpgBus_Get_Audio*>(p->findModuleByIndex(3));
    ASSERT_TRUE(set && get && midi && audio);
    EXPECT_EQ(set->Target(), btWorkspace);
    EXPECT_FLOAT_EQ(set->Variable->EVT->GetValue(), 0.5f);
    EXPECT_TRUE(set->SendToSharedComputer);
    EXPECT_FALSE(midi->OnOff->EVT->GetValue() == 1.0f);
    EXPECT_EQ(audio->Outputs.size(), 6u);
    ASSERT_NE(set->Bus(), nullptr);
    EXPECT_EQ(get->Bus(), set->Bus());
    Block({p});
    Block({p});
    EXPECT_FLOAT_EQ(get->Variable->EVT->GetValue(), 0.5f);
}

} // namespace
} // namespace tarvo
