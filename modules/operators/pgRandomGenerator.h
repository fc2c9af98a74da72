#pragma once
// The random generator module: values between "min" and "max" on each trigger,
// or a random curve that moves to a new random target every "large" ms and is sent
// every "interval" ms or on a beat of the synchro, at control rate (one value
// a block) or audio rate (one a sample), with a matching note-on. "set array"
// (or "repeat size", which fills it) replays a fixed sequence instead of fresh
// random numbers.
//
// The class is public so that the random MIDI modules can derive from it:
// they replace MakeMIDI, which runs after each new value has been drawn into
// "out" and before "trigger out" flashes.
#include <algorithm>
#include <cmath>
#include <string>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uEngineFormat.h"
#include "core/base/uMaths.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

enum TRandomSync { rsTrigger, rsInterval, rsCycle, rsBar, rsBeat, rsEighth, rsSixteenth };

class TpgData_Generator_Random : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        CreateOnOff();
        SetTerm(OnOff, true, false, false);
        DataOut = TuFader::CreateFloatSlider<TuOpFader>(this, "out", 0, 0, "", "%g");
        registerControlNoCallBack(DataOut, false, true, true);
        DataOut->EVT->MinMaxNoLimit = LongBoolTrue;
        DataOut->SetEditEnabled(false);
        DataOut->EVT->setMaxLen(std::max<int32_t>(TarvoSettings.BLOC, 1));
        SetSeparator(DataOut, true, "");
        MIDIOut = TuFader::CreateMIDIFader<TuOpFader>(this, "midi out", 0, 0);
        registerControlNoCallBack(MIDIOut, false, true, true);
        min = Value("min", 0, true);
        max = Value("max", 1, true);
        interval = Slider("interval", 0, 10000, 100, false);
        large = Slider("large", 1, 100000, 200, false);
        Curve = TuListBox::CreateComboBox(this, "curve", 0, 0, "continuous,steps");
        registerControlNoCallBack(Curve, true, false, true);
        Synchro = TuListBox::CreateComboBox(this, "synchro", 0, 0,
                                            "trigger input,regular interval,cycle,bar,beat,8th,16th");
        Synchro->SavedName = "sync";
        registerControlNoCallBack(Synchro, true, false, true);
        Synchro->setItemIndex(rsInterval);
        Generate = TuButton::CreateButton<TuOpButton>(this, "trigger in", 0, 0, false);
        Generate->SavedName = "generate";
        registerControlNoCallBack(Generate, true, false, true);
        NoRepeat = TuSwitch::CreateRightLed<TuOpSwitch>(this, "no repeat", 0, 0);
        registerControlNoCallBack(NoRepeat, true, false, false);
        Trigger = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger out", 0, 0);
        Trigger->SavedName = "send";
        registerControlNoCallBack(Trigger, false, true, true);
        repeatSize = Slider("repeat size", 0, 32, 0, true);
        SetArray = TuFader::CreateArrayValue<TuOpFader>(this, "set array", 0, 0, "", "%g");
        registerControlNoCallBack(SetArray, true, false, true);
        SetArray->EVT->setLen(0);
        audioRate = TuSwitch::CreateRightLed<TuOpSwitch>(this, "audio rate", 0, 0);
        registerControlNoCallBack(audioRate, true, false, true);
        Compteur = static_cast<float>(100000.0 * TarvoSettings.SampleRate / 1000.0);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (min && max && WParam == min->CallBackID) {
            const float v = std::min(min->EVT->GetValue(), max->EVT->GetValue());
            if (v != min->EVT->GetValue()) min->SetValue(v, false);
            DataOut->EVT->FMin = v;
        } else if (min && max && WParam == max->CallBackID) {
            const float v = std::max(min->EVT->GetValue(), max->EVT->GetValue());
            if (v != max->EVT->GetValue()) max->SetValue(v, false);
            DataOut->EVT->FMax = v;
        } else if (repeatSize && SetArray && WParam == repeatSize->CallBackID) {
            InitRepeatArray();
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    // "set array" := "repeat size" fresh values in [0, 1]; none returns to fresh values.
    void InitRepeatArray() {
        const int32_t n = std::clamp(repeatSize->EVT->GetIntegerValue(), 0, 32);
        TEVT& a = *SetArray->EVT;
        a.setLen(n);
        for (int32_t i = 0; i < n; ++i)
            a.Pvalue[i] = RandomFloat();
    }

    void Process() override {
        TEVT& out = *DataOut->EVT;
        if (OnOff && OnOff->EVT->GetValue() == 0.0f) {
            out.SetNULL();
            return;
        }
        const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
        const float lo = min->EVT->GetValue(), hi = max->EVT->GetValue();
        bool send = false;
        const TuSynchroPanel* sync = MasterSynchro();
        switch (Synchro->getItemIndex()) {
        case rsTrigger:
            if (Generate->EVT->GetValue() != 1.0f) {
                Trigger->EVT->Pvalue[0] = 0;
                MIDIOut->EVT->setLen(0);
                return;
            }
            out.setLen(1);
            out.Pvalue[0] = lo + GetRandom() * (hi - lo);
            lastRes = out.Pvalue[0];
            Generate->EVT->Pvalue[0] = 0;
            Sent();
            return;
        case rsInterval:
            send = static_cast<double>(EngineClockMs) >= nextTickPlay;
            break;
        case rsCycle:
            send = sync && LedOn(sync->CycleLed) && sync->CyclePositionFader &&
                   sync->CyclePositionFader->EVT->GetValue() == 1.0f;
            break;
        case rsBar:
            send = sync && LedOn(sync->CycleLed);
            break;
        case rsBeat:
            send = sync && LedOn(sync->BarLed);
            break;
        case rsEighth:
            send = sync && LedOn(sync->EightLed);
            break;
        default:
            send = sync && LedOn(sync->SixteenLed);
            break;
        }
        if (!send) {
            MIDIOut->EVT->setLen(0);
            Trigger->EVT->Pvalue[0] = 0;
            Compteur += static_cast<float>(B);
            Generate->EVT->Pvalue[0] = 0;
            return;
        }
        if (oldNombre == -2.0f) {
            oldNombre = Nombre = lo;
            Init();
        }
        if (audioRate->EVT->GetValue() != 1.0f) {
            if (Compteur + static_cast<float>(B) > Larg) Init();
            out.setLen(1);
            out.Pvalue[0] = oldNombre + coeff * Compteur;
            Compteur += static_cast<float>(B);
        } else {
            out.setLen(B);
            for (int32_t i = 0; i < B; ++i) {
                if (Compteur > Larg) Init();
                Compteur += 1;
                out.Pvalue[i] = std::max(lo, oldNombre + coeff * Compteur);
            }
        }
        lastRes = out.Pvalue[out.Flen - 1];
        Sent();
    }

    // A new segment from where the last one ended to a new random target.
    void Init() {
        const float lo = min->EVT->GetValue(), hi = max->EVT->GetValue();
        Larg = std::max(1.0f, static_cast<float>(large->EVT->GetValue() * TarvoSettings.SampleRate / 1000.0));
        oldNombre = Nombre;
        Nombre = lo + GetRandom() * (hi - lo);
        Compteur = 0;
        coeff = Curve->getItemIndex() == 0 ? (Nombre - oldNombre) / Larg : 0.0f;
    }

    // Fresh in [0, 1], or the next element of "set array", cyclically.
    float GetRandom() {
        const TEVT& a = *SetArray->EVT;
        if (a.Flen <= 0) return RandomFloat();
        RepeatCpt = (RepeatCpt + 1) % a.Flen;
        return a.Pvalue[RepeatCpt];
    }

    // One note-on for the value sent: its place between "min" and "max" when
    // a bound lies outside 0..1, else the value itself, times 127.
    virtual void MakeMIDI() {
        const float lo = min->EVT->GetValue(), hi = max->EVT->GetValue();
        const float o = DataOut->EVT->GetValue();
        const bool scale = lo != hi && (lo < 0 || lo > 1 || hi < 0 || hi > 1);
        const float v = scale ? (o - lo) / (hi - lo) : o;
        const double n = std::nearbyint(127.0 * static_cast<double>(v));
        const uint8_t note = static_cast<uint8_t>(std::isnan(n) ? 0 : std::clamp(n, 0.0, 127.0));
        TEVT& m = *MIDIOut->EVT;
        if (NoRepeat->EVT->GetValue() == 1.0f && note == OldMIDINote) {
            m.setLen(0);
            return;
        }
        OldMIDINote = note;
        m.setLen(1);
        m.SetMIDIArrayValue(0, TMIDI{1, 144, note, 100});
    }

    TuFader *NoRepeat = nullptr, *MIDIOut = nullptr, *SetArray = nullptr, *DataOut = nullptr, *min = nullptr,
            *max = nullptr, *large = nullptr, *interval = nullptr, *repeatSize = nullptr;
    TuButton* Generate = nullptr;
    TuListBox *Synchro = nullptr, *Curve = nullptr;
    TuSwitch *Trigger = nullptr, *audioRate = nullptr;
    float Nombre = -2, Compteur = 0, coeff = 0, oldNombre = -2, Larg = 1, lastRes = 0;
    double nextTickPlay = 0; // engine ms: a float would lose whole milliseconds after hours
    uint8_t OldMIDINote = 255;
    int32_t RepeatCpt = 0;

  private:
    static bool LedOn(const TuSwitch* S) { return S && S->EVT->GetValue() == 1.0f; }
    void Sent() {
        MakeMIDI();
        Trigger->EVT->Pvalue[0] = 1;
        Trigger->Flash();
        nextTickPlay = static_cast<double>(EngineClockMs) + interval->EVT->GetValue();
    }
    TuFader* Value(const std::string& Capt, float V, bool Direct) {
        TuFader* f = TuFader::CreateFloatValue<TuOpFader>(this, Capt, 0, 0, "", "%g");
        registerControl(f, true, true, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetValue(V, false);
        f->DefaultValue = V;
        if (Direct) {
            SetDirectCallBack(*this, f);
            f->CallBackProc = {};
        }
        return f;
    }
    // The time sliders ("ms", fourth-power curve) report nothing; "repeat
    // size" calls back directly.
    TuFader* Slider(const std::string& Capt, float Lo, float Hi, float V, bool Direct) {
        TuFader* f = TuFader::CreateIntSlider<TuOpFader>(this, Capt, 0, 0, Direct ? "" : "ms");
        if (Direct) {
            registerControl(f, true, false, true);
            SetDirectCallBack(*this, f);
            f->CallBackProc = {};
        } else {
            registerControlNoCallBack(f, true, false, true);
            f->LogScale = lsLog;
        }
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    }
};

} // namespace tarvo
