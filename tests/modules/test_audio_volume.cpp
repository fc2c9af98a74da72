// Volume and soft clip on audio blocks against their formulas: the dB gain,
// mute, the one-pole ramp of the smoothed gain, the bypass step and the soft
// clipping curve.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/model/uEVT.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class AudioVolume : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        B = EVTBlockSize();
    }
    TpgAudioModule* Make(int32_t Num) {
        auto* m = dynamic_cast<TpgAudioModule*>(MakeNum(Num));
        EXPECT_NE(m, nullptr);
        return m;
    }
    // Every sample of channel c's input is V.
    void Block(TpgAudioModule* M, size_t c, float V) {
        TEVT& in = *M->input[c]->EVT;
        in.setLen(B);
        for (int32_t i = 0; i < B; ++i)
            in.Pvalue[i] = V;
    }
    // The terminal captioned Capt.
    static TuFader* C(TuModule* M, const std::string& Capt) {
        for (int32_t i = 0; i < M->LengthTabFaders; ++i)
            if (T(M, i) && T(M, i)->GetCaption() == Capt) return T(M, i);
        ADD_FAILURE() << Capt;
        return nullptr;
    }
    static void Set(TuModule* M, TuFader* F, float V) {
        F->SetValue(V, false);
        M->CallBack(M, MsgControl, F->CallBackID, 0);
    }
    int32_t B = 0;
};

TEST_F(AudioVolume, GainAndMuteWithoutSmoothing) {
    TpgAudioModule* m = Make(261);
    ASSERT_EQ(m->input.size(), 2u);
    ASSERT_EQ(m->output.size(), 2u);
    TuFader* gain = C(m, "gain");
    TuFader* mute = C(m, "mute");
    TuFader* smooth = C(m, "smooth");
    smooth->SetValue(0, false);
    struct Case {
        float Db, Mute, Want; // Want per input sample of 0.5
    };
    const Case cases[] = {
        {0, 0, 0.5f},
        {-6, 0, 0.5f * std::exp(0.115129f * -6)},
        {12, 0, 0.5f * std::exp(0.115129f * 12)},
        {-84, 0, 0},
        {0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Db);
        Set(m, gain, c.Db);
        Set(m, mute, c.Mute);
        Block(m, 0, 0.5f);
        Block(m, 1, 0.5f);
        m->Process();
        for (TuVuMeter* o : m->output) {
            const TEVT& out = *o->EVT;
            ASSERT_EQ(out.Flen, B);
            EXPECT_NEAR(out.Pvalue[0], c.Want, 1e-5f); // the first sample carries 1e-10 more
            EXPECT_NEAR(out.Pvalue[B - 1], c.Want, 1e-5f);
        }
    }
}

TEST_F(AudioVolume, SmoothedGainRampsWithTheChosenFactor) {
    TpgAudioModule* m = Make(261);
    auto* speed = static_cast<TuListBox*>(C(m, "smooth speed"));
    speed->setItemIndex(0); // "fast": 0.9
    m->CallBack(m, MsgControl, speed->CallBackID, 0);
    // A fresh module ramps up from silence towards the gain 1.
    Block(m, 0, 1.0f);
    Block(m, 1, 1.0f);
    m->Process();
    const TEVT& out = *m->output[0]->EVT;
    float v = 0; // the ramp starts where it stood
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(out.Pvalue[i], v, 1e-6f) << i;
        v = 0.9f * v + 0.1f;
    }
    // Once the ramp has arrived the gain is a single value again.
    for (int k = 0; k < 200; ++k) {
        Block(m, 0, 1.0f);
        Block(m, 1, 1.0f);
        m->Process();
    }
    EXPECT_NEAR(out.Pvalue[B - 1], 1.0f, 1e-5f);
    // Mute ramps down to silence blocks.
    Set(m, C(m, "mute"), 1);
    for (int k = 0; k < 200; ++k) {
        Block(m, 0, 1.0f);
        Block(m, 1, 1.0f);
        m->Process();
    }
    EXPECT_LT(std::fabs(out.Pvalue[B - 1]), 1e-6f);
}

TEST_F(AudioVolume, SoftClipCurveAndBypass) {
    TpgAudioModule* m = Make(318);
    struct Case {
        float In, Want;
    };
    const Case cases[] = {
        {0.8f, 0.8f}, {1.0f, 0.9f}, {10.0f, 1 - 0.04f / 9.4f}, {-1.0f, -0.9f}, {0.3f, 0.3f}};
    for (const Case& c : cases) {
        Block(m, 0, c.In);
        m->Process();
        EXPECT_NEAR(m->output[0]->EVT->Pvalue[B - 1], c.Want, 1e-6f) << c.In;
    }
    EXPECT_NEAR(1 - 0.04f / 9.4f, 0.9957f, 1e-4f);
    m->Bypass->SetValue(1, false);
    Block(m, 0, 5.0f);
    m->Process();
    EXPECT_EQ(m->output[0]->EVT->Pvalue[B - 1], 5.0f);
}

} // namespace
} // namespace tarvo::testing
