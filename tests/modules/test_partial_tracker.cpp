// The partial tracker on sums of harmonics: the partials it finds in three
// sines, the root it finds in five, the note-on it sends once, "shift", the
// note range, and blocks longer than its window.
#include <cmath>

#include "core/base/uEngineFormat.h"
#include "core/model/uEVT.h"
#include "core/model/uMix.h"
#include "core/model/uSetEngineFormat.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class PartialTracker : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(44100.0, 512);
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    // Feeds Blocks blocks of the first Harmonics harmonics of Root (0 =
    // silence), harmonic h at amplitude 1/h, and returns the notes of every
    // note-on sent.
    std::vector<int> Play(TuModule* M, float Root, int Blocks, int Harmonics = 5) {
        const int32_t B = TarvoSettings.BLOC;
        const double f0 = Root > 0 ? double(NoteToFreq(Root)) : 0, R = TarvoSettings.SampleRate;
        std::vector<int> notes;
        TEVT& in = *ByCaption(M, "in")->EVT;
        for (int k = 0; k < Blocks; ++k) {
            in.setLen(B);
            for (int32_t i = 0; i < B; ++i, ++Phase) {
                double v = 0;
                for (int h = 1; h <= Harmonics; ++h)
                    v += std::sin(2 * M_PI * f0 * h * double(Phase) / R) / h;
                in.Pvalue[i] = float(0.3 * v);
            }
            M->Process();
            const TEVT& midi = *ByCaption(M, "midi out")->EVT;
            for (int32_t i = 0; i < midi.Flen; ++i) {
                const TMIDI m = *midi.GetMIDIArrayValue(i);
                EXPECT_EQ(m.Msg, 144);
                EXPECT_EQ(m.Channel, 1);
                EXPECT_EQ(m.Data2, 100);
                notes.push_back(m.Data1);
            }
        }
        return notes;
    }
    int64_t Phase = 0;
};

TEST_F(PartialTracker, FindsThePartialsOfThreeSines) {
    TuModule* m = MakeNum(64);
    ASSERT_NE(m, nullptr);
    Play(m, 57, 12, 3);
    const E freqs = Out(m, ByCaption(m, "peak freqs")->ParamOrder);
    const E levels = Out(m, ByCaption(m, "peak levels")->ParamOrder);
    ASSERT_EQ(freqs.Len, 3);
    ASSERT_EQ(levels.Len, 3);
    for (int h = 0; h < 3; ++h)
        EXPECT_NEAR(freqs.V[size_t(h)], NoteToFreq(57) * float(h + 1), 0.5f * 44100.0f / 2048) << h;
    EXPECT_GT(levels.V[0], levels.V[1]);
    EXPECT_GT(levels.V[1], levels.V[2]);
}

TEST_F(PartialTracker, FindsTheRootOfFiveHarmonics) {
    for (float root : {45.0f, 57.0f, 62.0f, 69.0f}) {
        SCOPED_TRACE(root);
        TuModule* m = MakeNum(64);
        ASSERT_NE(m, nullptr);
        // One note-on for the held pitch.
        EXPECT_EQ(Play(m, root, 12), std::vector<int>{int(root)});
        EXPECT_NEAR(ByCaption(m, "freq")->EVT->GetValue(), NoteToFreq(root), 1e-3);
        // Silence sends nothing and leaves the peaks as they were; the same
        // note back sends nothing new.
        Play(m, 0, 8);
        const E kept = Out(m, ByCaption(m, "peak freqs")->ParamOrder);
        EXPECT_EQ(Play(m, 0, 4), std::vector<int>{});
        EXPECT_TRUE(Equal(Out(m, ByCaption(m, "peak freqs")->ParamOrder), kept));
        EXPECT_EQ(Play(m, root, 12), std::vector<int>{});
    }
}

TEST_F(PartialTracker, ShiftRangeAndOnSwitch) {
    TuModule* m = MakeNum(64);
    ByCaption(m, "shift")->SetValue(-12, false);
    EXPECT_EQ(Play(m, 57, 12), std::vector<int>{45});
    EXPECT_NEAR(ByCaption(m, "freq")->EVT->GetValue(), NoteToFreq(45), 1e-3);
    // The range applies to the detected root, before the shift.
    ByCaption(m, "min note")->SetValue(60, false);
    EXPECT_EQ(Play(m, 50, 12), std::vector<int>{});
    ByCaption(m, "min note")->SetValue(16, false);
    // Off: silence goes into the history, nothing comes out.
    ByCaption(m, "on")->SetValue(0, false);
    EXPECT_EQ(Play(m, 62, 12), std::vector<int>{});
    ByCaption(m, "on")->SetValue(1, false);
    EXPECT_EQ(Play(m, 62, 12), std::vector<int>{50});
}

TEST_F(PartialTracker, BlocksLongerThanTheWindow) {
    SetEngineFormat(44100.0, 4096);
    TuModule* m = MakeNum(64);
    EXPECT_EQ(Play(m, 57, 4), std::vector<int>{57});
}

} // namespace
} // namespace tarvo::testing
