// The random generator: one value and one note-on per trigger, reproducible
// from a seed, bounds kept in order, fixed sequences, audio rate above "min",
// and NULL while off.
#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "core/model/uGlobals.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// Indexes of the module's terminals. The numbering has gaps, and terminal 13, which the repeat
// test reads, is addressed by its bare number.
enum { On = 0, Out_ = 1, Midi = 2, Min = 3, Max = 4, Large = 6, Curve = 7, Sync = 8, Trig = 9, TrigOut = 11,
       Repeat = 12, Audio = 14 };

class RandomGenerator : public ModulesTest {
  protected:
    TuModule* Make(int32_t SyncItem) {
        TuModule* m = MakeNum(57);
        static_cast<TuListBox*>(T(m, Sync))->setItemIndex(SyncItem);
        return m;
    }
    // Writes the value, then delivers the control message by hand. The bounds and repeat tests
    // read the module's reaction right after this, with no block run in between.
    static void Set(TuModule* M, int32_t Terminal, float V) {
        T(M, Terminal)->SetValue(V, false);
        M->CallBack(M, MsgControl, T(M, Terminal)->CallBackID, 0);
    }
    // Presses "trigger in" and runs one block; the value sent.
    static float Press(TuModule* M) {
        // Written straight into the event, with no control message: the module finds the press
        // when the block runs.
        T(M, Trig)->EVT->Pvalue[0] = 1;
        M->Process();
        return Out(M, Out_).V.at(0);
    }
};

TEST_F(RandomGenerator, EachTriggerSendsOneValueAndOneNote) {
    TuModule* m = Make(0);
    // "max" goes first: it starts at 1, and a "min" of 2 set before it would be pulled down to 1.
    Set(m, Max, 4);
    Set(m, Min, 2);
    for (int k = 0; k < 20; ++k) {
        const float v = Press(m);
        EXPECT_GE(v, 2.0f);
        EXPECT_LE(v, 4.0f);
        EXPECT_EQ(Out(m, TrigOut).V.at(0), 1);
        const TEVT& midi = *T(m, Midi)->EVT;
        ASSERT_EQ(midi.Flen, 1);
        const TMIDI* n = midi.GetMIDIArrayValue(0);
        EXPECT_EQ(n->Msg, 144);
        EXPECT_EQ(n->Data2, 100);
        // The note is the value's place between the bounds, scaled to 0..127: 2.5 lies a quarter
        // of the way up, 31.75, and gives note 32.
        EXPECT_EQ(n->Data1, static_cast<uint8_t>(std::nearbyint(127.0 * (v - 2) / 2)));
        EXPECT_EQ(T(m, Trig)->EVT->Pvalue[0], 0); // the press is consumed
        m->Process();                            // no press: nothing sent
        EXPECT_EQ(Out(m, TrigOut).V.at(0), 0);
        EXPECT_EQ(T(m, Midi)->EVT->Flen, 0);
    }
}

TEST_F(RandomGenerator, ReproducibleFromASeed) {
    // Each run makes a new module, so equal sequences can come only from the seed and not from
    // state kept in a module.
    auto run = [this] {
        TuModule* m = Make(0);
        std::vector<float> v;
        for (int k = 0; k < 8; ++k)
            v.push_back(Press(m));
        return v;
    };
    SetRandomSeed(1234);
    const std::vector<float> a = run();
    SetRandomSeed(1234);
    EXPECT_EQ(run(), a);
    SetRandomSeed(99);
    EXPECT_NE(run(), a);
}

TEST_F(RandomGenerator, BoundsStayOrderedAndEqualBoundsGiveTheirValue) {
    TuModule* m = Make(0);
    Set(m, Min, 5); // above "max" (1): pulled back to it
    EXPECT_EQ(T(m, Min)->EVT->GetValue(), 1);
    Set(m, Max, 5);
    Set(m, Min, 5);
    EXPECT_EQ(Press(m), 5);
    // With equal bounds the span is 0 and the scaling of the first test has no quotient; the top
    // note is expected.
    EXPECT_EQ(T(m, Midi)->EVT->GetMIDIArrayValue(0)->Data1, 127);
    Set(m, Max, -3); // below "min": pulled up to it
    EXPECT_EQ(T(m, Max)->EVT->GetValue(), 5);
}

TEST_F(RandomGenerator, RepeatSizeCyclesThroughAFixedSequence) {
    TuModule* m = Make(0);
    Set(m, Repeat, 4);
    EXPECT_EQ(T(m, 13)->EVT->Flen, 4);
    std::vector<float> v;
    for (int k = 0; k < 12; ++k)
        v.push_back(Press(m));
    // Twelve presses make three rounds of four, so the first eight values are each compared with
    // the one four presses later.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(v[size_t(k)], v[size_t(k + 4)]);
    Set(m, Repeat, 0);
    EXPECT_EQ(T(m, 13)->EVT->Flen, 0);
}

TEST_F(RandomGenerator, AudioRateStaysAboveMinAndOffSendsNull) {
    TuModule* m = Make(1); // regular interval
    Set(m, Max, 0.5f);
    Set(m, Min, 0.25f);
    T(m, Large)->SetValue(1, false);
    T(m, Audio)->EVT->Pvalue[0] = 1;
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    for (int k = 0; k < 10; ++k) {
        // Process takes no time argument, so the test moves the engine's clock itself, one second
        // per block.
        EngineClockMs = 1000.0 * (k + 1);
        m->Process();
        const E out = Out(m, Out_);
        ASSERT_EQ(out.Len, B);
        for (float x : out.V) {
            EXPECT_GE(x, 0.25f);
            // The upper bound allows for float rounding; the lower one is exact.
            EXPECT_LE(x, 0.5f + 1e-6f);
        }
    }
    T(m, On)->EVT->Pvalue[0] = 0;
    m->Process();
    // A length of -1 marks NULL, distinct from the 0 of an empty list.
    EXPECT_EQ(Out(m, Out_).Len, -1);
}

} // namespace
} // namespace tarvo::testing
