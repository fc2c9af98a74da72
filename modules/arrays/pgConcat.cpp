// Concatenation and split: arrays, texts and colour arrays joined from 2..128
// inlets (one joining rule, three sets of controls), and one array cut into
// equal pieces on 1..128 outlets. Elements move as raw 32-bit patterns.
#include <algorithm>
#include <array>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

namespace {

// Bounds the inlets of the concatenations and the outlets of Split, and sizes their slot arrays.
inline constexpr int32_t MaxConcatInputs = 128;

// Holds the joining rule for all three concatenations. CreateControls asks the virtual MakeInput
// and MakeOutput for the faders, so a derived class changes the controls while Compute stays the
// same.
class TpgArray_Concat : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void onQuery() override {
        QueryLabel1 = "Number of inputs";
        QueryMinValue1 = 2;
        QueryMaxValue1 = MaxConcatInputs;
        QueryDefaultValue1 = 2;
    }
    void CreateControls() override {
        Begin();
        // A damaged file never stores more inlets than the slots hold.
        nbInputs = std::clamp(QueryIdx1 < 0 ? 2 : QueryIdx1, 2, MaxConcatInputs);
        for (int32_t i = 1; i <= nbInputs; ++i) {
            TArrTerm t(*this, MakeInput(i), true, false);
            // Texts and colours are raw patterns too: nothing is clamped.
            t.Unbounded().TakesEmpty().Direct();
            input[size_t(i)] = t;
        }
        output = MakeOutput();
    }
    bool IsTrigger(intptr_t WParam, intptr_t) const override {
        return WParam >= 0 && WParam < MaxConcatInputs;
    }
    void Compute(intptr_t) override {
        TEVT& out = *output->EVT;
        // The first input is copied whole and the others are appended in order, empty ones being
        // passed over: {1, 2}, {} and {3} give {1, 2, 3}.
        input[1]->EVT->copyto(out);
        for (int32_t i = 2; i <= nbInputs; ++i) {
            const TEVT& in = *input[size_t(i)]->EVT;
            // As long as nothing has been collected, the next input replaces the output by a whole
            // copy, so leading empty inputs leave no trace.
            if (out.Flen <= 0)
                in.copyto(out);
            else if (in.Flen > 0) {
                const int32_t at = out.Flen;
                // Only what still fits under ArrayLenLimit is taken. The input that reaches the
                // limit is cut, and at the next non-empty one m is 0 or less, which ends the loop.
                const int32_t m = std::min(in.Flen, ArrayLenLimit - at);
                if (m <= 0) break;
                // The output grows before the cells are written. This relies on setLen keeping the
                // cells already joined.
                out.setLen(at + m);
                for (int32_t k = 0; k < m; ++k)
                    out.SetRawCell(at + k, in.RawCell(k));
            }
        }
    }
    // Slots are used from 1, matching the numbers in the captions; slot 0 stays null, hence the
    // extra element.
    std::array<TuFader*, MaxConcatInputs + 1> input{};
    TuFader* output = nullptr;
    int32_t nbInputs = 0;

  protected:
    // Makes the fader of inlet i, counted from 1. The caller applies the common settings
    // afterwards, so an override only has to create the fader and name it.
    virtual TuFader* MakeInput(int32_t i) {
        TuFader* f = ArrayField(*this, "array in " + std::to_string(i));
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->EVT->Clear();
        return f;
    }
    virtual TuFader* MakeOutput() {
        TArrTerm t(*this, ArrayField(*this, "array out"), false, true);
        t.Unbounded().TakesEmpty().Len(0);
        return t;
    }
};

// Joins texts with the inherited rule; only the faders and the background colour differ.
class TpgString_Concat : public TpgArray_Concat {
  public:
    using TpgArray_Concat::TpgArray_Concat;
    void CreateControls() override {
        TpgArray_Concat::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
    }

  protected:
    TuFader* MakeInput(int32_t i) override {
        TuFader* f = TuFader::CreateTextField(this, "in " + std::to_string(i), "", 0, 0);
        // The saved name differs from the caption: inlet 1 shows "in 1" and is saved as "string
        // 1".
        f->SavedName = "string " + std::to_string(i);
        return f;
    }
    TuFader* MakeOutput() override {
        TuFader* f = TuFader::CreateTextField(this, "out", "", 0, 0);
        TArrTerm(*this, f, false, true).SavedAs("string out").Unbounded();
        return f;
    }
};

// Joins colour arrays with the inherited rule, again changing only the faders and the background
// colour.
class TpgColor_Array_Concat : public TpgArray_Concat {
  public:
    using TpgArray_Concat::TpgArray_Concat;
    void CreateControls() override {
        TpgArray_Concat::CreateControls();
        SetBackColor(Palette(clColorModuleColor));
    }

  protected:
    TuFader* MakeInput(int32_t i) override {
        TuFader* f = TuFader::CreateColorFader(this, "color array " + std::to_string(i), 0, 0);
        f->SavedName = "color " + std::to_string(i);
        return f;
    }
    TuFader* MakeOutput() override {
        TuFader* f = TuFader::CreateColorFader(this, "color array out", 0, 0);
        TArrTerm(*this, f, false, true).SavedAs("color out").Unbounded().Sep("out");
        return f;
    }
};

// Deals the input out in consecutive pieces of equal size. Outlets are created up to the number
// chosen at creation, and "nb outputs" sets how many of them are filled.
class TpgArray_Split : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void onQuery() override {
        QueryLabel1 = "Number of outputs max";
        QueryMinValue1 = 1;
        QueryMaxValue1 = MaxConcatInputs;
        QueryDefaultValue1 = 2;
    }
    void CreateControls() override {
        Begin();
        nbOutputsMax = std::clamp(QueryIdx1 < 0 ? 2 : QueryIdx1, 1, MaxConcatInputs);
        input = StdArrayIn().Unbounded();
        OutputsSize = TArrTerm(*this, IntField(*this, "output size"), true, false)
                          .Range(1, 2048)
                          .Value(16)
                          .Quartic()
                          .Direct();
        nbOutputs = TArrTerm(*this, IntField(*this, "nb outputs"), true, false)
                        .Range(1, float(nbOutputsMax))
                        .Value(float(nbOutputsMax))
                        .Quartic()
                        .Direct();
        for (int32_t i = 1; i <= nbOutputsMax; ++i) {
            TArrTerm t = StdArrayOut("array out " + std::to_string(i));
            t.Len(16);
            if (i == 1) t.Sep("out");
            output[size_t(i)] = t;
        }
    }
    // Accepts ids 0 to 2, as many as there are inlets: the array, the piece size and the number of
    // outputs.
    bool IsTrigger(intptr_t WParam, intptr_t) const override { return WParam >= 0 && WParam <= 2; }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        // Clamped to the outlets that exist, since the loop below uses the number to index the
        // slots.
        const int32_t n = std::clamp(nbOutputs->EVT->GetIntegerValue(), 0, nbOutputsMax);
        const int32_t size = std::clamp(OutputsSize->EVT->GetIntegerValue(), 0, 2048);
        // The read position runs on from one outlet to the next. Five elements with size 2 and
        // three outputs give cells 0-1, 2-3 and 4-5, so PatternAt is also asked for positions past
        // the end. Elements beyond n * size go to no outlet.
        int64_t p = 0;
        for (int32_t o = 1; o <= n; ++o) {
            TEVT& out = *output[size_t(o)]->EVT;
            out.setLen(size);
            for (int32_t k = 0; k < size; ++k)
                out.SetRawCell(k, PatternAt(in, p++));
        }
        // Outlets past the active number are cleared, so that they do not keep pieces from an
        // earlier, larger setting.
        for (int32_t o = std::max(n, 0) + 1; o <= nbOutputsMax; ++o)
            output[size_t(o)]->EVT->Clear();
    }
    TuFader *input = nullptr, *OutputsSize = nullptr, *nbOutputs = nullptr;
    std::array<TuFader*, MaxConcatInputs + 1> output{};
    int32_t nbOutputsMax = 0;
};

} // namespace

void ConcatKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgArray_Concat>(Out, {483, "TpgArray_Concat", "Concat", "Arrays"});
    AddKind<TpgString_Concat>(Out, {484, "TpgString_Concat", "Concat String", "Texts"});
    AddKind<TpgColor_Array_Concat>(Out, {601, "TpgColor_Array_Concat", "Concat Color", "Colors"});
    AddKind<TpgArray_Split>(Out, {706, "TpgArray_Split", "Split", "Arrays"});
}

} // namespace tarvo
