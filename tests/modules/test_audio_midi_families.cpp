// The audio and MIDI operator families in a running patch: every kind made by
// its type number through the module factory and run for some blocks as it
// stands, and a wired chain (delay into envelope follower) computing.
#include <cmath>

#include "core/base/uEngineFormat.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class AudioMIDIFamilies : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        OpenPatch({RegisterAudioOperatorModules, RegisterMIDIOperatorModules},
                  {.Rate = 48000.0, .Block = 64, .ClockMs = 1000.0});
    }
    void TearDown() override {
        ClosePatch();
        ModulesTest::TearDown();
    }
};

TEST_F(AudioMIDIFamilies, EveryKindIsMadeByItsNumberAndRuns) {
    std::vector<TModuleKind> kinds = AudioOperatorKinds();
    for (TModuleKind& k : MIDIOperatorKinds())
        kinds.push_back(std::move(k));
    EXPECT_EQ(kinds.size(), 80u);
    for (const TModuleKind& k : kinds) {
        TuModule* m = patch->AddModule(k.Num, 0, 0);
        ASSERT_NE(m, nullptr) << k.Num;
        EXPECT_EQ(m->Num, k.Num);
        EXPECT_EQ(m->ClassName(), k.ClassName);
    }
    Blocks(50);
}

TEST_F(AudioMIDIFamilies, DelayIntoEnvelopeFollower) {
    TuModule* delay = patch->AddModule(328, 0, 0, "", "", false, 1); // 0: one channel
    TuModule* env = patch->AddModule(55, 0, 0);                      // 1
    ASSERT_TRUE(Connect(delay, "out 1", env, "in"));
    ByCaption(delay, "smooth")->SetValue(0, false);
    ByCaption(delay, "delay")->SetValue(10, false);
    TEVT& in = *ByCaption(delay, "in 1")->EVT;
    auto feed = [&](float v) {
        in.setLen(64);
        for (int32_t i = 0; i < 64; ++i)
            in.Pvalue[i] = i % 2 ? v : -v;
    };
    feed(0.5f);
    Blocks(5); // 320 samples: the 480-sample delay has not passed yet
    EXPECT_LT(ByCaption(env, "env")->EVT->GetValue(), 1e-3f);
    for (int i = 0; i < 400; ++i) {
        feed(0.5f);
        Blocks(1);
    }
    EXPECT_NEAR(ByCaption(env, "env")->EVT->GetValue(), 0.5f, 1e-3f);
}

// The channel count travels as the creation answer: a patch of audio
// modules of several counts, wired, saves the same after a load.
TEST_F(AudioMIDIFamilies, AudioModulesSaveTheSameAfterALoad) {
    TuModule* div = patch->AddModule(427, 0, 0, "", "", false, 3);
    TuModule* delay = patch->AddModule(328, 0, 0, "", "", false, 1);
    ASSERT_TRUE(Connect(div, "out 3", delay, "in 1"));
    ByCaption(div, "bypass")->SetValue(1, false);
    Blocks(3);
    TuMemIniFile first(""), second("");
    patch->SavePatchData(first, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(first, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), 2);
    auto* loaded = dynamic_cast<TpgAudioModule*>(patch->findModuleByIndex(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->nbChannels, 3);
    EXPECT_TRUE(loaded->Bypass->IsOn());
    Blocks(3);
    patch->SavePatchData(second, "PATCH");
    EXPECT_EQ(first.GetHash(), second.GetHash());
}

} // namespace
} // namespace tarvo::testing
