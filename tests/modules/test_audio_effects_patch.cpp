// The dynamics, distortion and small mix modules and the envelope in a running patch: made by
// their numbers (the older ones too), their inlets never written, the
// panner's gains jumping in the first block, a wired patch saving the
// same after a load, and a chain of delays following every edit made while
// it plays from the next block on.
#include <cmath>
#include <map>

#include "core/base/uEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

class AudioEffectsPatch : public AudioPatchTest<AudioEffectsTest> {};

// 112 is the limiter's older name (created as 418); 213 to 215 are the
// shaper, crusher and phaser under numbers of their own, with two channels.
TEST_F(AudioEffectsPatch, EveryModuleIsMadeByItsNumbers) {
    struct Case {
        int32_t Asked, Num;
        const char* Class;
        int32_t Channels;
    };
    const Case cases[] = {
        {337, 337, "TpgAudio_Dynamics_Simple_Gate", 2},
        {336, 336, "TpgAudio_Dynamics_Simple_Compressor", 2},
        {418, 418, "TpgAudio_Dynamics_Limiter", 2},
        {112, 418, "TpgAudio_Dynamics_Limiter", 2},
        {565, 565, "TpgAudio_Analysis_Kick_Detector", -1},
        {324, 324, "TpgAudio_Disto_Wave_Shaper", 2},
        {213, 213, "TpgAudio_Disto_Wave_Shaper", 2},
        {323, 323, "TpgAudio_Disto_Bit_Crusher", 2},
        {214, 214, "TpgAudio_Disto_Bit_Crusher", 2},
        {305, 305, "TpgAudio_Mix_CrossFade", -1},
        {325, 325, "TpgAudio_Phaser", 2},
        {215, 215, "TpgAudio_Phaser", 2},
        {445, 445, "TpgAudio_Filter_DC_Blocker", 2},
        {670, 670, "TpgAudio_Pan_Stereo_Panner", -1},
        {443, 443, "TpgAudio_Mix_Phase_Inversion", 2},
        {444, 444, "TpgAudio_Mix_MS_Decoder", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Asked);
        TuModule* m = patch->AddModule(c.Asked, 0, 0, "", "", false, c.Asked == 213 ? 5 : -1);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Num, c.Num);
        EXPECT_EQ(m->ClassName(), c.Class);
        if (c.Channels > 0) {
            EXPECT_EQ(dynamic_cast<TpgAudioModule*>(m)->nbChannels, c.Channels);
        }
    }
    Blocks(20);
}

// Every audio inlet holds what was fed to it after the module ran.
TEST_F(AudioEffectsPatch, InletsAreLeftUnchanged) {
    for (int32_t num : {337, 336, 418, 565, 324, 323, 305, 325, 445, 670, 443, 444, 241}) {
        SCOPED_TRACE(num);
        TuModule* m = Make(num);
        ASSERT_NE(m, nullptr);
        if (num == 241) Set(m, "play", 1); // the envelope multiplies its channels
        std::vector<TuVuMeter*> ins;
        for (int32_t i = 0; i < m->LengthTabFaders; ++i)
            if (auto* v = dynamic_cast<TuVuMeter*>(T(m, i)); v && m->TabFader(i).TerminalIn) ins.push_back(v);
        ASSERT_FALSE(ins.empty());
        const TSignal s = Noise(1);
        for (int32_t b = 0; b < 3; ++b) {
            for (size_t c = 0; c < ins.size(); ++c)
                FillBlock(*ins[c]->EVT, b * Block, Block, s, c);
            m->Process();
            for (size_t c = 0; c < ins.size(); ++c)
                for (int32_t i = 0; i < Block; ++i)
                    ASSERT_EQ(ins[c]->EVT->Pvalue[i], s(b * Block + i, c)) << c << " " << i;
        }
    }
}

TEST_F(AudioEffectsPatch, ThePannerJumpsToItsGainsWhenThePatchStarts) {
    TuModule* pan = patch->AddModule(670, 0, 0, "", "", false, 0);
    Set(pan, "pan", 1);
    TEVT& in = *ByCaption(pan, "in 1")->EVT;
    in.setLen(Block);
    for (int32_t i = 0; i < Block; ++i)
        in.Pvalue[i] = 0.5f;
    Blocks(1);
    const TEVT &l = *ByCaption(pan, "out 1")->EVT, &r = *ByCaption(pan, "out 2")->EVT;
    for (int32_t i = 0; i < Block; ++i) {
        ASSERT_EQ(l.Pvalue[i], SilenceValue);
        ASSERT_EQ(r.Pvalue[i], 0.5f);
    }
}

// A chain gate -> compressor -> limiter -> shaper -> crusher -> phaser, a
// cross-fade, a panner and a kick detector, with changed values and wires.
TEST_F(AudioEffectsPatch, APatchSavesTheSameAfterALoad) {
    const int32_t chain[] = {337, 336, 418, 324, 323, 325, 445, 443, 444};
    std::vector<TuModule*> mods;
    for (int32_t num : chain)
        mods.push_back(patch->AddModule(num, 0, 0, "", "", false, 2));
    mods.push_back(patch->AddModule(305, 0, 0, "", "", false, 3, 4));
    mods.push_back(patch->AddModule(670, 0, 0, "", "", false, 1));
    mods.push_back(patch->AddModule(565, 0, 0));
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        ASSERT_TRUE(
            patch->addConnexion(int32_t(i), ByCaption(mods[i], "out 2")->ParamOrder, TTout, int32_t(i + 1),
                                ByCaption(mods[i + 1], i + 1 == 8 ? "side" : "in 2")->ParamOrder, TTIn));
    ASSERT_TRUE(patch->addConnexion(8, ByCaption(mods[8], "out 1")->ParamOrder, TTout, 9,
                                    ByCaption(mods[9], "in D 3")->ParamOrder, TTIn));
    ASSERT_TRUE(patch->addConnexion(9, ByCaption(mods[9], "out 3")->ParamOrder, TTout, 11,
                                    ByCaption(mods[11], "in")->ParamOrder, TTIn));
    Set(mods[1], "Ratio", 8);
    Item(mods[3], "type", 2);
    Set(mods[4], "bits", 6);
    Set(mods[5], "feedback", 40);
    ByCaption(mods[9], "cross")->SetValue(2.5f, false);
    Set(mods[10], "pan", -0.4f);
    Set(mods[11], "release time", 50);
    Blocks(3);
    TuMemIniFile first(""), second("");
    patch->SavePatchData(first, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(first, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), int32_t(mods.size()));
    EXPECT_FLOAT_EQ(ByCaption(patch->findModuleByIndex(9), "cross")->EVT->GetValue(), 2.5f);
    Blocks(3);
    patch->SavePatchData(second, "PATCH");
    EXPECT_EQ(first.GetHash(), second.GetHash());
}

// These modules only read their audio inlets, so a wire lends its block to
// them: the second of two wired modules gives, block by block, what it gives
// fed by hand from a lone copy of the first.
TEST_F(AudioEffectsPatch, AWireLendsItsBlockAndTheModuleGivesWhatACopyGives) {
    struct Case {
        int32_t First, Second;
        const char *In, *Out;
    };
    const Case cases[] = {{336, 336, "in 1", "out 1"},   {418, 418, "in 1", "out 1"},
                          {324, 324, "in 1", "out 1"},   {445, 445, "in 1", "out 1"},
                          {305, 305, "in A 1", "out 1"}, {445, 565, "in", "trigger"},
                          {445, 241, "in 1", "out 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Second);
        NewPatch();
        TuModule* a = patch->AddModule(c.First, 0, 0, "", "", false, 1);
        TuModule* b = patch->AddModule(c.Second, 0, 0, "", "", false, 1);
        TuModule *la = Make(c.First, 1), *lb = Make(c.Second, 1);
        for (TuModule* m : {a, b, la, lb}) {
            if (m->Num == 305) ByCaption(m, "smooth")->SetValue(0, false);
            if (m->Num == 565) Set(m, "gain", 12);
            if (m->Num == 241) Set(m, "play", 1);
        }
        const char* firstIn = c.First == 305 ? "in A 1" : "in 1";
        ASSERT_TRUE(Connect(a, "out 1", b, c.In));
        const TSignal s = Noise(1);
        int32_t lent = 0;
        for (int32_t k = 0; k < 12; ++k) {
            FillBlock(*ByCaption(a, firstIn)->EVT, k * Block, Block, s, 0);
            FillBlock(*ByCaption(la, firstIn)->EVT, k * Block, Block, s, 0);
            Blocks(1);
            la->Process();
            ByCaption(la, "out 1")->EVT->copyto(*ByCaption(lb, c.In)->EVT);
            lb->Process();
            lent += ByCaption(b, c.In)->EVT->Borrowed();
            const TEVT &wired = *ByCaption(b, c.Out)->EVT, &copied = *ByCaption(lb, c.Out)->EVT;
            ASSERT_EQ(wired.Flen, copied.Flen) << k;
            for (int32_t i = 0; i < wired.Flen; ++i)
                ASSERT_EQ(wired.Pvalue[i], copied.Pvalue[i]) << k << " " << i;
        }
        EXPECT_EQ(lent, 12);
    }
}

// A chain of "Delay" modules in a playing patch, against a model of each
// stage as its input history read whole samples back: a change of a delay,
// a rewire and a removal each show in the very next block, exact to the
// sample, as does the patch started again (empty rings), with rings in the
// heap of what blocks read (100 ms) and the default rings of 2 s, which are
// larger than that heap's blocks.
TEST_F(AudioEffectsPatch, ADelayChainFollowsEachEditAtTheNextBlock) {
    for (const float maxMs : {100.0f, 2000.0f}) {
        SCOPED_TRACE(maxMs);
        NewPatch();
        struct Stage {
            TuModule* M;
            int32_t Delay;              // samples
            std::vector<float> History; // every input sample since the start
            const Stage* From;          // null: fed by hand
        };
        std::map<char, Stage> st;
        for (const char name : {'A', 'B', 'C'}) {
            TuModule* m = patch->AddModule(328, 0, 0, "", "", false, 1);
            ASSERT_NE(m, nullptr);
            Set(m, "delay max", maxMs);
            ByCaption(m, "smooth")->SetValue(0, false);
            Set(m, "delay", 1);
            st[name] = {m, 48, {}, nullptr};
        }
        const auto wire = [&](TuModule* From, TuModule* To, bool Add) {
            const int32_t f = patch->findModuleIndexByModule(From), t = patch->findModuleIndexByModule(To);
            const int32_t o = ByCaption(From, "out 1")->ParamOrder, i = ByCaption(To, "in 1")->ParamOrder;
            return Add ? patch->addConnexion(f, o, TTout, t, i, TTIn) : patch->DelConnexion(f, o, TTout, t, i, TTIn);
        };
        ASSERT_TRUE(wire(st['A'].M, st['B'].M, true));
        ASSERT_TRUE(wire(st['B'].M, st['C'].M, true));
        st['B'].From = &st['A'];
        st['C'].From = &st['B'];
        int32_t at = 0;      // the first sample of the next block
        int32_t cleared = 0; // the rings hold nothing from before this sample
        // One block of a ramp into A; each stage's output checked against the
        // model of its input history.
        const auto block = [&](const char* Step) {
            SCOPED_TRACE(Step);
            TEVT& in = *ByCaption(st['A'].M, "in 1")->EVT;
            in.setLen(Block);
            for (int32_t i = 0; i < Block; ++i)
                in.Pvalue[i] = float(at + i + 1);
            Blocks(1);
            const int32_t start = at;
            at += Block;
            std::map<const Stage*, std::vector<float>> out;
            for (const char name : {'A', 'B', 'C'}) {
                Stage& s = st[name];
                if (!s.M) continue;
                const std::vector<float> x =
                    s.From ? out[s.From] : std::vector<float>(in.Pvalue, in.Pvalue + Block);
                s.History.insert(s.History.end(), x.begin(), x.end());
                // A block's first sample goes into the ring lifted off zero
                // (the silence that keeps the line off denormals).
                s.History[size_t(start)] += SilenceValue;
                std::vector<float>& y = out[&s];
                for (int32_t i = 0; i < Block; ++i) {
                    const int32_t n = start + i - s.Delay;
                    y.push_back(n >= cleared ? s.History[size_t(n)] : 0.0f);
                }
                const TEVT& o = *ByCaption(s.M, "out 1")->EVT;
                ASSERT_EQ(o.Flen, Block) << name;
                for (int32_t i = 0; i < Block; ++i)
                    ASSERT_EQ(o.Pvalue[i], y[size_t(i)]) << name << " sample " << start + i;
            }
        };
        for (int k = 0; k < 3; ++k)
            block("as made");
        Set(st['B'].M, "delay", 2);
        st['B'].Delay = 96;
        block("a delay changed");
        ASSERT_TRUE(wire(st['B'].M, st['C'].M, false));
        ASSERT_TRUE(wire(st['A'].M, st['C'].M, true));
        st['C'].From = &st['A'];
        block("C rewired to A");
        block("C rewired to A, a block on");
        ASSERT_TRUE(patch->delModule(st['B'].M));
        st['B'].M = nullptr;
        block("B removed");
        Set(st['C'].M, "delay", 0.5f);
        st['C'].Delay = 24;
        block("C's delay changed after the removal");
        // Started again, the patch begins with empty rings.
        patch->SetJustActivated();
        cleared = at;
        block("the patch started again");
        block("the patch started again, a block on");
    }
}

} // namespace
} // namespace tarvo::testing
