// Dynamics: the gate and the compressor (a peak detector with attack and
// release, and a gain computed sample by sample), the look-ahead limiter and
// the kick detector.
//
// Gate and compressor link their channels: one detector follows the loudest
// channel sample by sample and its gain goes to every channel, so a stereo
// pair keeps its image; their gain outlets report that gain at the block's end.
//
// The 1e-10 that keeps recursive states off denormals is added to the first
// sample as it is read (inlets may hold a wire's cells, never written here).
#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "audio/dsp/uDspSingleRounding.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

using TChannelFloats = std::array<float, AudioModuleMaxChannels>;

// Gate and compressor: the sliders they share and the sample rate the
// factors are computed with.
class TpgAudioDynamicsBase : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void CreateControls() override {
        // A rebuild runs this again: the list holds only the controls made now.
        FParams.clear();
        TpgAudioModule::CreateControls();
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        FRate = ASampleRate;
        Recompute();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (OwnParam(WParam)) {
            Recompute();
            return;
        }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }

  protected:
    virtual void Recompute() = 0;
    // Runs the linked detector over the block: Step(fused, state, level)
    // gets, sample by sample, the largest magnitude of the channels' previous
    // samples and returns the gain, which then multiplies that sample of every
    // channel. fused is std::true_type where the processor has fused
    // multiply-adds: the step then takes one rounding for its level's update,
    // the path from sample to sample. The state and the step are copied in for
    // the block (so they stay in registers) and the state written back. False
    // when there is no channel. Real-time safe.
    template <class S, class F> bool LinkedBlock(S& State, const F& Step) {
        if (dsp::CpuHasFusedMultiplyAdd) return LinkedBlockFused(State, Step);
        return LinkedBlockWith<false>(State, Step);
    }
    template <class S, class F> [[gnu::target("fma")]] bool LinkedBlockFused(S& State, const F& Step) {
        return LinkedBlockWith<true>(State, Step);
    }
    template <bool Fused, class S, class F>
    [[gnu::always_inline]] inline bool LinkedBlockWith(S& State, const F& StepIn) {
        constexpr std::bool_constant<Fused> fused{};
        const size_t n = std::min<size_t>({input.size(), output.size(), size_t(AudioModuleMaxChannels)});
        if (n == 0) return false;
        int32_t lens[AudioModuleMaxChannels];
        int32_t longest = 0;
        for (size_t c = 0; c < n; ++c) {
            lens[c] = std::max(0, input[c]->EVT->Flen);
            output[c]->EVT->setLen(lens[c]);
            longest = std::max(longest, lens[c]);
        }
        // Taken once the outlets have their lengths (an outlet may lend an
        // inlet its block).
        const float* ins[AudioModuleMaxChannels];
        float* outs[AudioModuleMaxChannels];
        for (size_t c = 0; c < n; ++c) {
            ins[c] = input[c]->EVT->Pvalue;
            outs[c] = output[c]->EVT->Pvalue;
        }
        float side = fSideChain;
        S state = State;
        const F Step = StepIn;
        if (n == 1) {
            // One channel: the detector reads the samples as it gains them.
            const float* x = ins[0];
            float* o = outs[0];
            const int32_t len = lens[0];
            if (len > 0) {
                const float x0 = GuardedSample(x, 0);
                const float g0 = Step(fused, state, side);
                side = std::fabs(x0);
                o[0] = x0 * g0;
            }
            for (int32_t i = 1; i < len; ++i) {
                const float xi = x[i];
                const float g = Step(fused, state, side);
                side = std::fabs(xi);
                o[i] = xi * g;
            }
            fSideChain = side;
            State = state;
            return true;
        }
        // Three passes a chunk: the loudest magnitude of each sample over the
        // channels, the detector's recursion (the only serial part), and the
        // gains applied; the first and the last run over whole arrays.
        constexpr int32_t Chunk = 256;
        float levels[Chunk], gains[Chunk];
        for (int32_t at = 0; at < longest; at += Chunk) {
            const int32_t m = std::min(Chunk, longest - at);
            for (size_t c = 0; c < n; ++c) {
                const int32_t end = std::max(0, std::min(lens[c], at + m) - at);
                const float* x = ins[c] + at;
                int32_t j = 0;
                if (c == 0) {
                    // The first channel sets the levels (0 past its end).
                    for (; j < end; ++j) levels[j] = std::fabs(x[j]);
                    for (; j < m; ++j) levels[j] = 0;
                } else {
                    for (; j < end; ++j) levels[j] = std::max(levels[j], std::fabs(x[j]));
                }
            }
            if (at == 0) {
                float first = 0;
                for (size_t c = 0; c < n; ++c)
                    if (lens[c] > 0) first = std::max(first, std::fabs(GuardedSample(ins[c], 0)));
                levels[0] = first;
            }
            for (int32_t j = 0; j < m; ++j) {
                gains[j] = Step(fused, state, side);
                side = levels[j];
            }
            for (size_t c = 0; c < n; ++c) {
                const int32_t end = std::min(lens[c], at + m) - at;
                const float* x = ins[c] + at;
                float* o = outs[c] + at;
                int32_t j = 0;
                if (at == 0 && end > 0) {
                    o[0] = GuardedSample(x, 0) * gains[0];
                    j = 1;
                }
                for (; j < end; ++j) o[j] = x[j] * gains[j];
            }
        }
        fSideChain = side;
        State = state;
        return true;
    }
    bool OwnParam(intptr_t Id) const {
        for (TuFader* f : FParams)
            if (f && f->CallBackID == Id) return true;
        return false;
    }
    TuFader* Param(TuFader* F, float Lo, float Hi, float V) {
        FParams.push_back(AudioParam(*this, F, Lo, Hi, V, true, true));
        return F;
    }
    TuFader* Threshold() {
        TuFader* f = Param(TuFader::CreateGainSlider(this, "threshold", 0, 0), -84, 12, -1);
        SetSeparator(f, true, "");
        return f;
    }
    TuFader* Time(const std::string& Capt, float V) {
        TuFader* f = Param(TuFader::CreateFloatSlider(this, Capt, 0, 0, "ms", "%.2f"), 0, 2000, V);
        f->LogScale = lsLog;
        return f;
    }
    TuFader* GainOutlet(const std::string& Capt, const std::string& Format) {
        TuFader* f =
            AudioOutletParam(*this, TuFader::CreateFloatSlider(this, Capt, 0, 0, "dB", Format), -80, 0);
        f->LogScale = lsExp;
        return f;
    }
    static float Value(const TuFader* F) { return F ? F->EVT->GetValue() : 0.0f; }

    double FRate = 44100;
    std::vector<TuFader*> FParams;
    float fThreshold = 0, fAttackFactor = 1, fDecayFactor = 0;
    // The detector's level and gain, as a block carries them.
    struct TDetector {
        float Peak, Gain;
    };
    // The linked detector: its level and the loudest previous sample.
    float fPeak = 0, fSideChain = 0;
};

class TpgAudio_Dynamics_Simple_Gate : public TpgAudioDynamicsBase {
  public:
    using TpgAudioDynamicsBase::TpgAudioDynamicsBase;
    void onQuery() override {
        QueryCaption = "Gate";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        FRate = TarvoSettings.SampleRate;
        ThresHold = Threshold();
        AttackTime = Time("attack time", 5);
        ReleaseTime = Time("release time", 100);
        GainResult = GainOutlet("gain result", "%.2f");
        Recompute();
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        const float thr = fThreshold, att = fAttackFactor, dec = fDecayFactor;
        TDetector d{fPeak, fgain};
        const bool any = LinkedBlock(d, [thr, att, dec](auto Fused, TDetector& s, float sc)
                                         __attribute__((always_inline)) {
            if (sc > thr)
                s.Peak = Fused ? std::fma(1 - s.Peak, att, s.Peak) : s.Peak + (1 - s.Peak) * att;
            else
                s.Peak = Fused ? std::fma(s.Peak - sc, dec, sc) : sc + (s.Peak - sc) * dec;
            if (s.Peak < thr)
                s.Gain *= dec;
            else
                s.Gain = std::min(1.0f, s.Gain + att);
            s.Gain = std::max(s.Gain, SilenceValue);
            return s.Gain;
        });
        fPeak = d.Peak;
        fgain = d.Gain;
        WriteOutletValue(*GainResult, any ? GainToDB(fgain) : -200.0f);
    }

    TuFader *GainResult = nullptr, *ThresHold = nullptr, *AttackTime = nullptr, *ReleaseTime = nullptr;
    float fgain = 0;

  protected:
    void Recompute() override {
        fAttackFactor = HalfTimeAttackFactor(Value(AttackTime), FRate);
        fDecayFactor = HalfTimeReleaseFactor(Value(ReleaseTime), FRate);
        fThreshold = DBToGain(Value(ThresHold));
    }
};

class TpgAudio_Dynamics_Simple_Compressor : public TpgAudioDynamicsBase {
  public:
    using TpgAudioDynamicsBase::TpgAudioDynamicsBase;
    void onQuery() override {
        QueryCaption = "Compressor";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        // The block only reads its inlets: a wire lends its block, no copy.
        InletsReadOnly = true;
        TpgAudioModule::CreateControls();
        FRate = TarvoSettings.SampleRate;
        ThresHold = Threshold();
        Ratio = Param(TuFader::CreateFloatSlider(this, "Ratio", 0, 0, "", "%.2f"), 1, 100, 50);
        Ratio->LogScale = lsLog;
        MakeUpGain = Param(TuFader::CreateFloatSlider(this, "makeup gain", 0, 0, "dB", "%.1f"), 0, 30, 0);
        MakeUpGain->LogScale = lsLog;
        AttackTime = Time("attack time", 50);
        ReleaseTime = Time("release time", 50);
        GainReduction = GainOutlet("gain reduction", "%.1f");
        GainReductionEvent = GainReduction->EVT; // a control's event never moves
        Recompute();
    }

    // Older patches stored the ratio as its inverse (below 1).
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgAudioModule::LoadData(AIniFile, nam);
        if (!Ratio) return;
        const float stored = Ratio->EVT->GetValue();
        if (stored < 1) Ratio->SetValue(stored * std::max(1.0f, 100 * stored), false);
        Recompute();
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        const float thr = fThreshold, att = fAttackFactor, dec = fDecayFactor, ex = fRatio - 1;
        const float mk0 = fMakeUpGain[0], mk1 = fMakeUpGain[1];
        TDetector d{fPeak, fGain};
        const bool any = LinkedBlock(d, [thr, att, dec, ex, mk0, mk1](auto Fused, TDetector& s, float sc)
                                         __attribute__((always_inline)) {
            if (sc > s.Peak)
                s.Peak = Fused ? std::fma(sc - s.Peak, att, s.Peak) : s.Peak + (sc - s.Peak) * att;
            else
                s.Peak = Fused ? std::fma(s.Peak - sc, dec, sc) : sc + (s.Peak - sc) * dec;
            s.Gain = thr > s.Peak ? mk0 : mk1 * std::pow(s.Peak, ex);
            return s.Gain;
        });
        fPeak = d.Peak;
        fGain = d.Gain;
        if (any) WriteOutletValue(*GainReductionEvent, GainToDB(fGain) - fMakeUpDB);
    }

    TuFader *GainReduction = nullptr, *ThresHold = nullptr, *Ratio = nullptr, *MakeUpGain = nullptr,
            *AttackTime = nullptr, *ReleaseTime = nullptr;
    float fGain = 0;
    float fRatio = 1;
    // The make-up gain, and the make-up gain times threshold^(1 - 1/ratio):
    // above the threshold the level is threshold * (peak / threshold)^(1/ratio).
    float fMakeUpGain[2] = {1, 1};
    float fMakeUpDB = 0;
    TEVT* GainReductionEvent = nullptr;

  protected:
    void Recompute() override {
        fAttackFactor = HalfTimeAttackFactor(Value(AttackTime), FRate);
        fDecayFactor = HalfTimeReleaseFactor(Value(ReleaseTime), FRate);
        fThreshold = DBToGain(Value(ThresHold));
        const float r = Value(Ratio);
        fRatio = r != 0 ? 1 / r : 1;
        fMakeUpDB = Value(MakeUpGain);
        fMakeUpGain[0] = DBToGain(fMakeUpDB);
        fMakeUpGain[1] = fMakeUpGain[0] * std::pow(fThreshold, 1 - fRatio);
    }
};

// Look-ahead limiter: the gained input delayed by la samples, divided by the
// envelope of the undelayed signal whenever that envelope is above 1. A
// look-ahead change moves the write position at once (the line is kept).
// While the 5 ms attack is still rising past a peak that has crossed the
// look-ahead, the divisor is the peak itself: the output never exceeds 1.
class TpgAudio_Dynamics_Limiter : public TpgAudioModule {
  public:
    static constexpr int32_t LineLen = 257;
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "BrickWall";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        // The block only reads its inlets: a wire lends its block, no copy.
        InletsReadOnly = true;
        TpgAudioModule::CreateControls();
        FRate = TarvoSettings.SampleRate;
        gain = AudioParam(*this, TuFader::CreateFloatSlider(this, "gain", 0, 0, "dB", "%.1f"), -30, 30, 0,
                          true, true);
        SetSeparator(gain, true, "");
        ReleaseTime = AudioParam(*this, TuFader::CreateIntSlider(this, "release time", 0, 0, "ms"), 1, 1000,
                                 300, true, true);
        LookAhead = AudioParam(*this, TuFader::CreateIntSlider(this, "look ahead", 0, 0, "samp"), 10, 256, 64,
                               true, false);
        Recompute();
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        FRate = ASampleRate;
        Recompute();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        for (TuFader* f : {gain, ReleaseTime, LookAhead})
            if (f && WParam == f->CallBackID) {
                Recompute();
                return;
            }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe: the lines live in the module.
    void Process() override {
        if (ProcessActive()) return;
        const size_t n = std::min<size_t>({input.size(), output.size(), size_t(AudioModuleMaxChannels)});
        const float g = gCoeff, att = a, rel = r;
        const int32_t ahead = la;
        for (size_t c = 0; c < n; ++c) {
            const TEVT& in = *input[c]->EVT;
            TEVT& out = *output[c]->EVT;
            if (in.Flen <= 0) {
                in.copyto(out);
                continue;
            }
            out.setLen(in.Flen);
            if (dsp::CpuHasFusedMultiplyAdd)
                LineFused(in.Pvalue, out.Pvalue, out.Flen, g, att, rel, ahead, buffer[c].data(), buffcnt[c],
                          envelop[c]);
            else
                Line<false>(in.Pvalue, out.Pvalue, out.Flen, g, att, rel, ahead, buffer[c].data(), buffcnt[c],
                            envelop[c]);
        }
    }

    // One channel's block through its line; Fused takes one rounding for the
    // envelope's step, a multiply-add on its path from sample to sample.
    template <bool Fused>
    [[gnu::always_inline]] static inline void Line(const float* Xs, float* O, int32_t Len, float G, float Att,
                                                   float Rel, int32_t Ahead, float* Buf, int32_t& Cnt,
                                                   float& Env) {
        int32_t cnt = Cnt;
        float env = Env;
        for (int32_t j = 0; j < Len; ++j) {
            const float b = G * GuardedSample(Xs, j);
            const int32_t w = cnt + Ahead; // both below LineLen
            Buf[w >= LineLen ? w - LineLen : w] = b;
            const float x = std::fabs(b);
            // A branch: the pick stays off the envelope's chain.
            if (env < x) {
                env = Fused ? std::fma(Att, env - x, x) : x + Att * (env - x);
                asm("" : "+x"(env));
            } else {
                env = Fused ? std::fma(Rel, env - x, x) : x + Rel * (env - x);
            }
            const float y = Buf[cnt];
            // |y| / max(env, |y|) is at most 1 after rounding too.
            const float d = std::max(env, std::fabs(y));
            O[j] = d > 1 ? y / d : y;
            cnt = cnt + 1 == LineLen ? 0 : cnt + 1;
        }
        Cnt = cnt;
        Env = env;
    }
    [[gnu::target("fma")]] static void LineFused(const float* Xs, float* O, int32_t Len, float G, float Att,
                                                 float Rel, int32_t Ahead, float* Buf, int32_t& Cnt,
                                                 float& Env) {
        Line<true>(Xs, O, Len, G, Att, Rel, Ahead, Buf, Cnt, Env);
    }

    TuFader *gain = nullptr, *ReleaseTime = nullptr, *LookAhead = nullptr;
    std::array<std::array<float, LineLen + 1>, AudioModuleMaxChannels> buffer{};
    std::array<int32_t, AudioModuleMaxChannels> buffcnt{};
    int32_t la = 64;
    TChannelFloats envelop{};
    float gCoeff = 1, a = 0, r = 0;

  private:
    void Recompute() {
        const double sr = FRate;
        a = float(std::pow(0.01, 1 / (sr * 5 * 0.001 + 0.01)));
        r = float(std::pow(0.01, 1 / (double(ReleaseTime->EVT->GetValue()) * sr * 0.001 + 0.01)));
        // At most 256, so the write slot never overtakes the read slot.
        la = std::clamp(int32_t(std::nearbyint(LookAhead->EVT->GetValue())), 0, LineLen - 1);
        gCoeff = DBToGain(gain->EVT->GetValue());
    }
    double FRate = 44100;
};

// Kick detector: the gained input low-passed twice, a peak envelope with
// release, and a trigger on each rise past 0.3 (cleared below 0.15). The
// outlet holds 1 for a block in which at least one rise happened.
class TpgAudio_Analysis_Kick_Detector : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        // The block only reads its inlets: a wire lends its block, no copy.
        InletsReadOnly = true;
        SetBackColor(Palette(clAudioModuleColor));
        Input = CreateAudioJack(*this, "in", true);
        SetSeparator(Input, true, "audio in");
        FRate = TarvoSettings.SampleRate;
        Gain = AudioParam(*this, TuFader::CreateGainSlider(this, "gain", 0, 0), -84, 12, 0, true, true);
        SetSeparator(Gain, true, "");
        LowPassFreq = AudioParam(*this, TuFader::CreateFloatSlider(this, "low pass freq", 0, 0, "Hz", "%.1f"),
                                 20, 4000, 500, true, true);
        LowPassFreq->LogScale = lsLog;
        ReleaseTime = AudioParam(*this, TuFader::CreateIntSlider(this, "release time", 0, 0, "ms"), 5, 100,
                                 20, true, true);
        ReleaseTime->LogScale = lsLog;
        peak = TuSwitch::CreateTriggerLed(this, "trigger", 0, 0);
        registerControlNoCallBack(peak, false, true, true);
        RemoveCallBacks(peak);
        peak->CallBackID = -1;
        SetSeparator(peak, true, "");
        gainCoeff = DBToGain(Gain->EVT->GetValue());
        Coefficients();
        InputEvent = Input->EVT; // a control's event never moves
        TriggerEvent = peak->EVT;
    }
    void SetSamplerate(double ASampleRate) override {
        TuModule::SetSamplerate(ASampleRate);
        FRate = ASampleRate;
        if (LowPassFreq) Coefficients();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (Gain && WParam == Gain->CallBackID) {
            gainCoeff = DBToGain(Gain->EVT->GetValue());
            return;
        }
        if ((LowPassFreq && WParam == LowPassFreq->CallBackID) ||
            (ReleaseTime && WParam == ReleaseTime->CallBackID)) {
            Coefficients();
            return;
        }
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe.
    void Process() override {
        const TEVT& in = *InputEvent;
        WriteOutletValue(*TriggerEvent, 0);
        const float g = gainCoeff, k = KBeatFilter, rel = BeatRelease;
        TKickState st{Filter1Out, Filter2Out, PeakEnv, BeatTrigger};
        const int32_t pulses = dsp::CpuHasFusedMultiplyAdd ? DetectFused(in.Pvalue, in.Flen, g, k, rel, st)
                                                           : Detect<false>(in.Pvalue, in.Flen, g, k, rel, st);
        Filter1Out = st.F1;
        Filter2Out = st.F2;
        PeakEnv = st.Env;
        BeatTrigger = st.Trig;
        if (pulses > 0) TriggerEvent->Pvalue[0] = 1;
        for (int32_t p = 0; p < pulses; ++p)
            peak->Flash(); // the led flashes for each rise
    }

    struct TKickState {
        float F1, F2, Env;
        bool Trig;
    };
    // The rises (the trigger set where it was clear) in Len samples; Fused takes one rounding for each filter's
    // step, a multiply-add on its path from sample to sample.
    template <bool Fused>
    [[gnu::always_inline]] static inline int32_t Detect(const float* Xs, int32_t Len, float G, float K,
                                                        float Rel, TKickState& S) {
        // The states in locals: nothing written here may alias them.
        float f1 = S.F1, f2 = S.F2, env = S.Env;
        bool trig = S.Trig;
        int32_t pulses = 0;
        for (int32_t i = 0; i < Len; ++i) {
            const float x = G * Xs[i];
            f1 = Fused ? std::fma(K, x - f1, f1) : f1 + K * (x - f1);
            f2 = Fused ? std::fma(K, f1 - f2, f2) : f2 + K * (f1 - f2);
            const float e = std::fabs(f2);
            env = env < e ? e : env * Rel + (1 - Rel) * e;
            if (trig) {
                if (env < 0.15f) trig = false;
            } else if (env > 0.3f) {
                trig = true;
                ++pulses;
            }
        }
        S = {f1, f2, env, trig};
        return pulses;
    }
    [[gnu::target("fma")]] static int32_t DetectFused(const float* Xs, int32_t Len, float G, float K,
                                                      float Rel, TKickState& S) {
        return Detect<true>(Xs, Len, G, K, Rel, S);
    }

    TuVuMeter* Input = nullptr;
    TuSwitch* peak = nullptr;
    const TEVT* InputEvent = nullptr;
    TEVT* TriggerEvent = nullptr;
    TuFader *ReleaseTime = nullptr, *LowPassFreq = nullptr, *Gain = nullptr;
    float gainCoeff = 1, KBeatFilter = 0, Filter1Out = 0, Filter2Out = 0, BeatRelease = 0, PeakEnv = 0;
    bool BeatTrigger = false;

  private:
    void Coefficients() {
        const double sr = FRate;
        KBeatFilter = float(1 / (sr / (2 * M_PI * double(LowPassFreq->EVT->GetValue()))));
        BeatRelease = float(std::exp(-1 / (sr * double(ReleaseTime->EVT->GetValue()) / 1000)));
    }
    double FRate = 44100;
};

} // namespace

void DynamicsKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Dynamics_Simple_Gate>(Out, {337, "TpgAudio_Dynamics_Simple_Gate", "Gate", "Audio Effects"});
    AddKind<TpgAudio_Dynamics_Simple_Compressor>(Out, {336, "TpgAudio_Dynamics_Simple_Compressor", "Compressor", "Audio Effects"});
    AddKind<TpgAudio_Dynamics_Limiter>(Out, {418, "TpgAudio_Dynamics_Limiter", "Limiter", "Audio Effects"});
    AddKind<TpgAudio_Analysis_Kick_Detector>(Out, {565, "TpgAudio_Analysis_Kick_Detector", "Kick Detect", "Audio Analysis"});
}

} // namespace tarvo
