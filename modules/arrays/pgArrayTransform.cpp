// Value transforms: clip, gate, delete values, remove duplicates, running sum,
// normalise, smooth, sort, reverse and resample one array.
#include <algorithm>
#include <cmath>

#include "core/model/uMix.h"
#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

// Both run in O(n log n): a patch may send arrays of many thousand elements
// on the patch thread.
void RemoveDuplicatePatterns(const TEVT& In, TEVT& Out, std::vector<uint64_t>& Scratch) {
    const int32_t n = std::max(In.Flen, 0);
    // (pattern, position) sorted: the first of each run of equal patterns is
    // the first occurrence; the survivors then go back to input order.
    Scratch.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        Scratch[size_t(i)] = (uint64_t(In.RawCell(i)) << 32) | uint32_t(i);
    std::sort(Scratch.begin(), Scratch.end());
    size_t kept = 0;
    uint64_t last = 0;
    for (size_t i = 0; i < Scratch.size(); ++i) {
        const uint64_t pattern = Scratch[i] >> 32;
        if (i == 0 || pattern != last) Scratch[kept++] = uint32_t(Scratch[i]); // the position alone
        last = pattern;
    }
    Scratch.resize(kept);
    std::sort(Scratch.begin(), Scratch.end());
    Out.setLen(int32_t(kept));
    for (size_t k = 0; k < kept; ++k)
        Out.SetRawCell(int32_t(k), In.RawCell(int32_t(Scratch[k])));
}

void DeleteListedPatterns(const TEVT& In, const TEVT& List, TEVT& Out, std::vector<uint32_t>& Scratch) {
    Scratch.assign(List.Flen > 0 ? size_t(List.Flen) : 0, 0);
    for (int32_t j = 0; j < List.Flen; ++j)
        Scratch[size_t(j)] = List.RawCell(j);
    std::sort(Scratch.begin(), Scratch.end());
    const int32_t n = std::max(In.Flen, 0);
    Out.setLen(n);
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t c = In.RawCell(i);
        if (!std::binary_search(Scratch.begin(), Scratch.end(), c)) Out.SetRawCell(k++, c);
    }
    Out.setLen(k);
}

namespace {

// The modules of this file with "bypass" first and "array in" after it.
class TpgArrayBypassed : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;

  protected:
    void BeginWithBypass() {
        Begin();
        AddBypass();
    }
    // "array in" with its separator and, when given, an explicit id.
    TuFader* MainIn(intptr_t AId = -1) {
        TArrTerm t = StdArrayIn();
        t.Sep();
        if (AId >= 0) t.Id(AId);
        return t;
    }
};

class TpgArray_Clip : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn(idArr1);
        output = StdArrayOut().NoCallBack();
        min = TArrTerm(*this, FloatField(*this, "min"), true, true).Unbounded().Len(1).Direct().Id(idArr1);
        max = TArrTerm(*this, FloatField(*this, "max"), true, true).Unbounded().Len(1).Value(1).Direct().Id(idArr1);
        Name("Clip", 227, "TpgArray_Clip");
    }
    void Compute(intptr_t) override {
        if (Bypassed())
            input->EVT->copyto(*output->EVT);
        else
            input->EVT->ClipEVTTo(*output->EVT, min->EVT->GetValue(), max->EVT->GetValue());
    }
    TuFader *input = nullptr, *output = nullptr, *max = nullptr, *min = nullptr;
};

class TpgArray_Gate : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn(idArr1);
        outputGate = StdArrayOut("out gate").SavedAs("array out").NoCallBack();
        outputInverse = StdArrayOut("out inverse").NoCallBack();
        threshold = TArrTerm(*this, FloatField(*this, "threshold"), true, false).Unbounded().Len(1).Direct().Id(idArr1);
        Name("Gate", 228, "TpgArray_Gate");
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& g = *outputGate->EVT;
        TEVT& inv = *outputInverse->EVT;
        if (Bypassed()) {
            in.copyto(g);
            in.copyto(inv);
            return;
        }
        const int32_t n = in.Flen;
        g.setLen(n);
        inv.setLen(n);
        const float t = threshold->EVT->GetValue();
        for (int32_t i = 0; i < n; ++i) {
            const bool pass = in.Pvalue[i] >= t;
            g.SetRawCell(i, pass ? in.RawCell(i) : 0);
            inv.SetRawCell(i, pass ? 0 : in.RawCell(i));
        }
    }
    TuFader *input = nullptr, *outputGate = nullptr, *outputInverse = nullptr, *threshold = nullptr;
};

class TpgArray_Delete_Value : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = StdArrayIn().Len(0).Sep("inputs");
        trimValueMin = TArrTerm(*this, FloatField(*this, "trim value min"), true, false)
                           .SavedAs("trim value")
                           .Unbounded()
                           .TakesEmpty()
                           .Len(1)
                           .Direct();
        trimValueMax = TArrTerm(*this, FloatField(*this, "trim value max"), true, false)
                           .Unbounded()
                           .TakesEmpty()
                           .Len(1)
                           .Direct();
        output = StdArrayOut().Len(0).Sep("outputs");
        Name("Delete Value", 369, "TpgArray_Delete_Value");
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        const TEVT& a = *trimValueMin->EVT;
        const TEVT& b = *trimValueMax->EVT;
        TEVT& out = *output->EVT;
        if (Bypassed() || a.Flen <= 0 || b.Flen <= 0) {
            in.copyto(out);
            return;
        }
        if (a.Flen >= 2) {
            DeleteListedPatterns(in, a, out, Scratch);
            return;
        }
        const float lo = std::min(a.Pvalue[0], b.Pvalue[0]), hi = std::max(a.Pvalue[0], b.Pvalue[0]);
        const int32_t n = std::max(in.Flen, 0);
        out.setLen(n);
        int32_t k = 0;
        for (int32_t i = 0; i < n; ++i) {
            const float x = in.Pvalue[i];
            if (x < lo || x > hi) out.SetRawCell(k++, in.RawCell(i));
        }
        out.setLen(k);
    }
    TuFader *input = nullptr, *output = nullptr, *trimValueMin = nullptr, *trimValueMax = nullptr;
    std::vector<uint32_t> Scratch;
};

class TpgArray_Remove_Duplicate : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn(idArr1);
        output = StdArrayOut().NoCallBack();
        Name("Remove Duplicate", 653, "TpgArray_Remove_Duplicate");
    }
    void Compute(intptr_t) override {
        if (Bypassed())
            input->EVT->copyto(*output->EVT);
        else
            RemoveDuplicatePatterns(*input->EVT, *output->EVT, Scratch);
    }
    TuFader *input = nullptr, *output = nullptr;
    std::vector<uint64_t> Scratch;
};

class TpgArray_Recursive_Add : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn(idArr1);
        output = StdArrayOut().NoCallBack();
        Name("Recursive Add", 655, "TpgArray_Recursive_Add");
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& out = *output->EVT;
        if (Bypassed()) {
            in.copyto(out);
            return;
        }
        out.setLen(in.Flen);
        float s = 0;
        for (int32_t i = 0; i < in.Flen; ++i)
            out.Pvalue[i] = s += in.Pvalue[i];
    }
    TuFader *input = nullptr, *output = nullptr;
};

class TpgArray_Normalize : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn(idArr1);
        output = StdArrayOut().NoCallBack();
        Name("Normalize", 868, "TpgArray_Normalize");
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& out = *output->EVT;
        in.copyto(out);
        if (Bypassed() || in.Flen <= 0) return;
        float lo = in.Pvalue[0], hi = in.Pvalue[0];
        for (int32_t i = 1; i < in.Flen; ++i) {
            lo = std::min(lo, in.Pvalue[i]);
            hi = std::max(hi, in.Pvalue[i]);
        }
        out.Add(-lo);
        if (hi != lo) out.Mult(1.0f / (hi - lo));
    }
    TuFader *input = nullptr, *output = nullptr;
};

class TpgArray_Smooth_Values : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn(idArr0);
        outPut = StdArrayOut();
        amount = TArrTerm(*this, FloatSlider(*this, "amount", "%.2f", "%"), true, false)
                     .Range(0, 1)
                     .ValueDefault(0.5f)
                     .Direct()
                     .Id(idArr0);
        Name("Smooth", 696, "TpgArray_Smooth_Values");
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return (WParam == idArr0 || WParam == idBypassChanged) && LParam == 0;
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& out = *outPut->EVT;
        const int32_t n = in.Flen;
        if (Bypassed() || n <= 2) {
            in.copyto(out);
            return;
        }
        const float a = amount->EVT->GetValue(), c = 1 - a;
        const float m = in.MaxEVT();
        out.setLen(n);
        out.Pvalue[0] = in.Pvalue[0];
        out.Pvalue[n - 1] = in.Pvalue[n - 1];
        for (int32_t i = 1; i <= n - 2; ++i)
            out.Pvalue[i] = a * out.Pvalue[i - 1] + c * in.Pvalue[i];
        for (int32_t i = n - 2; i >= 1; --i)
            out.Pvalue[i] = a * out.Pvalue[i + 1] + c * out.Pvalue[i];
        const float h = out.MaxEVT();
        if (h != 0) out.Mult(m / h);
    }
    TuFader *input = nullptr, *outPut = nullptr, *amount = nullptr;
};

class TpgArray_Sort : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn();
        outPut = StdArrayOut();
        sortedIndexes = StdArrayOut("sorted indexes");
        sortedIndexes->FormatString = "%.0f";
        Name("Sort", 137, "TpgArray_Sort");
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& out = *outPut->EVT;
        TEVT& idx = *sortedIndexes->EVT;
        in.copyto(out);
        const int32_t n = std::max(in.Flen, 0);
        idx.setLen(in.Flen);
        for (int32_t i = 0; i < n; ++i)
            idx.Pvalue[i] = float(i);
        if (!Bypassed() && n >= 2) SortSinglesWithCompanion(out.Pvalue, 0, n - 1, idx.Pvalue);
    }
    TuFader *input = nullptr, *outPut = nullptr, *sortedIndexes = nullptr;
};

class TpgArray_Reverse : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn();
        outPut = StdArrayOut();
        Name("Reverse", 138, "TpgArray_Reverse");
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& out = *outPut->EVT;
        if (Bypassed()) {
            in.copyto(out);
            return;
        }
        const int32_t n = in.Flen;
        out.setLen(n);
        for (int32_t i = 0; i < n; ++i)
            out.SetRawCell(i, in.RawCell(n - 1 - i));
    }
    TuFader *input = nullptr, *outPut = nullptr;
};

class TpgArray_Expand_Compress : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn();
        output = StdArrayOut();
        factor = TArrTerm(*this, FloatSlider(*this, "factor"), true, false)
                     .Range(0.01f, 20)
                     .Quartic()
                     .Len(1)
                     .ValueDefault(1)
                     .Sep()
                     .Direct();
        calcmode = static_cast<TuListBox*>(
            TArrTerm(*this, ComboBox(*this, "mode", {"linear interpolation", "accumulation", "no interpolation"}),
                     true, false)
                .Direct()
                .Get());
        calcmode->setItemIndex(2);
        Name("Expand", 230, "TpgArray_Expand_Compress");
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& out = *output->EVT;
        if (Bypassed()) {
            in.copyto(out);
            return;
        }
        float r = factor->EVT->GetValue();
        // A factor from a wire is clamped by the inlet; the length stays bounded all the same.
        if (in.Flen > 0 && double(in.Flen) * r > ArrayLenLimit) r = float(ArrayLenLimit) / float(in.Flen);
        ResampleEVT(in, out, calcmode->getItemIndex(), r);
    }
    TuFader *input = nullptr, *output = nullptr, *factor = nullptr;
    TuListBox* calcmode = nullptr;
};

} // namespace

void ArrayTransformKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(MakeKind<TpgArray_Clip>(227, "TpgArray_Clip"));
    Out.push_back(MakeKind<TpgArray_Gate>(228, "TpgArray_Gate"));
    Out.push_back(MakeKind<TpgArray_Delete_Value>(369, "TpgArray_Delete_Value"));
    Out.push_back(MakeKind<TpgArray_Remove_Duplicate>(653, "TpgArray_Remove_Duplicate"));
    Out.push_back(MakeKind<TpgArray_Recursive_Add>(655, "TpgArray_Recursive_Add"));
    Out.push_back(MakeKind<TpgArray_Normalize>(868, "TpgArray_Normalize"));
    Out.push_back(MakeKind<TpgArray_Smooth_Values>(696, "TpgArray_Smooth_Values"));
    Out.push_back(MakeKind<TpgArray_Sort>(137, "TpgArray_Sort"));
    Out.push_back(MakeKind<TpgArray_Reverse>(138, "TpgArray_Reverse"));
    Out.push_back(MakeKind<TpgArray_Expand_Compress>(230, "TpgArray_Expand_Compress"));
}

} // namespace tarvo
