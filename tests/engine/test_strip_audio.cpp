// Audio through a rack: a device input channel, the device patch's "Audio to
// Tarvo" port, the input strip, a patch's "Audio In" and "Audio Out", the
// output strip, the output device patch and the device output channel; strip
// and item gains, pre- and post-fader delivery, ramps, serial and parallel
// racks, and rack links.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/standard/uSwitch.h"
#include "core/model/uMix.h"
#include "engine/structure/uProcedure.h"
#include "engine/structure/uRackGainFader.h"
#include "core/base/uEngineFormat.h"
#include "tests/engine/strip_test_support.h"

namespace tarvo {
namespace {

using testing::FillBlock;
using testing::StripBlock;
using testing::TTestRack;

constexpr float Minus6dB = 0.50118723f;

// device in 1 -> [in device patch] -> input strip -> [patch: Audio In -> Audio Out]
// -> output strip -> [out device patch] -> device out 1
class StripChain : public testing::StripTest {
  protected:
    void SetUp() override {
        StripTest::SetUp();
        devIn = NewDevicePatch(ptAudioInDevice, "audio in 1");
        devIn->AddModule(715, 0, 0); // Device In Audio Select, input 1
        devIn->AddModule(ModuleTypeAudioOut, 0, 0);
        ASSERT_TRUE(devIn->addConnexion(0, 1, TTout, 1, 0, TTIn));
        devOut = NewDevicePatch(ptAudioOutDevice, "audio out 1");
        devOut->AddModule(ModuleTypeAudioIn, 0, 0);
        devOut->AddModule(757, 0, 0); // Device Out Audio Select, output 1
        ASSERT_TRUE(devOut->addConnexion(0, 0, TTout, 1, 0, TTIn));
        rack = NewRack();
        patch = rack->AddPatch();
        patch->AddModule(ModuleTypeAudioIn, 0, 0);
        patch->AddModule(ModuleTypeAudioOut, 0, 0);
        ASSERT_TRUE(patch->addConnexion(0, 0, TTout, 1, 0, TTIn));
        for (TuPatch* p : {devIn, devOut})
            p->Process(true);
        rack->UpdateOrders();
        inItem = rack->In->AddDeviceFrom(devIn);
        outItem = rack->Out->AddDeviceFrom(devOut);
        ASSERT_NE(inItem, nullptr);
        ASSERT_NE(outItem, nullptr);
    }
    // One engine block: device channels in, device patches, the rack, device patches out.
    void EngineBlock(float input) {
        Channels->ClearAudioOut();
        SetDeviceInput(1, input);
        devIn->Process(false);
        devOut->ClearAudioIn();
        rack->Block();
        devOut->Process(false);
    }
    float PatchInput() { return patch->Port(pkAudioInPort, 1)->NodePortEVT()->Pvalue[StripBlock - 1]; }
    TuPatch *devIn = nullptr, *devOut = nullptr, *patch = nullptr;
    TTestRack* rack = nullptr;
    TuItemDeviceRackInOut *inItem = nullptr, *outItem = nullptr;
};

TEST_F(StripChain, DeviceInputReachesPatchAndDeviceOutput) {
    EXPECT_EQ(rack->In->BusCount(), 1);
    EXPECT_EQ(rack->Out->BusCount(), 1);
    EngineBlock(0.5f);
    // The device patches fade in over their first block.
    EXPECT_FLOAT_EQ(DeviceOutput(1).Pvalue[0], 0.0f);
    EngineBlock(0.5f);
    EXPECT_FLOAT_EQ(PatchInput(), 0.5f);
    EXPECT_FLOAT_EQ(DeviceOutput(1).Pvalue[0], 0.5f);
    EXPECT_FLOAT_EQ(DeviceOutput(1).Pvalue[StripBlock - 1], 0.5f);
    // Nothing reaches a channel no module writes.
    EXPECT_FLOAT_EQ(DeviceOutput(2).Pvalue[0], 0.0f);
}

TEST_F(StripChain, InputStripGainStepsAtTheNextBlock) {
    EngineBlock(0.5f);
    rack->In->Gain->SetValue(-6, false); // reaches the strip at once
    EngineBlock(0.5f);
    // Applied to the whole block at once: no ramp on an input strip.
    const TEVT& in = *patch->Port(pkAudioInPort, 1)->NodePortEVT();
    EXPECT_NEAR(in.Pvalue[0], 0.5f * Minus6dB, 1e-6);
    EXPECT_NEAR(in.Pvalue[StripBlock - 1], 0.5f * Minus6dB, 1e-6);
    // Mute through the strip's own message.
    rack->In->Gain->SetValue(-84, false);
    EngineBlock(0.5f);
    EXPECT_FLOAT_EQ(PatchInput(), 0.0f);
}

TEST_F(StripChain, InputItemGainAndDisabledItem) {
    inItem->GainItem->SetValue(-6, false);
    EngineBlock(0.5f); // first block of the rack: the coefficient jumps
    EngineBlock(0.5f);
    EXPECT_NEAR(PatchInput(), 0.5f * Minus6dB, 1e-6);
    inItem->SetEnabled(false);
    EngineBlock(0.5f);
    EXPECT_FLOAT_EQ(PatchInput(), SilenceValue);
    // A stopping device patch gives nothing either.
    inItem->SetEnabled(true);
    devIn->SetAboutToStop();
    EngineBlock(0.5f);
    EXPECT_FLOAT_EQ(PatchInput(), SilenceValue);
}

TEST_F(StripChain, OutputDevicePortIsSilentOnceTheStripStopsWritingIt) {
    const TEVT& port = *devOut->Port(pkAudioInPort, 1)->NodePortEVT();
    for (int32_t round = 0; round < 2; ++round) {
        outItem->SetEnabled(true);
        EngineBlock(0.5f);
        EngineBlock(0.5f);
        EXPECT_FLOAT_EQ(port.Pvalue[StripBlock - 1], 0.5f) << round;
        outItem->SetEnabled(false);
        for (int32_t idle = 0; idle < 2; ++idle) {
            EngineBlock(0.5f);
            EXPECT_TRUE(port.isSilence()) << round << " " << idle;
            EXPECT_FLOAT_EQ(DeviceOutput(1).Pvalue[StripBlock - 1], SilenceValue) << round << " " << idle;
        }
    }
}

// The output strip gain applies to items that are not pre-fader.
struct TFaderCase {
    bool preFader;
    float stripGainDB;
    float itemGainDB;
    float expected;
};

class StripFader : public StripChain, public ::testing::WithParamInterface<TFaderCase> {};

TEST_P(StripFader, OutputDeviceGetsPreOrPostFader) {
    const TFaderCase c = GetParam();
    outItem->PreFader->SetValue(c.preFader ? 1.0f : 0.0f, false);
    rack->Out->Gain->SetValue(c.stripGainDB, false);
    outItem->GainItem->SetValue(c.itemGainDB, false);
    EngineBlock(0.5f); // the coefficients jump to their targets
    EngineBlock(0.5f);
    EXPECT_NEAR(DeviceOutput(1).Pvalue[0], c.expected, 1e-6);
    EXPECT_NEAR(DeviceOutput(1).Pvalue[StripBlock - 1], c.expected, 1e-6);
    // The meters show the level after the strip gain; the bus stays unscaled.
    EXPECT_NEAR(rack->Out->VuMeters[0]->GlobalMPYfactor, DBToGain(c.stripGainDB), 1e-6);
    EXPECT_FLOAT_EQ(rack->Out->AudioBus(0)->Pvalue[0], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, StripFader,
                         ::testing::Values(TFaderCase{false, -6, 0, 0.5f * Minus6dB},
                                           TFaderCase{true, -6, 0, 0.5f},
                                           TFaderCase{true, -84, -6, 0.5f * Minus6dB},
                                           TFaderCase{false, -84, 0, 0.0f}));

TEST_F(StripChain, OutputGainChangeRampsThroughTheItems) {
    for (int i = 0; i < 3; ++i)
        EngineBlock(0.5f);
    rack->Out->Gain->SetValue(-6, false);
    EngineBlock(0.5f);
    const TEVT& out = DeviceOutput(1);
    // Starts from the old coefficient and moves towards the new one.
    EXPECT_NEAR(out.Pvalue[0], 0.5f, 1e-5);
    EXPECT_LT(out.Pvalue[StripBlock - 1], out.Pvalue[1]);
    EXPECT_GT(out.Pvalue[StripBlock - 1], 0.5f * Minus6dB);
    // The output strip's mute ramps the same way; a pre-fader item keeps sounding.
    outItem->PreFader->SetValue(1, false);
    outItem->JustActivated = true; // a fresh item jumps
    EngineBlock(0.5f);
    EXPECT_FLOAT_EQ(DeviceOutput(1).Pvalue[StripBlock - 1], 0.5f);
}

TEST_F(StripChain, MuteSoloAndMinimumGainOfItems) {
    auto* other = rack->Out->AddDeviceFrom(nullptr); // a placeholder item with switches
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(outItem->GetCoeffGain(), 1.0f);
    outItem->Mute->SetValue(1, false);
    outItem->CallBack(outItem->Mute, MsgControl, idItemMute, 0); // the queued report
    EXPECT_FLOAT_EQ(outItem->GetCoeffGain(), 0.0f);
    outItem->Mute->SetValue(0, false);
    outItem->CallBack(outItem->Mute, MsgControl, idItemMute, 0);
    outItem->GainItem->SetValue(-90, false);
    EXPECT_FLOAT_EQ(outItem->GetCoeffGain(), 0.0f);
    outItem->GainItem->SetValue(0, false);
    // Solo on one output item silences the other items with a solo switch,
    // never the input items, which have none.
    other->Solo->SetValue(1, false);
    EXPECT_FLOAT_EQ(outItem->GetCoeffGain(), 0.0f);
    EXPECT_FLOAT_EQ(other->GetCoeffGain(), 1.0f);
    EXPECT_FLOAT_EQ(inItem->GetCoeffGain(), 1.0f);
    // Deleting the soloed item restores the others.
    rack->Out->RemoveDevice(other);
    EXPECT_EQ(SoloListCount(), 0);
    EXPECT_FLOAT_EQ(outItem->GetCoeffGain(), 1.0f);
}

TEST_F(StripChain, ListedSourceIsNotAddedTwice) {
    EXPECT_EQ(rack->In->AddDeviceFrom(devIn), nullptr);
    EXPECT_TRUE(Traced("warning_item_exists"));
    EXPECT_EQ(rack->In->Devices.size(), 1u);
    EXPECT_TRUE(rack->In->IsInListAndActive(devIn));
}

// Two patches with "Audio In" 1 and "Audio Out" 1 whose outputs differ.
class StripModes : public testing::StripTest {
  protected:
    void Build(bool serie, float secondFade) {
        rack = NewRack();
        rack->Serie = serie;
        for (int i = 0; i < 2; ++i) {
            TuPatch* p = rack->AddPatch();
            p->AddModule(ModuleTypeAudioIn, 0, 0);
            p->AddModule(ModuleTypeAudioOut, 0, 0);
            // The output is the input plus (i + 1), written in the block.
            auto* out = static_cast<TpgOutput_Audio*>(p->findModuleByIndex(1));
            auto* in = static_cast<TpgInput_Audio*>(p->findModuleByIndex(0));
            AddOffsets.push_back({in, out, float(i + 1)});
        }
        rack->Patches[1]->GridFadeCoeff = secondFade; // fade and volume: the square
        rack->UpdateOrders();
        rack->In->SetNbVuMeter(1, 1);
    }
    // The patches have no wires: the offsets are written between port steps.
    void Block(float input) {
        rack->In->ClearVuMeters();
        FillBlock(*rack->In->AudioBus(0), input);
        rack->Out->ClearVuMeters();
        for (size_t i = 0; i < 2; ++i) {
            const auto& a = AddOffsets[i];
            a.in->Process();
            FillBlock(*a.out->inOutFader->EVT, a.in->inOutFader->EVT->Pvalue[0] + a.offset);
            a.out->Process();
        }
        ++rack->Counter;
    }
    struct TOffset {
        TpgInput_Audio* in;
        TpgOutput_Audio* out;
        float offset;
    };
    std::vector<TOffset> AddOffsets;
    TTestRack* rack = nullptr;
};

TEST_F(StripModes, SerialChainsParallelSums) {
    Build(false, 1);
    Block(10);
    EXPECT_FLOAT_EQ(rack->Out->AudioBus(0)->Pvalue[0], (10 + 1) + (10 + 2));
    Racks.clear();
    AddOffsets.clear();
    Build(true, 1);
    EXPECT_EQ(rack->Patches[1]->CalcOrderAudio, 1);
    Block(10);
    EXPECT_FLOAT_EQ(rack->Out->AudioBus(0)->Pvalue[0], 10 + 1 + 2);
}

TEST_F(StripModes, SerialPatchFadedInTheGridCrossFades) {
    Build(true, 0.5f); // 0.5 x 0.5 = 0.25
    Block(10);
    const float first = 11, second = 13;
    EXPECT_FLOAT_EQ(rack->Out->AudioBus(0)->Pvalue[0], 0.75f * first + 0.25f * second);
}

TEST_F(StripModes, PortOutsideTheBusesOrTheRange) {
    Build(false, 1);
    auto* out = AddOffsets[0].out;
    out->Order = 145;
    Block(10);
    // Only the second patch's output reached the bus.
    EXPECT_FLOAT_EQ(rack->Out->AudioBus(0)->Pvalue[0], 12);
    TEVT e;
    e.create(nullptr, 1);
    rack->Out->copyFromAudioVuMeter(5, e);
    EXPECT_TRUE(e.isSilence());
    EXPECT_EQ(e.Flen, StripBlock);
}

TEST_F(StripModes, StoppingPatchFadesItsOutputTwice) {
    Build(false, 1);
    rack->Patches[0]->AboutToStop = 1;
    Block(0);
    const TEVT& bus = *rack->Out->AudioBus(0);
    // Patch 1 sends 1 faded twice, patch 2 adds its input + 2.
    TEVT fade;
    fade.create(nullptr, 1);
    FillBlock(fade, 1);
    fade.FadeOutAudio();
    fade.FadeOutAudio();
    for (int32_t i : {0, StripBlock / 2, StripBlock - 1})
        EXPECT_NEAR(bus.Pvalue[i], fade.Pvalue[i] + 2, 1e-6);
}

// Rack A's output strip feeds rack B's input strip through a linked pair.
TEST_F(StripModes, RackLinkMixesTheCommonBuses) {
    TTestRack* a = NewRack("A");
    TTestRack* b = NewRack("B");
    TuItemDeviceRackInOut* item = b->In->AddDeviceFrom(a);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->PendingItem, nullptr);
    EXPECT_EQ(item->PendingItem->PendingItem, item);
    EXPECT_TRUE(a->Out->IsAlreadyInList(b));
    a->Out->SetNbVuMeter(4, 4);
    b->In->SetNbVuMeter(2, 2);
    for (int32_t k = 0; k < 4; ++k)
        FillBlock(*a->Out->AudioBus(k), float(k + 1));
    a->Out->Gain->SetValue(-6, false);
    b->In->Process();
    EXPECT_NEAR(b->In->AudioBus(0)->Pvalue[0], 1 * Minus6dB, 1e-6);
    EXPECT_NEAR(b->In->AudioBus(1)->Pvalue[0], 2 * Minus6dB, 1e-6);
    // The partner's gain mirrors the item's; the item carries it alone.
    item->GainItem->SetValue(-6, false);
    EXPECT_FLOAT_EQ(item->PendingItem->GainItem->EVT->GetValue(), -6);
    EXPECT_FLOAT_EQ(item->PendingItem->GetCoeffGain(), 1.0f);
    // Removing one item of the pair removes its partner.
    b->In->RemoveDevice(item);
    EXPECT_TRUE(a->Out->IsEmpty());
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

// In a procedure the call hands the port its block: the rack's strip must not
// overwrite it.
TEST_F(StripModes, ProcedureAudioInKeepsWhatItsCallHandsIt) {
    TModuleTypeTable::AddFamily(RegisterProcedureModules);
    Build(false, 1);
    auto* proc = dynamic_cast<TpgProcedure*>(rack->Patches[0]->AddModule(ModuleTypeProcedure, 0, 0));
    ASSERT_NE(proc, nullptr);
    auto* in = dynamic_cast<TpgInput_Audio*>(proc->patch()->AddModule(ModuleTypeAudioIn, 0, 0));
    ASSERT_NE(in, nullptr);
    in->Order = 1;
    FillBlock(*rack->In->AudioBus(0), 10);
    FillBlock(*in->inOutFader->EVT, 3);
    in->Process();
    EXPECT_FLOAT_EQ(in->inOutFader->EVT->Pvalue[0], 3);
    EXPECT_EQ(in->inOutFader->EVT->Flen, StripBlock);
    Racks.clear();
    TModuleTypeTable::Global().Unregister(ModuleTypeProcedure);
}

// The value output ports: their input port turned into an inlet.
TEST_F(StripModes, ValueOutputPortsAreInlets) {
    TModuleTypeTable::AddFamily(RegisterPortBaseModules);
    struct TCase {
        int32_t num;
        const char* caption;
        const char* control;
        uint32_t flow;
    };
    const TCase cases[] = {{ModuleTypeDataOut, "Data Out", "out", 0},
                           {ModuleTypeArrayOut, "Array Out", "out", ARRAY},
                           {ModuleTypeColorOut, "Color Out", "out", 0},
                           {ModuleTypeBitwiseOut, "Bitwise Out", "bitwise out", BITWISE}};
    TuPatch p(nullptr);
    for (const TCase& c : cases) {
        auto* m = dynamic_cast<TpgInOut_Module*>(p.AddModule(c.num, 0, 0));
        ASSERT_NE(m, nullptr) << c.caption;
        EXPECT_EQ(m->GetCaption(), c.caption);
        EXPECT_EQ(m->Num, c.num);
        EXPECT_EQ(m->inOutFader->GetCaption(), c.control);
        EXPECT_TRUE(m->TabFader(0).TerminalIn) << c.caption;
        EXPECT_FALSE(m->TabFader(0).TerminalOut) << c.caption;
        EXPECT_TRUE(m->DontNeedProcess);
        if (m->PanCtrlCaption) {
            EXPECT_EQ(m->PanCtrlCaption->EVT->GetText(), c.control);
        }
        if (c.flow) {
            EXPECT_TRUE(TFlowType(m->inOutFader->GetFlowType()).isType(c.flow)) << c.caption;
        }
    }
    auto* arr = static_cast<TpgOutput_Array*>(p.findModuleByIndex(1));
    EXPECT_EQ(arr->inOutFader->EVT->Flen, 0);
    EXPECT_TRUE(arr->inOutFader->DontNeedSave);
    const int32_t precision = arr->findFaderIndexByCaption("precision");
    ASSERT_GE(precision, 0);
    EXPECT_FALSE(arr->TabFader(precision).TerminalIn);
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

// The master fader's meter step: level, position, clip and peak holds, and a
// repaint only when the levels moved.
struct TMeterCase {
    float sample;
    float displayDB;
    float position;
    bool clipping;
};

class StripMasterMeters : public StripChain, public ::testing::WithParamInterface<TMeterCase> {};

TEST_P(StripMasterMeters, LevelsAtTheRefreshTick) {
    const TMeterCase c = GetParam();
    TuRackGainFader* g = rack->Out->MasterGain();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->VuMetersList, &rack->Out->VuMeters);
    ASSERT_EQ(g->ANumVisibleVumeters, 1);
    g->AlwaysCalcRMS = true;
    TuVuMeter* m = rack->Out->VuMeters[0];
    m->EVT->setLen(StripBlock);
    for (int32_t i = 0; i < StripBlock; ++i)
        m->EVT->Pvalue[i] = c.sample;
    EngineClockMs = 1000;
    g->uFullpaintIfRMSchanged();
    EXPECT_FLOAT_EQ(m->DisplayValue, c.displayDB);
    EXPECT_NEAR(m->FFaderPosition, c.position, 1e-6);
    EXPECT_EQ(m->Clipping, c.clipping);
    const uint64_t repaints = g->MeterRepaints;
    g->uFullpaintIfRMSchanged(); // nothing moved: no repaint
    EXPECT_EQ(g->MeterRepaints, repaints);
    // The clip and the peak stay held for 2000 ms, then the peak decays.
    m->EVT->ClearAudio();
    EngineClockMs = 2500;
    g->uFullpaintIfRMSchanged();
    EXPECT_EQ(m->Clipping, c.clipping);
    EXPECT_NEAR(m->lastPeak, std::fabs(c.sample), 1e-6);
    EngineClockMs = 3500;
    g->uFullpaintIfRMSchanged();
    EXPECT_FALSE(m->Clipping);
    EXPECT_NEAR(m->lastPeak, std::fabs(c.sample) * 0.92f, 1e-6);
}

// A strip cleared as its rack stops publishes silence at once: the meter it
// draws falls instead of keeping the last block's level.
TEST_F(StripChain, AClearedStripPublishesSilenceOnItsMeters) {
    TuRackGainFader* g = rack->Out->MasterGain();
    ASSERT_NE(g, nullptr);
    g->AlwaysCalcRMS = true;
    TuVuMeter* m = rack->Out->VuMeters[0];
    m->EVT->setLen(StripBlock);
    for (int32_t i = 0; i < StripBlock; ++i)
        m->EVT->Pvalue[i] = 0.5f;
    g->uFullpaintIfRMSchanged();
    ASSERT_GT(m->Shown().Position, 0.5f);
    const uint64_t repaints = g->MeterRepaints;
    rack->Out->ClearAndResetVuMeters();
    EXPECT_EQ(m->Shown().Position, 0.0f);
    EXPECT_GT(g->MeterRepaints, repaints) << "the fallen meter is drawn";
}

INSTANTIATE_TEST_SUITE_P(Cases, StripMasterMeters,
                         ::testing::Values(TMeterCase{1.0f, 0.0f, (84.0f / 96) * (84.0f / 96), false},
                                           TMeterCase{0.0f, -200.0f, 0.0f, false},
                                           TMeterCase{-1.5f, GainToDB(1.5f), VuPositionOfDB(GainToDB(1.5f)),
                                                      true}));

TEST_F(StripChain, MasterFaderAndOnOffSwitchActOnTheRack) {
    TuRackGainFader* g = rack->Out->MasterGain();
    EXPECT_EQ(g->GetCaption(), "rack");
    EXPECT_EQ(g->GetTarvoObjectCaption(), "gain");
    // Turned through the fader itself, as a hand on it does.
    g->SetValue(-6, true);
    EngineBlock(0.5f);
    EngineBlock(0.5f);
    EXPECT_NEAR(DeviceOutput(1).Pvalue[StripBlock - 1], 0.5f * Minus6dB, 1e-6);
    auto* sw = dynamic_cast<TuRackOnOffSwitch*>(rack->Out->Onoff);
    ASSERT_NE(sw, nullptr);
    rack->Order = 3;
    sw->SetValue(0, true);
    Drain(qtMain);
    EXPECT_FALSE(rack->GetEnabled());
    sw->SetValue(1, true);
    Drain(qtMain);
    EXPECT_TRUE(rack->GetEnabled());
    EXPECT_EQ(sw->GetCaption(), "3");
}

} // namespace
} // namespace tarvo
