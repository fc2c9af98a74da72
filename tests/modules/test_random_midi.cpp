// The random MIDI modules: note-ons of the drawn note (no repeat, all
// channels), any chosen message with the drawn value, nothing in blocks
// without a draw, and intervals that hold after ten hours of engine time.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uEVT.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class RandomMIDI : public ModulesTest {
  protected:
    TuModule* Make(int32_t Num) {
        TuModule* m = MakeNum(Num);
        EXPECT_NE(m, nullptr);
        Item(m, "synchro", 0); // on "trigger in"
        return m;
    }
    static void Item(TuModule* M, const std::string& Capt, int32_t I) {
        static_cast<TuListBox*>(ByCaption(M, Capt))->setItemIndex(I);
    }
    static void Set(TuModule* M, const std::string& Capt, float V) {
        TuFader* f = ByCaption(M, Capt);
        f->SetValue(V, false);
        M->CallBack(M, MsgControl, f->CallBackID, 0);
    }
    // One block, with a press of "trigger in" when Press is set; the messages sent.
    static std::vector<TMIDI> Block(TuModule* M, bool Press = true) {
        if (Press) ByCaption(M, "trigger in")->EVT->Pvalue[0] = 1;
        M->Process();
        const TEVT& out = *ByCaption(M, "midi out")->EVT;
        std::vector<TMIDI> r;
        for (int32_t i = 0; i < out.Flen; ++i)
            r.push_back(*out.GetMIDIArrayValue(i));
        return r;
    }
};

TEST_F(RandomMIDI, NoteOnOfTheDrawnNote) {
    TuModule* m = Make(101);
    EXPECT_EQ(m->GetCaption(), "Rand MIDI note ON");
    Set(m, "min", 60);
    Set(m, "max", 60);
    for (int k = 0; k < 3; ++k) {
        const std::vector<TMIDI> r = Block(m);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Msg, 144);
        EXPECT_EQ(r[0].Data1, 60);
        EXPECT_EQ(r[0].Data2, 100);
        EXPECT_EQ(r[0].Channel, 1);
        EXPECT_TRUE(Block(m, false).empty()); // no draw, nothing sent
    }
    Set(m, "no repeat", 1);
    EXPECT_TRUE(Block(m).empty());
    Set(m, "max", 61); // "min" never passes "max"
    Set(m, "min", 61);
    EXPECT_EQ(Block(m).size(), 1u);
    EXPECT_TRUE(Block(m).empty());
    // "all channels": sixteen note-ons, channels 1 to 16.
    Set(m, "no repeat", 0);
    Item(m, "channel", 0);
    const std::vector<TMIDI> all = Block(m);
    ASSERT_EQ(all.size(), 16u);
    for (size_t c = 0; c < 16; ++c) {
        EXPECT_EQ(all[c].Channel, c + 1);
        EXPECT_EQ(all[c].Data1, 61);
    }
    // Draws spread between the two notes.
    Set(m, "min", 40);
    Set(m, "max", 50);
    Item(m, "channel", 3);
    for (int k = 0; k < 30; ++k) {
        const std::vector<TMIDI> r = Block(m);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_GE(r[0].Data1, 40);
        EXPECT_LE(r[0].Data1, 50);
        EXPECT_EQ(r[0].Channel, 3);
    }
}

TEST_F(RandomMIDI, AnyMessageWithTheDrawnValue) {
    TuModule* m = Make(340);
    EXPECT_EQ(m->GetCaption(), "Random");
    Set(m, "min", 20);
    Set(m, "max", 20);
    struct Case {
        int32_t Item;
        float Data1;
        uint8_t Status;
    };
    const Case cases[] = {{3, 60, 176}, {6, 0, 224}, {17, 5, 255}, {0, 64, 144}, {1, 64, 128}, {11, 1, 247}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        Item(m, "msg", c.Item);
        ByCaption(m, "num or data 1")->SetValue(c.Data1, false);
        const std::vector<TMIDI> r = Block(m);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Msg, c.Status);
        EXPECT_EQ(r[0].Data1, uint8_t(c.Data1));
        EXPECT_EQ(r[0].Data2, 20);
        EXPECT_EQ(r[0].Channel, 1);
    }
    // No repeat does not apply; "all channels" copies any message.
    Set(m, "no repeat", 1);
    EXPECT_EQ(Block(m).size(), 1u);
    EXPECT_EQ(Block(m).size(), 1u);
    Item(m, "channel", 0);
    EXPECT_EQ(Block(m).size(), 16u);
}

// Drawn every "interval" ms: each draw comes in the first block at or after its
// due time, also ten hours into the engine's clock (1 ms blocks here).
TEST_F(RandomMIDI, IntervalsHoldAfterTenHours) {
    for (int32_t num : {101, 340}) {
        SCOPED_TRACE(num);
        TuModule* m = MakeNum(num);
        Item(m, "synchro", 1);
        Set(m, "interval", 7);
        const double t0 = 10.0 * 3600 * 1000 + 0.25;
        std::vector<double> fired;
        for (int k = 0; k < 200; ++k) {
            EngineClockMs = t0 + k;
            if (!Block(m, false).empty()) fired.push_back(t0 + k);
        }
        ASSERT_GT(fired.size(), 20u);
        for (size_t i = 1; i < fired.size(); ++i) {
            EXPECT_GE(fired[i] - fired[i - 1], 7.0) << i;
            EXPECT_LT(fired[i] - fired[i - 1], 8.0) << i;
        }
    }
}

} // namespace
} // namespace tarvo::testing
