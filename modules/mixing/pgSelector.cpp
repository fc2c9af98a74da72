// Selectors and mixers: one of N inputs passed to the output (numbers and
// arrays and colours with a cross-fade between two neighbouring inputs, texts,
// MIDI every block), N inputs added with the weights of a mix values array
// (numbers every block, audio with smoothed gains into M outputs, colours),
// and a colour array dealt out to single colour outlets.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uMix.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/mixing/pgSelectorRange.h"

namespace tarvo {

namespace {

inline constexpr int32_t SelectorMaxInputs = 128;
inline constexpr TAlphaColor OpaqueWhite = 0xFFFFFFFF;

// Out := Out + Add element by element; where Add is the longer array the
// missing elements of Out count as 0 (never what its storage held before).
void AddInto(TEVT& Out, const TEVT& Add) {
    // Growing Out by hand is needed when it already holds an array: {1, 2} plus {10, 20, 30} first
    // becomes {1, 2, 0} and then {11, 22, 30}. An Out of length 0 or 1 goes to AddEVT as it is.
    if (Out.Flen >= 2 && Add.Flen > Out.Flen) {
        const int32_t old = Out.Flen;
        Out.setLen(Add.Flen);
        // Runs to the length Out really has after setLen, not to the length asked for.
        for (int32_t i = old; i < Out.Flen; ++i)
            Out.Pvalue[i] = 0;
    }
    Out.AddEVT(Add);
}

// A colour channel: the sum rounded half to even and kept within 0 .. 255.
uint32_t Channel(double v) {
    if (!(v > 0)) return 0; // negative sums (negative mix values) and NaN give 0
    // The upper limit is applied before the cast, because converting a double that does not fit
    // into uint32_t is undefined. A sum of 318.75 gives 255.
    return uint32_t(std::min(255.0, std::nearbyint(v)));
}
// Shift selects the channel: 24 alpha, 16 red, 8 green, 0 blue.
uint32_t Comp(TAlphaColor c, int Shift) {
    return (c >> Shift) & 0xFF;
}
// Each argument must already lie within 0 .. 255; a larger one would spill into the bits of the
// channel above it. Channel and Comp both deliver values in that range.
TAlphaColor MakeColor(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A colour value: raw ARGB patterns, never clamped, opaque white at creation.
TuFader* ColorValue(TuModule& M, const std::string& Capt) {
    TuFader* f = TuFader::CreateColorFader(&M, Capt, 0, 0);
    // The limits are lifted before the first colour is written, since a bit pattern has no meaning
    // as a number to be clamped.
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->EVT->SetColorValue(OpaqueWhite);
    return f;
}

// Base of the selectors and mixers here. CreateControls builds the selector, inputs and outputs
// once for all of them; a derived kind supplies its terminals through MakeInput and MakeOutput,
// changes the rest in Adjust, and replaces Compute or Process. This class itself works on numbers
// and arrays and recomputes on change, fading between neighbouring inputs by the fraction of the
// selector.
class TpgData_Mix_Selector : public TpgSelectorRangeModule {
  public:
    using TpgSelectorRangeModule::TpgSelectorRangeModule;
    void onQuery() override { AskCount("Selector-Mixer", "Number of inputs", 2, SelectorMaxInputs, 8); }
    void CreateControls() override {
        // A rebuild sets the selector before the kinds' own terminals exist
        // again: nothing computes until the whole module is built.
        FBuilt = false;
        // Makes LoadData set the range from the current counts even for patches that do not need
        // the legacy option.
        FRangeOnEveryLoad = true;
        nbInputs = AnsweredCount(2, SelectorMaxInputs, 8);
        nbOutputs = AnsweredCount(1, SelectorMaxInputs, 1, true);
        Begin();
        SetBackColor(Palette(clDataModuleColor));
        Select = TArrTerm(*this, FloatSlider(*this, "selector", "%.4f"), true, false)
                     .SavedAs("select")
                     .Range(0, float(nbInputs - 1))
                     .Direct();
        inValues.resize(size_t(nbInputs));
        for (int32_t i = 0; i < nbInputs; ++i) {
            TArrTerm t(*this, MakeInput(i), true, false);
            // Captions count from 0 and saved names from 1, so "value in 0" is stored as "val 1".
            // Patches find their values by the saved name, so it must not follow a change of the
            // caption.
            t.SavedAs("val " + std::to_string(i + 1)).Unbounded().TakesEmpty().Direct();
            if (i == 0) t.Sep("inputs");
            inValues[size_t(i)] = t;
        }
        outValues.resize(size_t(nbOutputs));
        for (int32_t i = 0; i < nbOutputs; ++i) {
            TArrTerm t(*this, MakeOutput(), false, true);
            t.Unbounded();
            if (i == 0) t.Sep("outputs");
            outValues[size_t(i)] = t;
        }
        // Scratch event for Compute and Process: an input is copied here before it is scaled, so
        // the input's own event stays unchanged.
        EVTTmp.create(this, 1);
        // Value 1 with the normal offset of 1 gives k = 2, the second input.
        Select->SetValue(1, true);
        // Runs last because the overrides reach into Select, inValues and outValues, which must
        // all exist by now.
        Adjust();
        FBuilt = true;
    }
    // Every change of the selector or an input recomputes; the standard ids go to the module base.
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        // Goes past the range class to TpgArrayModule, because the range class accepts nothing but
        // the legacy option's id and would block changes of the selector and inputs.
        return FBuilt && TpgArrayModule::IsTrigger(WParam, LParam);
    }
    void Compute(intptr_t Id) override {
        // No return here: the option also changes Offset, so the same selector value now means
        // another input. Value 2 picks input 3 normally and input 2 with the legacy option, and
        // the output has to follow.
        if (Id == idLegacySelectorRange) UpdateSelectorRange();
        const float v = Select->EVT->GetValue();
        // Splits the selector into a whole part and a fraction. The subtraction is done in double
        // so that the fraction is not rounded before the fade uses it.
        const int64_t t = TruncSel(v);
        const int64_t k = t + Offset();
        const float f = float(double(v) - double(t));
        TEVT& out = *outValues[0]->EVT;
        // Reached with the legacy option while the selector is below 1: input 1 fades in from
        // nothing. At 0.25 the output is input 1 times 0.25.
        if (k == 0) {
            In(1).copyto(out);
            out.Mult(f);
        } else if (k >= 1 && k <= nbInputs && (k == nbInputs || f == 0)) {
            // The last input has no neighbour to fade to, so a fraction is ignored there; a whole
            // selector value needs no fade and skips the second copy.
            In(k).copyto(out);
        } else if (k >= 1 && k < nbInputs) {
            // Selector 2.25 with offset 1 gives t = 2, k = 3 and f = 0.25: input 3 times 0.75 plus
            // input 4 times 0.25. The condition k < nbInputs keeps In(k + 1) inside the vector.
            In(k).copyto(out);
            out.Mult(1 - f);
            In(k + 1).copyto(EVTTmp);
            EVTTmp.Mult(f);
            AddInto(out, EVTTmp);
        }
    }

    int32_t nbInputs = 0, nbOutputs = 0;
    std::vector<TuFader*> inValues, outValues;
    TEVT EVTTmp;
    // Reports that arrive while the controls are being built compute nothing.
    bool FBuilt = false;

  protected:
    // Covers inputs and outputs alike, taking the larger of the two counts.
    int32_t SelectorCount() const override { return std::max(nbInputs, nbOutputs); }
    // Input k counted from 1.
    TEVT& In(int64_t k) { return *inValues[size_t(k - 1)]->EVT; }
    virtual TuFader* MakeInput(int32_t i) { return FloatField(*this, "value in " + std::to_string(i)); }
    virtual TuFader* MakeOutput() { return FloatField(*this, "out"); }
    // What a member changes after the base's controls.
    virtual void Adjust() {}
    // The selector as an integer value box.
    void IntegerSelector() {
        Select->SetFlowType(INTEGER);
        Select->FormatString = "%.0f";
        Select->IsInteger = LongBoolTrue;
    }
    // The selector becomes the "mix values" array, first input at full weight.
    void MixValues() {
        // Switching this off keeps the legacy tab out of CreateSettings and the old-version branch
        // out of LoadData, since an array of weights has no position to count from.
        HaslegacySelectorInputRange = 0;
        Select->SetFlowType(ARRAY);
        Select->SetCaption("mix values");
        Select->SetMinMax(0, 1);
        // Weights below 0 or above 1 are allowed; 0 .. 1 is just the nominal range.
        Select->EVT->MinMaxNoLimit = LongBoolTrue;
        // One element of 1 means input 1 passes unchanged and the others have no weight, as the
        // mixers stop at the length of this array.
        Select->EVT->setLen(1);
        Select->EVT->Pvalue[0] = 1;
    }
    // Nothing calls the module back: inputs are read by Process.
    void Quiet(TuFader* F) {
        // Both steps belong together: the existing callbacks go, and the id no longer matches one
        // that IsTrigger tests for.
        RemoveCallBacks(F);
        F->CallBackID = -1;
    }
};

// Selects whole texts, so the selector is an integer and there is no fade.
class TpgString_Mix_Selector : public TpgData_Mix_Selector {
  public:
    using TpgData_Mix_Selector::TpgData_Mix_Selector;
    void Compute(intptr_t Id) override {
        // A change of the option resets the range and ends here; the text is copied at the next
        // change of the selector or an input.
        if (LegacyRangeChanged(Id)) return;
        const int64_t k = int64_t(Select->EVT->GetIntegerValue()) + Offset();
        // A k outside 1 .. nbInputs leaves the output text as it was. With the legacy option,
        // selector 0 gives k = 0 and so copies nothing.
        if (k >= 1 && k <= nbInputs) In(k).copyto(*outValues[0]->EVT);
    }

  protected:
    TuFader* MakeInput(int32_t i) override {
        TuFader* f = TuFader::CreateTextField(this, "string in " + std::to_string(i), "", 0, 0);
        return f;
    }
    TuFader* MakeOutput() override { return TuFader::CreateTextField(this, "out", "", 0, 0); }
    void Adjust() override {
        SetBackColor(Palette(clTextModuleColor));
        IntegerSelector();
    }
};

class TpgMIDI_Mix_Selector : public TpgData_Mix_Selector {
  public:
    using TpgData_Mix_Selector::TpgData_Mix_Selector;
    // MIDI moves in Process only; the setting still sets the range.
    bool IsTrigger(intptr_t WParam, intptr_t) const override { return WParam == idLegacySelectorRange; }
    void Compute(intptr_t Id) override { LegacyRangeChanged(Id); }
    void Process() override {
        const int64_t k = int64_t(Select->EVT->GetIntegerValue()) + Offset();
        if (k >= 1 && k <= nbInputs) In(k).copyto(*outValues[0]->EVT);
    }

  protected:
    TuFader* MakeInput(int32_t i) override {
        TuFader* f = TuFader::CreateMIDIFader(this, "midi in " + std::to_string(i), 0, 0);
        return f;
    }
    TuFader* MakeOutput() override { return TuFader::CreateMIDIFader(this, "midi out", 0, 0); }
    void Adjust() override {
        SetBackColor(Palette(clMIDIModuleColor));
        // The copy happens in Process, so the module has to ask for block processing.
        DontNeedProcess = 0;
        IntegerSelector();
        for (int32_t i = 0; i < nbInputs; ++i) {
            // Replaces the "val N" name the base gave. MIDI inputs are events of the moment, so
            // their content is not saved.
            inValues[size_t(i)]->SavedName = "midi in " + std::to_string(i + 1);
            inValues[size_t(i)]->DontNeedSave = LongBoolTrue;
            Quiet(inValues[size_t(i)]);
        }
        Quiet(outValues[0]);
    }
};

// Cross-fades each ARGB channel on its own, alpha included, because a packed colour cannot be
// scaled as one number. The output covers the longest array among all inputs, not just the two
// being faded.
class TpgColor_Mix_Selector : public TpgData_Mix_Selector {
  public:
    using TpgData_Mix_Selector::TpgData_Mix_Selector;
    void Compute(intptr_t Id) override {
        if (Id == idLegacySelectorRange) UpdateSelectorRange();
        const float v = Select->EVT->GetValue();
        const int64_t t = TruncSel(v);
        const int64_t k = t + Offset();
        // No fade-in from nothing as with numbers: below the first input the output keeps its
        // colours.
        if (k < 1) return;
        const double f = double(v) - double(t);
        int32_t L = 0;
        for (TuFader* in : inValues)
            L = std::max(L, in->EVT->Flen);
        TEVT& out = *outValues[0]->EVT;
        // Handled before the fade since there is no input k + 1 to read.
        if (k == nbInputs) {
            In(k).copyto(out);
            return;
        }
        // After this test k lies within 1 .. nbInputs - 1, so both In(k) and In(k + 1) exist.
        if (k > nbInputs || L < 1) return;
        const TEVT &a = In(k), &b = In(k + 1);
        for (int32_t e = 0; e < L; ++e) {
            const TAlphaColor c1 = a.GetColorArrayValue(e), c2 = b.GetColorArrayValue(e);
            uint32_t ch[4];
            // s runs from alpha to blue, giving shifts 24, 16, 8 and 0. With f = 0.25, a channel
            // going from 255 to 0 becomes 191.25, rounded to 191.
            for (int s = 0; s < 4; ++s)
                ch[s] = Channel(Comp(c2, 24 - 8 * s) * f + Comp(c1, 24 - 8 * s) * (1 - f));
            out.SetColorArrayValue(e, MakeColor(ch[0], ch[1], ch[2], ch[3]));
        }
    }

  protected:
    TuFader* MakeInput(int32_t i) override { return ColorValue(*this, "color in " + std::to_string(i)); }
    TuFader* MakeOutput() override { return ColorValue(*this, "out"); }
    void Adjust() override {
        SetBackColor(Palette(clColorModuleColor));
        for (int32_t i = 0; i < nbInputs; ++i)
            inValues[size_t(i)]->SavedName = "color in " + std::to_string(i + 1);
    }
};

// Adds up the inputs' channels by weight. It recomputes on change through the inherited IsTrigger,
// whose FBuilt test also keeps Compute away until IgnoreAlpha exists.
class TpgColor_Mix_Mixer : public TpgColor_Mix_Selector {
  public:
    using TpgColor_Mix_Selector::TpgColor_Mix_Selector;
    void Compute(intptr_t) override {
        int32_t L = 0;
        for (TuFader* in : inValues)
            L = std::max(L, in->EVT->Flen);
        if (L < 1) return;
        const TEVT& mix = *Select->EVT;
        // Inputs beyond the end of the weight array do not contribute, and surplus weights are
        // ignored.
        const int32_t n = std::min(nbInputs, mix.Flen);
        // With "ignore alpha" on, the inputs' alpha is left out and the result is opaque.
        const bool ignoreAlpha = IgnoreAlpha->EVT->GetValue() != 0;
        TEVT& out = *outValues[0]->EVT;
        for (int32_t e = 0; e < L; ++e) {
            // The sums stay in double and unbounded until the end, so a negative weight can take
            // away what another input added. The weights are not normalised: 200 at weight 1 plus
            // 100 at weight 1 gives 300, limited to 255.
            double ao = 0, ro = 0, go = 0, bo = 0;
            for (int32_t j = 0; j < n; ++j) {
                const TAlphaColor c = inValues[size_t(j)]->EVT->GetColorArrayValue(e);
                const double w = mix.Pvalue[j];
                ao += Comp(c, 24) * w;
                ro += Comp(c, 16) * w;
                go += Comp(c, 8) * w;
                bo += Comp(c, 0) * w;
            }
            out.SetColorArrayValue(e, MakeColor(ignoreAlpha ? 255 : Channel(ao), Channel(ro), Channel(go),
                                                Channel(bo)));
        }
    }
    TuSwitch* IgnoreAlpha = nullptr;

  protected:
    void Adjust() override {
        // The parent's Adjust comes first for the colour names and background; MixValues then
        // turns the selector it prepared into the weight array.
        TpgColor_Mix_Selector::Adjust();
        MixValues();
        IgnoreAlpha = RightLed(*this, "ignore alpha");
        TArrTerm(*this, IgnoreAlpha, true, false, false).Direct().Value(1).Sep("alpha");
    }
};

// Mixes in Process on every block rather than on change, so its callbacks are removed and
// IsTrigger lets just the legacy option's id through.
class TpgData_Mix_Mixer : public TpgData_Mix_Selector {
  public:
    using TpgData_Mix_Selector::TpgData_Mix_Selector;
    void onQuery() override {
        AskCount("Mixer", "Number of inputs", 2, SelectorMaxInputs, 8);
        AskCount("Mixer", "Number of outputs", 1, SelectorMaxInputs, 1, true);
    }
    bool IsTrigger(intptr_t WParam, intptr_t) const override { return WParam == idLegacySelectorRange; }
    void Compute(intptr_t Id) override { LegacyRangeChanged(Id); }
    void Process() override {
        const TEVT& mix = *Select->EVT;
        const int32_t n = std::min(nbInputs, mix.Flen);
        for (TuFader* o : outValues) {
            TEVT& out = *o->EVT;
            // The sum starts empty on each block; without this the previous block's result would
            // be added in again.
            out.setLen(0);
            for (int32_t j = 0; j < n; ++j) {
                // Works on a copy so that the weight does not alter the input. Inputs {1, 2} and
                // {10, 20, 30} with weights 1 and 0.5 give {6, 12, 15}.
                inValues[size_t(j)]->EVT->copyto(EVTTmp);
                EVTTmp.Mult(mix.Pvalue[j]);
                AddInto(out, EVTTmp);
            }
        }
    }

  protected:
    TuFader* MakeInput(int32_t i) override { return FloatField(*this, "data in " + std::to_string(i)); }
    void Adjust() override {
        DontNeedProcess = 0;
        MixValues();
        Quiet(Select);
        for (int32_t i = 0; i < nbInputs; ++i) {
            inValues[size_t(i)]->SavedName = "data in " + std::to_string(i + 1);
            Quiet(inValues[size_t(i)]);
        }
    }
};

// Mixes audio through a matrix with one gain per output and input pair. The weight array is read
// output by output, and each gain is smoothed with a state of its own so that a moved weight does
// not step.
class TpgAudio_Mix_Mixer : public TpgData_Mix_Mixer {
  public:
    using TpgData_Mix_Mixer::TpgData_Mix_Mixer;
    void Process() override {
        TuModuleOwner* p = Patch();
        // The factor is 0 in the block where the patch has just become active, and 0.99 otherwise,
        // also when there is no patch.
        const float g = p && p->PatchJustActivated() ? 0.0f : 0.99f;
        const TEVT& mix = *Select->EVT;
        int32_t c = 0;
        for (int32_t j = 0; j < nbOutputs; ++j) {
            TEVT& out = *outValues[size_t(j)]->EVT;
            out.setLen(0);
            // c runs on across the outputs, so the weight for output j and input k sits at j *
            // nbInputs + k. With 3 inputs, the second output starts at weight 3. When the weights
            // run out, the remaining outputs stay at length 0.
            for (int32_t k = 0; k < nbInputs && c < mix.Flen; ++k, ++c) {
                TEVT& gain = SmoothCoeff[size_t(j)][size_t(k)];
                // The gain event is handed over with one element, the target; the smoothing call
                // then uses it together with the pair's old gain.
                gain.setLen(1);
                gain.Pvalue[0] = mix.Pvalue[c];
                SmoothValueToEVTRelative(OldCoeff[size_t(j)][size_t(k)], gain, g);
                inValues[size_t(k)]->EVT->copyto(EVTTmp);
                EVTTmp.MultEVTAudio(gain);
                AddInto(out, EVTTmp);
            }
        }
    }
    // Gain state per output and input, kept from block to block and starting at 0. Sharing one
    // entry between pairs would mix up their ramps.
    std::vector<std::vector<float>> OldCoeff;
    std::vector<std::vector<TEVT>> SmoothCoeff;

  protected:
    void Adjust() override {
        // The parent's names, "data in N", are overwritten below, so this call must stay first.
        TpgData_Mix_Mixer::Adjust();
        SetBackColor(Palette(clAudioModuleColor));
        for (int32_t i = 0; i < nbInputs; ++i) {
            TuFader* f = inValues[size_t(i)];
            f->SetFlowType(AUDIO);
            f->DontNeedSave = LongBoolTrue;
            f->SetCaption("in " + std::to_string(i));
            f->SavedName = "in " + std::to_string(i + 1);
            f->EVT->ClearAudio();
        }
        for (TuFader* o : outValues) {
            o->SetFlowType(AUDIO);
            o->DontNeedSave = LongBoolTrue;
            Quiet(o);
            o->EVT->ClearAudio();
        }
        // Both tables are sized by outputs first, then inputs, matching the indices in Process,
        // which does no bounds check of its own.
        OldCoeff.assign(size_t(nbOutputs), std::vector<float>(size_t(nbInputs), 0.0f));
        SmoothCoeff.resize(size_t(nbOutputs));
        for (std::vector<TEVT>& row : SmoothCoeff) {
            row.resize(size_t(nbInputs));
            for (TEVT& e : row)
                e.create(this, EVTBlockSize());
        }
        // The base created this event for a single element; here it has to hold a whole audio
        // block.
        EVTTmp.setMaxLen(EVTBlockSize());
    }
};

// Element i of the array goes to outlet i on each change. The number of outlets is fixed when the
// module is built and does not follow the length of the array.
class TpgColor_Array_to_Colors : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void onQuery() override { AskCount("Array", "Number of outputs", 2, SelectorMaxInputs, 8); }
    void CreateControls() override {
        nbColors = AnsweredCount(2, SelectorMaxInputs, 8);
        Begin();
        SetBackColor(Palette(clColorModuleColor));
        input = TArrTerm(*this, ColorValue(*this, "color array"), true, false).TakesEmpty().Direct();
        ColorValues.resize(size_t(nbColors));
        for (int32_t i = 0; i < nbColors; ++i) {
            TArrTerm t(*this, ColorValue(*this, "color out " + std::to_string(i)), false, true);
            t.SavedAs("color out " + std::to_string(i + 1));
            if (i == 0) t.Sep("outputs");
            ColorValues[size_t(i)] = t;
        }
    }
    void Compute(intptr_t) override {
        for (int32_t i = 0; i < nbColors; ++i)
            ColorValues[size_t(i)]->EVT->SetColorValue(input->EVT->GetColorArrayValue(i));
    }
    int32_t nbColors = 0;
    std::vector<TuFader*> ColorValues;
    TuFader* input = nullptr;
};

} // namespace

// Several kinds share a caption: the number and text selectors are both "Selector" and the three
// mixers are all "Mixer". The number and the class name tell them apart.
void SelectorKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgData_Mix_Selector>(Out, {265, "TpgData_Mix_Selector", "Selector", "Flow"});
    AddKind<TpgString_Mix_Selector>(Out, {312, "TpgString_Mix_Selector", "Selector", "Flow"});
    AddKind<TpgMIDI_Mix_Selector>(Out, {614, "TpgMIDI_Mix_Selector", "MIDI Selector", "Flow"});
    AddKind<TpgColor_Mix_Selector>(Out, {342, "TpgColor_Mix_Selector", "Color Selector", "Flow"});
    AddKind<TpgData_Mix_Mixer>(Out, {268, "TpgData_Mix_Mixer", "Mixer", "Flow"});
    AddKind<TpgAudio_Mix_Mixer>(Out, {267, "TpgAudio_Mix_Mixer", "Mixer", "Audio Mixing"});
    AddKind<TpgColor_Mix_Mixer>(Out, {409, "TpgColor_Mix_Mixer", "Mixer", "Flow"});
    AddKind<TpgColor_Array_to_Colors>(Out, {607, "TpgColor_Array_to_Colors", "Color Arr to Colors", "Colors"});
}

} // namespace tarvo
