// Patch, polyphony, MIDI and OSC event sources in a running patch: triggers that
// hold 1 exactly in the blocks where their condition holds, and the voice,
// patch and rack numbers read from where the module lives.
#include "core/base/uEngineFormat.h"
#include "core/model/uGlobals.h"
#include "core/model/uOscPackets.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uSubPatch.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class PatchSources : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        OpenPatch({RegisterOperatorModules}, {.ClockMs = 1000.0});
    }
    void TearDown() override {
        ClosePatch();
        TarvoSettings.MIDIinDriverCount = 0;
        for (size_t d = 0; d < TarvoSettings.DirectMIDIinDevice.size(); ++d)
            if (TGlobalMIDIEvt* b = TarvoSettings.DirectMIDIinDevice.Find(d)) b->len = 0;
        ModulesTest::TearDown();
    }
    // One block; the triggers' values in it.
    std::vector<float> Block(const std::vector<TuModule*>& Ms) {
        EngineClockMs = EngineClockMs + 1.0;
        patch->Process(false);
        std::vector<float> v;
        for (TuModule* m : Ms)
            v.push_back(Out(m, 0).V.at(0));
        return v;
    }
};

TEST_F(PatchSources, TriggersHoldOneInTheirBlocksOnly) {
    TuModule* activ = Add(103);
    TuModule* deactiv = Add(608);
    TuModule* init = Add(90);
    TuModule* midi = Add(811);
    const std::vector<TuModule*> all = {activ, deactiv, init, midi};
    patch->SetJustActivated();
    EXPECT_EQ(Block(all), (std::vector<float>{1, 0, 1, 0}));
    EXPECT_EQ(Block(all), (std::vector<float>{0, 0, 0, 0}));
    // A second On Init gives its own single 1.
    TuModule* init2 = Add(90);
    EXPECT_EQ(Block({init, init2}), (std::vector<float>{0, 1}));
    EXPECT_EQ(Block({init, init2}), (std::vector<float>{0, 0}));
    // MIDI in the block of device 2 of 3; a count past the devices is limited.
    TarvoSettings.MIDIinDriverCount = 3;
    TarvoSettings.DirectMIDIinDevice.Open(2).len = 1;
    EXPECT_EQ(Block({midi}), (std::vector<float>{1}));
    TarvoSettings.DirectMIDIinDevice.Open(2).len = 0;
    EXPECT_EQ(Block({midi}), (std::vector<float>{0}));
    TarvoSettings.MIDIinDriverCount = 1000;
    EXPECT_EQ(Block({midi}), (std::vector<float>{0}));
    // Stopping: the countdown reaches 2 in exactly one block.
    patch->SetAboutToStop();
    std::vector<float> seen;
    for (int b = 0; b < 4; ++b)
        seen.push_back(Block({deactiv})[0]);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1.0f), 1);
}

// "On OSC Receive": once for a burst within one block, once more for a
// message of a later block, and in its first block for messages that came
// before it was made.
TEST_F(PatchSources, OnOscReceiveFiresOnceInTheBlockAfterMessages) {
    auto arrive = [] {
        TTarvoOscMessage m;
        m.address = "/x";
        m.hasTypeTags = true;
        OscInRing().Push(std::move(m));
    };
    arrive();
    TuModule* osc = Add(812);
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(osc->Num, 812);
    EXPECT_EQ(osc->GetCaption(), "On OSC Receive");
    EXPECT_EQ(Block({osc}), (std::vector<float>{1}));
    EXPECT_EQ(Block({osc}), (std::vector<float>{0}));
    for (int k = 0; k < 3; ++k)
        arrive();
    EXPECT_EQ(Block({osc}), (std::vector<float>{1}));
    EXPECT_EQ(Block({osc}), (std::vector<float>{0}));
    arrive();
    EXPECT_EQ(Block({osc}), (std::vector<float>{1}));
    OscInRing().Clear();
}

TEST_F(PatchSources, VoicePatchAndRackNumbers) {
    patch->PolyOrder = 3;
    patch->PatchOrder = 4;
    TuModule* voice = Add(293);
    TuModule* poly = Add(440);
    TuModule* pnum = Add(747);
    TuModule* rnum = Add(88);
    TuModule* polyphony = Add(294);
    EXPECT_TRUE(Equal(Out(voice, 0), {3}));
    EXPECT_EQ(T(voice, 1)->EVT->GetText(), "3");
    EXPECT_TRUE(Equal(Out(voice, 2), {2}));
    EXPECT_TRUE(voice->DontNeedSave);
    EXPECT_TRUE(Equal(Out(pnum, 0), {5}));
    EXPECT_TRUE(Equal(Out(rnum, 0), {0})); // no rack
    struct Case {
        int32_t Voice;
        E In, Want;
    };
    for (const Case& c : {Case{3, {10, 20, 30, 40}, {30}}, Case{3, {10, 20}, E::Empty()},
                          Case{0, {10, 20, 30}, E::Empty()}, Case{1, {7}, {7}}}) {
        patch->PolyOrder = c.Voice;
        Feed(poly, 0, c.In);
        EXPECT_TRUE(Equal(Out(poly, 1), c.Want)) << c.Voice << " " << Show(Out(poly, 1));
    }
    Block({});
    EXPECT_TRUE(Equal(Out(polyphony, 0), {1})); // not a sub-patch
}

TEST_F(PatchSources, PolyphonyOfTheSubPatchItRunsIn) {
    TModuleTypeTable::AddFamily(RegisterSubPatchModules);
    auto* sp = dynamic_cast<TpgSub_Patch*>(patch->AddModule(6, 0, 0, "", "", false, 3));
    ASSERT_NE(sp, nullptr);
    ASSERT_EQ(sp->nbPoly(), 3);
    TuModule* poly = sp->patch()->AddModule(294, 0, 0, "", "", false, -1);
    TuModule* voice = sp->patch()->AddModule(293, 0, 0, "", "", false, -1);
    ASSERT_TRUE(poly && voice);
    sp->patch()->Process(false);
    EXPECT_TRUE(Equal(Out(poly, 0), {3}));
    EXPECT_TRUE(Equal(Out(voice, 0), {1}));
    EXPECT_EQ(T(voice, 1)->EVT->GetText(), "1");
    EXPECT_TRUE(Equal(Out(voice, 2), {0}));
    TModuleTypeTable::Global().Unregister(6);
}

} // namespace
} // namespace tarvo::testing
