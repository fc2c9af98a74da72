// The LFO: one value a block, or one a sample, of a sine, triangle,
// rectangle, impulse, sawtooth, inverse sawtooth or held random wave between
// "min" and "max", running free at "freq" (or "period") or locked to the
// cycle, the bar or a note division of the patch's synchro, with a phase
// offset, a restart and a trigger at the start of every period.
//
// "synchro", "freq", "period", "type" and "restart" call back directly, from
// the block thread when wired and from the main thread when moved by hand
// (then under the patch lock, see the module base's edit rule). The fields
// they share with the block are atomics all the same, so a reader never sees
// half a write whatever the caller.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/generators/pgSyncedGenerators.h"

namespace tarvo {

namespace {

enum TLFOType : uint8_t {
    lfoSine = 0,
    lfoTriangle = 1,
    lfoRectangle = 2,
    lfoImpulse = 3,
    lfoSawTooth = 4,
    lfoSawToothInv = 5,
    lfoRandom = 6
};

// Divisions of a beat of the "synchro" items from "beat" on.
constexpr float LFODivisions[] = {1, 2, 3, 4, 6, 8, 12, 16, 32};

class TpgData_Generator_LFO : public TuModule {
  public:
    using TuModule::TuModule;
    std::string ClassName() const override { return "TpgData_Generator_LFO"; }

    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        CreateOnOff();
        SetTerm(OnOff, true, false, false);
        DataOut = TuFader::CreateFloatSlider<TuOpFader>(this, "out", 0, 0, "", "%g");
        registerControlNoCallBack(DataOut, false, true, true);
        DataOut->SetMinMax(0, 1);
        DataOut->SetEditEnabled(false);
        DataOut->FaderEnabled = 0;
        DataOut->EVT->setMaxLen(std::max<int32_t>(TarvoSettings.BLOC, 1));
        SetSeparator(DataOut, true, "");
        Synchro = TuListBox::CreateComboBox(this, "synchro", 0, 0,
                                            "freq fader,cycle,bar,beat,8th,triplet,16th,24th,32th,48th,64th,128th");
        registerControlDirectCallBack(Synchro, true, false, true);
        Synchro->setItemIndex(0);
        Freq = TuFader::CreateFloatSlider<TuOpFader>(this, "freq", 0, 0, "Hz", "%.4f");
        registerControlDirectCallBack(Freq, true, true, true);
        Freq->SetMinMax(0.001f, 2000);
        Freq->LogScale = lsLog;
        Freq->SetValueNoCallBack(1);
        Freq->DefaultValue = 1;
        period = TuFader::CreateFloatValue<TuOpFader>(this, "period", 0, 0, "ms", "%.4f");
        registerControlDirectCallBack(period, true, true, true);
        period->SetMinMax(0.0005f, 1000);
        period->LogScale = lsLog;
        period->EVT->MinMaxNoLimit = LongBoolTrue;
        period->SetValueNoCallBack(1000);
        period->DefaultValue = 1000;
        minval = Value("min", 0);
        maxval = Value("max", 1);
        typ = TuListBox::CreateComboBox(this, "type", 0, 0,
                                        "sine,triangle,rectangle,impulse,sawtooth,sawtooth inverse,random");
        registerControlDirectCallBack(typ, true, false, true);
        typ->setItemIndex(0);
        Restart = TuButton::CreateButton<TuOpButton>(this, "restart", 0, 0, false);
        registerControlDirectCallBack(Restart, true, false, true);
        Phase = TuFader::CreateFloatSlider<TuOpFader>(this, "phase", 0, 0, "", "%g");
        registerControlNoCallBack(Phase, true, false, true);
        Phase->SetMinMax(-1, 1);
        Phase->SetValueNoCallBack(0);
        audioRate = TuSwitch::CreateRightLed<TuOpSwitch>(this, "audio rate", 0, 0);
        registerControlNoCallBack(audioRate, true, false, true);
        restartingTrigger = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "restart trigger", 0, 0);
        registerControlNoCallBack(restartingTrigger, false, true, true);
        restartingTrigger->SetEditEnabled(false);
        restartingTrigger->DontNeedSave = LongBoolTrue;
        LFOtyp = lfoSine;
        CalcIncrement();
        SetCaption("LFO");
        Num = 84;
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (!maxval) return TuModule::CallBack(Sender, Msg, WParam, LParam);
        if (WParam == minval->CallBackID) {
            const float v = std::min(minval->EVT->GetValue(), maxval->EVT->GetValue());
            if (v != minval->EVT->GetValue()) minval->SetValueNoCallBack(v);
            DataOut->EVT->FMin = v;
        } else if (WParam == maxval->CallBackID) {
            const float v = std::max(minval->EVT->GetValue(), maxval->EVT->GetValue());
            if (v != maxval->EVT->GetValue()) maxval->SetValueNoCallBack(v);
            DataOut->EVT->FMax = v;
        } else if (WParam == typ->CallBackID) {
            if (const int32_t i = typ->getItemIndex(); i >= 0) LFOtyp.store(uint8_t(i), std::memory_order_relaxed);
        } else if (WParam == Restart->CallBackID) {
            position.store(0, std::memory_order_relaxed);
        } else if (WParam == Freq->CallBackID) {
            CalcIncrement();
        } else if (WParam == period->CallBackID) {
            PeriodChanged();
        } else if (WParam != Synchro->CallBackID) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void SetBlocSize(int32_t ASize) override {
        TuModule::SetBlocSize(ASize);
        if (DataOut) DataOut->EVT->setMaxLen(std::max<int32_t>(TarvoSettings.BLOC, 1));
        CalcIncrement();
    }
    void SetSamplerate(double ASampleRate) override {
        TuModule::SetSamplerate(ASampleRate);
        CalcIncrement();
    }

    // The period follows the frequency; the increment is the part of a period one block lasts.
    void CalcIncrement() {
        if (!Freq || !period) return;
        if (const float f = Freq->EVT->GetValue(); f > 0) period->SetValueNoCallBack(1000.0f / f);
        const double p = static_cast<double>(period->EVT->GetValue()) * TarvoSettings.SampleRate;
        const double inc = p > 0 ? static_cast<double>(TarvoSettings.BLOC) * 1000.0 / p : 0.0;
        increment.store(static_cast<float>(inc), std::memory_order_relaxed);
    }

    // A period of 0 or below is ignored; else the frequency follows it, within
    // its range, and the period is written back from that frequency.
    void PeriodChanged() {
        const float p = period->EVT->GetValue();
        if (!(p > 0)) return;
        Freq->SetValue(1000.0f / p, false);
        CalcIncrement();
    }

    void Process() override {
        TEVT& out = *DataOut->EVT;
        TEVT& trig = *restartingTrigger->EVT;
        trig.Pvalue[0] = 0;
        const TSynchroRef sync = GetSynchro(*this);
        bool tick = false;
        if (OnOff && OnOff->EVT->GetValue() == 0.0f) {
            out.SetNULL();
            return;
        }
        const int32_t mode = Synchro->getItemIndex();
        if (sync && mode >= 1) {
            TuSynchroPanel& s = *sync.Sync;
            if (mode == 1) {
                tick = SynchroLedOn(s.CycleLed) && SynchroValue(s.CyclePositionFader) == 1.0f;
                SetFreqFromDuration(SynchroValue(s.CycleDurationFader));
            } else if (mode == 2) {
                tick = SynchroLedOn(s.CycleLed);
                SetFreqFromDuration(SynchroValue(s.BarDurationFader));
            } else if (mode - 3 < int32_t(std::size(LFODivisions))) {
                const float n = LFODivisions[mode - 3];
                tick = s.GetClock(0, n);
                SetFreqFromDuration(static_cast<float>(4.0 * s.CalculatedDelayms / n));
            }
        }
        if (tick) position.store(0, std::memory_order_relaxed);
        const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
        const uint8_t type = LFOtyp.load(std::memory_order_relaxed);
        const float inc = increment.load(std::memory_order_relaxed);
        int32_t n = 1;
        float step = inc;
        if (audioRate->EVT->GetValue() == 1.0f && type != lfoImpulse) {
            n = std::min(B, out.StorageLen());
            step = inc / static_cast<float>(B);
        }
        out.setLen(n);
        const float lo = minval->EVT->GetValue(), hi = maxval->EVT->GetValue();
        const float ph = Phase->EVT->GetValue();
        float pos = position.load(std::memory_order_relaxed);
        const float span = hi - lo;
        // Steps below a period with a phase within one period (the usual
        // case): the fractional parts are one comparison each, the same
        // values as the general form, and the wave's choice is made once.
        const bool small = step >= 0 && step < 1 && ph >= -1 && ph <= 1;
        const auto run = [&](auto wave) {
            float* o = out.Pvalue;
            bool started = false;
            for (int32_t i = 0; i < n; ++i) {
                const float x = PhaseAt(pos, ph, small);
                const bool starts = step > x;
                started |= starts;
                o[i] = lo + span * wave(x, starts, i);
                pos = Advanced(pos, step, small);
            }
            if (started) trig.Pvalue[0] = 1;
        };
        switch (type) {
        case lfoSine: {
            // The cosine turns by a fixed angle each sample, from the exact
            // value at the block's first one. The rotation's factors are kept
            // while the step stays.
            if (step != FRotationStep) {
                const double d = 6.283185307179586 * static_cast<double>(step);
                FRotationCos = std::cos(d);
                FRotationSin = std::sin(d);
                FRotation2Cos = std::cos(2 * d);
                FRotation2Sin = std::sin(2 * d);
                FRotationStep = step;
            }
            if (small)
                RunSine<true>(out.Pvalue, n, pos, step, ph, lo, span, trig);
            else
                RunSine<false>(out.Pvalue, n, pos, step, ph, lo, span, trig);
            break;
        }
        case lfoTriangle:
            run([](float x, bool, int32_t) { return 1.0f - std::fabs(2.0f * x - 1.0f); });
            break;
        case lfoRectangle:
            run([](float x, bool, int32_t) { return x >= 0.5f ? 1.0f : 0.0f; });
            break;
        case lfoImpulse:
            run([](float, bool starts, int32_t) { return starts ? 1.0f : 0.0f; });
            break;
        case lfoSawTooth:
            run([](float x, bool, int32_t) { return x; });
            break;
        case lfoSawToothInv:
            run([](float x, bool, int32_t) { return 1.0f - x; });
            break;
        case lfoRandom:
            run([this](float, bool starts, int32_t) {
                if (starts) LastRandomValue = RandomFloat();
                return LastRandomValue;
            });
            break;
        default:
            run([](float, bool, int32_t) { return 0.0f; });
            break;
        }
        position.store(pos, std::memory_order_relaxed);
        if (trig.Pvalue[0] == 1) restartingTrigger->Flash();
    }

    TuListBox *Synchro = nullptr, *typ = nullptr;
    TuFader *minval = nullptr, *maxval = nullptr, *DataOut = nullptr, *Phase = nullptr, *Freq = nullptr,
            *period = nullptr;
    TuButton* Restart = nullptr;
    TuSwitch *audioRate = nullptr, *restartingTrigger = nullptr;
    std::atomic<float> position{0}, increment{0};
    std::atomic<uint8_t> LFOtyp{lfoSine};
    float LastRandomValue = 0;

  private:
    // The phase of position P shifted by Ph, in [0, 1). Small: a step below a
    // period and a phase within one (the usual case), where the fractional
    // part is one comparison each way, the same value as the general form.
    static float PhaseAt(float P, float Ph, bool Small) {
        float x = P + Ph;
        if (x < 0) x += 1;
        if (Small) {
            // A sum just below 0 rounds to 1 when 1 is added: its fractional
            // part, as in the general form, is 0.
            if (x >= 1) x -= 1;
        } else {
            x -= std::trunc(x);
        }
        return x;
    }
    // Position P one step on, within a period.
    static float Advanced(float P, float Step, bool Small) {
        P += Step;
        if (Small) {
            if (P >= 1) P -= 1;
        } else {
            P -= std::trunc(P);
        }
        return P;
    }
    // The sine's block with the phase, trigger and position of the general
    // loop of Process, written out so that they stay in registers.
    template <bool Small>
    void RunSine(float* o, int32_t n, float& Pos, float step, float ph, float lo, float span, TEVT& trig) const {
        float pos = Pos;
        const double x0 = 6.283185307179586 * static_cast<double>(PhaseAt(pos, ph, Small));
        // Two rotations by twice the angle, one for the even samples and one
        // for the odd, so that neither waits on the other.
        double c0 = std::cos(x0), s0 = std::sin(x0);
        const double cd = FRotationCos, sd = FRotationSin, cd2 = FRotation2Cos, sd2 = FRotation2Sin;
        double c1 = c0 * cd - s0 * sd, s1 = s0 * cd + c0 * sd;
        bool started = false;
        const auto wrapped = [ph](float p) { return PhaseAt(p, ph, Small); };
        const auto advance = [&pos, step] { pos = Advanced(pos, step, Small); };
        int32_t i = 0;
        for (; i + 1 < n; i += 2) {
            started |= step > wrapped(pos);
            o[i] = lo + span * static_cast<float>(0.5 - 0.5 * c0);
            advance();
            started |= step > wrapped(pos);
            o[i + 1] = lo + span * static_cast<float>(0.5 - 0.5 * c1);
            advance();
            const double n0 = c0 * cd2 - s0 * sd2, n1 = c1 * cd2 - s1 * sd2;
            s0 = s0 * cd2 + c0 * sd2;
            s1 = s1 * cd2 + c1 * sd2;
            c0 = n0;
            c1 = n1;
        }
        if (i < n) {
            started |= step > wrapped(pos);
            o[i] = lo + span * static_cast<float>(0.5 - 0.5 * c0);
            advance();
        }
        Pos = pos;
        if (started) trig.Pvalue[0] = 1;
    }
    float FRotationStep = std::numeric_limits<float>::quiet_NaN();
    double FRotationCos = 1, FRotationSin = 0, FRotation2Cos = 1, FRotation2Sin = 0;
    // One period lasts DurMs (the synchro's durations); none for a duration of 0.
    void SetFreqFromDuration(float DurMs) {
        if (DurMs > 0 && 1000.0f / DurMs != Freq->EVT->GetValue()) Freq->SetValue(1000.0f / DurMs, false);
    }
    TuFader* Value(const std::string& Capt, float V) {
        TuFader* f = TuFader::CreateFloatValue<TuOpFader>(this, Capt, 0, 0, "", "%g");
        registerControl(f, true, true, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetValueNoCallBack(V);
        f->DefaultValue = V;
        return f;
    }
};

} // namespace

void LFOKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(MakeKind<TpgData_Generator_LFO>(84, "TpgData_Generator_LFO"));
}

} // namespace tarvo
