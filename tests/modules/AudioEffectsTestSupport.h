#pragma once
// Test support of the audio processing modules: a module made by its number
// at 48 kHz, a value change as its control reports it, and blocks fed to
// every channel from a signal of the sample index, the outputs kept.
#include <functional>
#include <vector>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEVT.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {

// The signal of channel c at sample n.
using TSignal = std::function<float(int32_t n, size_t c)>;

class AudioEffectsTest : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(48000.0, Block);
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    TuModule* Make(int32_t Num, int32_t Q1 = -1, int32_t Q2 = -1) {
        for (const TModuleKind& k : Kinds())
            if (k.Num == Num) return k.Create(Patch, 0, 0, Q1, Q2);
        ADD_FAILURE() << "no kind " << Num;
        return nullptr;
    }
    TpgAudioModule* MakeAudio(int32_t Num, int32_t Channels) {
        auto* m = dynamic_cast<TpgAudioModule*>(Make(Num, Channels));
        EXPECT_NE(m, nullptr) << Num;
        return m;
    }
    static void Set(TuModule* M, const std::string& Capt, float V) {
        TuFader* f = ByCaption(M, Capt);
        f->SetValue(V, false);
        M->CallBack(M, MsgControl, f->CallBackID, 0);
    }
    static void Item(TuModule* M, const std::string& Capt, int32_t I) {
        auto* l = static_cast<TuListBox*>(ByCaption(M, Capt));
        l->setItemIndex(I);
        M->CallBack(M, MsgControl, l->CallBackID, 0);
    }
    static void FillBlock(TEVT& E, int32_t Start, int32_t Len, const TSignal& S, size_t Ch) {
        E.setLen(Len);
        for (int32_t i = 0; i < Len; ++i)
            E.Pvalue[i] = S(Start + i, Ch);
    }
    // Runs Samples samples (whole blocks) of S through the inlets Ins and
    // returns what the outlets Outs carried, one vector per outlet.
    std::vector<std::vector<float>> RunJacks(TuModule* M, const std::vector<TuVuMeter*>& Ins,
                                             const std::vector<TuVuMeter*>& Outs, int32_t Samples,
                                             const TSignal& S) {
        std::vector<std::vector<float>> out(Outs.size());
        for (int32_t start = 0; start < Samples; start += Block) {
            for (size_t c = 0; c < Ins.size(); ++c)
                FillBlock(*Ins[c]->EVT, start, Block, S, c);
            M->Process();
            for (size_t c = 0; c < Outs.size(); ++c) {
                const TEVT& o = *Outs[c]->EVT;
                EXPECT_EQ(o.Flen, Block);
                out[c].insert(out[c].end(), o.Pvalue, o.Pvalue + std::max(0, o.Flen));
            }
        }
        return out;
    }
    std::vector<std::vector<float>> Run(TpgAudioModule* M, int32_t Samples, const TSignal& S) {
        return RunJacks(M, M->input, M->output, Samples, S);
    }
    static TSignal Constant(float V) {
        return [V](int32_t, size_t) { return V; };
    }
    static TSignal Sine(float Amp, float Hz) {
        return [Amp, Hz](int32_t n, size_t) { return Amp * float(std::sin(2 * M_PI * Hz * n / 48000.0)); };
    }
    // White noise in -Amp .. Amp, a different sequence on each channel.
    static TSignal Noise(float Amp) {
        return [Amp](int32_t n, size_t c) {
            uint32_t s = uint32_t(n) * 2654435761u + uint32_t(c) * 40503u + 12345u;
            s ^= s >> 15;
            s *= 2246822519u;
            s ^= s >> 13;
            return Amp * (float(s & 0xFFFFFF) / float(0x800000) - 1.0f);
        };
    }
    static float Db(float Gain) { return 20 * std::log10(std::fabs(Gain)); }

    int32_t Block = 64;
};

// TBase with a patch that knows the audio operators; Blocks(N) runs N of
// its blocks, the engine clock advanced before each.
template <class TBase> class AudioPatchTest : public TBase, public TPatchFixture {
  protected:
    void SetUp() override {
        TBase::SetUp();
        OpenPatch({RegisterAudioOperatorModules}, {.ClockMs = 1000.0});
    }
    void TearDown() override {
        ClosePatch();
        TBase::TearDown();
    }
    using TPatchFixture::Blocks;
    using TPatchFixture::patch;
    // Saves the patch, loads it back (Modules modules), runs three blocks and
    // expects the same file from a second save.
    void ExpectSaveLoadSame(int32_t Modules) {
        TuMemIniFile first(""), second("");
        patch->SavePatchData(first, "PATCH");
        ASSERT_TRUE(patch->LoadPatchData(first, "PATCH"));
        ASSERT_EQ(patch->TabModulesLength(), Modules);
        Blocks(3);
        patch->SavePatchData(second, "PATCH");
        EXPECT_EQ(first.GetHash(), second.GetHash());
    }
};

} // namespace tarvo::testing
