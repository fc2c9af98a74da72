// The ramp and grain generators. The ramp runs linearly up, down, or up and
// back down between "min" and "max" over "width" ms, started by a trigger,
// looping, or on the cycle, bar, beat, eighth or sixteenth of the patch's
// synchro. The grain writes raised-cosine grains, one value a sample, on a
// trigger or at random moments ("random cloud").
//
// Direct callbacks change the ramp's bounds and step and the grain's flags;
// the values they share with the block are atomics, and the grain's length
// and density wait for the moment between two grains.
#include <algorithm>
#include <atomic>
#include <cmath>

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

// The values are the item indexes of the "type" box, so their order has to match its list
// "up,down,up-down".
enum TRampType { rtUp = 0, rtDown = 1, rtUpDown = 2 };
// Item indexes of the ramp's "synchro" box, in the order of its list. CalcRampIncrement and
// Process both switch on them.
enum TRampSync { rsTrigger = 0, rsLoop = 1, rsCycle = 2, rsBar = 3, rsBeat = 4, rsEighth = 5, rsSixteenth = 6 };

// A number field that works as inlet and outlet and calls the module back directly. The start
// value is set without a callback, as the module's other controls may not be made yet.
TuFader* UnlimitedValue(TuModule& M, const std::string& Capt, float V) {
    TuFader* f = TuFader::CreateFloatValue<TuOpFader>(&M, Capt, 0, 0, "", "%g");
    M.registerControlDirectCallBack(f, true, true, true);
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->SetValueNoCallBack(V);
    f->DefaultValue = V;
    return f;
}

TuFader* BlockOutlet(TuModule& M, bool Unlimited) {
    TuFader* f = TuFader::CreateArrayValue<TuOpFader>(&M, "out", 0, 0, "", "%g");
    M.registerControlNoCallBack(f, false, true, true);
    if (Unlimited) f->EVT->MinMaxNoLimit = LongBoolTrue;
    // Room for one value a sample of the block, and at least one value whatever the block size.
    // The modules set the length in use in each block.
    f->EVT->setMaxLen(std::max<int32_t>(TarvoSettings.BLOC, 1));
    f->EVT->setLen(1);
    M.SetSeparator(f, true, "");
    return f;
}

// Process moves the state from stNone to stPlay when a start is due, and from there to stPlaying
// within the same block. The ramp falls back to stNone at its end unless it loops. The callbacks
// never touch the state: they change the bounds, the step and the current value, which Process
// reads at its next block.
class TpgData_Generator_Ramp : public TuModule {
  public:
    using TuModule::TuModule;

    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        CreateOnOff();
        SetTerm(OnOff, true, false, false);
        DataOutFdr = BlockOutlet(*this, false);
        widthFdr = TuFader::CreateFloatSlider<TuOpFader>(this, "width", 0, 0, "ms", "%.2f");
        registerControlDirectCallBack(widthFdr, true, false, true);
        widthFdr->SetMinMax(0, 500000);
        widthFdr->LogScale = lsLog;
        widthFdr->SetValueNoCallBack(500);
        widthFdr->DefaultValue = 500;
        minValueFdr = UnlimitedValue(*this, "min", 0);
        maxValueFdr = UnlimitedValue(*this, "max", 1);
        typeLB = TuListBox::CreateComboBox(this, "type", 0, 0, "up,down,up-down");
        registerControlDirectCallBack(typeLB, true, false, true);
        typeLB->setItemIndex(rtUp);
        synchro = TuListBox::CreateComboBox(this, "synchro", 0, 0, "trigger input,loop,cycle,bar,beat,8th,16th");
        registerControlDirectCallBack(synchro, true, false, true);
        synchro->SavedName = "sync";
        synchro->setItemIndex(rsLoop);
        returnToInitialValue = TuSwitch::CreateRightLed<TuOpSwitch>(this, "return to initial value", 0, 0);
        registerControlNoCallBack(returnToInitialValue, true, false, false);
        returnToInitialValue->SetValueNoCallBack(1);
        returnToInitialValue->DefaultValue = 1;
        GenerateBtn = TuButton::CreateButton<TuOpButton>(this, "trigger in", 0, 0, false);
        registerControlDirectCallBack(GenerateBtn, true, false, true);
        GenerateBtn->SavedName = "generate";
        RestartBtn = TuButton::CreateButton<TuOpButton>(this, "restart", 0, 0, false);
        registerControlDirectCallBack(RestartBtn, true, false, true);
        Trigger = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger out", 0, 0);
        registerControlNoCallBack(Trigger, false, true, true);
        Trigger->SavedName = "tick";
        IsPlaying = TuSwitch::CreateActivityLed<TuOpSwitch>(this, "is playing", 0, 0);
        registerControlNoCallBack(IsPlaying, false, true, true);
        IsPlaying->SetEditEnabled(false);
        // Needs the width, the bounds and the "synchro" box, so it comes after all of them.
        CalcRampIncrement();
        audioRate = TuSwitch::CreateRightLed<TuOpSwitch>(this, "audio rate", 0, 0);
        registerControlNoCallBack(audioRate, true, false, true);
        audioRate->SetValueNoCallBack(1);
        audioRate->DefaultValue = 1;
        tagSynchro = stNone;
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // The last made of the controls compared below: once it exists, the others do too.
        // Callbacks that come earlier go to the base.
        if (!RestartBtn) return TuModule::CallBack(Sender, Msg, WParam, LParam);
        if (WParam == widthFdr->CallBackID ||
            WParam == minValueFdr->CallBackID || WParam == maxValueFdr->CallBackID ||
            WParam == typeLB->CallBackID)
            CalcRampIncrement();
        else if (WParam == RestartBtn->CallBackID)
            RestartRamp();
        else if (WParam != synchro->CallBackID && WParam != GenerateBtn->CallBackID)
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    void SetSamplerate(double ASampleRate) override {
        TuModule::SetSamplerate(ASampleRate);
        CalcRampIncrement();
    }
    // The increment is kept per sample and so does not depend on the block size; only the outlet's
    // room does.
    void SetBlocSize(int32_t ASize) override {
        TuModule::SetBlocSize(ASize);
        if (DataOutFdr) DataOutFdr->EVT->setMaxLen(std::max<int32_t>(TarvoSettings.BLOC, 1));
    }

    // Takes the bounds and the width into minVal, maxVal and the step per sample. From 0 to 1 over
    // 500 ms at 44100 Hz the step is 1 / 22050, about 0.000045. A width of 0 gives a step of 0
    // rather than a division by zero.
    void CalcRampIncrement() {
        if (!widthFdr || !synchro) return;
        const TSynchroRef sync = GetSynchro(*this);
        const float a = minValueFdr->EVT->GetValue(), b = maxValueFdr->EVT->GetValue();
        // Sorted, so that "min" may stand above "max": std::clamp in Process needs its lower bound
        // first.
        minVal.store(std::min(a, b), std::memory_order_relaxed);
        maxVal.store(std::max(a, b), std::memory_order_relaxed);
        if (sync) {
            TuSynchroPanel& s = *sync.Sync;
            const float barLen = SynchroValue(s.BarLengthFader);
            // A bar's duration divided by its length gives the beat: 2000 ms over 4 makes 500 ms,
            // hence 250 for an eighth and 125 for a sixteenth. A length of 0 gives a beat of 0.
            const float beat = barLen != 0 ? SynchroValue(s.BarDurationFader) / barLen : 0.0f;
            // In the synced modes "width" is overwritten with the synchro's duration. It is set
            // without a callback, because the callback of "width" calls this method again.
            switch (synchro->getItemIndex()) {
            case rsCycle:
                widthFdr->SetValueNoCallBack(SynchroValue(s.CycleDurationFader));
                break;
            case rsBar:
                widthFdr->SetValueNoCallBack(SynchroValue(s.BarDurationFader));
                break;
            case rsBeat:
                widthFdr->SetValueNoCallBack(beat);
                break;
            case rsEighth:
                widthFdr->SetValueNoCallBack(beat / 2);
                break;
            case rsSixteenth:
                widthFdr->SetValueNoCallBack(beat / 4);
                break;
            default:
                break;
            }
        }
        const double w = widthFdr->EVT->GetValue();
        const double inc = w > 0 ? (static_cast<double>(maxVal) - minVal) / (TarvoSettings.SampleRate * w / 1000.0)
                                 : 0.0;
        incrementAudioRate.store(static_cast<float>(inc), std::memory_order_relaxed);
    }

    // Moves the current value only. A ramp that is running goes on from there, while one that has
    // stopped is not started.
    void RestartRamp() {
        curVal.store(typeLB->getItemIndex() == rtDown ? maxVal.load() : minVal.load(), std::memory_order_relaxed);
    }

    void Process() override {
        TEVT& out = *DataOutFdr->EVT;
        if (OnOff && OnOff->EVT->GetValue() == 0.0f) {
            out.SetNULL();
            return;
        }
        out.setLen(1);
        const int32_t mode = synchro->getItemIndex();
        bool start = false;
        {
            // The reference lives in this inner scope only and is gone before CalcRampIncrement
            // below takes its own.
            const TSynchroRef sync = GetSynchro(*this);
            TEVT& gen = *GenerateBtn->EVT;
            switch (mode) {
            case rsTrigger:
                start = gen.GetValue() == 1.0f;
                break;
            case rsLoop:
                // True in the first block and after a stop. A looping ramp then stays in stPlaying
                // and wraps by itself in the loops below.
                start = tagSynchro != stPlaying;
                break;
            case rsCycle:
                // The cycle led lights at each bar, as the next case uses it. A cycle begins at
                // the one where the position is 1.
                start = sync && SynchroLedOn(sync->CycleLed) && SynchroValue(sync->CyclePositionFader) == 1.0f;
                break;
            case rsBar:
                start = sync && SynchroLedOn(sync->CycleLed);
                break;
            case rsBeat:
                start = sync && SynchroLedOn(sync->BarLed);
                break;
            case rsEighth:
                start = sync && SynchroLedOn(sync->EightLed);
                break;
            case rsSixteenth:
                start = sync && SynchroLedOn(sync->SixteenLed);
                break;
            default:
                break;
            }
            // The button is lowered once read, so that one press starts one ramp. Loop mode lowers
            // it too, without using it.
            if ((mode == rsTrigger || mode == rsLoop) && gen.Flen > 0 && gen.Pvalue[0] != 0) {
                gen.Own();
                gen.Pvalue[0] = 0;
            }
        }
        if (start) {
            tagSynchro = stPlay;
            // Done at each start, so that a synced ramp takes the synchro's duration of the
            // moment. The step and the bounds are loaded after this for the same reason.
            CalcRampIncrement();
        }
        const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
        const bool audio = audioRate->EVT->GetValue() == 1.0f;
        // Never more values than the outlet has room for, even if the block size and the buffer
        // differ.
        const int32_t n = audio ? std::min(B, out.StorageLen()) : 1;
        const float inc = incrementAudioRate.load(std::memory_order_relaxed);
        // Without "audio rate" a single value stands for the block, so it moves by a whole block's
        // worth of steps at once.
        const float step = audio ? inc : inc * static_cast<float>(TarvoSettings.BLOCF);
        const float lo = minVal.load(std::memory_order_relaxed), hi = maxVal.load(std::memory_order_relaxed);
        const int32_t type = typeLB->getItemIndex();
        TEVT& trig = *Trigger->EVT;
        trig.setLen(1);
        float cur = curVal.load(std::memory_order_relaxed);
        // A start sets the value back to the ramp's beginning even when the last ramp is still
        // running, and raises "trigger out". Only up-down needs its direction reset here; the
        // other two types get theirs below.
        if (tagSynchro == stPlay) {
            cur = type == rtDown ? hi : lo;
            if (type == rtUpDown) direction = 1;
            tagSynchro = stPlaying;
            trig.Pvalue[0] = 1;
            Trigger->Flash();
        } else {
            trig.Pvalue[0] = 0;
        }
        if (tagSynchro != stNone) {
            // Set in every block, so that a change between up and down takes hold while the ramp
            // plays. Up-down keeps the direction from one block to the next.
            if (type == rtUp) direction = 1;
            if (type == rtDown) direction = -1;
            IsPlaying->EVT->Pvalue[0] = 1;
            out.setLen(n);
            const bool loop = mode == rsLoop;
            // The direction is tested once a block. When an up-down ramp turns in mid-block, the
            // value rests at the bound for the remaining samples and moves the other way from the
            // next block on.
            if (direction == 1) {
                for (int32_t i = 0; i < n; ++i) {
                    // The end is seen on the sample after the one that reached it, so the bound
                    // itself is always put out. Looping from 0 to 1 with a step of 0.4, the values
                    // after a start are 0.4, 0.8, 1, 0, 0.4. Once stopped, the rest of the loop
                    // repeats the bound.
                    if (cur >= hi || tagSynchro == stNone) {
                        if (type == rtUpDown) {
                            cur = hi;
                            direction = -1;
                        } else {
                            trig.Pvalue[0] = 1;
                            Trigger->Flash();
                            if (loop)
                                cur = lo;
                            else
                                tagSynchro = stNone;
                        }
                    } else {
                        cur += step;
                    }
                    // Cuts the overshoot of the last step, and also brings the value back in range
                    // when "min" or "max" moved during the ramp.
                    cur = std::clamp(cur, lo, hi);
                    out.Pvalue[i] = cur;
                }
            } else {
                for (int32_t i = 0; i < n; ++i) {
                    if (cur <= lo || tagSynchro == stNone) {
                        if (type == rtUpDown) {
                            // For up-down the ramp ends at the bottom, not at the top. The
                            // direction is turned up again in both cases, and "trigger out" is not
                            // raised here, unlike for the other types.
                            if (!loop) tagSynchro = stNone;
                            cur = lo;
                            direction = 1;
                        } else {
                            trig.Pvalue[0] = 1;
                            Trigger->Flash();
                            if (loop)
                                cur = hi;
                            else
                                tagSynchro = stNone;
                        }
                    } else {
                        cur -= step;
                    }
                    cur = std::clamp(cur, lo, hi);
                    out.Pvalue[i] = cur;
                }
            }
        }
        // Kept before the return to the initial value below, which changes the outlet alone. The
        // next start sets its own value anyway.
        curVal.store(cur, std::memory_order_relaxed);
        // Also reached in the block in which the ramp ends. The outlet goes back to one value,
        // which in trigger mode with "return to initial value" on is where the ramp begins: the
        // upper bound for down, the lower one otherwise.
        if (tagSynchro == stNone) {
            out.setLen(1);
            IsPlaying->EVT->Pvalue[0] = 0;
            if (returnToInitialValue->EVT->GetValue() == 1.0f && mode == rsTrigger)
                out.Pvalue[0] = type == rtDown ? hi : lo;
        }
    }

    TuListBox *typeLB = nullptr, *synchro = nullptr;
    TuFader *minValueFdr = nullptr, *maxValueFdr = nullptr, *DataOutFdr = nullptr, *widthFdr = nullptr;
    TuButton *RestartBtn = nullptr, *GenerateBtn = nullptr;
    TuSwitch *returnToInitialValue = nullptr, *IsPlaying = nullptr, *Trigger = nullptr, *audioRate = nullptr;
    // stPlay lasts from the decision to start until the first value is set, within one call of
    // Process.
    TPlayState tagSynchro = stNone;
    // 1 while the value rises, -1 while it falls.
    int32_t direction = 1;
    // curVal is written by Process and by the "restart" callback, the other three by
    // CalcRampIncrement, which runs from callbacks as well as from the block.
    std::atomic<float> curVal{0}, incrementAudioRate{0}, minVal{0}, maxVal{1};
};

// A grain goes from etWait to etDebut, then etgaussian, and back to etWait.
enum TGrainState { etWait = 0, etgaussian = 1, etMonte = 2, etenHaut = 3, etDescente = 4, etDebut = 5 };

// The callbacks leave requests in atomic flags, and Process takes them up when the grain's state
// allows it. The state and the sample counter live across blocks, so a grain may be longer than a
// block or begin anywhere within one.
class TpgData_Generator_Grain : public TuModule {
  public:
    using TuModule::TuModule;

    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        CreateOnOff();
        SetTerm(OnOff, true, false, false);
        DataOut = BlockOutlet(*this, true);
        minval = UnlimitedValue(*this, "min", 0);
        maxval = UnlimitedValue(*this, "max", 1);
        large = TuFader::CreateFloatSlider<TuOpFader>(this, "large", 0, 0, "ms", "%.2f");
        registerControlDirectCallBack(large, true, false, true);
        large->SetMinMax(0.022675737f, 10000);
        large->LogScale = lsLog;
        large->SetValueNoCallBack(200);
        large->DefaultValue = 200;
        Density = TuFader::CreateIntSlider<TuOpFader>(this, "density", 0, 0, "hpm");
        registerControl(Density, true, false, true);
        Density->SetMinMax(0, 100000);
        Density->LogScale = lsLog;
        Density->SetValueNoCallBack(100);
        Density->DefaultValue = 100;
        SynchroMode = TuListBox::CreateComboBox(this, "synchro", 0, 0, "trigger input,random cloud");
        registerControlDirectCallBack(SynchroMode, true, false, true);
        SynchroMode->SavedName = "mode";
        SynchroMode->setItemIndex(0);
        Generate = TuButton::CreateButton<TuOpButton>(this, "trigger in", 0, 0, false);
        registerControlDirectCallBack(Generate, true, false, true);
        peakTrigger = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger out", 0, 0);
        registerControlNoCallBack(peakTrigger, false, true, true);
        peakTrigger->SavedName = "peak";
        Etat = etWait;
        // Last, since it reads both "large" and "density".
        CalcGrainParams();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (!Generate) return TuModule::CallBack(Sender, Msg, WParam, LParam);
        if (WParam == minval->CallBackID || WParam == maxval->CallBackID) {
            // The bound being moved stops at the other one. With "max" at 1, a "min" of 3 becomes
            // 1; the difference is then 0, and Sub takes 0.01 so that a grain keeps some height.
            const float a = minval->EVT->GetValue(), b = maxval->EVT->GetValue();
            if (WParam == minval->CallBackID && a > b) minval->SetValueNoCallBack(b);
            if (WParam == maxval->CallBackID && b < a) maxval->SetValueNoCallBack(a);
            const float d = maxval->EVT->GetValue() - minval->EVT->GetValue();
            Sub.store(d > 0 ? d : 0.01f, std::memory_order_relaxed);
        } else if (WParam == large->CallBackID || WParam == Density->CallBackID) {
            // Only asked for here: a new length in the middle of a grain would make its curve
            // jump.
            InitGaussParamAsked.store(true, std::memory_order_release);
        } else if (WParam == Generate->CallBackID) {
            // In "random cloud" mode a press is ignored, as the grains start by chance there.
            if (SynchroMode->getItemIndex() == 0) PlayAsked.store(true, std::memory_order_release);
        } else if (WParam != SynchroMode->CallBackID) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void SetSamplerate(double ASampleRate) override {
        TuModule::SetSamplerate(ASampleRate);
        if (large) CalcGrainParams();
    }
    void SetBlocSize(int32_t ASize) override {
        TuModule::SetBlocSize(ASize);
        if (DataOut) DataOut->EVT->setMaxLen(std::max<int32_t>(TarvoSettings.BLOC, 1));
    }

    // Turns the controls into sample counts. At 44100 Hz a "large" of 200 ms is 8820 samples, and
    // a density of 100 gives 441000 / 100 = 4410 as the range of the random draw.
    void CalcGrainParams() {
        const double sr = TarvoSettings.SampleRate;
        KRBig = static_cast<float>(10.0 * sr);
        datawidth = static_cast<float>(large->EVT->GetValue() * sr / 1000.0);
        const float d = Density->EVT->GetValue();
        // A density of 0 gives 0, which Process takes as no random start. Below 1 it counts as 1,
        // and the limit of 2.0e9 keeps the result within 32 bits.
        probabilite = d > 0 ? static_cast<int32_t>(std::min(2.0e9, std::trunc(double(KRBig) / std::max(d, 1.0f)))) : 0;
    }

    void Process() override {
        TEVT& out = *DataOut->EVT;
        if (OnOff && OnOff->EVT->GetValue() == 0.0f) {
            out.SetNULL();
            return;
        }
        TEVT& trig = *peakTrigger->EVT;
        trig.setLen(1);
        // Lowered first, so that the trigger lasts for the block in which a grain is fired.
        trig.Pvalue[0] = 0;
        const bool cloud = SynchroMode->getItemIndex() == 1;
        // In trigger mode a new press cuts the running grain and begins another at once. A press
        // still pending when the mode became "random cloud" waits until the grain is over.
        if (PlayAsked.load(std::memory_order_acquire) && (Etat == etWait || !cloud)) {
            Etat = etDebut;
            PlayAsked.store(false, std::memory_order_relaxed);
            Fire(trig);
        }
        // After the trigger, so that a grain just asked for already has the new length. In etDebut
        // the samples are not yet being counted, so the change is as harmless there as in etWait.
        if (InitGaussParamAsked.load(std::memory_order_acquire) && (Etat == etWait || Etat == etDebut)) {
            CalcGrainParams();
            InitGaussParamAsked.store(false, std::memory_order_relaxed);
        }
        const int32_t n = std::min(std::max<int32_t>(1, TarvoSettings.BLOC), out.StorageLen());
        out.setLen(n);
        const float lo = minval->EVT->GetValue();
        const float sub = Sub.load(std::memory_order_relaxed);
        // The top of the density's range: a new grain starts as soon as one ends, without a draw.
        const bool always = Density->EVT->GetValue() == 100000.0f;
        for (int32_t i = 0; i < n; ++i) {
            switch (Etat) {
            case etWait:
                out.Pvalue[i] = lo;
                // One draw for each waiting sample, and none while a grain sounds. The range must
                // be above 1 for a draw to be able to give 1.
                if (cloud && (always || (probabilite > 1 && Random(probabilite) == 1))) {
                    Etat = etDebut;
                    Fire(trig);
                }
                break;
            // One sample at the lower bound between the decision and the curve, where the counter
            // is reset.
            case etDebut:
                Etat = etgaussian;
                Compteur = 0;
                out.Pvalue[i] = lo;
                break;
            case etgaussian:
                out.Pvalue[i] = lo + sub * HannWindowValue(Compteur, datawidth);
                Compteur += 1;
                // The length may be fractional, hence the comparison with >=: for 882.5 the
                // counter runs from 0 to 882, which makes 883 samples.
                if (Compteur >= datawidth) Etat = etWait;
                break;
            default:
                break; // states the grain never enters write nothing
            }
        }
    }

    // A raised cosine: 0 at i = 0, 0.5 at a quarter of n, 1 at half. A length below one sample
    // gives 1, so that such a grain is a single sample at full height instead of nothing.
    static float HannWindowValue(float i, float n) {
        if (n < 1) return 1;
        return 0.5f - 0.5f * std::cos(6.2831855f * i / n);
    }

    TuFader *DataOut = nullptr, *minval = nullptr, *maxval = nullptr, *large = nullptr, *Density = nullptr;
    TuButton* Generate = nullptr;
    TuListBox* SynchroMode = nullptr;
    TuSwitch* peakTrigger = nullptr;
    TGrainState Etat = etWait;
    std::atomic<bool> PlayAsked{false}, InitGaussParamAsked{false};
    // The height of a grain above "min", always above 0.
    std::atomic<float> Sub{1};
    // datawidth is the grain's length in samples and Compteur the samples of it already written;
    // KRBig is ten times the sample rate.
    float datawidth = 1, Compteur = 0, KRBig = 441000;
    int32_t probabilite = 0;

  private:
    // Called when a grain is decided on, so "trigger out" marks its start and not its highest
    // point.
    void Fire(TEVT& trig) {
        trig.Pvalue[0] = 1;
        peakTrigger->Flash();
    }
};

} // namespace

void RampGrainKinds(std::vector<TModuleKind>& Out) {
    // The line that follows copies Out.back(), so it must come directly after this one; with
    // another kind added between them, number 200 would stand for that kind.
    AddKind<TpgData_Generator_Ramp>(Out, {304, "TpgData_Generator_Ramp", "Ramp", "Generators"});
    // An older number of the same module.
    Out.push_back(OlderNumberKind(Out.back(), 200));
    AddKind<TpgData_Generator_Grain>(Out, {65, "TpgData_Generator_Grain", "Grain", "Generators"});
}

} // namespace tarvo
