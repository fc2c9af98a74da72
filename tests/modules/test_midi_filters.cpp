// The MIDI filter, multi-filter and split on tables of messages: what passes,
// what is rejected, the fields and values shown, the triggers, the zones and
// their default split points, and bypass.
#include "controls/standard/uListbox.h"
#include "core/model/uEVT.h"
#include "tests/modules/MIDITestSupport.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

using Msgs = std::vector<TMIDI>;

class MIDIRouting : public ModulesTest {
  protected:
    // Must run first in each test, as the other helpers use M without a check. For the
    // multi-filter Q1 is the number of filters, for the split the number of zones; -1 leaves the
    // module's default.
    void Make(int32_t Num, int32_t Q1 = -1) {
        M = MakeNum(Num, Q1);
        ASSERT_NE(M, nullptr);
    }
    void List(const std::string& Capt, int32_t Item) {
        // The cast is unchecked, so the caption has to be that of a list box.
        static_cast<TuListBox*>(ByCaption(M, Capt))->setItemIndex(Item);
    }
    void Value(const std::string& Capt, float V) { ByCaption(M, Capt)->SetValue(V, false); }
    float Get(const std::string& Capt, int32_t i = 0) { return ByCaption(M, Capt)->EVT->Pvalue[i]; }
    // Sets the inlet's length before its elements and calls Process directly, so one call is one
    // pass over the whole batch, even when the batch is empty.
    void Run(const Msgs& In) {
        TEVT& in = *ByCaption(M, "midi in")->EVT;
        in.setLen(int32_t(In.size()));
        for (size_t i = 0; i < In.size(); ++i)
            in.SetMIDIArrayValue(int32_t(i), In[i]);
        M->Process();
    }
    // Copies the messages out, so a result stays valid after the next Run changes the outlet.
    Msgs Out(const std::string& Capt) {
        const TEVT& out = *ByCaption(M, Capt)->EVT;
        Msgs r;
        for (int32_t i = 0; i < out.Flen; ++i)
            r.push_back(*out.GetMIDIArrayValue(i));
        return r;
    }
    TuModule* M = nullptr;
};

const TMIDI On1{1, 0x90, 60, 100}, On2{2, 0x90, 61, 90}, Off2{2, 0x80, 61, 0}, CC1{1, 0xB0, 7, 64},
    PC2{2, 0xC0, 5, 0}, Bend1{1, 0xE0, 0, 64}, Press2{2, 0xD0, 30, 0}, Clock{1, 0xF8, 0, 0};

TEST_F(MIDIRouting, FilterPassesByChannelAndKind) {
    Make(77);
    struct Case {
        const char* what;
        int32_t channel, kind;
        Msgs pass, reject;
    };
    const Msgs all{On1, On2, Off2, CC1, PC2, Bend1, Press2, Clock};
    // The first two kinds are no filter and ON-OFF-BEND; single kinds follow from item 2, hence
    // the sums: 2 + 3 is control change. ON-OFF-BEND lets channel pressure through too. In the
    // last case both tests must hold: the only note-off is on channel 2, so channel 1 passes
    // nothing.
    const Case cases[] = {
        {"no filter", 0, 0, all, {}},
        {"chan 2", 2, 0, {On2, Off2, PC2, Press2}, {On1, CC1, Bend1, Clock}},
        {"ON-OFF-BEND", 0, 1, {On1, On2, Off2, Bend1, Press2}, {CC1, PC2, Clock}},
        {"control change", 0, 2 + 3, {CC1}, {On1, On2, Off2, PC2, Bend1, Press2, Clock}},
        {"timing clock", 0, 2 + 12, {Clock}, {On1, On2, Off2, CC1, PC2, Bend1, Press2}},
        {"chan 1 and note OFF", 1, 2 + 1, {}, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List("chan filter", c.channel);
        List("filter", c.kind);
        Run(all);
        EXPECT_EQ(Out("midi out"), c.pass);
        EXPECT_EQ(Out("out reject"), c.reject);
        EXPECT_EQ(Get("pass trigger"), c.pass.empty() ? 0 : 1);
        EXPECT_EQ(Get("reject trigger"), c.reject.empty() ? 0 : 1);
    }
}

TEST_F(MIDIRouting, FilterShowsTheFieldsOfWhatPassedAndKeepsThemOtherwise) {
    Make(77);
    List("filter", 2 + 3); // control change
    Run({CC1, On1, {3, 0xB0, 10, 127}});
    EXPECT_EQ(ByCaption(M, "msg")->EVT->Flen, 2);
    // 176 is 0xB0, the message without its channel.
    EXPECT_EQ(Get("msg", 0), 176); // beyond the box's range
    EXPECT_EQ(Get("channel", 1), 3);
    EXPECT_EQ(Get("data 1", 1), 10);
    EXPECT_EQ(Get("data 2", 0), 64);
    // Nothing passes here, so the fields keep the two messages of the run before. The reject
    // outlet and its trigger behave otherwise: the empty run below clears them.
    Run({On1});
    EXPECT_EQ(ByCaption(M, "data 1")->EVT->Flen, 2);
    EXPECT_EQ(Get("data 2", 1), 127);
    Run({});
    EXPECT_TRUE(Out("out reject").empty());
    EXPECT_EQ(Get("reject trigger"), 0);
    Value("bypass", 1);
    Run({On1, CC1});
    EXPECT_EQ(Out("midi out"), (Msgs{On1, CC1}));
}

TEST_F(MIDIRouting, MultiFilterGivesTheValuesOfItsNumbers) {
    Make(353, 3);
    Value("filter num 1", 7);
    Value("filter num 2", 10);
    Value("filter num 3", 10);
    const TMIDI cc10{4, 0xB0, 10, 127}, cc11{4, 0xB0, 11, 1};
    Run({CC1, cc10, cc11, On1});
    // Filters 2 and 3 are both set to 10, so cc10 comes out twice; cc11 and the note match none
    // and are rejected once each.
    EXPECT_EQ(Out("out pass"), (Msgs{CC1, cc10, cc10})); // once per matching filter
    EXPECT_EQ(Out("out reject"), (Msgs{cc11, On1}));
    EXPECT_NEAR(Get("value out 1"), 64 / 127.0f, 1e-6);
    EXPECT_EQ(Get("value out 3"), 1);
    EXPECT_EQ(Get("array pass out", 0), 1);
    EXPECT_EQ(Get("pass 2"), 1);
    ByCaption(M, "force out range in 0..1")->SetValue(0, false);
    Value("filter num 2", 11);
    Run({cc11});
    EXPECT_EQ(Get("value out 2"), 1); // the raw byte
    EXPECT_EQ(Get("array values out", 1), 1);
    // This value dates from the first run, when it was scaled to 0..1, and isn't rescaled when the
    // option goes off. The pass flags below aren't kept: they tell of the last run only.
    EXPECT_NEAR(Get("array values out", 0), 64 / 127.0f, 1e-6); // kept where nothing matched
    EXPECT_EQ(Get("array pass out", 0), 0);
    EXPECT_EQ(Get("pass 1"), 0);
    EXPECT_EQ(ByCaption(M, "value out 1")->EVT->FMax, 127);
    // This list has no entries ahead of the single kinds, so note ON is item 0 here and would be
    // item 2 in the plain filter.
    List("filter", 0); // note ON
    Value("filter num 1", 60);
    Run({On1, CC1});
    EXPECT_EQ(Out("out pass"), Msgs{On1});
    EXPECT_EQ(Get("value out 1"), 100);
}

TEST_F(MIDIRouting, SplitSendsNotesAndControllersToOneZone) {
    Make(591, 3);
    // The zones are 128 / 3 = 42 keys wide, rounded down, which puts the second point at 84 and
    // leaves the last zone the keys over.
    EXPECT_EQ(Get("split num 1"), 42);
    EXPECT_EQ(Get("split num 2"), 84);
    // The numbers sit on the edges: 41 is the last of zone 1, while 42 and 84, equal to a split
    // point, belong to the zone above it.
    const TMIDI low{1, 0x90, 41, 1}, mid{1, 0x80, 42, 0}, high{1, 0xA0, 84, 9}, cc{1, 0xB0, 127, 3};
    Run({low, mid, PC2, high, cc, Bend1});
    EXPECT_EQ(Out("midi out 1"), (Msgs{low, PC2, Bend1}));
    EXPECT_EQ(Out("midi out 2"), (Msgs{mid, PC2, Bend1}));
    EXPECT_EQ(Out("midi out 3"), (Msgs{PC2, high, cc, Bend1}));
    EXPECT_EQ(Get("pass 1"), 1);
    Run({PC2});
    // The program change does go out of every zone, but a trigger answers only to messages that
    // the split itself placed there.
    EXPECT_EQ(Get("pass 1"), 0);
    Value("bypass", 1);
    Run({low});
    for (const char* o : {"midi out 1", "midi out 2", "midi out 3"})
        EXPECT_EQ(Out(o), Msgs{low}) << o;
}

TEST_F(MIDIRouting, SplitOfTwoZonesAtItsDefaultPoint) {
    Make(591);
    EXPECT_EQ(Get("split num 1"), 64);
    // Two zones divide the 128 keys at 64, so 63 and 64 are the neighbours on either side of the
    // point.
    Run({{1, 0x90, 63, 1}, {1, 0x90, 64, 1}});
    EXPECT_EQ(Out("midi out 1"), (Msgs{{1, 0x90, 63, 1}}));
    EXPECT_EQ(Out("midi out 2"), (Msgs{{1, 0x90, 64, 1}}));
}

} // namespace
} // namespace tarvo::testing
