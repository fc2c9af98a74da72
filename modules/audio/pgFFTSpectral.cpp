// Modules on the spectrum arrays of the FFT modules, one element per bin:
// polar and cartesian conversion, the phase vocoder (phase differences from
// frame to frame as frequencies per bin, and back) and the polar shifter,
// which moves magnitudes and frequencies to other bins to change pitch.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "modules/audio/pgFFT.h"
#include "modules/audio/pgFFTSpectral.h"

namespace tarvo {

namespace {

constexpr float Pi = float(M_PI);

// An array inlet (with the module's callback at once) or outlet, values
// beyond its range accepted.
TuFader* SpectrumArray(TuModule& M, const std::string& Capt, bool In, bool Saved = true) {
    TuFader* f = TuFader::CreateArrayValue<TuOpFader>(&M, Capt, 0, 0, "", "%g");
    if (In)
        M.registerControlDirectCallBack(f, true, false, true);
    else
        M.registerControlNoCallBack(f, false, true, true);
    f->CallBackProc = {};
    if (In)
        f->AllowZeroLenAsInput = LongBoolTrue; // an empty spectrum empties the outlets
    else
        f->DirectCallBackProc = {};
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    if (!Saved) f->DontNeedSave = LongBoolTrue;
    f->EVT->setLen(0);
    return f;
}

// A negative length counts as empty, so it cannot reach a resize as a huge unsigned number.
int32_t Len(const TuFader* F) {
    return std::max(0, F->EVT->Flen);
}

} // namespace

// One correction is enough for the difference of two wrapped phases, which is at most 2 pi in
// size: 3 - (-3) = 6 becomes about -0.28.
float PhaseWrap(float a) {
    if (a > Pi) a -= 2 * Pi;
    if (a < -Pi) a += 2 * Pi;
    return a;
}

// ---- Polar and cartesian ----

namespace {

// Serves both directions: ToCartesian decides which pair of arrays become inlets, which callbacks
// count and which formula runs. A callback only raises needcalc, and Process does the work, so two
// inlets changing before a block cost one calculation.
class TpgFFT_Polar_To_Cartesian : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        // Asked here and not in a constructor, where the call would not yet reach the derived
        // class's answer.
        const bool toCart = ToCartesian();
        mag = SpectrumArray(*this, "magnitude", toCart);
        phase = SpectrumArray(*this, "phase", toCart);
        re = SpectrumArray(*this, "real", !toCart);
        im = SpectrumArray(*this, "imaginary", !toCart);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        const bool ours = ToCartesian() ? (WParam == mag->CallBackID || WParam == phase->CallBackID)
                                        : (WParam == re->CallBackID || WParam == im->CallBackID);
        if (ours)
            needcalc.store(true);
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    void Process() override {
        // The flag is taken down before the inlets are read. A change arriving during the
        // calculation raises it again, and the next block picks it up.
        if (!needcalc.exchange(false)) return;
        if (ToCartesian()) {
            // The shorter inlet sets the length, so neither is read past its end, and one empty
            // inlet empties both outlets.
            const int32_t n = std::min(Len(mag), Len(phase));
            re->EVT->setLen(n);
            im->EVT->setLen(n);
            for (int32_t i = 0; i < n; ++i) {
                const float m = mag->EVT->Pvalue[i], p = phase->EVT->Pvalue[i];
                re->EVT->Pvalue[i] = m * std::cos(p);
                im->EVT->Pvalue[i] = m * std::sin(p);
            }
        } else {
            const int32_t n = std::min(Len(re), Len(im));
            mag->EVT->setLen(n);
            phase->EVT->setLen(n);
            for (int32_t i = 0; i < n; ++i) {
                const float r = re->EVT->Pvalue[i], j = im->EVT->Pvalue[i];
                // Real 3 and imaginary 4 give magnitude 5 and phase about 0.927. atan2 looks at
                // both signs, so the phase covers the full circle, and a real part of 0 needs no
                // special case.
                mag->EVT->Pvalue[i] = std::sqrt(r * r + j * j);
                phase->EVT->Pvalue[i] = std::atan2(j, r);
            }
        }
    }
    TuFader *mag = nullptr, *phase = nullptr, *re = nullptr, *im = nullptr;

  protected:
    virtual bool ToCartesian() const { return true; }
    std::atomic<bool> needcalc{false};
};

// Differs from its base only in the answer below, which swaps inlets and outlets.
class TpgFFT_Cartesian_To_Polar : public TpgFFT_Polar_To_Cartesian {
  public:
    using TpgFFT_Polar_To_Cartesian::TpgFFT_Polar_To_Cartesian;

  protected:
    bool ToCartesian() const override { return false; }
};

// ---- Phase vocoder ----

// Computes in the inlet's callback, so the result is there for the next
// module of the same block.
class TpgFFT_Phase_Vocoder_Inverse : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        const bool analysis = Analysis();
        freq = SpectrumArray(*this, "freq", !analysis, false);
        phase = SpectrumArray(*this, "phase", analysis, false);
        // Room for the largest spectrum: a longer frame does not allocate in
        // the callback, which may run on the processing thread.
        memo.reserve(FFTMaxSize / 2);
        memo.assign(512, 0.0f);
        // All work is done in the callbacks, so there is nothing to run per block.
        DontNeedProcess = true;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (Analysis() && WParam == phase->CallBackID)
            FrequencyAnalysis();
        else if (!Analysis() && WParam == freq->CallBackID)
            PhaseSynthesis();
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    // Turns the phase step of each bin since the last frame into an offset from that bin's own
    // frequency. At 48000 Hz with 512 bins, bin 10 lies at 468.75 Hz and the scale is about 14.92,
    // so a step of 0.5 gives roughly 461.29 Hz. PhaseSynthesis relies on the same sign and scale.
    void FrequencyAnalysis() {
        const int32_t n = Len(phase);
        freq->EVT->setLen(n);
        // Known bins keep their phases when the length changes, while added bins start from phase
        // 0.
        memo.resize(size_t(n), 0.0f);
        const float w = BinWidth(n), s = PhaseScale(n);
        for (int32_t i = 0; i < n; ++i) {
            const float p = phase->EVT->Pvalue[i];
            // Without the wrap, a phase passing from near pi to near -pi would count as almost a
            // full turn backwards.
            const float d = PhaseWrap(p - memo[size_t(i)]);
            freq->EVT->Pvalue[i] = w * float(i) - d * s;
            // Stored after the difference is taken, as the reference for the next frame.
            memo[size_t(i)] = p;
        }
    }
    // Undoes FrequencyAnalysis: the distance from the bin's frequency, divided by the scale, is
    // the phase step, which is added to the running phase in memo. In the same example, (468.75 -
    // 461.29) / 14.92 gives the step of 0.5 back.
    void PhaseSynthesis() {
        const int32_t n = Len(freq);
        phase->EVT->setLen(n);
        memo.resize(size_t(n), 0.0f);
        const float w = BinWidth(n), s = PhaseScale(n);
        for (int32_t i = 0; i < n; ++i) {
            const float p = PhaseWrap(memo[size_t(i)] + (w * float(i) - freq->EVT->Pvalue[i]) / s);
            phase->EVT->Pvalue[i] = p;
            memo[size_t(i)] = p;
        }
    }
    TuFader *freq = nullptr, *phase = nullptr;
    std::vector<float> memo; // the previous frame's phase of each bin

  protected:
    virtual bool Analysis() const { return false; }
    // The n bins share the range from 0 to half the sample rate: 48000 / 1024 = 46.875 Hz for 512
    // bins. The max keeps an empty array from dividing by zero.
    static float BinWidth(int32_t n) { return float(TarvoSettings.SampleRate / (2.0 * std::max(1, n))); }
    // Converts a phase step in radians over n samples, half a frame, into Hz.
    static float PhaseScale(int32_t n) {
        return float(TarvoSettings.SampleRate / (2.0 * M_PI * std::max(1, n)));
    }
};

// Only the answer below differs. The base then makes phase the inlet and runs FrequencyAnalysis
// instead of PhaseSynthesis.
class TpgFFT_Phase_Vocoder_Forward : public TpgFFT_Phase_Vocoder_Inverse {
  public:
    using TpgFFT_Phase_Vocoder_Inverse::TpgFFT_Phase_Vocoder_Inverse;

  protected:
    bool Analysis() const override { return true; }
};

// ---- Polar shifter ----

class TpgFFT_Polar_Shifter : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        magi = SpectrumArray(*this, "magnitude in", true, false);
        freqi = SpectrumArray(*this, "freq in", true, false);
        mago = SpectrumArray(*this, "magnitude out", false, false);
        freqo = SpectrumArray(*this, "freq out", false, false);
        pitch = TuFader::CreateFloatSlider<TuOpFader>(this, "pitch", 0, 0, "", "%.2f");
        registerControlDirectCallBack(pitch, true, false, true);
        pitch->CallBackProc = {};
        pitch->SetMinMax(-48, 48);
        pitch->SetValue(0, false);
        pitch->DefaultValue = 0;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam >= 0 && WParam <= 9)
            needCalc.store(true);
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    void Process() override {
        // Lowered before the inlets are read, so a later change is kept for the next block.
        if (!needCalc.exchange(false)) return;
        const int32_t n = std::min(Len(magi), Len(freqi));
        mago->EVT->setLen(n);
        freqo->EVT->setLen(n);
        // The outlets are already empty at this point, so an empty spectrum still reaches them.
        if (n < 1) return;
        // Pitch counts semitones: 12 gives a ratio of 2, -12 gives 0.5 and 7 about 1.498.
        const float r = std::pow(2.0f, pitch->EVT->GetValue() / 12.0f);
        float* mo = mago->EVT->Pvalue;
        float* fo = freqo->EVT->Pvalue;
        // Cleared first because the loop adds into the bins and may leave gaps: at a ratio of 2 no
        // source lands on an odd bin.
        std::fill(mo, mo + n, 0.0f);
        std::fill(fo, fo + n, 0.0f);
        for (int32_t i = 0; i < n; ++i) {
            // Several sources can meet in one bin. At a ratio of 0.5, bins 3, 4 and 5 all land on
            // 2, as halves round to the even neighbour, so the loop adds instead of assigning.
            const float k = std::nearbyint(float(i) * r);
            // Bins moved past the end are dropped, not folded back: with 512 bins and a ratio of
            // 2, everything from bin 256 up goes.
            if (k < 0 || k >= float(n)) continue;
            mo[int32_t(k)] += magi->EVT->Pvalue[i];
            fo[int32_t(k)] += freqi->EVT->Pvalue[i] * r;
        }
    }
    TuFader *magi = nullptr, *freqi = nullptr, *mago = nullptr, *freqo = nullptr, *pitch = nullptr;

  private:
    std::atomic<bool> needCalc{false};
};

} // namespace

void SpectralKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgFFT_Polar_To_Cartesian>(Out, {225, "TpgFFT_Polar_To_Cartesian", "Pol2Cart", "Audio Analysis"});
    AddKind<TpgFFT_Cartesian_To_Polar>(Out, {226, "TpgFFT_Cartesian_To_Polar", "Cart2Pol", "Audio Analysis"});
    AddKind<TpgFFT_Phase_Vocoder_Forward>(Out, {569, "TpgFFT_Phase_Vocoder_Forward", "PhaseVoc forward", "Audio Analysis"});
    AddKind<TpgFFT_Phase_Vocoder_Inverse>(Out, {570, "TpgFFT_Phase_Vocoder_Inverse", "PhaseVoc Inverse", "Audio Analysis"});
    AddKind<TpgFFT_Polar_Shifter>(Out, {697, "TpgFFT_Polar_Shifter", "Polar Shifter", "Audio Analysis"});
}

} // namespace tarvo
