// The oscillator modules: Simple (plain waveforms), Digital (band-limited),
// Additive (up to 1024 rotating sine partials), FM (feedback harmonic sums)
// Analog (impulse-train saw, square, triangle, sine and noise at once) and
// VPS (a cosine through a bent phase).
#include "modules/audio/pgAudioOscillators.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "audio/dsp/uDspOscillators.h"
#include "core/base/uBlockLoops.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/audio/pgAudioOperators.h"

namespace tarvo {

using namespace dsp;

namespace {
constexpr double TwoPi = 6.283185307179586;
constexpr float PiF = 3.1415927f;

// Capacity for the work blocks: the larger of the greatest and the current block size, and at
// least 1 when neither is set yet.
int32_t MaxBlock() {
    return std::max<int32_t>({TarvoSettings.MAXBLOC, TarvoSettings.BLOC, 1});
}

// With Direct, a change of the fader calls the module's CallBack at once; without it the module
// has to read the value itself in Process. The range is set here, before the callers store their
// start values.
TuFader* FloatInlet(TuModule& M, const std::string& Capt, const std::string& Symb, const std::string& Format,
                    float Min, float Max, bool Visible, bool Direct) {
    TuFader* f = TuFader::CreateFloatSlider(&M, Capt, 0, 0, Symb, Format);
    if (Direct)
        M.registerControlDirectCallBack(f, true, false, Visible);
    else
        M.registerControlNoCallBack(f, true, false, Visible);
    f->SetMinMax(Min, Max);
    return f;
}
} // namespace

// CreateOutputs and CreateAmplitude are virtual, and the analog oscillator replaces both.
// Frequency has to be made before CreateAmplitude, since that override reads it to build its
// generator. A class that wants frequency or amplitude changes in CallBack must set
// DirectFrequency or DirectAmplitude before calling this.
void TpgOscillatorBase::CreateBaseControls() {
    SetBackColor(Palette(clAudioModuleColor));
    CreateOnOff();
    CreateOutputs();
    Frequency = FloatInlet(*this, "frequency", "Hz", "%.1f", 0, 20000, true, DirectFrequency);
    Frequency->SetValueNoCallBack(200);
    Frequency->LogScale = lsLog;
    SetSeparator(Frequency, true, "");
    CreateAmplitude();
    CurrCoeffAmp.create(this, MaxBlock());
}

void TpgOscillatorBase::CreateOutputs() {
    outPut = TuVuMeter::CreateHorPCM(this, "out", 0, 0);
    outPut->EVT->ClearAudio();
    registerControlNoCallBack(outPut, false, true, true);
    SetSeparator(outPut, true, "");
}

void TpgOscillatorBase::CreateAmplitude() {
    amplitude = FloatInlet(*this, "amplitude", "", "%.3f", 0, 2, true, DirectAmplitude);
    amplitude->DefaultValue = 1;
    amplitude->SetValueNoCallBack(1);
    amplitude->LogScale = lsLog;
    SetSeparator(amplitude, true, "amplitude");
    SmoothAmplitude = TuSwitch::CreateRightLed(this, "smooth amplitude", 0, 0);
    registerControlNoCallBack(SmoothAmplitude, true, false, false);
    SmoothAmplitude->SetValueNoCallBack(1);
}

// Returns true when the block is finished: the output is cleared and the caller leaves before
// generating anything, so phase and amplitude glide stay where they were. The null tests serve a
// class that replaced the single outlet and the amplitude by its own sets.
bool TpgOscillatorBase::ProcessOnOff() {
    if ((OnOff && OnOff->IsOff()) || (amplitude && amplitude->EVT->GetValue() == 0.0f)) {
        if (outPut) outPut->EVT->ClearAudio();
        return true;
    }
    return false;
}

// Runs last in a block, over samples already in the outlet. With smoothing on, one amplitude value
// per block is followed by a glide; with it off the inlet itself is the multiplier, so an
// amplitude that varies within the block needs the switch off. In the block where the patch has
// just been activated the factor is 0, which takes the target without a glide.
void TpgOscillatorBase::ApplyAmplitude() {
    TEVT& out = *outPut->EVT;
    if (SmoothAmplitude->IsOn()) {
        const float target = amplitude->EVT->GetValue();
        // At its target the glide's factor is not used: the patch is not asked.
        SmoothValueToEVT(OldCoeffAmp, CurrCoeffAmp, target,
                         OldCoeffAmp == target || !PatchJustActivated() ? 0.99f : 0.0f);
        out.MultEVTAudio(CurrCoeffAmp);
    } else {
        out.MultEVTAudio(*amplitude->EVT);
    }
}

// A module without a patch counts as long since active, so its values glide.
bool TpgOscillatorBase::PatchJustActivated() const {
    TuModuleOwner* p = Patch();
    return p && p->PatchJustActivated();
}

int32_t TpgOscillatorBase::BlockSize() const {
    return std::max<int32_t>(1, TarvoSettings.BLOC);
}

namespace {

// Takes its waveform from the list and its pitch from the frequency inlet, per block or per
// sample. A change of type is only noted in CallBack and carried out at the start of the next
// processed block, while phase and sync act on the generator at once.
class TpgAudio_Oscillator_Simple : public TpgOscillatorBase {
  public:
    using TpgOscillatorBase::TpgOscillatorBase;

    void CreateControls() override {
        CreateBaseControls();
        OscillatorType = TuListBox::CreateComboBox(this, "type", 0, 0, "sine,square,saw,white noise");
        registerControlDirectCallBack(OscillatorType, true, false, true);
        OscillatorType->setItemIndex(0);
        phase = FloatInlet(*this, "phase", "", "%.4f", -1, 1, false, true);
        phase->SetValueNoCallBack(0);
        SetSeparator(phase, true, "phase");
        InitPhase = TuButton::CreateButton(this, "sync", 0, 0, false);
        registerControlDirectCallBack(InitPhase, true, false, false);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && OscillatorType && WParam == OscillatorType->CallBackID) {
            typChanged = true;
        } else if (LParam == 0 && phase && WParam == phase->CallBackID) {
            // The fader's -1 to 1 covers one full turn, shifted back a quarter: 0.5 gives 0.5 * pi
            // - pi / 2 = 0, so the generator stands at its own offset, and 0 gives a quarter turn
            // before it. The sum can leave the generator's range, hence the wrap.
            OSC.mPhase = phase->EVT->GetValue() * PiF - PiF / 2 + OSC.mPhaseOffset;
            OSC.WrapPhase();
        } else if (LParam == 0 && InitPhase && WParam == InitPhase->CallBackID) {
            OSC.mPhase = OSC.mPhaseOffset;
            OSC.WrapPhase();
        } else {
            TpgOscillatorBase::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void SetSamplerate(double ASampleRate) override {
        TpgOscillatorBase::SetSamplerate(ASampleRate);
        OSC.setSampleRate(float(ASampleRate));
    }

    void Process() override {
        if (ProcessOnOff()) return;
        if (typChanged) {
            // The entries follow the order of the list's items, sine, square, saw and white noise.
            // An index outside 0 to 3, such as no selection, keeps the mode as it was.
            static constexpr TdspOscillatorMode Modes[] = {OSCILLATOR_MODE_SINE, OSCILLATOR_MODE_SQUARE,
                                                           OSCILLATOR_MODE_SAW, OSCILLATOR_MODE_WHITE_NOISE};
            const int32_t i = OscillatorType->getItemIndex();
            if (i >= 0 && i < 4) OSC.setMode(Modes[i]);
            OSC.setSampleRate(float(TarvoSettings.SampleRate));
            typChanged = false;
        }
        const int32_t N = BlockSize();
        TEVT& out = *outPut->EVT;
        out.setLen(N);
        const TEVT& f = *Frequency->EVT;
        // An inlet shorter than the block holds a control value: it is set once and the generator
        // fills the block in one call. A full block is audio, and the frequency is set before each
        // sample, which gives frequency modulation at audio rate.
        if (f.Flen < N) {
            OSC.setFrequency(f.GetValue());
            OSC.GenerateSimple(out.Pvalue, N);
        } else {
            for (int32_t i = 0; i < N; ++i) {
                OSC.setFrequency(f.Pvalue[i]);
                out.Pvalue[i] = OSC.nextSampleSimple();
            }
        }
        ApplyAmplitude();
    }

  private:
    TdspOscillator OSC;
    bool typChanged = false;
};

// CallBack casts the item index straight to TdspOscillatorMode, so these names have to keep the
// order of that enumeration, up to its saw inverse.
constexpr const char* DigitalTypes =
    "sine,square,triangle,saw,white noise,pink noise,abs sine,mono altern,saw inverse";

// Works like the simple oscillator, with band-limited waveforms and a phase that is glided and may
// change per sample. Phase has no direct callback here, so Process reads it every block; type,
// sync and FM mode arrive through CallBack.
class TpgAudio_Oscillator_Digital : public TpgOscillatorBase {
  public:
    using TpgOscillatorBase::TpgOscillatorBase;

    void CreateControls() override {
        CreateBaseControls();
        OscillatorType = TuListBox::CreateComboBox(this, "type", 0, 0, DigitalTypes);
        registerControlDirectCallBack(OscillatorType, true, false, true);
        OscillatorType->setItemIndex(0);
        SetSeparator(OscillatorType, true, "");
        FMmode = TuSwitch::CreateRightLed(this, "fm mode", 0, 0);
        registerControl(FMmode, true, false, false);
        phase = FloatInlet(*this, "phase", "", "%.4f", -1, 1, false, false);
        SetSeparator(phase, true, "phase");
        InitPhase = TuButton::CreateButton(this, "sync", 0, 0, false);
        registerControlDirectCallBack(InitPhase, true, false, false);
        CurrCoeffPhase.create(this, MaxBlock());
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && OscillatorType && WParam == OscillatorType->CallBackID) {
            const int32_t i = OscillatorType->getItemIndex();
            if (i >= 0 && i <= OSCILLATOR_MODE_SAW_INVERSE) OSC.setMode(TdspOscillatorMode(i));
        } else if (LParam == 0 && InitPhase && WParam == InitPhase->CallBackID) {
            OSC.mPhase = OSC.mPhaseOffset;
            OSC.WrapPhase();
        } else if (LParam == 0 && FMmode && WParam == FMmode->CallBackID) {
            // The item list, the selected item and the generator's mode change together under the
            // patch lock. FM mode lifts the limits of the frequency inlet and leaves sine as the
            // one type. Item 0 is sine in both lists, so choosing it together with the sine mode
            // keeps list and generator in step when switching either way.
            TPatchLock lock(*this);
            const bool fm = FMmode->IsOn();
            Frequency->EVT->MinMaxNoLimit = fm ? 1 : 0;
            OscillatorType->SetCommaText(fm ? "sine" : DigitalTypes);
            OscillatorType->setItemIndex(0);
            OSC.setMode(OSCILLATOR_MODE_SINE);
        } else {
            TpgOscillatorBase::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void SetSamplerate(double ASampleRate) override {
        TpgOscillatorBase::SetSamplerate(ASampleRate);
        OSC.setSampleRate(float(ASampleRate));
    }

    void Process() override {
        if (ProcessOnOff()) return;
        const int32_t N = BlockSize();
        TEVT& out = *outPut->EVT;
        out.setLen(N);
        // The fader is in turns, so 0.25 becomes about 1.571 radians. The slow factor 0.999
        // spreads a jump of the fader over many samples, which would otherwise be heard as a
        // click.
        SmoothValueToEVT(OldCoeffPhase, CurrCoeffPhase, float(phase->EVT->GetValue() * TwoPi), 0.999f);
        const TEVT& f = *Frequency->EVT;
        // A phase that has reached its target leaves a work block shorter than N, so fullP is true
        // just while the glide moves.
        const bool fullF = f.Flen >= N, fullP = CurrCoeffPhase.Flen >= N;
        if (!fullF) OSC.setFrequency(f.GetValue());
        if (!fullP) OSC.SetPhaseOffset(CurrCoeffPhase.GetValue());
        float* o = out.Pvalue;
        // With neither input varying the generator fills the whole block. Otherwise whichever of
        // the two varies is set before each sample, while the other keeps the value given above.
        if (!fullF && !fullP) {
            OSC.GenerateBandLimited(o, N);
        } else {
            for (int32_t i = 0; i < N; ++i) {
                if (fullF) OSC.setFrequency(f.Pvalue[i]);
                if (fullP) OSC.SetPhaseOffset(CurrCoeffPhase.Pvalue[i]);
                o[i] = OSC.nextSampleBandLimited();
            }
        }
        ApplyAmplitude();
    }

  private:
    TdspOscillator OSC;
    TuSwitch* FMmode = nullptr;
    float OldCoeffPhase = 0;
    TEVT CurrCoeffPhase;
};

// A sum of sines, one per value in the frequency array, each kept as a point that turns on a
// circle. CallBack marks the tables as out of date, Recompute rebuilds them at the next block, and
// SumPartials turns the points and adds them up.
class TpgAudio_Oscillator_Additive : public TpgOscillatorBase {
  public:
    static constexpr int32_t MaxPartials = 1024;
    using TpgOscillatorBase::TpgOscillatorBase;

    void CreateControls() override {
        // Set ahead of CreateBaseControls, which reads them: both inlets have to call back, or a
        // change would not raise Changed.
        DirectFrequency = DirectAmplitude = true;
        CreateBaseControls();
        Frequency->SetFlowType(ARRAY);
        amplitude->SetFlowType(ARRAY);
        SetSeparator(amplitude, false, "");
        // The amplitude belongs to the single partials here and is not glided, so the smoothing
        // switch is taken out of sight.
        SetTerm(SmoothAmplitude, false, false, false);
        SetLocation(SmoothAmplitude, IsInvisible);
        FSampleRate = TarvoSettings.SampleRate;
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && Frequency && amplitude &&
            (WParam == Frequency->CallBackID || WParam == amplitude->CallBackID))
            Changed = true;
        else
            TpgOscillatorBase::CallBack(Sender, Msg, WParam, LParam);
    }

    // The angles follow the new rate at the next block.
    void SetSamplerate(double ASampleRate) override {
        TpgOscillatorBase::SetSamplerate(ASampleRate);
        FSampleRate = ASampleRate;
        Changed = true;
    }

    void Process() override {
        TEVT& out = *outPut->EVT;
        // The shared ProcessOnOff is not used, because its test for a zero amplitude looks at a
        // single value, and here that may be the level of one partial among many.
        if (OnOff && OnOff->IsOff()) {
            out.ClearAudio();
            return;
        }
        if (Changed) Recompute();
        const int32_t N = BlockSize();
        out.setLen(N);
        // The wide version holds AVX2 instructions, which would stop the program on a processor
        // without them, so the choice is made at run time.
        if (blockloops::HasAvx2())
            SumPartialsWide(AdditiveSet.data(), nbOscillators, out.Pvalue, N);
        else
            SumPartialsNarrow(AdditiveSet.data(), nbOscillators, out.Pvalue, N);
    }

  private:
    // The angle pair is the cosine and sine of one sample's turn, the position pair the current
    // point. Starting at (0, -1), the first turn gives a real part of 0 * cos - (-1) * sin =
    // sin(angle), so the partial is a sine that begins one step past zero.
    struct TAdditiveSet {
        double FAngleRe = 1, FAngleIm = 0;
        double FPositionRe = 0, FPositionIM = -1;
        double FAmplitude = 0;
    };

    // N samples of the sum of the first n partials into Out: each sample turns
    // every phasor once and adds the partials in their order, as a loop over
    // the samples with one over the partials inside would, and gives its
    // values. The partials go through the block eight at a time, their state
    // in registers, the sums of a stretch of samples kept beside them.
    using TV4 = double __attribute__((vector_size(32)));
    // Forced inline so that the body is compiled anew inside each caller: with AVX2 in the wide
    // one, with the build's normal instructions in the narrow one. As a function of its own it
    // would exist for the normal set alone.
    [[gnu::always_inline]] static inline void SumPartials(TAdditiveSet* S, int32_t n, float* Out, int32_t N) {
        constexpr int32_t Stretch = 64;
        // The sums of at most 64 samples stay in a small array on the stack; a block of 100 goes
        // as 64 and then 36. With no partials the sums stay 0 and the block is silence.
        for (int32_t i0 = 0; i0 < N; i0 += Stretch) {
            const int32_t m = std::min(Stretch, N - i0);
            double acc[Stretch];
            for (int32_t i = 0; i < m; ++i)
                acc[i] = 0;
            int32_t k = 0;
            for (; k + 8 <= n; k += 8) {
                TAdditiveSet* s = S + k;
                alignas(32) double f[5][8];
                // Turns eight structures into five rows, one per quantity, so that each row loads
                // as two vectors of four doubles.
                for (int32_t j = 0; j < 8; ++j) {
                    f[0][j] = s[j].FAngleRe, f[1][j] = s[j].FAngleIm, f[2][j] = s[j].FAmplitude;
                    f[3][j] = s[j].FPositionRe, f[4][j] = s[j].FPositionIM;
                }
                TV4 ar0, ar1, ai0, ai1, a0, a1, pr0, pr1, pi0, pi1;
                std::memcpy(&ar0, f[0], sizeof ar0), std::memcpy(&ar1, f[0] + 4, sizeof ar1);
                std::memcpy(&ai0, f[1], sizeof ai0), std::memcpy(&ai1, f[1] + 4, sizeof ai1);
                std::memcpy(&a0, f[2], sizeof a0), std::memcpy(&a1, f[2] + 4, sizeof a1);
                std::memcpy(&pr0, f[3], sizeof pr0), std::memcpy(&pr1, f[3] + 4, sizeof pr1);
                std::memcpy(&pi0, f[4], sizeof pi0), std::memcpy(&pi1, f[4] + 4, sizeof pi1);
                for (int32_t i = 0; i < m; ++i) {
                    // Both new real parts are worked out before either half of a position is
                    // overwritten, since the imaginary parts still need the old real ones. Storing
                    // pr0 earlier would bend the circle into a drifting curve.
                    const TV4 re0 = pr0 * ar0 - pi0 * ai0, re1 = pr1 * ar1 - pi1 * ai1;
                    pi0 = pi0 * ar0 + pr0 * ai0;
                    pi1 = pi1 * ar1 + pr1 * ai1;
                    pr0 = re0;
                    pr1 = re1;
                    const TV4 v0 = re0 * a0, v1 = re1 * a1;
                    // The eight products are added one at a time in the order of the partials.
                    // Adding the vectors first would be shorter, but would round differently and
                    // no longer match the one-by-one loop below.
                    double y = acc[i];
                    y += v0[0];
                    y += v0[1];
                    y += v0[2];
                    y += v0[3];
                    y += v1[0];
                    y += v1[1];
                    y += v1[2];
                    y += v1[3];
                    acc[i] = y;
                }
                // The points go back to the table after each stretch, so that the next stretch, or
                // the next block, goes on from the same phase.
                for (int32_t j = 0; j < 4; ++j) {
                    s[j].FPositionRe = pr0[j], s[j].FPositionIM = pi0[j];
                    s[j + 4].FPositionRe = pr1[j], s[j + 4].FPositionIM = pi1[j];
                }
            }
            // The partials left over from the groups of eight: with 19 partials, 16 go through two
            // groups and 3 through here.
            for (; k < n; ++k) {
                TAdditiveSet& s = S[k];
                for (int32_t i = 0; i < m; ++i) {
                    const double re = s.FPositionRe * s.FAngleRe - s.FPositionIM * s.FAngleIm;
                    s.FPositionIM = s.FPositionIM * s.FAngleRe + s.FPositionRe * s.FAngleIm;
                    s.FPositionRe = re;
                    acc[i] += re * s.FAmplitude;
                }
            }
            for (int32_t i = 0; i < m; ++i)
                Out[i0 + i] = float(acc[i]);
        }
    }
    static void SumPartialsNarrow(TAdditiveSet* S, int32_t n, float* Out, int32_t N) {
        SumPartials(S, n, Out, N);
    }
    [[gnu::target("avx2")]] static void SumPartialsWide(TAdditiveSet* S, int32_t n, float* Out, int32_t N) {
        SumPartials(S, n, Out, N);
    }

    // The positions are left alone, so a partial changes its frequency without a jump in phase.
    // The number of partials follows the frequency array, cut at 1024; an empty one gives 0.
    void Recompute() {
        const TEVT& f = *Frequency->EVT;
        const TEVT& a = *amplitude->EVT;
        nbOscillators = std::clamp(f.Flen, 0, MaxPartials);
        double S = 0, M = 0;
        const int32_t na = std::max(0, a.Flen);
        for (int32_t i = 0; i < nbOscillators; ++i) {
            TAdditiveSet& s = AdditiveSet[size_t(i)];
            const double angle = f.Pvalue[i] * TwoPi / FSampleRate;
            s.FAngleIm = std::sin(angle);
            s.FAngleRe = std::cos(angle);
            // A shorter amplitude array is repeated: three frequencies with the amplitudes 0.5 and
            // 0.25 get 0.5, 0.25 and 0.5. An empty array gives silence, and the test keeps the
            // remainder from dividing by zero.
            s.FAmplitude = na > 0 ? a.Pvalue[i % na] : 0.0;
            S += s.FAmplitude;
            M = std::max(M, s.FAmplitude);
        }
        // Scales the set so that its amplitudes add up to the largest one: 1, 0.5 and 0.5 have the
        // sum 2 and the maximum 1, so the factor is 0.5 and they become 0.5, 0.25 and 0.25. A sum
        // of 0 would divide by zero and gives the factor 0 instead.
        FCoeffAmplitudeCorrect = S != 0 ? M / S : 0.0;
        for (int32_t i = 0; i < nbOscillators; ++i)
            AdditiveSet[size_t(i)].FAmplitude *= FCoeffAmplitudeCorrect;
        Changed = false;
    }

    int32_t nbOscillators = 0;
    std::array<TAdditiveSet, MaxPartials> AdditiveSet{};
    double FSampleRate = 44100;
    double FCoeffAmplitudeCorrect = 0;
    bool Changed = false;
};

// Builds each sample from up to eleven harmonics whose phases are bent by the sample before it.
// Amplitude and feedback arrive through CallBack as plain numbers, while frequency and type are
// read in Process.
class TpgAudio_Oscillator_FM : public TpgOscillatorBase {
  public:
    using TpgOscillatorBase::TpgOscillatorBase;

    void CreateControls() override {
        DirectAmplitude = true;
        CreateBaseControls();
        // Lifts the frequency limits so that a modulating signal may run through zero; the phase
        // wrap in Process copes with negative steps.
        Frequency->EVT->MinMaxNoLimit = 1;
        feedback = FloatInlet(*this, "FM feedback", "", "%.3f", 0, 1, true, true);
        OscillatorType = TuListBox::CreateComboBox(this, "type", 0, 0, "sine,tri,square,saw");
        registerControlDirectCallBack(OscillatorType, true, false, true);
        OscillatorType->setItemIndex(0);
        SetSeparator(OscillatorType, true, "");
        InitPhase = TuButton::CreateButton(this, "sync", 0, 0, false);
        registerControlDirectCallBack(InitPhase, true, false, false);
        FSampleRate = float(TarvoSettings.SampleRate);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && OscillatorType && WParam == OscillatorType->CallBackID)
            typChanged = true;
        else if (LParam == 0 && amplitude && WParam == amplitude->CallBackID)
            ampTarget = amplitude->EVT->GetValue();
        else if (LParam == 0 && feedback && WParam == feedback->CallBackID)
            FReinject = float(feedback->EVT->GetValue() * 0.9 * TwoPi);
        else if (LParam == 0 && InitPhase && WParam == InitPhase->CallBackID)
            FPhase = 0;
        else
            TpgOscillatorBase::CallBack(Sender, Msg, WParam, LParam);
    }

    void SetSamplerate(double ASampleRate) override {
        TpgOscillatorBase::SetSamplerate(ASampleRate);
        FSampleRate = float(TarvoSettings.SampleRate);
    }

    void Process() override {
        if (ProcessOnOff()) return;
        typChanged = false;
        const int32_t type = OscillatorType->getItemIndex();
        const int32_t N = BlockSize();
        TEVT& out = *outPut->EVT;
        out.setLen(N);
        const TEVT& f = *Frequency->EVT;
        const bool fullF = f.Flen >= N;
        const float c = float(TwoPi / FSampleRate);
        // A factor of 0 makes the glide formula return the target at once. This is so with
        // smoothing off and in the block where the patch has just been activated.
        smoothfactor = SmoothAmplitude->IsOn() && !PatchJustActivated() ? 0.99f : 0.0f;
        smoothfactor1 = 1 - smoothfactor;
        const float fb = FReinject;
        // The state in locals: the stores to "out" could alias the members.
        const float f0 = f.GetValue(), sf = smoothfactor, sf1 = smoothfactor1, target = ampTarget;
        float phase = FPhase, lastValue = Flastvalue, a = amp, phaseInc = FPhaseIncrement;
        float* o = out.Pvalue;
        // An amplitude the glide leaves as it is stays so through the block.
        const bool steady = 1e-10f + sf * a + sf1 * target == a;
        // One loop per waveform and glide, so neither is chosen per sample.
        const auto run = [&](auto Type, auto Steady) {
            constexpr int32_t type = decltype(Type)::value;
            for (int32_t i = 0; i < N; ++i) {
                phaseInc = (fullF ? f.Pvalue[i] : f0) * c;
                if constexpr (!decltype(Steady)::value) a = 1e-10f + sf * a + sf1 * target;
                const float last = lastValue, ph = phase;
                // One harmonic: the sine of k times the phase, shifted by a sine of the previous
                // sample scaled by the feedback. Without feedback that shift would be sin(0) = 0,
                // so the second sine is skipped.
                auto w = [&](int32_t k) {
                    return fb == 0 ? std::sin(k * ph) : std::sin(k * ph + std::sin(k * last * fb));
                };
                float y = 0;
                if constexpr (type == 0) {
                    y = w(1);
                } else {
                    // The step per sample decides how many harmonics are summed. The absolute
                    // value serves negative frequencies, and the added 0.01 keeps a standing phase
                    // from dividing by zero.
                    const float inc = std::fabs(phaseInc + 0.01f);
                    if constexpr (type == 1) { // tri
                        // Odd harmonics j = 0 to n, at most eleven of them. At 2000 Hz and a rate
                        // of 44100 the step is 0.285, so 1.571 / 0.295 = 5.3 and n = 5: the
                        // highest is the 11th at 22000 Hz, just under half the rate.
                        const int32_t n = int32_t(std::min(10.0f, (PiF / 2) / inc));
                        for (int32_t j = 0; j <= n; ++j) {
                            const float k = float(2 * j + 1);
                            // The Fourier series of a triangle: signs alternate and weights fall
                            // with the square of the harmonic, and 8 / pi^2 brings the peak
                            // towards 1.
                            y += (j % 2 ? -1.0f : 1.0f) * (8 / (PiF * PiF)) * w(2 * j + 1) / (k * k);
                        }
                    } else if constexpr (type == 2) { // square
                        const int32_t n = int32_t(std::min(10.0f, (PiF / 2) / inc));
                        for (int32_t j = 0; j <= n; ++j)
                            y += w(2 * j + 1) / float(2 * j + 1);
                    } else { // saw
                        // A saw has the even harmonics too, hence the limit of pi instead of pi /
                        // 2, with k running from 1 to n + 1.
                        const int32_t n = int32_t(std::min(10.0f, PiF / inc));
                        for (int32_t k = 1; k <= n + 1; ++k)
                            y += w(k) / float(k);
                    }
                }
                // Kept before the amplitude is applied, so that the depth of the feedback, and
                // with it the tone, does not change with the volume.
                lastValue = y;
                o[i] = y * a;
                // Wrapped both ways: a negative frequency runs it down.
                phase += phaseInc;
                if (phase >= float(TwoPi) || phase < 0) {
                    // fmod keeps the sign, so a negative rest is lifted by one turn. Lifting a
                    // tiny negative rest can round to a full turn, and an infinite phase gives a
                    // NaN from fmod; the last test puts both back to 0.
                    phase = std::fmod(phase, float(TwoPi));
                    if (phase < 0) phase += float(TwoPi);
                    if (phase >= float(TwoPi) || !std::isfinite(phase)) phase = 0;
                }
            }
        };
        // Turns the item index into a compile-time type for run. An index that matches none of the
        // cases plays the sine.
        const auto pick = [&](auto Steady) {
            switch (type) {
            case 1: return run(std::integral_constant<int32_t, 1>{}, Steady);
            case 2: return run(std::integral_constant<int32_t, 2>{}, Steady);
            case 3: return run(std::integral_constant<int32_t, 3>{}, Steady);
            default: return run(std::integral_constant<int32_t, 0>{}, Steady);
            }
        };
        if (steady)
            pick(std::true_type{});
        else
            pick(std::false_type{});
        // The locals go back to the members so that the next block continues the phase, the
        // feedback and the glide.
        FPhase = phase;
        Flastvalue = lastValue;
        amp = a;
        FPhaseIncrement = phaseInc;
    }

  private:
    float FPhaseIncrement = 0, FPhase = 0, Flastvalue = 0, FReinject = 0, FSampleRate = 44100;
    float ampTarget = 1, amp = 0, smoothfactor1 = 1, smoothfactor = 0;
    TuFader* feedback = nullptr;
    bool typChanged = false;
};

// One generator yields saw, square, triangle, sine and noise together. Each wave has an outlet and
// an amplitude of its own, and the first outlet carries their sum. The base class's single outlet
// and amplitude are not made, since both creation methods are replaced.
class TpgAudio_Oscillator_Analog : public TpgOscillatorBase {
  public:
    using TpgOscillatorBase::TpgOscillatorBase;

    void CreateControls() override {
        CreateBaseControls();
        pulseWidth = FloatInlet(*this, "pulse width", "", "%.3f", 0, 1, true, true);
        pulseWidth->SetValueNoCallBack(1);
        pulseWidth->LogScale = lsExp;
        SetSeparator(pulseWidth, true, "various");
        phase = FloatInlet(*this, "phase", "", "%.3f", -1, 1, false, true);
        SetSeparator(phase, true, "phase");
        InitPhase = TuButton::CreateButton(this, "sync", 0, 0, false);
        registerControlDirectCallBack(InitPhase, true, false, false);
        Frequency->EVT->MinMaxNoLimit = 0;
        Frequency->SetMinMax(20, 20000);
    }

    void CreateOutputs() override {
        // Outlet 0 is the sum; outlets 1 to 5 have the same order as the amplitudes 0 to 4, so
        // wave k is found at k + 1. Process relies on this pairing.
        const char* names[] = {"out all", "out saw", "out square", "out tri", "out sin", "out noise"};
        for (size_t i = 0; i < Outs.size(); ++i) {
            Outs[i] = TuVuMeter::CreateHorPCM(this, names[i], 0, 0);
            Outs[i]->EVT->ClearAudio();
            registerControlNoCallBack(Outs[i], false, true, true);
        }
        SetSeparator(Outs[0], true, "");
    }

    void CreateAmplitude() override {
        const char* names[] = {"amplitude saw", "amplitude square", "amplitude tri", "amplitude sin",
                               "amplitude noise"};
        for (size_t i = 0; i < Amps.size(); ++i) {
            Amps[i] = FloatInlet(*this, names[i], "", "%.3f", 0, 2, true, true);
            Amps[i]->LogScale = lsLog;
        }
        SetSeparator(Amps[0], true, "amplitudes");
        // The sine alone is given a starting level. Values stored without a callback do not reach
        // target by themselves, so ReadTargets has to follow.
        Amps[3]->SetValueNoCallBack(1);
        ReadTargets();
        OSC = std::make_unique<TdspBlitOscillator>(Frequency->EVT->GetValue());
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Messages can come in before CreateAmplitude has built the generator; until then they go
        // to the base class.
        if (LParam == 0 && OSC) {
            if (pulseWidth && WParam == pulseWidth->CallBackID) {
                OSC->setPulseWidth(pulseWidth->EVT->GetValue());
                return;
            }
            if (phase && WParam == phase->CallBackID) {
                // The fader is in turns: 0.25 becomes a quarter turn, about 1.571 radians.
                OSC->setPhase(phase->EVT->GetValue() * TwoPi);
                return;
            }
            if (InitPhase && WParam == InitPhase->CallBackID) {
                OSC->reset();
                return;
            }
            for (TuFader* a : Amps)
                if (a && WParam == a->CallBackID) {
                    ReadTargets();
                    return;
                }
        }
        TpgOscillatorBase::CallBack(Sender, Msg, WParam, LParam);
    }

    // Replaces the base test: all six outlets have to be cleared, and amplitudes at 0 do not end
    // the block.
    bool ProcessOnOff() override {
        if (OnOff && OnOff->IsOff()) {
            for (TuVuMeter* m : Outs)
                if (m) m->EVT->ClearAudio();
            return true;
        }
        return false;
    }

    void Process() override {
        if (ProcessOnOff()) return;
        const float sf = PatchJustActivated() ? 0.0f : 0.99f, sf1 = 1 - sf;
        const int32_t N = BlockSize();
        std::array<float*, 6> po{};
        for (size_t i = 0; i < Outs.size(); ++i) {
            Outs[i]->EVT->setLen(N);
            // The pointer is read after setLen, since growing the outlet may move its samples.
            po[i] = Outs[i]->EVT->Pvalue;
        }
        const TEVT& f = *Frequency->EVT;
        const bool fullF = f.Flen >= N;
        if (!fullF) OSC->setFrequency(f.GetValue());
        TdspBlitOscillator& o = *OSC;
        // The amplitudes in locals: the stores to the outlets could alias the members.
        std::array<float, 5> a = amp;
        const std::array<float, 5> t = target;
        // Moves all five amplitudes one sample on and returns the correction for the sum outlet.
        // Levels adding up to 2 give 0.5, levels adding up to 0.5 give 1, so the sum is turned
        // down but not up. The single outlets do not get this correction.
        const auto glide = [&] {
            float sum = 0;
            for (size_t k = 0; k < 5; ++k) {
                // The small constant keeps a fading level out of the denormal range, where
                // arithmetic is slow: with the target 0 it settles near 1e-10 / 0.01 = 1e-8.
                a[k] = 1e-10f + sf * a[k] + sf1 * t[k];
                sum += a[k];
            }
            return 1 / std::max(1.0f, sum);
        };
        // The generator's frames go to the single outlets first; its calls
        // leave nothing in registers, so the amplitudes and the sum follow in
        // a pass of their own.
        // A standing frequency lets the generator take the block's sines together.
        if (!fullF)
            o.tickBlock(N, po[1], po[2], po[3], po[4], po[5]);
        else
            for (int32_t i = 0; i < N; ++i) {
                o.setFrequency(f.Pvalue[i]);
                o.tick();
                po[1][i] = float(o.lastFrameSawAfterDC_);
                po[2][i] = float(o.lastFrameSquareAfterDC_);
                po[3][i] = float(o.lastFrameTriAfterDC_);
                po[4][i] = float(o.lastFrameSinAfterDC_);
                po[5][i] = float(o.lastFrameNoiseAfterDC_);
            }
        // Works in place, replacing the raw wave in each single outlet by its scaled value, so it
        // must run exactly once per sample.
        const auto scale = [&](int32_t i, float corr) {
            float sum = 0;
            for (size_t k = 0; k < 5; ++k) {
                const float v = a[k] * po[k + 1][i];
                po[k + 1][i] = v;
                sum = k == 0 ? v : sum + v;
            }
            po[0][i] = sum * corr;
        };
        // Amplitudes that the glide leaves as they are stay so through the
        // block: their sum and correction are taken once, four samples at a time.
        bool steady = true;
        // Steady means that one more step of the glide would return the very same float for all
        // five levels. Anything looser would leave a level short of its target.
        for (size_t k = 0; k < 5; ++k)
            steady = steady && 1e-10f + sf * a[k] + sf1 * t[k] == a[k];
        int32_t i = 0;
        if (steady) {
            // In the steady case this call changes no amplitude; it is made for the correction it
            // returns. The levels are copied into vectors after it.
            const float corr = glide();
            const __m128 vc = _mm_set1_ps(corr);
            __m128 va[5];
            for (size_t k = 0; k < 5; ++k)
                va[k] = _mm_set1_ps(a[k]);
            for (; i + 4 <= N; i += 4) {
                __m128 sum = _mm_setzero_ps();
                for (size_t k = 0; k < 5; ++k) {
                    // Unaligned loads and stores, because nothing here ensures that the outlets
                    // begin on a 16-byte boundary.
                    const __m128 v = _mm_mul_ps(va[k], _mm_loadu_ps(po[k + 1] + i));
                    _mm_storeu_ps(po[k + 1] + i, v);
                    sum = k == 0 ? v : _mm_add_ps(sum, v);
                }
                _mm_storeu_ps(po[0] + i, _mm_mul_ps(sum, vc));
            }
            // The last N % 4 samples, with the same levels and the same correction.
            for (; i < N; ++i)
                scale(i, corr);
        } else {
            for (; i < N; ++i)
                scale(i, glide());
        }
        amp = a;
    }

  private:
    // Reads all five at once, so a change of any one amplitude needs no search for its index.
    void ReadTargets() {
        for (size_t i = 0; i < Amps.size(); ++i)
            target[i] = Amps[i] ? Amps[i]->EVT->GetValue() : 0.0f;
    }

    std::array<TuVuMeter*, 6> Outs{};
    std::array<TuFader*, 5> Amps{};
    std::array<float, 5> amp{}, target{};
    std::unique_ptr<TdspBlitOscillator> OSC;
    TuFader* pulseWidth = nullptr;
};

// Vector phase shaping: a cosine read through a phase bent at (d, v): the
// first d of the period runs the phase to v, the rest from v to 1. Amplitude,
// v, d and the frequency are taken per sample, so each may run at audio rate.
class TpgAudio_Oscillator_VPS : public TpgOscillatorBase {
  public:
    using TpgOscillatorBase::TpgOscillatorBase;

    // None of the inlets calls back: Process reads formant and cut off every block through Work.
    // Their two work blocks get room for the largest block here, beside the one the base class
    // makes for the amplitude.
    void CreateControls() override {
        CreateBaseControls();
        Vparam = FloatInlet(*this, "formant", "", "%.2f", 0, 5, true, false);
        Vparam->DefaultValue = 0.5f;
        Vparam->SetValueNoCallBack(0.5f);
        Dparam = FloatInlet(*this, "cut off", "", "%.2f", 0.03f, 0.5f, true, false);
        Dparam->DefaultValue = 0.1f;
        Dparam->SetValueNoCallBack(0.1f);
        for (TEVT* e : {&CurrCoeffV, &CurrCoeffD})
            e->create(this, MaxBlock());
    }

    void Process() override {
        if (ProcessOnOff()) return;
        const int32_t N = BlockSize();
        TEVT& out = *outPut->EVT;
        out.setLen(N);
        // A steady work block is read with a step of 0.
        struct TRead {
            const float* p;
            int32_t step;
            float operator[](int32_t i) const { return p[i * step]; }
        };
        auto read = [N](const TEVT& e) { return TRead{e.Pvalue, e.Flen >= N ? 1 : 0}; };
        // Amplitude is prepared here in place of ApplyAmplitude, so it glides whatever the
        // smoothing switch says. It jumps to its target in the block of an activation, while v and
        // d glide at the slower 0.999 even then.
        Work(*amplitude->EVT, CurrCoeffAmp, OldCoeffAmp, PatchJustActivated() ? 0.0f : 0.99f, N);
        Work(*Vparam->EVT, CurrCoeffV, OldCoeffV, 0.999f, N);
        Work(*Dparam->EVT, CurrCoeffD, OldCoeffD, 0.999f, N);
        const TEVT& f = *Frequency->EVT;
        const float f0 = f.GetValue();
        // A control-rate frequency is read through the address of f0 with step 0, so f0 has to
        // outlive the loops below.
        const TRead A = read(CurrCoeffAmp), V = read(CurrCoeffV), D = read(CurrCoeffD),
                    F = f.Flen >= N ? TRead{f.Pvalue, 1} : TRead{&f0, 0};
        const float isr = 1.0f / float(TarvoSettings.SampleRate);
        float* o = out.Pvalue;
        float ph = FPhase;
        // The phases (a running sum), then the bent phases, the cosines and the
        // amplitude in passes of their own, so all but the sum and the cosines vectorise.
        for (int32_t i = 0; i < N; ++i) {
            // The phase counts in turns: 440 Hz at a rate of 44100 adds about 0.00998 per sample.
            // The loop takes off several turns when the frequency exceeds the sample rate. The
            // outlet serves as scratch space for the phases until the cosines replace them.
            ph += F[i] * isr;
            while (ph >= 1)
                ph -= 1;
            o[i] = ph;
        }
        FPhase = ph;
        // d is kept clear of 0 and 1, which audio-rate inlets reach.
        const auto bend = [&](auto slopes) {
            // With v = 0.5 and d = 0.1 the slopes are 5 and 0.5 / 0.9 = 0.556: x = 0.05 reads the
            // cosine at 0.25 turns, x = 0.1 at 0.5, and x = 0.55 at 0.5 + 0.556 * 0.45 = 0.75.
            // Both lines meet at (d, v), so the phase has no step there.
            for (int32_t i = 0; i < N; ++i) {
                const float x = o[i], v = V[i];
                const float d = std::clamp(D[i], 1e-6f, 1 - 1e-6f);
                const auto [up, down] = slopes(i, v, d);
                o[i] = 6.2831855f * (x >= 0 && x <= d ? up * x : v + down * (x - d));
            }
        };
        // When v and d both stand, the two divisions are done once for the block. If either moves,
        // bend divides anew for each sample.
        if (V.step == 0 && D.step == 0) {
            const float v = V[0], d = std::clamp(D[0], 1e-6f, 1 - 1e-6f);
            const float up = v / d, down = (1 - v) / (1 - d);
            // Four at a time: both slopes, then the choice by a mask (the same
            // arithmetic as the samples left over).
            int32_t i = 0;
            const __m128 vu = _mm_set1_ps(up), vdn = _mm_set1_ps(down), vv = _mm_set1_ps(v),
                         vd = _mm_set1_ps(d), turn = _mm_set1_ps(6.2831855f), zero = _mm_setzero_ps();
            for (; i + 4 <= N; i += 4) {
                const __m128 x = _mm_loadu_ps(o + i);
                const __m128 rise = _mm_mul_ps(vu, x), fall = _mm_add_ps(vv, _mm_mul_ps(vdn, _mm_sub_ps(x, vd)));
                // The comparisons set all bits of a lane where x lies in the first part, so the
                // and keeps its rising value there and the andnot the falling value elsewhere.
                // Both bounds are inclusive, as in the loop for the leftover samples.
                const __m128 first = _mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmple_ps(x, vd));
                _mm_storeu_ps(o + i, _mm_mul_ps(turn, _mm_or_ps(_mm_and_ps(first, rise), _mm_andnot_ps(first, fall))));
            }
            for (; i < N; ++i) {
                const float x = o[i];
                o[i] = 6.2831855f * (x >= 0 && x <= d ? up * x : v + down * (x - d));
            }
        } else {
            bend([](int32_t, float v, float d) { return std::pair<float, float>{v / d, (1 - v) / (1 - d)}; });
        }
        // Input and output are the same block: the bent phases, now in radians, are overwritten by
        // their cosines.
        dsp::CosineBlock(o, o, N);
        if (A.step == 0) {
            // The sign is turned over, so a period starts at its lowest point: at phase 0 the
            // cosine is 1 and the output is -a.
            const float a = -A[0];
            for (int32_t i = 0; i < N; ++i)
                o[i] *= a;
        } else {
            for (int32_t i = 0; i < N; ++i)
                o[i] *= -A.p[i];
        }
    }

  private:
    // A full inlet block is taken as it is; a control value is ramped (a
    // block of one value when it stands).
    static void Work(const TEVT& In, TEVT& W, float& State, float Factor, int32_t N) {
        // State is left untouched by an audio block. When the inlet falls back to a control value,
        // the glide starts from the last value it had reached, not from the last audio sample.
        if (In.Flen >= N) {
            In.copyto(W);
            return;
        }
        SmoothValueToEVT(State, W, In.GetValue(), Factor);
    }

    TuFader *Vparam = nullptr, *Dparam = nullptr;
    float OldCoeffV = 0, OldCoeffD = 0;
    TEVT CurrCoeffV, CurrCoeffD;
    float FPhase = 0;
};

} // namespace

void OscillatorKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Oscillator_Simple>(Out, {338, "TpgAudio_Oscillator_Simple", "Oscil Simple", "Audio Sources"});
    AddKind<TpgAudio_Oscillator_Digital>(Out, {415, "TpgAudio_Oscillator_Digital", "Oscil Digital", "Audio Sources"});
    AddKind<TpgAudio_Oscillator_Additive>(Out, {725, "TpgAudio_Oscillator_Additive", "Oscil Additive", "Audio Sources"});
    AddKind<TpgAudio_Oscillator_FM>(Out, {658, "TpgAudio_Oscillator_FM", "Oscil FM", "Audio Sources"});
    AddKind<TpgAudio_Oscillator_Analog>(Out, {616, "TpgAudio_Oscillator_Analog", "Oscil Analog", "Audio Sources"});
    AddKind<TpgAudio_Oscillator_VPS>(Out, {432, "TpgAudio_Oscillator_VPS", "Oscillator VPS", "Audio Sources"});
    // The wavetable oscillators join here, because AudioOperatorKinds calls this function and not
    // theirs.
    WavetableOscillatorKinds(Out);
}

} // namespace tarvo
