// Distortion: the wave shaper (a static curve with a drive amount) and the
// bit crusher (sample-and-hold at a lower rate, then fewer steps).
//
// The shaper's sine drive glides once per block, whatever the channel count;
// the crusher keeps its phase and held sample per channel, so channels never
// hold each other's samples.
#include <algorithm>
#include <array>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uArcTangent.h"

namespace tarvo {

namespace {

// Shapes each sample by a fixed curve. Recompute turns the two controls into the cached
// coefficients and the shape number, and Process reads only those, so no control is read inside
// the sample loops. Arctan, abs and tanh are scaled so that an input of 1 gives 1 at whatever
// drive.
class TpgAudio_Disto_Wave_Shaper : public TpgAudioModule {
  public:
    enum TShape : int32_t { shArcTan = 0, shAbs = 1, shTanh = 2, shSinus = 3 };
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "WaveShaper";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        // The block only reads its inlets: a wire lends its block, no copy.
        InletsReadOnly = true;
        TpgAudioModule::CreateControls();
        disto = AudioParam(*this, TuFader::CreateFloatSlider(this, "drive", 0, 0, "", "%.2f"), 1, 100, 1,
                           true, true);
        SetSeparator(disto, true, "settings");
        typ = TuListBox::CreateComboBox(
            this, "type", 0, 0,
            "\"wave shaper arctan\",\"wave shaper abs\",\"wave shaper tanh\",\"wave sinus\"");
        registerControlDirectCallBack(typ, true, false, true);
        typ->CallBackProc = {};
        typ->setItemIndex(0);
        // Sized for the largest block here, off the audio path, so that the glide in Process finds
        // its room already made.
        sinposSmooth.create(nullptr, std::max<int32_t>(1, TarvoSettings.MAXBLOC));
        Recompute();
        // The glide starts at its target, so the first sine block does not sweep up from an old
        // value.
        sinpos = kpos;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if ((disto && WParam == disto->CallBackID) || (typ && WParam == typ->CallBackID)) {
            Recompute();
            return;
        }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe: sinposSmooth grows only past its capacity.
    void Process() override {
        if (ProcessActive()) return;
        // Read once, so a type change during the block cannot give channels different curves.
        const int32_t shape = fShape;
        // The glide is worked out before the channel loop, and only for the sine: while another
        // shape is chosen sinpos stands still, and a return to the sine glides on from there.
        if (shape == shSinus) {
            TuModuleOwner* p = Patch();
            SmoothToTargetBlock(sinpos, sinposSmooth, kpos, p && p->PatchJustActivated() ? 0.0f : 0.9999f);
        }
        // Locals: the outlet's cells could alias the members.
        const float a = this->a, apos = this->apos, kpos = this->kpos, tpos = this->tpos;
        const size_t n = std::min(input.size(), output.size());
        for (size_t c = 0; c < n; ++c) {
            const TEVT& in = *input[c]->EVT;
            TEVT& out = *output[c]->EVT;
            // An empty block is passed on as it is; the arctan branch below reads sample 0 without
            // looking at the length.
            if (in.Flen <= 0) {
                in.copyto(out);
                continue;
            }
            // Read from the inlet once, its first sample guarded, into the outlet.
            out.setLen(in.Flen);
            const float* xs = in.Pvalue;
            float* o = out.Pvalue;
            const int32_t len = out.Flen;
            switch (shape) {
            case shAbs:
                for (int32_t j = 0; j < len; ++j) {
                    const float x = GuardedSample(xs, j), ax = std::fabs(x);
                    // With a drive of 2, a is 4: an input of 0.5 gives 0.5 * 4.5 / (0.25 + 1.5 +
                    // 1) = 0.82, and 1 gives 5 / 5 = 1. For a of 1 or more the divisor is at least
                    // 1.
                    o[j] = x * (ax + a) / (x * x + (a - 1) * ax + 1);
                }
                break;
            case shTanh:
                for (int32_t j = 0; j < len; ++j)
                    o[j] = tpos * std::tanh(GuardedSample(xs, j) * kpos);
                break;
            // The sine shares the arctan's scale, so its peak is apos: about 1.27 at drive 1 and
            // 0.64 at drive 100.
            case shSinus:
                for (int32_t j = 0; j < len; ++j)
                    o[j] = apos * std::sin(GuardedSample(xs, j) * sinposSmooth.GetArrayValue(j));
                break;
            // Arctan also takes every index that is not one of the other three shapes, such as -1
            // for no selection.
            default: {
                // The first sample guarded, worked out before the block is.
                const float first = apos * ArcTangent(GuardedSample(xs, 0) * kpos);
                ScaledArcTangent(xs, o, kpos, apos, len);
                // The block call reads xs[0] unguarded, so its result is replaced. If the outlet
                // shares the inlet's cells, xs[0] is already overwritten by now, which is why
                // first was computed beforehand.
                o[0] = first;
                break;
            }
            }
        }
    }

    TuFader* disto = nullptr;
    // kpos is the drive and a its square; apos and tpos undo the arctan's and the tanh's value at
    // full scale. sinpos is the glide's present value and is carried from block to block.
    float a = 1, apos = 1, kpos = 1, sinpos = 1, tpos = 1;
    TEVT sinposSmooth;
    TuListBox* typ = nullptr;

  private:
    // A drive of 2 gives a = 4, apos = 1 / 1.107 = 0.90 and tpos = 1 / 0.964 = 1.04. Both
    // divisions need a drive other than 0, hence a slider that starts at 1.
    void Recompute() {
        const float drive = disto->EVT->GetValue();
        a = drive * drive;
        kpos = drive;
        apos = 1 / std::atan(drive);
        tpos = 1 / std::tanh(kpos);
        fShape = typ->getItemIndex();
    }
    int32_t fShape = shArcTan;
};

// A phase per channel grows by normFreq each sample; when it reaches 1 a new input sample is
// rounded and held. At 11025 Hz in a 44100 Hz engine normFreq is 0.25, so every fourth sample is
// taken.
class TpgAudio_Disto_Bit_Crusher : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Crusher";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        FRate = TarvoSettings.SampleRate;
        const float sr = float(FRate);
        Freq = AudioParam(*this, TuFader::CreateIntSlider(this, "sample rate", 0, 0, "Hz"), 1, sr, sr, true,
                          true);
        Freq->LogScale = lsLog;
        SetSeparator(Freq, true, "settings");
        Bits = AudioParam(*this, TuFader::CreateIntSlider(this, "bits", 0, 0, "bit"), 1, 24, 24, true, true);
        Bits->LogScale = lsLog;
        Recompute();
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        FRate = ASampleRate;
        // The rate can be set before the sliders exist; Recompute would then read a null slider.
        if (Freq) Recompute();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if ((Freq && WParam == Freq->CallBackID) || (Bits && WParam == Bits->CallBackID)) {
            Recompute();
            return;
        }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        const float f = normFreq, step = Step;
        ForEachChannelBlock(*this, [&](size_t c, const float* xs, float* o, int32_t len) {
            float ph = phasor[c], held = last[c];
            const float kf = f, kStep = step; // in registers
            for (int32_t i = 0; i < len; ++i) {
                const float x = GuardedSample(xs, i);
                ph += kf;
                if (ph >= 1) {
                    // Taking off 1 instead of clearing keeps the remainder, so the mean rate is
                    // right for uneven ratios: with 0.4 the phase runs 0.4, 0.8, 0.2, 0.6, 0 and
                    // two samples in five are taken.
                    ph -= 1;
                    // At 8 bits Step is 128: 0.3 becomes 38.4, rounds to 38 and is held as 0.297.
                    held = NearestEven(x * kStep) / kStep;
                }
                o[i] = held;
            }
            // Phase and held sample go on into the next block, so block borders leave no trace in
            // the pattern.
            phasor[c] = ph;
            last[c] = held;
        });
    }

    TuFader *Freq = nullptr, *Bits = nullptr;
    float normFreq = 1, Step = 1;
    std::array<float, AudioModuleMaxChannels> phasor{}, last{};

  private:
    void Recompute() {
        normFreq = float(double(Freq->EVT->GetValue()) / FRate);
        // One bit goes to the sign: 16 bits give 32768 steps each side of zero, and 1 bit gives a
        // Step of 1, which leaves only whole numbers.
        Step = std::exp2(float(std::max(0, int32_t(std::nearbyint(Bits->EVT->GetValue())) - 1)));
    }
    double FRate = 44100;
};

} // namespace

// Both classes are local to this file, so this list is how the rest of the program gets to them.
void DistortionKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Disto_Wave_Shaper>(Out, {324, "TpgAudio_Disto_Wave_Shaper", "WaveShaper", "Audio Effects"});
    AddKind<TpgAudio_Disto_Bit_Crusher>(Out, {323, "TpgAudio_Disto_Bit_Crusher", "Crusher", "Audio Effects"});
}

} // namespace tarvo
