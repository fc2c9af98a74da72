// Audio analysis: a transient detector that fires when the block peak has
// risen by more than a threshold in each of two blocks, an envelope follower
// (linear, dB and meter position) with attack and release counted in blocks,
// and a zero-crossing analyser that estimates the fundamental while the held
// level stays above a threshold.
#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uEngineFormat.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "modules/audio/pgAudioOperators.h"

namespace tarvo {

namespace {

// Dividing a natural logarithm by this gives decibels (a level of 0.5 gives about -6.02);
// multiplying decibels by it gives the exponent of the matching gain.
constexpr double DbPerNeper = 0.115129254758358; // ln 10 / 20

// 0 at exactly 1, -200 for nothing.
float LevelToDb(float v) {
    // Zero, negative and NaN input all end at -200. That figure marks "no level" and is not a
    // floor: 1e-11 gives -220.
    if (v == 1.0f) return 0;
    if (v > 0) return static_cast<float>(std::log(double(v)) / DbPerNeper);
    return -200;
}

// The largest absolute sample of the first N samples (0 for none).
float BlockPeak(const TEVT& In, int32_t N) {
    // The shorter of the two lengths wins, so a short or empty event is not read past its end.
    const int32_t n = std::min(N, In.Flen);
    return n > 0 ? uVectorMAXABS(In.Pvalue, n) : 0.0f;
}

// Detaches a control from CallBack: with the id at -1 it is left to Process, which reads or writes
// its value directly. Used right after registration.
void Quiet(TuControlBase* C) {
    RemoveCallBacks(C);
    C->CallBackID = -1;
}

// The modules' common start: colour, and the "in" meter as terminal 0.
class TpgAudioAnalysis : public TuModule {
  public:
    using TuModule::TuModule;
    // Derived classes call this first, which puts the input ahead of their own controls and gives
    // Process a meter to read.
    void CreateControls() override {
        SetBackColor(Palette(clAudioModuleColor));
        Input = TuVuMeter::CreateHorPCM(this, "in", 0, 0);
        registerControlNoCallBack(Input, true, false, true);
        Quiet(Input);
        Input->EVT->ClearAudio();
    }

  protected:
    // A float outlet written by Process, unclamped and not saved.
    TuFader* Outlet(TuFader* F) {
        // The single value is allocated here and starts the outlet off; callers may then undo
        // parts of this setup, as the dB outlet does with the limits and the zero-crossing outlets
        // do with saving.
        registerControlNoCallBack(F, false, true, true);
        Quiet(F);
        F->SetEditEnabled(false);
        F->EVT->MinMaxNoLimit = LongBoolTrue;
        F->DontNeedSave = LongBoolTrue;
        F->EVT->setLen(1);
        return F;
    }
    // Stores straight into the control's event, going round SetValue.
    static void Write(TuFader* F, float V) {
        F->EVT->setLen(1);
        F->EVT->Pvalue[0] = V;
    }
    TuFader* TimeSlider(const std::string& Capt, float Lo, float Hi, float V) {
        TuFader* f = TuFader::CreateFloatSlider<TuOpFader>(this, Capt, 0, 0, "ms", "%.2f");
        f->LogScale = lsLog;
        registerControl(f, true, false, true);
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    }

  public:
    TuVuMeter* Input = nullptr;
};

// Keeps the peaks of the last two blocks and compares them with the current one. The threshold is
// a gain applied to linear differences of level, not to a ratio between blocks.
class TpgAudio_Analysis_Peak_Detector : public TpgAudioAnalysis {
  public:
    using TpgAudioAnalysis::TpgAudioAnalysis;
    void CreateControls() override {
        TpgAudioAnalysis::CreateControls();
        peak = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger", 0, 0);
        peak->SavedName = "peak";
        registerControlNoCallBack(peak, false, true, true);
        Quiet(peak);
        Threshold = TuFader::CreateGainSlider<TuOpFader>(this, "thres", 0, 0);
        registerControl(Threshold, true, false, true);
        // Computed once here so that DbCoeff matches the slider before any callback arrives.
        DbCoeff = DBToGain(Threshold->EVT->GetValue());
        interval = TuFader::CreateIntSlider<TuOpFader>(this, "interval", 0, 0, "ms");
        registerControl(interval, true, false, true);
        interval->SetMinMax(0, 10000);
        interval->SetValue(50, false);
        interval->LogScale = lsLog;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // The null test covers a call that comes before the slider has been created.
        if (Threshold && WParam == Threshold->CallBackID) {
            DbCoeff = DBToGain(Threshold->EVT->GetValue());
            return;
        }
        if (interval && WParam == interval->CallBackID) return; // read in Process
        TpgAudioAnalysis::CallBack(Sender, Msg, WParam, LParam);
    }
    void Process() override {
        const float m = BlockPeak(*Input->EVT, TarvoSettings.BLOC);
        const double t = static_cast<double>(EngineClockMs);
        // With DbCoeff at 0.1, block peaks of 0.05, 0.2 and 0.4 rise by 0.15 and then 0.2, so the
        // trigger fires in the third block. A single jump followed by a steady level does not
        // fire.
        if (t >= nextTickPlay && m - OldMax > DbCoeff && OldMax - OldOldMax > DbCoeff) {
            peak->EVT->Pvalue[0] = 1;
            peak->Flash();
            // Further triggers are held off for the interval: one at 1000 ms with an interval of
            // 50 allows the next from 1050 ms on.
            nextTickPlay = t + interval->EVT->GetValue();
        } else {
            peak->EVT->Pvalue[0] = 0;
        }
        // The older peak must be saved first, or both would hold the current one. The history also
        // moves on during the hold-off, so the rises tested are those of the latest blocks.
        OldOldMax = OldMax;
        OldMax = m;
    }

    TuSwitch* peak = nullptr;
    TuFader *Threshold = nullptr, *interval = nullptr;
    float OldMax = 0, OldOldMax = 0, DbCoeff = 1;
    double nextTickPlay = 0;
};

// A one-pole smoother run once per block on the block's peak. Its coefficients depend on the block
// rate as well as the sliders, so a slider change, a new sample rate and a new block size each
// lead to Coefficients.
class TpgAudio_Analysis_Envelope_Follower : public TpgAudioAnalysis {
  public:
    using TpgAudioAnalysis::TpgAudioAnalysis;
    void CreateControls() override {
        TpgAudioAnalysis::CreateControls();
        Output = Outlet(TuFader::CreateFloatSlider<TuOpFader>(this, "env", 0, 0, "", "%g"));
        OutputdB = Outlet(TuFader::CreateFloatSlider<TuOpFader>(this, "dB", 0, 0, "dB", "%.1f"));
        OutputdB->SetMinMax(-90, 24);
        // Outlet lifted the limits; this outlet takes them back, with the range set above.
        OutputdB->EVT->MinMaxNoLimit = 0;
        OutputVumeter = Outlet(TuFader::CreateFloatSlider<TuOpFader>(this, "vu-meter", 0, 0, "", "%g"));
        Attack = TimeSlider("attack time", 0.02f, 3000, 3);
        Attack->SavedName = "attack";
        SetSeparator(Attack, true, "");
        Release = TimeSlider("release time", 0.02f, 3000, 200);
        Release->SavedName = "release";
        gain = TuFader::CreateIntSlider<TuOpFader>(this, "gain", 0, 0, "dB");
        registerControl(gain, true, false, true);
        gain->SetMinMax(-84, 24);
        gain->SetValue(0, false);
        gain->DefaultValue = 0;
        out = 0;
        // Comes last because it reads the attack, release and gain sliders.
        Coefficients();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if ((Attack && WParam == Attack->CallBackID) || (Release && WParam == Release->CallBackID) ||
            (gain && WParam == gain->CallBackID)) {
            Coefficients();
            return;
        }
        TpgAudioAnalysis::CallBack(Sender, Msg, WParam, LParam);
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioAnalysis::SetSamplerate(ASampleRate);
        Coefficients();
    }
    void SetBlocSize(int32_t ASize) override {
        TpgAudioAnalysis::SetBlocSize(ASize);
        Coefficients();
    }
    // Attack and release count in blocks.
    void Coefficients() {
        const TEngineFormat f = GetEngineFormat();
        // Blocks per millisecond: 48000 Hz with blocks of 64 gives 0.75, so an attack of 3 ms
        // lasts 2.25 blocks and ga is about 0.64. The lower bound of 1 keeps a block size of zero
        // out of the division.
        coeffMult = static_cast<float>(f.SampleRate / std::max(1, f.BLOC) / 1000.0);
        // The added 0.01 keeps the divisor above zero; for very short times the result is
        // practically 0 and the envelope follows the peak at once.
        ga = std::exp(-1.0f / (Attack->EVT->GetValue() * coeffMult + 0.01f));
        gr = std::exp(-1.0f / (Release->EVT->GetValue() * coeffMult + 0.01f));
        const float dB = gain->EVT->GetValue();
        // The bottom of the slider, -84, mutes the input completely instead of leaving a tiny
        // gain, and 0 dB gives exactly 1.
        coeffDb = dB == 0 ? 1.0f : dB > -84 ? static_cast<float>(std::exp(DbPerNeper * dB)) : 0.0f;
    }
    void Process() override {
        const TEVT& in = *Input->EVT;
        const float x = coeffDb * BlockPeak(in, in.Flen);
        // Rising input uses the attack coefficient, falling or equal input the release one.
        g = x > out ? ga : gr;
        // g is the weight of the old value. From 0 with a peak of 1 and g = 0.64 the envelope
        // reaches 0.36 after one block and 0.59 after two.
        out = (1 - g) * x + g * out;
        // The release shrinks by a factor and would linger at tiny values; cutting it to exactly 0
        // ends it and makes the dB outlet read -200.
        if (out <= SilenceValue) out = 0;
        Write(Output, out);
        const float dB = LevelToDb(out);
        Write(OutputdB, dB);
        // Maps -84 dB to 0 and 12 dB to 1, then squares: -36 dB gives 0.5 and so 0.25, and 0 dB
        // gives about 0.77. Only the lower end is clamped, so levels over 12 dB go above 1.
        const float v = std::max(0.0f, (dB + 84) / 96);
        Write(OutputVumeter, v * v);
    }

    TuFader *Attack = nullptr, *Release = nullptr, *gain = nullptr, *Output = nullptr,
            *OutputVumeter = nullptr, *OutputdB = nullptr;
    float coeffDb = 1, coeffMult = 0, g = 0, ga = 0, gr = 0, out = 0;
};

// Each block first updates a held level in dB. While that level reaches the threshold, the block's
// crossings are turned into a frequency, smoothed into "zero rate" and compared with the maximum;
// otherwise both outlets keep their last values.
class TpgAudio_Analysis_Zero_Crossing : public TpgAudioAnalysis {
  public:
    using TpgAudioAnalysis::TpgAudioAnalysis;
    void CreateControls() override {
        TpgAudioAnalysis::CreateControls();
        Threshold = TuFader::CreateIntSlider<TuOpFader>(this, "threshold", 0, 0, "dB");
        // Needs no callback, as Process reads the threshold in each block.
        registerControlNoCallBack(Threshold, true, false, true);
        Quiet(Threshold);
        Threshold->SetMinMax(-80, 6);
        Threshold->SetValue(-10, false);
        Threshold->DefaultValue = -10;
        AverageTime = TuFader::CreateFloatSlider<TuOpFader>(this, "average time", 0, 0, "ms", "%.2f");
        AverageTime->LogScale = lsLog;
        registerControlDirectCallBack(AverageTime, true, false, true);
        AverageTime->CallBackProc = {};
        AverageTime->SetMinMax(0.01f, 200);
        AverageTime->SetValue(40, false);
        AverageTime->DefaultValue = 40;
        ZeroRate = Outlet(TuFader::CreateFloatValue<TuOpFader>(this, "zero rate", 0, 0, "Hz", "%.2f"));
        // Outlet marks its controls as not saved; this one and the maximum are saved after all.
        ZeroRate->DontNeedSave = 0;
        MaxValue = Outlet(TuFader::CreateFloatValue<TuOpFader>(this, "max value", 0, 0, "Hz", "%.2f"));
        MaxValue->DontNeedSave = 0;
        Silence = TuSwitch::CreateActivityLed<TuOpSwitch>(this, "silence", 0, 0);
        registerControlNoCallBack(Silence, false, true, true);
        Quiet(Silence);
        Silence->SetEnabled(false);
        ResetMax = TuButton::CreateButton<TuOpButton>(this, "reset max", 0, 0, false);
        registerControlDirectCallBack(ResetMax, true, false, true);
        ResetMax->CallBackProc = {};
        EVTtmp.create(this, std::max<int32_t>(1, TarvoSettings.BLOC));
        Coefficient();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (AverageTime && WParam == AverageTime->CallBackID) {
            Coefficient();
        } else if (ResetMax && WParam == ResetMax->CallBackID) {
            Write(MaxValue, 0);
        } else {
            TpgAudioAnalysis::CallBack(Sender, Msg, WParam, LParam);
        }
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioAnalysis::SetSamplerate(ASampleRate);
        Coefficient();
    }
    void Coefficient() {
        const TEngineFormat f = GetEngineFormat();
        const double a = AverageTime->EVT->GetValue();
        // Up to 1 ms there is no averaging. Above that the time is counted in blocks: 40 ms at
        // 48000 Hz and 64 samples is 30 blocks, which gives about 0.967.
        ga = a <= 1
                 ? 0.0f
                 : static_cast<float>(std::exp(-1.0 / (a * (f.SampleRate / std::max(1, f.BLOC)) / 1000.0)));
        // A new averaging time or sample rate also restarts the maximum.
        if (MaxValue) Write(MaxValue, 0);
    }
    void Process() override {
        const TEVT& in = *Input->EVT;
        in.copyto(EVTtmp);
        const float p = BlockPeak(EVTtmp, TarvoSettings.BLOC);
        const float e = LevelToDb(p);
        // A louder block is taken at once, while a quieter one pulls the level down gradually, in
        // dB. With ga at 0.967 and digital silence (-200), a level of 0 goes to about -6.6 and
        // then -13, so a threshold of -10 closes the gate at the second silent block.
        inMax = e < inMax ? ga * inMax + (1 - ga) * e : e;
        if (inMax >= Threshold->EVT->GetValue()) {
            Silence->EVT->Pvalue[0] = 0;
            const float f = ZeroCrossingCountFast(in);
            // The outlet's own value is the memory of this average, so writing to it from
            // elsewhere would shift the following results.
            const float rate = (1 - ga) * f + ga * ZeroRate->EVT->GetValue();
            Write(ZeroRate, rate);
            Write(MaxValue, std::max(rate, MaxValue->EVT->GetValue()));
        } else {
            // The crossing counter is not run in this branch, so its position and last sample
            // stand still until the level returns.
            Silence->EVT->Pvalue[0] = 1;
        }
    }
    // The mean of the block's upward-crossing frequencies between 40 Hz and
    // 10 kHz, each averaged into the running value; the last result when the
    // block has none.
    float ZeroCrossingCountFast(const TEVT& In) {
        const double R = TarvoSettings.SampleRate;
        float a = 0;
        for (int32_t i = 0; i < In.Flen; ++i) {
            const float x = In.Pvalue[i];
            // Counted across blocks, so periods longer than a block can be measured: 100 Hz at
            // 48000 Hz spans 480 samples, several blocks of 64.
            ++CurPos;
            // A rise through an exact zero matches twice, as in -1, 0, 1. The second match is one
            // sample after the first, and at 48000 Hz its 48000 Hz result is dropped by the range
            // test below.
            if ((x > 0 && OldVal < 0) || (x == 0 && OldVal < 0) || (x > 0 && OldVal == 0)) {
                const int64_t d = CurPos - OldZpos;
                if (d > 0) {
                    const float F = static_cast<float>(R / double(d));
                    // Later crossings weigh more: 100, 200 and 400 Hz give 100, then 150, then
                    // 275. Zero can stand for "none yet" because accepted values are above 40.
                    if (F > 40 && F < 10000) a = a == 0 ? F : (a + F) / 2;
                }
                // Moved even when the frequency was rejected, so the next distance starts from the
                // latest crossing.
                OldZpos = CurPos;
            }
            // Kept in a member, so a crossing between the last sample of one block and the first
            // of the next is found.
            OldVal = x;
        }
        const float r = a != 0 ? a : OldZ;
        OldZ = r;
        return r;
    }

    TuFader *ZeroRate = nullptr, *AverageTime = nullptr, *Threshold = nullptr, *MaxValue = nullptr;
    TuButton* ResetMax = nullptr;
    TuSwitch* Silence = nullptr;
    float inMax = 0, ga = 0, OldVal = 0, OldZ = 0;
    // Sample counts: 64 bits, so that days of audio do not wrap them.
    int64_t OldZpos = 0, CurPos = 0;
    TEVT EVTtmp;
};

} // namespace

// The module classes are local to this unit, and this function is how the rest of the program gets
// to them.
void AudioAnalysisKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Analysis_Peak_Detector>(Out, {58, "TpgAudio_Analysis_Peak_Detector", "Peak Detect", "Audio Analysis"});
    AddKind<TpgAudio_Analysis_Envelope_Follower>(Out, {55, "TpgAudio_Analysis_Envelope_Follower", "Env Follow", "Audio Analysis"});
    AddKind<TpgAudio_Analysis_Zero_Crossing>(Out, {107, "TpgAudio_Analysis_Zero_Crossing", "Zero Crossing", "Audio Analysis"});
}

} // namespace tarvo
