// The MIDI transformer on a table of messages, scales, roots, transpositions,
// gains and channels; the note lengths it generates; bypass; the user scale.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uEVT.h"
#include "modules/operators/pgScales.h"
#include "tests/modules/MIDITestSupport.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class MIDITransformer : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        EngineClockMs = 1000.0;
        M = MakeNum(80);
        ASSERT_NE(M, nullptr);
    }
    void TearDown() override {
        SetUserScale(0xFFF);
        ModulesTest::TearDown();
    }
    void List(const std::string& Capt, int32_t Item) {
        static_cast<TuListBox*>(ByCaption(M, Capt))->setItemIndex(Item);
    }
    void Value(const std::string& Capt, float V) { ByCaption(M, Capt)->SetValue(V, false); }
    // One block at engine time Ms with the messages In.
    std::vector<TMIDI> Run(double Ms, const std::vector<TMIDI>& In) {
        EngineClockMs = Ms;
        TEVT& in = *ByCaption(M, "midi in")->EVT;
        in.setLen(int32_t(In.size()));
        for (size_t i = 0; i < In.size(); ++i)
            in.SetMIDIArrayValue(int32_t(i), In[i]);
        M->Process();
        const TEVT& out = *ByCaption(M, "midi out")->EVT;
        std::vector<TMIDI> r;
        for (int32_t i = 0; i < out.Flen; ++i)
            r.push_back(*out.GetMIDIArrayValue(i));
        return r;
    }
    TuModule* M = nullptr;
};

TEST_F(MIDITransformer, RewritesMessagesByTable) {
    enum { C = 0, D = 2, F = 5 };
    struct Case {
        int32_t Scale, Root;
        float Pitch, Gain;
        int32_t Channel;
        TMIDI In;
        std::vector<TMIDI> Want;
    };
    const Case cases[] = {
        {1, D, 0, 0, 0, {1, 144, 63, 90}, {{1, 144, 64, 90}}},    // major on D: D# up to E
        {1, D, 0, 0, 0, {1, 144, 62, 90}, {{1, 144, 62, 90}}},    // in the scale
        {1, D, 0, 0, 0, {1, 128, 63, 0}, {{1, 128, 64, 0}}},      // note-offs snap too
        {0, F, 0, 0, 0, {1, 144, 63, 90}, {{1, 144, 63, 90}}},    // chromatic: no snapping
        {0, C, 12, 0, 0, {1, 144, 120, 90}, {{1, 144, 127, 90}}}, // limited to 127
        {0, C, -127, 0, 0, {1, 144, 20, 90}, {{1, 144, 0, 90}}},  // limited to 0
        {3, C, 0, 0, 0, {1, 144, 127, 90}, {{1, 144, 127, 90}}},  // no whole tone above: stays a note
        {0, C, 0, -6, 0, {1, 144, 60, 100}, {{1, 144, 60, 70}}},  // 100 * sqrt(10^(-6/20))
        {0, C, 0, 12, 0, {1, 144, 60, 100}, {{1, 144, 60, 127}}},
        {0, C, 0, -84, 0, {1, 144, 60, 100}, {}}, // velocity 0: dropped
        {0, C, 0, 0, 5, {1, 144, 60, 100}, {{5, 144, 60, 100}}},
        {1, D, 7, 0, 16, {3, 176, 63, 10}, {{16, 176, 63, 10}}}, // other messages keep their data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.In << " scale " << c.Scale << " root " << c.Root);
        List("scale", c.Scale);
        List("root", c.Root);
        Value("pitch", c.Pitch);
        Value("gain", c.Gain);
        List("channel", c.Channel);
        EXPECT_EQ(Run(1000, {c.In}), c.Want);
        EXPECT_EQ(ByCaption(M, "trigger")->EVT->GetValue(), c.Want.empty() ? 0.0f : 1.0f);
    }
}

TEST_F(MIDITransformer, UserScaleFromItsInlet) {
    List("scale", UserScaleIndex);
    TuFader* user = ByCaption(M, "user scale");
    Feed(M, user->ParamOrder, E{0, 4, 7}); // C E G
    EXPECT_EQ(Run(1000, {{1, 144, 62, 90}}), (std::vector<TMIDI>{{1, 144, 64, 90}}));
    Feed(M, user->ParamOrder, E::Empty()); // nothing in the scale: twelve raises
    EXPECT_EQ(Run(1000, {{1, 144, 60, 90}}), (std::vector<TMIDI>{{1, 144, 72, 90}}));
    Feed(M, user->ParamOrder, E::Null()); // every pitch class
    EXPECT_EQ(Run(1000, {{1, 144, 61, 90}}), (std::vector<TMIDI>{{1, 144, 61, 90}}));
}

TEST_F(MIDITransformer, ConstantLengthEndsNotesItself) {
    Value("length", 500);
    const TMIDI on{1, 144, 60, 90}, off{1, 128, 60, 0}, offWanted{1, 128, 60, 0};
    EXPECT_EQ(Run(1000, {on}), std::vector<TMIDI>{on});
    EXPECT_EQ(Run(1100, {off}), std::vector<TMIDI>{});  // the source's note-off is dropped
    EXPECT_EQ(Run(1300, {on}), std::vector<TMIDI>{on}); // postpones the note-off to 1800
    EXPECT_EQ(Run(1600, {}), std::vector<TMIDI>{});
    EXPECT_EQ(Run(1800, {}), std::vector<TMIDI>{}); // due time reached, not passed
    EXPECT_EQ(Run(1800.5, {}), std::vector<TMIDI>{offWanted});
    EXPECT_EQ(Run(2400, {}), std::vector<TMIDI>{});
}

TEST_F(MIDITransformer, MaximumLengthLetsTheSourceEndEarlier) {
    Value("length", 500);
    List("length mode", 1);
    const TMIDI on{2, 144, 64, 90}, off{2, 128, 64, 0};
    EXPECT_EQ(Run(1000, {on}), std::vector<TMIDI>{on});
    EXPECT_EQ(Run(1200, {off}), std::vector<TMIDI>{off}); // passes and cancels the pending one
    EXPECT_EQ(Run(1600, {}), std::vector<TMIDI>{});
    // A note held past the length is ended by the module.
    EXPECT_EQ(Run(2000, {on}), std::vector<TMIDI>{on});
    EXPECT_EQ(Run(2501, {}), std::vector<TMIDI>{off});
}

TEST_F(MIDITransformer, BypassCopiesAndKeepsPendingNoteOffs) {
    Value("length", 100);
    List("scale", 1);
    const TMIDI on{1, 144, 61, 90};
    EXPECT_EQ(Run(1000, {on}), (std::vector<TMIDI>{{1, 144, 62, 90}}));
    Value("bypass", 1);
    EXPECT_EQ(Run(1200, {on}), std::vector<TMIDI>{on});
    Value("bypass", 0);
    EXPECT_EQ(Run(1300, {}), (std::vector<TMIDI>{{1, 128, 62, 0}}));
}

// After ten hours of engine time a note-off still comes within a block of its due time.
TEST_F(MIDITransformer, LengthsHoldAfterTenHours) {
    Value("length", 1);
    const double t0 = 10.0 * 3600 * 1000;
    const TMIDI on{1, 144, 60, 90};
    EXPECT_EQ(Run(t0, {on}), std::vector<TMIDI>{on});
    EXPECT_EQ(Run(t0 + 0.75, {}), std::vector<TMIDI>{});
    EXPECT_EQ(Run(t0 + 1.25, {}), (std::vector<TMIDI>{{1, 128, 60, 0}}));
}

} // namespace
} // namespace tarvo::testing
