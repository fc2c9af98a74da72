// Dispatchers: one input sent to one of N outputs chosen by the selector
// (numbers and arrays, with or without a cross-fade between two neighbouring
// outputs; texts; MIDI every block; audio with smoothed gains, one gain per
// output from the selector or from an array).
#include <algorithm>
#include <array>

#include "controls/standard/uVuMeter.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uMix.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/mixing/pgSelectorRange.h"

namespace tarvo {

namespace {

// Output arrays are sized from this limit plus one, because outputs are numbered from 1 and slot 0
// stays unused.
inline constexpr int32_t DispatchMaxOutputs = 64;
inline constexpr int32_t DispatchMaxChannels = 144;

// Shared part of the dispatchers: it holds the selector, the 1-based output table and the rule
// that turns a selector value into an output number. Derived classes call TakeCount first, since
// the selector range and the number of outputs created both depend on nbFaders.
class TDispatch_Base : public TpgSelectorRangeModule {
  public:
    using TpgSelectorRangeModule::TpgSelectorRangeModule;
    // The limits and default here match those in TakeCount, so the answer is read back under the
    // same rules it was asked with.
    void onQuery() override { AskCount("Dispatch", "Number of outputs", 2, DispatchMaxOutputs, 8); }
    // Slot 0 and the slots above nbFaders stay null, so an index has to pass Picks, or come from a
    // loop over 1 .. nbFaders, before it is dereferenced.
    std::array<TuFader*, DispatchMaxOutputs + 1> Outputs{};
    TuFader* input = nullptr;
    int32_t nbFaders = 0;

  protected:
    int32_t SelectorCount() const override { return nbFaders; }
    // The output count asked (a stored count is kept inside the outlets' capacity).
    void TakeCount() { nbFaders = AnsweredCount(2, DispatchMaxOutputs, 8); }
    // "selector", an integer slider 0 .. N - 1 that calls back at once.
    void AddSelector() {
        Select = TArrTerm(*this, IntSlider(*this, "selector"), true, false)
                     .SavedAs("select")
                     .Range(0, float(nbFaders - 1))
                     .Direct();
    }
    // Output k (1-based): captioned from 0, saved from 1.
    void AddOutputs(const std::string& Prefix, TuFader* (*Make)(TuModule&, const std::string&)) {
        for (int32_t k = 1; k <= nbFaders; ++k) {
            TArrTerm t(*this, Make(*this, Prefix + std::to_string(k - 1)), false, true);
            t.SavedAs(Prefix + std::to_string(k)).Unbounded();
            Outputs[size_t(k)] = t;
        }
    }
    // The selector at 0 (with recording).
    void Finish() { Select->SetValue(0, true); }
    // The 1-based output the selector picks (outside 1 .. N picks none).
    int64_t SelectedTrunc() const { return TruncSel(Select->EVT->GetValue()) + Offset(); }
    // Ids 0 and 1 are accepted on top of what the parent accepts. The MIDI and audio kinds narrow
    // this, because their signal is moved in Process rather than in Compute.
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return WParam == 0 || WParam == 1 || TpgSelectorRangeModule::IsTrigger(WParam, LParam);
    }
    // Guards each use of a computed output number; with 8 outputs, 0 and 9 are refused and nothing
    // is written.
    bool Picks(int64_t k) const { return k >= 1 && k <= nbFaders; }
};

TuFader* FloatOut(TuModule& M, const std::string& Capt) {
    return FloatField(M, Capt);
}
TuFader* TextOut(TuModule& M, const std::string& Capt) {
    return TuFader::CreateTextField(&M, Capt, "", 0, 0);
}
TuFader* MIDIOut(TuModule& M, const std::string& Capt) {
    return TuFader::CreateMIDIFader(&M, Capt, 0, 0);
}

// Copies the input to the picked output on each trigger. The "set to 0" switch decides whether the
// other outputs are cleared or keep the last value they received.
class TpgData_Mix_Dispatch : public TDispatch_Base {
  public:
    using TDispatch_Base::TDispatch_Base;
    void CreateControls() override {
        TakeCount();
        Begin();
        SetBackColor(Palette(clDataModuleColor));
        AddSelector();
        input = TArrTerm(*this, FloatField(*this, "in"), true, false).Unbounded().TakesEmpty().Direct();
        AddOutputs("out ", &FloatOut);
        SetToZero = RightLed(*this, "set to 0");
        TArrTerm(*this, SetToZero, true, false, false).Value(1);
        Finish();
    }
    void Compute(intptr_t Id) override {
        if (LegacyRangeChanged(Id)) return;
        // Clearing comes before the copy, so the picked output ends with the input's value and not
        // zero. If the selector picks no output, all of them stay at zero while the switch is on.
        if (SetToZero->EVT->GetValue() == 1.0f)
            for (int32_t k = 1; k <= nbFaders; ++k)
                Outputs[size_t(k)]->EVT->SetToZero();
        const int64_t k = SelectedTrunc();
        if (Picks(k)) input->EVT->copyto(*Outputs[size_t(k)]->EVT);
    }
    TuSwitch* SetToZero = nullptr;
};

// Reuses the controls of the plain dispatcher but shares the input between two neighbouring
// outputs, weighted by the fractional part of the selector.
class TpgData_Mix_Dispatch_crossfade : public TpgData_Mix_Dispatch {
  public:
    using TpgData_Mix_Dispatch::TpgData_Mix_Dispatch;
    void CreateControls() override {
        // Must run first: it creates the Select and SetToZero controls that the next lines modify.
        TpgData_Mix_Dispatch::CreateControls();
        // AddSelector made an integer slider; fractional positions are needed here to fade between
        // outputs.
        Select->IsInteger = 0;
        Select->FormatString = "%.3f";
        SetTerm(SetToZero, false, false, false);
        // The switch is hidden because this class's Compute never reads it: outputs with a zero
        // weight are cleared in any case.
        SetLocation(SetToZero, IsInvisible);
        CalcCoeffs();
    }
    // Splits the shifted selector into a whole part k and a fraction f, giving output k the weight
    // 1 - f and its neighbour f. With a selector of 2.25 and an Offset() of 1, s is 3.25, so
    // output 3 gets 0.75 and output 4 gets 0.25. At the last output the neighbour fails Picks and
    // its share is dropped.
    void CalcCoeffs() {
        Coeffs.fill(0);
        const double s = double(Select->EVT->GetValue()) + Offset();
        const int64_t k = TruncToInt64Sat(s);
        const float f = float(s - double(k));
        if (Picks(k)) Coeffs[size_t(k)] = 1 - f;
        if (Picks(k + 1)) Coeffs[size_t(k + 1)] = f;
    }
    void Compute(intptr_t Id) override {
        if (LegacyRangeChanged(Id)) return;
        CalcCoeffs();
        for (int32_t i = 1; i <= nbFaders; ++i) {
            TEVT& out = *Outputs[size_t(i)]->EVT;
            if (Coeffs[size_t(i)] == 0) {
                out.SetToZero();
            } else {
                // The input is copied first and scaled in the output, so the input itself stays
                // intact for the second output of the fade. A weight of exactly 1 skips the
                // multiplication.
                input->EVT->copyto(out);
                if (Coeffs[size_t(i)] != 1) out.Mult(Coeffs[size_t(i)]);
            }
        }
    }
    std::array<float, DispatchMaxOutputs + 1> Coeffs{};
};

class TpgString_Mix_Dispatch : public TDispatch_Base {
  public:
    using TDispatch_Base::TDispatch_Base;
    void CreateControls() override {
        TakeCount();
        Begin();
        SetBackColor(Palette(clTextModuleColor));
        AddSelector();
        input = TArrTerm(*this, TextOut(*this, "in"), true, false).Unbounded().TakesEmpty().Direct();
        AddOutputs("out ", &TextOut);
        Finish();
    }
    // Only the picked text is written; the other outputs keep the last text they received.
    void Compute(intptr_t Id) override {
        if (LegacyRangeChanged(Id)) return;
        const int64_t k = SelectedTrunc();
        if (Picks(k)) input->EVT->copyto(*Outputs[size_t(k)]->EVT);
    }
};

class TpgMIDI_Mix_Dispatch : public TDispatch_Base {
  public:
    using TDispatch_Base::TDispatch_Base;
    void CreateControls() override {
        TakeCount();
        Begin(true);
        SetBackColor(Palette(clMIDIModuleColor));
        AddSelector();
        input = TArrTerm(*this, MIDIOut(*this, "midi in"), true, false);
        AddOutputs("midi out ", &MIDIOut);
        Finish();
    }
    // The selector is read every block: only the setting recomputes anything.
    bool IsTrigger(intptr_t WParam, intptr_t) const override { return WParam == idLegacySelectorRange; }
    // No MIDI is moved here; the call only lets the parent handle a change of the selector range
    // setting.
    void Compute(intptr_t Id) override { LegacyRangeChanged(Id); }
    void Process() override {
        const int64_t k = int64_t(Select->EVT->GetIntegerValue()) + Offset();
        // Every output is emptied at each block, so events sent in one block are not repeated in
        // the next, and an output that is no longer picked falls silent at once.
        for (int32_t i = 1; i <= nbFaders; ++i)
            Outputs[size_t(i)]->EVT->setLen(0);
        if (Picks(k)) input->EVT->copyto(*Outputs[size_t(k)]->EVT);
    }
};

// Splits the work in two: Compute turns the selector into one target gain per output, and Process
// smooths those gains and applies them to the audio at every block. Coeffs carries the targets
// from one to the other.
class TpgAudio_Mix_Dispatch : public TDispatch_Base {
  public:
    using TDispatch_Base::TDispatch_Base;
    void onQuery() override {
        AskCount("Dispatch", "caption_number_of_channels", 1, DispatchMaxChannels, 2);
        // The trailing true marks the second question, and the same flag is passed to
        // AnsweredCount when this answer is read.
        AskCount("Dispatch", "number of output", 1, DispatchMaxOutputs, 2, true);
    }
    void CreateControls() override {
        nbChannels = AnsweredCount(1, DispatchMaxChannels, 2);
        // An answer of 1 still gives two outputs.
        nbFaders = AnsweredCount(2, DispatchMaxOutputs, 2, true);
        // Asked through a virtual method, so a derived kind can do without the setting.
        HaslegacySelectorInputRange = HasLegacyOption();
        Begin(true);
        SetBackColor(Palette(clAudioModuleColor));
        Select = TArrTerm(*this, FloatSlider(*this, "selector", "%.4f"), true, false)
                     .SavedAs("select")
                     .Range(0, float(nbFaders - 1))
                     .Direct()
                     .Sep("select value");
        // One extra slot lets channel numbers from 1 index the table directly; slot 0 stays null.
        inputs.assign(size_t(nbChannels) + 1, nullptr);
        for (int32_t c = 1; c <= nbChannels; ++c) {
            inputs[size_t(c)] = Meter("in " + std::to_string(c), true);
            if (c == 1) SetSeparator(inputs[1], true, "audio in");
        }
        outputs.assign(size_t(nbFaders) + 1, std::vector<TuVuMeter*>(size_t(nbChannels) + 1, nullptr));
        for (int32_t j = 1; j <= nbFaders; ++j)
            for (int32_t c = 1; c <= nbChannels; ++c) {
                // The character code 64 + j makes a letter from the output number: 1 gives A and 2
                // gives B, so channel 3 of the second output is captioned "out B 3".
                const std::string capt = std::string("out ") + char(64 + j) + " " + std::to_string(c);
                TuVuMeter* m = Meter(capt, false);
                outputs[size_t(j)][size_t(c)] = m;
                // A separator opens each output's group of channels. With a single channel only
                // the first output gets one, as the groups would hold one meter each.
                if (j == 1 && c == 1)
                    SetSeparator(m, true, "audio out");
                else if (c == 1 && nbChannels > 1)
                    SetSeparator(m, true, "");
            }
        Smooth = RightLed(*this, "smooth");
        TArrTerm(*this, Smooth, true, false, false).Value(1).Sep("smoothing");
        for (int32_t j = 1; j <= nbFaders; ++j) {
            // Each gain has its own buffer with room for a whole block, created here so that
            // Process has no need to create one.
            SmoothCoeffs[size_t(j)].create(nullptr, EVTBlockSize());
            SmoothCoeffs[size_t(j)].setLen(1);
        }
        Finish();
        // Adjust runs after the selector exists and before the first gains are read from it, so a
        // derived kind's version of CalcCoeffs finds the control already in its final form.
        Adjust();
        CalcCoeffs();
    }
    // Audio inputs are left out because Process reads them at every block; only the selector and
    // the range setting change the target gains.
    bool IsTrigger(intptr_t WParam, intptr_t) const override {
        return WParam == 0 || WParam == idLegacySelectorRange;
    }
    void Compute(intptr_t Id) override {
        if (LegacyRangeChanged(Id)) return;
        CalcCoeffs();
    }
    // Linear fade: at most one i satisfies i <= s < i + 1, and the gains of i and i + 1 add up to
    // 1. With a selector of 0.25 and an Offset() of 1, s is 1.25, so output 1 gets 0.75 and output
    // 2 gets 0.25. When s is below 1, or at N + 1 and above, all gains stay 0 and the outputs are
    // silent.
    virtual void CalcCoeffs() {
        Coeffs.fill(0);
        const double s = double(Select->EVT->GetValue()) + Offset();
        for (int32_t i = 1; i <= nbFaders; ++i)
            if (s >= i && s < i + 1) {
                const float f = float(s - double(i));
                Coeffs[size_t(i)] = 1 - f;
                if (i < nbFaders) Coeffs[size_t(i + 1)] = f;
            }
    }
    // Returns 0 when the switch is off, and also when the patch has just been activated, so the
    // gains do not glide in from old values at that moment. A null patch counts as not just
    // activated.
    float GetSmooth() {
        if (Smooth->EVT->GetValue() == 0) return 0;
        TuModuleOwner* p = Patch();
        return p && p->PatchJustActivated() ? 0.0f : 0.999f;
    }
    void Process() override {
        const float g = GetSmooth();
        for (int32_t j = 1; j <= nbFaders; ++j) {
            TEVT& gain = SmoothCoeffs[size_t(j)];
            // The length goes back to 1 at each block, because the smoothing call takes the target
            // as a single value in the same buffer that is then used as the gain.
            gain.setLen(1);
            gain.Pvalue[0] = Coeffs[size_t(j)];
            // Called once per output and before the channel loop, so all channels of an output
            // share the same gain curve. OldCoeffs is used nowhere else and holds the smoothing
            // state of each output between blocks.
            SmoothValueToEVTRelative(OldCoeffs[size_t(j)], gain, g);
            for (int32_t c = 1; c <= nbChannels; ++c) {
                TEVT& out = *outputs[size_t(j)][size_t(c)]->EVT;
                // The copy leaves the input unchanged, which matters because each output reads the
                // same inputs in turn.
                inputs[size_t(c)]->EVT->copyto(out);
                out.MultEVTAudio(gain);
            }
        }
    }
    std::vector<std::vector<TuVuMeter*>> outputs; // [output 1..N][channel 1..C]
    std::vector<TuVuMeter*> inputs;               // [channel 1..C]
    int32_t nbChannels = 0;
    std::array<TEVT, DispatchMaxOutputs + 1> SmoothCoeffs;
    std::array<float, DispatchMaxOutputs + 1> Coeffs{}, OldCoeffs{};
    TuSwitch* Smooth = nullptr;

  protected:
    virtual bool HasLegacyOption() const { return true; }
    // What a member changes before the first gains are computed.
    virtual void Adjust() {}

  private:
    TuVuMeter* Meter(const std::string& Capt, bool In) {
        TuVuMeter* m = TuVuMeter::CreateHorPCM(this, Capt, 0, 0);
        m->EVT->ClearAudio();
        m->DontNeedSave = LongBoolTrue;
        // Blocks never call the module: it works in Process.
        registerControlNoCallBack(m, In, !In, true);
        return m;
    }
};

// Replaces the single selector position by an array holding one gain per output, so several
// outputs can sound at once; smoothing and mixing are inherited.
class TpgAudio_Mix_Dispatch_Multi : public TpgAudio_Mix_Dispatch {
  public:
    using TpgAudio_Mix_Dispatch::TpgAudio_Mix_Dispatch;
    // Array elements count from 0 and outputs from 1: with the array 0.5, 1, output 1 gets 0.5 and
    // output 2 gets 1. An empty array silences all outputs. No clearing is needed first, since
    // each gain in use is written, and Offset() plays no part.
    void CalcCoeffs() override {
        const TEVT& a = *Select->EVT;
        for (int32_t i = 1; i <= nbFaders; ++i)
            Coeffs[size_t(i)] = a.Flen > 0 ? a.GetArrayValue(i - 1) : 0.0f;
    }

  protected:
    bool HasLegacyOption() const override { return false; }
    void Adjust() override {
        Select->SetFlowType(ARRAY);
        Select->SetCaption("volume coeff");
        Select->SetMinMax(0, 1);
        Select->EVT->MinMaxNoLimit = LongBoolTrue;
    }
};

} // namespace

// Four kinds share the caption "Dispatch", so the number and the class name are what tell them
// apart.
void DispatchKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgData_Mix_Dispatch>(Out, {266, "TpgData_Mix_Dispatch", "Dispatch", "Flow"});
    AddKind<TpgData_Mix_Dispatch_crossfade>(Out, {637, "TpgData_Mix_Dispatch_crossfade", "Dispatch Crossfade", "Flow"});
    AddKind<TpgString_Mix_Dispatch>(Out, {405, "TpgString_Mix_Dispatch", "Dispatch", "Flow"});
    AddKind<TpgMIDI_Mix_Dispatch>(Out, {613, "TpgMIDI_Mix_Dispatch", "Dispatch", "Flow"});
    AddKind<TpgAudio_Mix_Dispatch>(Out, {403, "TpgAudio_Mix_Dispatch", "Dispatch", "Flow"});
    AddKind<TpgAudio_Mix_Dispatch_Multi>(Out, {674, "TpgAudio_Mix_Dispatch_Multi", "Dispatch Multi", "Flow"});
}

} // namespace tarvo
