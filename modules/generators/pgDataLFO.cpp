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

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/base/uBlockLoops.h"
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

// The phase of position P shifted by Ph, in [0, 1). Small: a step below a
// period and a phase within one (the usual case), where the fractional part
// is one comparison each way, the same value as the general form.
[[gnu::always_inline]] inline float PhaseAt(float P, float Ph, bool Small) {
    // Both ways add a whole (1, -1 or 0) to every sum, so that a block of
    // them runs over whole vectors.
    float x = P + Ph;
    x += x < 0 ? 1.0f : 0.0f;
    if (Small) {
        // A sum just below 0 rounds to 1 when 1 is added: its fractional
        // part, as in the general form, is 0.
        x += x >= 1 ? -1.0f : 0.0f;
    } else {
        x -= std::trunc(x);
    }
    return x;
}

// The position of sample I of a block that starts at P0 and steps by Step:
// the fractional part of P0 + I Step, rounded once rather than once a step,
// so that no sample waits on the one before. (Small: Step below 1 and I
// within a block, where the whole part fits an integer.)
[[gnu::always_inline]] inline float PositionAt(float P0, float Step, int32_t I, bool Small) {
    const float p = P0 + float(I) * Step;
    return p - (Small ? float(int32_t(p)) : std::trunc(p));
}

// 1 - (1 + cos 2 pi x) / 2 = sin^2 (pi a), a = min(x, 1 - x): the sine of
// pi r by its series to r^9 (r^11 / 11! pi^11 below 1e-8 at pi r = pi / 4)
// for a up to a quarter, and 1 - sin^2 (pi (1/2 - a)) above. Within 1.9e-7 of
// the exact value over the period (a cosine and the sum in single precision
// come to 2.2e-7), exactly 0 at a period's start and 1 at its middle.
[[gnu::always_inline]] inline float RaisedCosine(float x) {
    // The halves differ in a whole and a sign only (1/2 - a or 0 + a, 1 - v^2
    // or 0 + v^2), so that both are one sum the compiler runs over whole vectors.
    const float a = std::min(x, 1 - x);
    const bool high = a > 0.25f;
    const float whole = high ? 1.0f : 0.0f, sign = high ? -1.0f : 1.0f;
    const float r = 0.5f * whole + sign * a, u = r * r;
    // The series in u in two halves that do not wait on each other.
    const float u2 = u * u;
    const float p = (3.14159274f - 5.16771269f * u) + u2 * ((2.55016398f - 0.599264503f * u) + 0.0821458846f * u2);
    const float v = r * p, v2 = v * v;
    return whole + sign * v2;
}

// The wave forms of the phase alone.
template <uint8_t Type> [[gnu::always_inline]] inline float PhaseWave(float x) {
    if constexpr (Type == lfoSine) return RaisedCosine(x);
    if constexpr (Type == lfoTriangle) return 1.0f - std::fabs(2.0f * x - 1.0f);
    if constexpr (Type == lfoRectangle) return x >= 0.5f ? 1.0f : 0.0f;
    if constexpr (Type == lfoSawTooth) return x;
    if constexpr (Type == lfoSawToothInv) return 1.0f - x;
    return 0.0f;
}

// A block of a wave of the phase alone in one pass over whole vectors: O[i]
// := Lo + Span w(x_i), x_i the shifted phase of sample i; whether a period
// starts in the block. For a step below a period and a phase within one.
// Unshifted (a phase of 0), the phase is the position as it is.
template <uint8_t Type, bool Shifted>
[[gnu::always_inline]] inline bool PhaseBlock(float* O, int32_t N, float P0, float Step, float Ph, float Lo,
                                              float Span) {
    int32_t started = 0;
    for (int32_t i = 0; i < N; ++i) {
        const float p = PositionAt(P0, Step, i, true);
        const float x = Shifted ? PhaseAt(p, Ph, true) : p;
        started |= int32_t(Step > x);
        O[i] = Lo + Span * PhaseWave<Type>(x);
    }
    return started != 0;
}

template <bool Shifted>
[[gnu::always_inline]] inline bool PhaseBlocksOf(uint8_t Type, float* O, int32_t N, float P0, float Step, float Ph,
                                                 float Lo, float Span) {
    switch (Type) {
    case lfoSine: return PhaseBlock<lfoSine, Shifted>(O, N, P0, Step, Ph, Lo, Span);
    case lfoTriangle: return PhaseBlock<lfoTriangle, Shifted>(O, N, P0, Step, Ph, Lo, Span);
    case lfoRectangle: return PhaseBlock<lfoRectangle, Shifted>(O, N, P0, Step, Ph, Lo, Span);
    case lfoSawTooth: return PhaseBlock<lfoSawTooth, Shifted>(O, N, P0, Step, Ph, Lo, Span);
    default: return PhaseBlock<lfoSawToothInv, Shifted>(O, N, P0, Step, Ph, Lo, Span);
    }
}

// The choice of wave made once for the block. Built for the baseline
// processor and for one with AVX2 and FMA: eight lanes in place of four, and
// the products and sums fused, each rounded once in place of twice, so that
// the values are as close or closer (within 1.9e-7 both).
[[gnu::always_inline]] inline bool PhaseBlocks(uint8_t Type, float* O, int32_t N, float P0, float Step, float Ph,
                                               float Lo, float Span) {
    if (Ph != 0) return PhaseBlocksOf<true>(Type, O, N, P0, Step, Ph, Lo, Span);
    return PhaseBlocksOf<false>(Type, O, N, P0, Step, Ph, Lo, Span);
}
bool PhaseBlocksNarrow(uint8_t Type, float* O, int32_t N, float P0, float Step, float Ph, float Lo, float Span) {
    return PhaseBlocks(Type, O, N, P0, Step, Ph, Lo, Span);
}
[[gnu::target("avx2,fma")]] bool PhaseBlocksWide(uint8_t Type, float* O, int32_t N, float P0, float Step, float Ph,
                                             float Lo, float Span) {
    return PhaseBlocks(Type, O, N, P0, Step, Ph, Lo, Span);
}

class TpgData_Generator_LFO : public TuModule {
  public:
    using TuModule::TuModule;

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
        TakeBlockEvents();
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
        TEVT& out = *OutEvent;
        TEVT& trig = *TriggerEvent;
        trig.Pvalue[0] = 0;
        bool tick = false;
        if (OnOffEvent && OnOffEvent->GetValue() == 0.0f) {
            out.SetNULL();
            return;
        }
        // The synchro, looked up afresh each block, only where one is followed.
        const int32_t mode = TuListBox::ItemIndexOf(*SynchroEvent);
        const TSynchroRef sync = mode >= 1 ? GetSynchro(*this) : TSynchroRef{};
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
        if (AudioRateEvent->GetValue() == 1.0f && type != lfoImpulse) {
            n = std::min(B, out.StorageLen());
            step = inc / static_cast<float>(B);
        }
        out.setLen(n);
        const float lo = MinEvent->GetValue(), hi = MaxEvent->GetValue();
        const float ph = PhaseEvent->GetValue();
        float pos = position.load(std::memory_order_relaxed);
        const float span = hi - lo;
        // Steps below a period with a phase within one (the usual case): the
        // fractional parts are one comparison each, the same values as the
        // general form, and the waves of the phase alone go by whole vectors.
        const bool small = step >= 0 && step < 1 && ph >= -1 && ph <= 1;
        if (small && type != lfoImpulse && type != lfoRandom && type <= lfoSawToothInv) {
            const bool started = blockloops::HasAvx2AndFma()
                                     ? PhaseBlocksWide(type, out.Pvalue, n, pos, step, ph, lo, span)
                                     : PhaseBlocksNarrow(type, out.Pvalue, n, pos, step, ph, lo, span);
            if (started) trig.Pvalue[0] = 1;
        } else {
            const auto run = [&](auto wave) {
                float* o = out.Pvalue;
                bool started = false;
                for (int32_t i = 0; i < n; ++i) {
                    const float x = PhaseAt(PositionAt(pos, step, i, small), ph, small);
                    const bool starts = step > x;
                    started |= starts;
                    o[i] = lo + span * wave(x, starts);
                }
                if (started) trig.Pvalue[0] = 1;
            };
            switch (type) {
            case lfoSine:
            case lfoTriangle:
            case lfoRectangle:
            case lfoSawTooth:
            case lfoSawToothInv:
                run([type](float x, bool) {
                    switch (type) {
                    case lfoSine: return PhaseWave<lfoSine>(x);
                    case lfoTriangle: return PhaseWave<lfoTriangle>(x);
                    case lfoRectangle: return PhaseWave<lfoRectangle>(x);
                    case lfoSawTooth: return PhaseWave<lfoSawTooth>(x);
                    default: return PhaseWave<lfoSawToothInv>(x);
                    }
                });
                break;
            case lfoImpulse:
                run([](float, bool starts) { return starts ? 1.0f : 0.0f; });
                break;
            case lfoRandom:
                run([this](float, bool starts) {
                    if (starts) LastRandomValue = RandomFloat();
                    return LastRandomValue;
                });
                break;
            default:
                run([](float, bool) { return 0.0f; });
                break;
            }
        }
        pos = PositionAt(pos, step, n, small);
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

  protected:
    void ForgetControl(const TuFader* AControl) override {
        TuModule::ForgetControl(AControl);
        if (AControl == OnOff) OnOffEvent = nullptr;
    }

  private:
    // The value events the block reads, taken once the controls are made
    // (a control's event stays its own): the block reads them without the
    // controls' own lines, each control a page of its own that a thousand
    // LFOs would cross every block.
    TEVT *OnOffEvent = nullptr, *SynchroEvent = nullptr, *AudioRateEvent = nullptr, *MinEvent = nullptr,
         *MaxEvent = nullptr, *PhaseEvent = nullptr, *OutEvent = nullptr, *TriggerEvent = nullptr;
    void TakeBlockEvents() {
        OnOffEvent = OnOff ? OnOff->EVT : nullptr;
        SynchroEvent = Synchro->EVT;
        AudioRateEvent = audioRate->EVT;
        MinEvent = minval->EVT;
        MaxEvent = maxval->EVT;
        PhaseEvent = Phase->EVT;
        OutEvent = DataOut->EVT;
        TriggerEvent = restartingTrigger->EVT;
    }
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
    AddKind<TpgData_Generator_LFO>(Out, {84, "TpgData_Generator_LFO", "LFO", "Generators"});
}

} // namespace tarvo
