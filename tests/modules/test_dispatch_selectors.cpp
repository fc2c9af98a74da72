// Dispatchers, selectors and mixers routing tables of inputs: the selector
// counted from 0 (or from 1 in patches of the legacy range), cross-fades
// between neighbours, texts and MIDI, audio with smoothed gains, data and
// colour mixes, and the colour array dealt out to colours.
#include <cmath>

#include "core/ini/uMemIniFile.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleIds.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

// Feeds routing modules through their inlets and compares the outlets with values worked out by
// hand. Plain data, text and colour routes are read right after a feed, while the MIDI and audio
// modules and the data mixer are read after Process. The audio dispatchers are addressed by
// caption, since their terminals depend on two creation answers; the others are addressed by
// terminal index. The numbers here are the module kinds that MakeNum and Make2 look up.
enum { Dispatch = 266, DispatchX = 637, DispatchText = 405, DispatchMIDI = 613, DispatchAudio = 403,
       DispatchMulti = 674, Selector = 265, SelectorText = 312, SelectorMIDI = 614, SelectorColor = 342,
       MixerData = 268, MixerAudio = 267, MixerColor = 409, ColorArrToColors = 607 };

class Routing : public ArrayModulesTest {
  protected:
    void SetUp() override {
        ArrayModulesTest::SetUp();
        InitVector(false);
        B = EVTBlockSize();
    }
    // Walks the kinds table for Num and passes both creation answers to its factory. An unknown
    // number is recorded as a failure and gives null, which the callers do not test for.
    TuModule* Make2(int32_t Num, int32_t Q1, int32_t Q2) {
        for (const TModuleKind& k : Kinds())
            if (k.Num == Num) return k.Create(Patch, 0, 0, Q1, Q2);
        ADD_FAILURE() << Num;
        return nullptr;
    }
    // Gives the first terminal whose caption matches exactly, passing over empty slots; with no
    // match the failure is recorded and null comes back.
    static TuFader* C(TuModule* M, const std::string& Capt) {
        for (int32_t i = 0; i < M->LengthTabFaders; ++i)
            if (T(M, i) && T(M, i)->GetCaption() == Capt) return T(M, i);
        ADD_FAILURE() << Capt;
        return nullptr;
    }
    static void FeedText(TuModule* M, int32_t Terminal, const std::string& S) {
        TEVT ev(nullptr, 1);
        ev.SetText(S);
        T(M, Terminal)->SetEVTValue(&ev);
    }
    // Carries bit patterns through the float inlet. The call to the Bits function needs its full
    // name because the parameter hides it.
    static void FeedRaw(TuModule* M, int32_t Terminal, std::vector<uint32_t> Bits) {
        std::vector<float> v;
        for (uint32_t b : Bits)
            v.push_back(::tarvo::testing::Bits(b));
        Feed(M, Terminal, E(v));
    }
    // Reads the cells as integers, since a colour such as 0xFFFFFFFF is a NaN as a float and would
    // not even equal itself.
    static std::vector<uint32_t> Raw(TuModule* M, int32_t Terminal) {
        const TEVT& e = *T(M, Terminal)->EVT;
        std::vector<uint32_t> v;
        for (int32_t i = 0; i < e.Flen; ++i)
            v.push_back(e.RawCell(i));
        return v;
    }
    // Switches the setting on by its saved name, then sends the module the callback that goes with
    // it; afterwards the selector of a four-way dispatcher runs to 4 instead of 3.
    static void Legacy(TuModule* M) {
        M->CreateSettingsIfNeeded();
        for (int32_t i = 0; i < M->nbOfSettings; ++i)
            if (M->Settings[size_t(i)].SavedName == "legacy selector input range")
                *M->Settings[size_t(i)].PValBoolean = LongBoolTrue;
        M->CallBack(M, MsgControl, 43114, 0);
    }
    void Block(TEVT& In, float V) {
        In.setLen(B);
        for (int32_t i = 0; i < B; ++i)
            In.Pvalue[i] = V;
    }
    int32_t B = 0;
};

TEST_F(Routing, DataAndTextDispatchers) {
    TuModule* d = MakeNum(Dispatch, 8); // 0 selector, 1 in, 2..9 out 0..7, 10 set to 0
    Feed(d, 1, {3});
    EXPECT_TRUE(Equal(Out(d, 2), {3}));
    for (int32_t o = 3; o <= 9; ++o)
        EXPECT_TRUE(Equal(Out(d, o), {0}));
    // From here an outlet that is not selected keeps its last value.
    Feed(d, 10, {0});
    Feed(d, 0, {2});
    Feed(d, 1, {5, 6});
    EXPECT_TRUE(Equal(Out(d, 4), {5, 6}));
    EXPECT_TRUE(Equal(Out(d, 2), {3})); // kept with "set to 0" off
    // The saved key counts from 1 and the caption from 0, so a change to the caption's numbering
    // must leave the key as it is.
    EXPECT_EQ(T(d, 2)->SavedKeyName(), "out 1");
    EXPECT_EQ(T(d, 2)->GetCaption(), "out 0");

    // Legacy range: 0 .. N, the selector counts from 1.
    TuModule* l = MakeNum(Dispatch, 4);
    Legacy(l);
    EXPECT_EQ(T(l, 0)->EVT->FMax, 4);
    // In the legacy range 0 selects no output at all, and 1 selects the first.
    Feed(l, 0, {0});
    Feed(l, 1, {9});
    for (int32_t o = 2; o <= 5; ++o)
        EXPECT_TRUE(Equal(Out(l, o), {0}));
    Feed(l, 0, {1});
    EXPECT_TRUE(Equal(Out(l, 2), {9}));

    TuModule* x = MakeNum(DispatchX, 4);
    // 1.25 lies between outputs 1 and 2, which are terminals 3 and 4: they get 0.75 x {2, 4} =
    // {1.5, 3} and 0.25 x {2, 4} = {0.5, 1}.
    Feed(x, 0, {1.25f});
    Feed(x, 1, {2, 4});
    EXPECT_TRUE(Equal(Out(x, 3), {1.5f, 3}));
    EXPECT_TRUE(Equal(Out(x, 4), {0.5f, 1}));
    EXPECT_TRUE(Equal(Out(x, 2), {0}));
    EXPECT_TRUE(Equal(Out(x, 5), {0}));
    Feed(x, 0, {3});
    EXPECT_TRUE(Equal(Out(x, 5), {2, 4}));
    EXPECT_TRUE(Equal(Out(x, 4), {0}));

    TuModule* t = MakeNum(DispatchText, 3);
    FeedText(t, 1, "a");
    // Moving the selector leaves "a" where it was sent; the next text goes to terminal 2 + 2 = 4.
    Feed(t, 0, {2});
    FeedText(t, 1, "b");
    EXPECT_EQ(T(t, 2)->EVT->GetText(), "a");
    EXPECT_EQ(T(t, 4)->EVT->GetText(), "b");
}

TEST_F(Routing, MIDIDispatchAndSelectorCarryOneBlock) {
    TuModule* d = MakeNum(DispatchMIDI, 3);
    const std::vector<uint32_t> notes = {0x00403C90, 0x00403E90, 0x00404090};
    Feed(d, 0, {1});
    FeedRaw(d, 1, notes);
    d->Process();
    EXPECT_EQ(Raw(d, 3), notes);
    EXPECT_TRUE(Raw(d, 2).empty());
    EXPECT_TRUE(Raw(d, 4).empty());
    // The inlet is emptied so that the second block shows the outlet being cleared; a kept block
    // would send the same notes again.
    Feed(d, 1, E::Empty());
    T(d, 1)->EVT->setLen(0);
    d->Process();
    for (int32_t o = 2; o <= 4; ++o)
        EXPECT_TRUE(Raw(d, o).empty());

    TuModule* s = MakeNum(SelectorMIDI, 2); // 0 selector (1), 1..2 midi in, 3 midi out
    T(s, 2)->EVT->setLen(1);
    T(s, 2)->EVT->SetRawCell(0, notes[0]);
    s->Process();
    EXPECT_EQ(Raw(s, 3), std::vector<uint32_t>{notes[0]});
    T(s, 2)->EVT->setLen(0);
    s->Process();
    EXPECT_TRUE(Raw(s, 3).empty());
}

TEST_F(Routing, AudioDispatchGainsAndSmoothing) {
    TuModule* a = Make2(DispatchAudio, 2, 1); // one output asked: two made
    ASSERT_NE(C(a, "out B 2"), nullptr);
    C(a, "smooth")->SetValue(0, false);
    // Halfway between A and B each gets a gain of 0.5: the 1 of the first input gives 0.5 and the
    // 2 of the second gives 1.
    Feed(a, 0, {0.5f});
    Block(*C(a, "in 1")->EVT, 1);
    Block(*C(a, "in 2")->EVT, 2);
    a->Process();
    a->Process();
    for (const char* o : {"out A 1", "out B 1"})
        EXPECT_NEAR(C(a, o)->EVT->Pvalue[B - 1], 0.5f, 1e-6) << o;
    for (const char* o : {"out A 2", "out B 2"})
        EXPECT_NEAR(C(a, o)->EVT->Pvalue[B - 1], 1.0f, 1e-6) << o;
    // A channel answer above 144 gives 144.
    EXPECT_NE(C(Make2(DispatchAudio, 500, 2), "out B 144"), nullptr);

    // Smoothed: a jump from 0 to 1 ramps by 0.999 per sample.
    TuModule* s = Make2(DispatchAudio, 1, 2);
    // This block runs at selector 0, so output B starts its ramp from a gain of 0.
    s->Process();
    Feed(s, 0, {1});
    Block(*C(s, "in 1")->EVT, 1);
    s->Process();
    const TEVT& b = *C(s, "out B 1")->EVT;
    ASSERT_EQ(b.Flen, B);
    // Sample i of the ramp is 1 - 0.999^i. With a block of 128 the last one is 1 - 0.999^127,
    // about 0.12, far from the full gain.
    EXPECT_NEAR(b.Pvalue[B - 1], 1 - std::pow(0.999, B - 1), 1e-4);
    EXPECT_LT(b.Pvalue[B - 1], 0.9f);

    TuModule* m = Make2(DispatchMulti, 1, 4);
    C(m, "smooth")->SetValue(0, false);
    // Two gains for four outputs repeat in turn: A 1, B 0.5, C 1, D 0.5.
    Feed(m, 0, {1, 0.5f});
    Block(*C(m, "in 1")->EVT, 1);
    m->Process();
    m->Process();
    const float want[] = {1, 0.5f, 1, 0.5f};
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(C(m, std::string("out ") + char('A' + j) + " 1")->EVT->Pvalue[B - 1], want[j], 1e-6);
}

TEST_F(Routing, DataTextAndColourSelectors) {
    struct Case {
        float Sel;
        E Want;
    };
    // 0 selector, 1..4 value in 0..3, 5 out
    for (const Case& c : {Case{1, {4}}, Case{1.25f, {5}}, Case{3, {16}}, Case{0, {2}}}) {
        // The values 2, 4, 8 and 16 stand at positions 0 to 3. A whole selector picks one of them;
        // 1.25 mixes two: 0.75 x 4 + 0.25 x 8 = 5.
        TuModule* s = MakeNum(Selector, 4);
        Feed(s, 1, {2});
        Feed(s, 2, {4});
        Feed(s, 3, {8});
        Feed(s, 4, {16});
        Feed(s, 0, {c.Sel});
        EXPECT_TRUE(Equal(Out(s, 5), c.Want)) << c.Sel << " " << Show(Out(s, 5));
    }
    // Arrays of different lengths: the missing elements count as 0.
    TuModule* s = MakeNum(Selector, 2);
    Feed(s, 1, {2, 2});
    Feed(s, 2, {4, 4, 4});
    // Halfway: (2 + 4) / 2 = 3 twice, then (0 + 4) / 2 = 2 for the element the first array lacks.
    Feed(s, 0, {0.5f});
    EXPECT_TRUE(Equal(Out(s, 3), {3, 3, 2}));

    TuModule* l = MakeNum(Selector, 2);
    Legacy(l);
    Feed(l, 1, {6, 6});
    // Position 0 is nothing and position 1 the first input, so 0.5 gives half of 6.
    Feed(l, 0, {0.5f});
    EXPECT_TRUE(Equal(Out(l, 3), {3, 3}));
    Feed(l, 0, {0});
    EXPECT_TRUE(Equal(Out(l, 3), {0, 0}));

    TuModule* t = MakeNum(SelectorText, 4);
    for (int32_t i = 1; i <= 4; ++i)
        FeedText(t, i, std::string(1, char('a' + i - 1)));
    // Texts cannot be mixed, so the fraction is dropped: 2.5 picks position 2, "c", where rounding
    // up would pick "d".
    Feed(t, 0, {2.5f});
    EXPECT_EQ(T(t, 5)->EVT->GetText(), "c");

    TuModule* c = MakeNum(SelectorColor, 2);
    FeedRaw(c, 1, {0xFF000000});
    FeedRaw(c, 2, {0xFFFFFFFF});
    // Halfway between 00 and FF is 127.5, which comes out as 80 hex in each colour channel; both
    // alphas are FF and stay so.
    Feed(c, 0, {0.5f});
    EXPECT_EQ(Raw(c, 3), std::vector<uint32_t>{0xFF808080});
}

TEST_F(Routing, MixersOnDataAudioAndColour) {
    TuModule* d = MakeNum(MixerData, 3); // 0 mix values, 1..3 data in, 4 out
    Feed(d, 1, {1, 2});
    Feed(d, 2, {10});
    Feed(d, 3, {100});
    // The single 10 counts for both elements: 1 + 0.5 x 10 = 6 and 2 + 0.5 x 10 = 7. The third
    // input has no mix value, so its 100 adds nothing.
    Feed(d, 0, {1, 0.5f});
    d->Process();
    EXPECT_TRUE(Equal(Out(d, 4), {6, 7}));
    Feed(d, 0, E::Empty());
    T(d, 0)->EVT->setLen(0);
    d->Process();
    EXPECT_EQ(Out(d, 4).Len, 0);

    TuModule* a = Make2(MixerAudio, 2, 2); // 0 mix, 1..2 in, 3..4 out
    Block(*T(a, 1)->EVT, 1);
    Block(*T(a, 2)->EVT, 3);
    // The gains lie output by output: cell output x 2 + input. {1, 0, 0, 1} sends input 0 to
    // output 0 and input 1 to output 1.
    T(a, 0)->EVT->setLen(4);
    const float gains[] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        T(a, 0)->EVT->Pvalue[i] = gains[i];
    // At least 3000 samples pass so that the smoothed gains have settled before the last sample is
    // compared.
    for (int r = 0; r < 3000 / B + 2; ++r)
        a->Process();
    EXPECT_NEAR(T(a, 3)->EVT->Pvalue[B - 1], 1, 1e-3);
    EXPECT_NEAR(T(a, 4)->EVT->Pvalue[B - 1], 3, 3e-3);
    T(a, 0)->EVT->setLen(3); // [1, 0, 0]: output 1 gets input 0 x 0 only
    for (int r = 0; r < 3000 / B + 2; ++r)
        a->Process();
    EXPECT_NEAR(T(a, 4)->EVT->Pvalue[B - 1], 0, 1e-3);

    struct ColourCase {
        std::vector<float> Mix;
        uint32_t In0, In1, Want;
        bool IgnoreAlpha;
    };
    // Sums are clamped per channel: 80 + 90 hex passes FF and stays at FF, and -1 x 80 + 0.25 x 80
    // hex falls below 0 and gives 0. With alpha mixed in, 0.5 x 80 + 0.5 x 40 hex = 60; with it
    // ignored the result is opaque.
    const ColourCase cases[] = {
        {{1, 1}, 0xFF800000, 0xFF900000, 0xFFFF0000, true},
        {{0.5f, 0.5f}, 0x80204060, 0x40000000, 0x60102030, false},
        {{0.5f, 0.5f}, 0x80204060, 0x40000000, 0xFF102030, true},
        {{-1, 0.25f}, 0xFF804020, 0xFF808080, 0xFF000000, true},
    };
    for (const ColourCase& cc : cases) {
        TuModule* m = MakeNum(MixerColor, 2); // 0 mix, 1..2 colour in, 3 out, 4 ignore alpha
        Feed(m, 4, {cc.IgnoreAlpha ? 1.0f : 0.0f});
        FeedRaw(m, 1, {cc.In0});
        FeedRaw(m, 2, {cc.In1});
        Feed(m, 0, E(cc.Mix));
        EXPECT_EQ(Raw(m, 3), std::vector<uint32_t>{cc.Want}) << std::hex << cc.Want;
    }

    TuModule* s = MakeNum(ColorArrToColors, 3);
    // Two colours for three outlets: the third starts again at the first colour.
    FeedRaw(s, 0, {0xFFFF0000, 0xFF00FF00});
    EXPECT_EQ(Raw(s, 1), std::vector<uint32_t>{0xFFFF0000});
    EXPECT_EQ(Raw(s, 2), std::vector<uint32_t>{0xFF00FF00});
    EXPECT_EQ(Raw(s, 3), std::vector<uint32_t>{0xFFFF0000});
    Feed(s, 0, E::Empty());
    for (int32_t o = 1; o <= 3; ++o)
        EXPECT_EQ(Raw(s, o), std::vector<uint32_t>{0});
}

TEST_F(Routing, ModuleBaseIdsReachTheModuleBase) {
    // The module base's requests (here: rebuild the terminals) are answered by
    // every dispatcher and selector, not swallowed by their own callback.
    for (int32_t num :
         {Dispatch, DispatchX, DispatchText, DispatchMIDI, DispatchAudio, DispatchMulti, Selector,
          SelectorText, SelectorMIDI, SelectorColor, MixerData, MixerAudio, MixerColor, ColorArrToColors}) {
        TuModule* m = MakeNum(num, 2);
        // Taken after the module is made, so the difference counts the one request below.
        const int recompiles = Patch->Recompiles;
        m->CallBack(nullptr, MsgRebuildModuleControls, TarvoMessageIdBase, 0);
        EXPECT_EQ(Patch->Recompiles, recompiles + 1) << num;
    }
    // A standard inlet's report leaves a data dispatcher's outputs alone.
    TuModule* d = MakeNum(Dispatch, 2); // 0 selector, 1 in, 2..3 out, 4 set to 0
    Feed(d, 4, {0});
    Feed(d, 1, {3});
    // Written straight into the cell. A dispatch run again by the report would put the inlet's 3
    // back over it.
    T(d, 2)->EVT->Pvalue[0] = 7;
    d->CallBack(d, MsgControl, idBypassChanged, 0);
    EXPECT_TRUE(Equal(Out(d, 2), {7}));
}

TEST_F(Routing, PatchesOfTheLegacyRangeCountTheSelectorFromOne) {
    // The patch makes its modules by number from the type table, so the family has to be there
    // first.
    TModuleTypeTable::AddFamily(RegisterMixingModules);
    TuPatch patch(nullptr);
    ASSERT_NE(patch.AddModule(Dispatch, 0, 0, "", "", false, 4), nullptr);
    ASSERT_NE(patch.AddModule(Selector, 0, 0, "", "", false, 4), nullptr);
    TuMemIniFile ini("");
    patch.SavePatchData(ini, "PATCH");
    // The same saved data is loaded twice with just the version number changed: 115 gives the
    // selector the range 0 to 4, 124 gives 0 to 3.
    for (int32_t version : {115, 124}) {
        ini.WriteInteger("PATCHINFO", "patch version", version);
        ASSERT_TRUE(patch.LoadPatchData(ini, "PATCH"));
        EXPECT_EQ(T(patch.findModuleByIndex(0), 0)->EVT->FMax, version == 115 ? 4 : 3) << version;
        EXPECT_EQ(T(patch.findModuleByIndex(1), 0)->EVT->FMax, version == 115 ? 4 : 3) << version;
    }
}

} // namespace
} // namespace tarvo::testing
