// Cross-fade mixer: 2 to 16 multichannel inputs blended by one "cross"
// position. At a whole position one input is heard alone; between two whole
// positions the two neighbours mix linearly. Every input's gain glides per
// sample (0.99) while "smooth" is on, so inputs leaving the pair fade out and
// the new pair fades in.
//
// An input whose gain rests at exactly 0 is not mixed; every other input is,
// the upper neighbour at a whole position included, so that an input left by
// a move onto a whole position fades out instead of stopping at once.
#include <algorithm>
#include <array>
#include <cmath>

#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

constexpr int32_t CrossFadeMaxInputs = 16;

class TpgAudio_Mix_CrossFade : public TuModule {
  public:
    using TuModule::TuModule;
    void onQuery() override {
        QueryLabel1 = "caption_number_of_channels";
        QueryDefaultValue1 = 2;
        QueryMinValue1 = 1;
        QueryMaxValue1 = AudioModuleMaxChannels;
        QueryLabel2 = "number of input";
        QueryDefaultValue2 = 2;
        QueryMinValue2 = 1;
        QueryMaxValue2 = CrossFadeMaxInputs;
    }
    void CreateControls() override {
        // The block only reads its inlets: a wire lends its block, no copy.
        InletsReadOnly = true;
        SetBackColor(Palette(clAudioModuleColor));
        nbChannels = std::clamp(QueryIdx1, 1, AudioModuleMaxChannels);
        nbInputs = std::clamp(QueryIdx2, 2, CrossFadeMaxInputs);
        Inputs.assign(size_t(nbInputs), {});
        // A rebuild runs this again on the living module: the lists start
        // empty, never with the freed controls' entries ahead of the new ones,
        // and the gains (their events made again below) are worked out anew.
        OutPut.clear();
        InputEvents.clear();
        OutputEvents.clear();
        Settled = false;
        for (int32_t i = 0; i < nbInputs; ++i) {
            const std::string letter(1, char('A' + i));
            for (int32_t c = 0; c < nbChannels; ++c) {
                TuVuMeter* m = CreateAudioJack(*this, AudioChannelCaption("in " + letter, c + 1), true);
                if (c == 0 && i == 0) SetSeparator(m, true, "audio in");
                if (c == 0 && i > 0 && nbChannels > 1) SetSeparator(m, true, "");
                Inputs[size_t(i)].push_back(m);
            }
        }
        for (int32_t c = 0; c < nbChannels; ++c) {
            TuVuMeter* m = CreateAudioJack(*this, AudioChannelCaption("out", c + 1), false);
            if (c == 0) SetSeparator(m, true, "audio out");
            OutPut.push_back(m);
        }
        cross = TuFader::CreateFloatSlider(this, "cross", 0, 0, "", "%.2f");
        registerControlNoCallBack(cross, true, false, true); // read each block
        cross->SetMinMax(0, float(nbInputs - 1));
        cross->SetValue(0, false);
        SetSeparator(cross, true, "cross fade");
        Smooth = TuSwitch::CreateRightLed(this, "smooth", 0, 0);
        registerControlNoCallBack(Smooth, true, false, false);
        Smooth->SetValue(1, false);
        Smooth->DefaultValue = 1;
        SetSeparator(Smooth, true, "smoothing");
        const int32_t cap = std::max<int32_t>(1, TarvoSettings.MAXBLOC);
        for (int32_t i = 0; i < nbInputs; ++i) {
            Coeff[size_t(i)].create(nullptr, cap);
            Coeff[size_t(i)].setLen(1);
            Coeff[size_t(i)].Pvalue[0] = 0;
        }
        // The events every block reads, kept so that a block need not go
        // through the jacks (a control's event never moves).
        for (const auto& in : Inputs)
            for (TuVuMeter* m : in)
                InputEvents.push_back(m->EVT);
        for (TuVuMeter* m : OutPut)
            OutputEvents.push_back(m->EVT);
        Written.assign(size_t(nbChannels), 0);
        CrossEvent = cross->EVT;
        SmoothEvent = Smooth->EVT;
    }

    // Real-time safe: the gain events grow only past their capacity.
    void Process() override {
        float x = CrossEvent->GetValue();
        // A wire may bring any number; the gains stay within 0 .. 1.
        x = std::isfinite(x) ? std::clamp(x, 0.0f, float(nbInputs - 1)) : 0.0f;
        // Settled gains at an unchanged position are last block's.
        if (!(Settled && x == SettledAt)) UpdateGains(x);
        const int32_t N = EVTBlockSize();
        // Each outlet starts at silence: the first input to reach it writes
        // silence plus its share (the sum a cleared outlet would get), the
        // others add theirs, and an outlet no input reaches is cleared at the
        // end. (No inlet reads an outlet of this module: a wire from the
        // module to itself is copied, never lent.)
        std::fill(Written.begin(), Written.end(), 0);
        for (int32_t h = 0; h < nbHeard; ++h) {
            const int32_t i = Heard[size_t(h)];
            const TEVT& g = Coeff[size_t(i)];
            const TEVT* const* ins = InputEvents.data() + size_t(i) * size_t(nbChannels);
            for (int32_t c = 0; c < nbChannels; ++c) {
                const TEVT& in = *ins[c];
                if (in.Flen != N) continue; // not a block: silence
                TEVT& out = *OutputEvents[size_t(c)];
                if (Written[size_t(c)]) {
                    uVectorMPYADDENV(in.Pvalue, out.Pvalue, g.Pvalue, N, g.Flen);
                } else {
                    out.setLen(N);
                    uVectorMPYENVBASE(in.Pvalue, out.Pvalue, g.Pvalue, SilenceValue, N, g.Flen);
                    Written[size_t(c)] = 1;
                }
            }
        }
        for (int32_t c = 0; c < nbChannels; ++c)
            if (!Written[size_t(c)]) OutputEvents[size_t(c)]->ClearAudio();
    }

    // This block's gain of every input at position X, and the inputs heard
    // (all but those whose gain rests at exactly 0).
    void UpdateGains(float X) {
        TuModuleOwner* p = nullptr;
        const float f =
            TuSwitch::IsOnEvent(*SmoothEvent) && !((p = Patch()) && p->PatchJustActivated()) ? 0.99f : 0.0f;
        const int32_t k = std::min(nbInputs, int32_t(std::trunc(X)) + 1);
        const float e = X - std::trunc(X);
        Settled = true;
        nbHeard = 0;
        for (int32_t i = 1; i <= nbInputs; ++i) {
            float target = 0;
            if (i == k)
                target = 1 - e;
            else if (i == std::min(k + 1, nbInputs))
                target = e;
            TEVT& g = Coeff[size_t(i - 1)];
            g.setLen(1);
            g.Pvalue[0] = target;
            // A gain at its target is left so by the smoothing; one left as a
            // constant with its glide's state unchanged is left so again the
            // next block at the same position.
            float& old = OldCoeff[size_t(i - 1)];
            if (old != target) {
                const float before = old;
                SmoothValueToEVTRelative(old, g, f);
                Settled = Settled && g.Flen == 1 && old == before;
            }
            if (g.Flen != 1 || g.Pvalue[0] != 0) Heard[size_t(nbHeard++)] = i - 1;
        }
        SettledAt = X;
    }

    int32_t nbChannels = 1, nbInputs = 2;
    std::vector<std::vector<TuVuMeter*>> Inputs; // [input][channel]
    TuFader* cross = nullptr;
    std::vector<TuVuMeter*> OutPut;
    TuSwitch* Smooth = nullptr;
    std::array<float, CrossFadeMaxInputs> OldCoeff{};
    std::array<TEVT, CrossFadeMaxInputs> Coeff;
    std::vector<const TEVT*> InputEvents; // [input * nbChannels + channel]
    std::vector<TEVT*> OutputEvents;
    const TEVT *CrossEvent = nullptr, *SmoothEvent = nullptr;
    std::vector<uint8_t> Written; // [channel]: reached by an input this block
    // Every gain a constant that the next block at position SettledAt gives
    // again; the inputs heard, nbHeard of them.
    bool Settled = false;
    float SettledAt = 0;
    std::array<int32_t, CrossFadeMaxInputs> Heard{};
    int32_t nbHeard = 0;
};

} // namespace

void CrossFadeKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgAudio_Mix_CrossFade>({305, "TpgAudio_Mix_CrossFade", "Cross Fade", "Audio Mixing"}));
}

} // namespace tarvo
