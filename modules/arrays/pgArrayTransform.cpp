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
    // Equality means equal bits, so 0.0 and -0.0 are both kept, while two NaNs with the same bits
    // count as duplicates.
    const int32_t n = std::max(In.Flen, 0);
    // (pattern, position) sorted: the first of each run of equal patterns is
    // the first occurrence; marking it keeps the input order.
    Scratch.resize(size_t(n) + size_t(n + 63) / 64);
    uint64_t* keys = Scratch.data();
    uint64_t* keep = keys + n;
    std::fill(keep, keep + (n + 63) / 64, 0);
    for (int32_t i = 0; i < n; ++i)
        keys[i] = (uint64_t(In.RawCell(i)) << 32) | uint32_t(i);
    // The pattern fills the upper half of a key and the position the lower, so equal patterns end
    // up side by side with the earliest position first.
    std::sort(keys, keys + n);
    for (int32_t i = 0; i < n; ++i)
        if (i == 0 || (keys[i] >> 32) != (keys[i - 1] >> 32)) {
            // The cast cuts the key down to its lower 32 bits, the input position.
            const uint32_t pos = uint32_t(keys[i]);
            keep[pos / 64] |= uint64_t(1) << (pos % 64);
        }
    Out.setLen(n);
    int32_t k = 0;
    // Walks the input in its own order and copies the marked cells: 7, 3, 7 gives 7, 3. The shift
    // binds tighter than the &, so the test looks at a single bit.
    for (int32_t i = 0; i < n; ++i)
        if (keep[i / 64] >> (i % 64) & 1) Out.SetRawCell(k++, In.RawCell(i));
    Out.setLen(k);
}

void DeleteListedPatterns(const TEVT& In, const TEVT& List, TEVT& Out, std::vector<uint32_t>& Scratch) {
    // The list is copied before sorting because List is const and belongs to the caller. An empty
    // list removes nothing.
    Scratch.assign(List.Flen > 0 ? size_t(List.Flen) : 0, 0);
    for (int32_t j = 0; j < List.Flen; ++j)
        Scratch[size_t(j)] = List.RawCell(j);
    std::sort(Scratch.begin(), Scratch.end());
    const int32_t n = std::max(In.Flen, 0);
    // The output is opened at full input length, since nothing may match, and cut to the kept
    // count at the end: 1, 2, 3, 2 with 2 listed gives 1, 3.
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
        // The default of -1 leaves the inlet's own id in place.
        if (AId >= 0) t.Id(AId);
        return t;
    }
};

// Limits values to min and max. The two bounds carry the same id as the array inlet, so a change
// of any of them arrives under one id.
class TpgArray_Clip : public TpgArrayInOut {
  public:
    using TpgArrayInOut::TpgArrayInOut;
    void CreateControls() override {
        BeginInOut(idArr1, true);
        min = TArrTerm(*this, FloatField(*this, "min"), true, true).Unbounded().Len(1).Direct().Id(idArr1);
        max = TArrTerm(*this, FloatField(*this, "max"), true, true)
                  .Unbounded()
                  .Len(1)
                  .Value(1)
                  .Direct()
                  .Id(idArr1);
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        In.ClipEVTTo(Out, min->EVT->GetValue(), max->EVT->GetValue());
    }
    TuFader *max = nullptr, *min = nullptr;
};

// Splits the array in two by the threshold. Each element appears in one output and leaves a 0 in
// the other, so positions still match the input.
class TpgArray_Gate : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn(idArr1);
        // The outlet is stored under "array out" although it is shown as "out gate"; the stored
        // name has to stay for saved patches to find it.
        outputGate = StdArrayOut("out gate").SavedAs("array out").NoCallBack();
        outputInverse = StdArrayOut("out inverse").NoCallBack();
        threshold = TArrTerm(*this, FloatField(*this, "threshold"), true, false)
                        .Unbounded()
                        .Len(1)
                        .Direct()
                        .Id(idArr1);
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& g = *outputGate->EVT;
        TEVT& inv = *outputInverse->EVT;
        // In bypass both outlets carry the unchanged input, the inverse one included.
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
            // A value equal to the threshold passes: with 0.5, the input 0.2, 0.5 gives 0, 0.5 on
            // the gate and 0.2, 0 on the inverse.
            const bool pass = in.Pvalue[i] >= t;
            g.SetRawCell(i, pass ? in.RawCell(i) : 0);
            inv.SetRawCell(i, pass ? 0 : in.RawCell(i));
        }
    }
    TuFader *input = nullptr, *outputGate = nullptr, *outputInverse = nullptr, *threshold = nullptr;
};

// Removes elements either by an exact list or by a range of values, depending on how many values
// the min inlet holds.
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
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        const TEVT& a = *trimValueMin->EVT;
        const TEVT& b = *trimValueMax->EVT;
        TEVT& out = *output->EVT;
        // An empty bound means there is nothing to delete. This also has to come before the code
        // below, which reads the first cell of both bounds.
        if (Bypassed() || a.Flen <= 0 || b.Flen <= 0) {
            in.copyto(out);
            return;
        }
        // Two or more values in the min inlet are a list of patterns to delete bit for bit. The
        // max inlet then plays no part, except that it must not be empty.
        if (a.Flen >= 2) {
            DeleteListedPatterns(in, a, out, Scratch);
            return;
        }
        // The bounds may come in either order, and both belong to the deleted range: with 5 and 2,
        // the input 1, 2, 4, 6 becomes 1, 6.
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

class TpgArray_Remove_Duplicate : public TpgArrayInOut {
  public:
    using TpgArrayInOut::TpgArrayInOut;
    void CreateControls() override { BeginInOut(idArr1, true); }
    void Transform(const TEVT& In, TEVT& Out) override { RemoveDuplicatePatterns(In, Out, Scratch); }
    std::vector<uint64_t> Scratch;
};

// Running sum: each output is the total of the inputs up to that position, so 1, 2, 3 gives 1, 3,
// 6. The sum starts from 0 in each call.
class TpgArray_Recursive_Add : public TpgArrayInOut {
  public:
    using TpgArrayInOut::TpgArrayInOut;
    void CreateControls() override { BeginInOut(idArr1, true); }
    void Transform(const TEVT& In, TEVT& Out) override {
        Out.setLen(In.Flen);
        float s = 0;
        for (int32_t i = 0; i < In.Flen; ++i)
            Out.Pvalue[i] = s += In.Pvalue[i];
    }
};

// Shifts and scales the array so that its lowest value becomes 0 and its highest 1.
class TpgArray_Normalize : public TpgArrayInOut {
  public:
    using TpgArrayInOut::TpgArrayInOut;
    void CreateControls() override { BeginInOut(idArr1, true); }
    void Transform(const TEVT& In, TEVT& Out) override {
        In.copyto(Out);
        // Must precede the reads of element 0, which an empty array does not have.
        if (In.Flen <= 0) return;
        float lo = In.Pvalue[0], hi = In.Pvalue[0];
        for (int32_t i = 1; i < In.Flen; ++i) {
            lo = std::min(lo, In.Pvalue[i]);
            hi = std::max(hi, In.Pvalue[i]);
        }
        // For 2, 4, 6 the shift gives 0, 2, 4 and the factor 0.25 gives 0, 0.5, 1. If all values
        // are equal the scaling is skipped, as it would divide by zero, and the result is all
        // zeros.
        Out.Add(-lo);
        if (hi != lo) Out.Mult(1.0f / (hi - lo));
    }
};

// Smooths with one pass forward and one backward, so that the lag of the first is balanced by the
// second, then scales the result to the input's maximum.
class TpgArray_Smooth_Values : public TpgArrayInOut {
  public:
    using TpgArrayInOut::TpgArrayInOut;
    void CreateControls() override {
        BeginInOut(idArr0);
        amount = TArrTerm(*this, FloatSlider(*this, "amount", "%.2f", "%"), true, false)
                     .Range(0, 1)
                     .ValueDefault(0.5f)
                     .Direct()
                     .Id(idArr0);
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        // Array inlet and amount share idArr0, so this one test covers both; the bypass switch
        // reports under its own id.
        return (WParam == idArr0 || WParam == idBypassChanged) && LParam == 0;
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        const int32_t n = In.Flen;
        // The passes change only elements between the two ends, and up to two elements there are
        // none.
        if (n <= 2) {
            In.copyto(Out);
            return;
        }
        const float a = amount->EVT->GetValue(), c = 1 - a;
        const float m = In.MaxEVT();
        Out.setLen(n);
        Out.Pvalue[0] = In.Pvalue[0];
        Out.Pvalue[n - 1] = In.Pvalue[n - 1];
        // The forward pass reads the element just written to its left. For 0, 4, 0, 0 and an
        // amount of 0.5 it yields 0, 2, 1, 0.
        for (int32_t i = 1; i <= n - 2; ++i)
            Out.Pvalue[i] = a * Out.Pvalue[i - 1] + c * In.Pvalue[i];
        // Runs from right to left over the first pass's result, so the order of the loops matters.
        // The example becomes 0, 1.25, 0.5, 0.
        for (int32_t i = n - 2; i >= 1; --i)
            Out.Pvalue[i] = a * Out.Pvalue[i + 1] + c * Out.Pvalue[i];
        // Brings the peak back to its input height: 4 / 1.25 = 3.2 turns the example into 0, 4,
        // 1.6, 0. The end elements are scaled too. A peak of 0 is left alone to avoid the
        // division.
        const float h = Out.MaxEVT();
        if (h != 0) Out.Mult(m / h);
    }
    TuFader* amount = nullptr;
};

// Sorts a copy of the array and reports for each output place which input position the value came
// from.
class TpgArray_Sort : public TpgArrayBypassed {
  public:
    using TpgArrayBypassed::TpgArrayBypassed;
    void CreateControls() override {
        BeginWithBypass();
        input = MainIn();
        outPut = StdArrayOut();
        sortedIndexes = StdArrayOut("sorted indexes");
        sortedIndexes->FormatString = "%.0f";
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& out = *outPut->EVT;
        TEVT& idx = *sortedIndexes->EVT;
        in.copyto(out);
        const int32_t n = std::max(in.Flen, 0);
        idx.setLen(in.Flen);
        // Starts as the identity, which is already the right answer for bypass and for arrays of
        // fewer than two elements.
        for (int32_t i = 0; i < n; ++i)
            idx.Pvalue[i] = float(i);
        // Works in place on both arrays and moves each index along with its value. The bounds are
        // inclusive, hence n - 1.
        if (!Bypassed() && n >= 2) SortSinglesWithCompanion(out.Pvalue, 0, n - 1, idx.Pvalue);
    }
    TuFader *input = nullptr, *outPut = nullptr, *sortedIndexes = nullptr;
};

class TpgArray_Reverse : public TpgArrayInOut {
  public:
    using TpgArrayInOut::TpgArrayInOut;
    void CreateControls() override { BeginInOut(); }
    void Transform(const TEVT& In, TEVT& Out) override {
        const int32_t n = In.Flen;
        Out.setLen(n);
        // Out fills from the front while In is read from the back, so the two must not share
        // storage.
        for (int32_t i = 0; i < n; ++i)
            Out.SetRawCell(i, In.RawCell(n - 1 - i));
    }
};

class TpgArray_Expand_Compress : public TpgArrayInOut {
  public:
    using TpgArrayInOut::TpgArrayInOut;
    void CreateControls() override {
        BeginInOut();
        factor = TArrTerm(*this, FloatSlider(*this, "factor"), true, false)
                     .Range(0.01f, 20)
                     .Quartic()
                     .Len(1)
                     .ValueDefault(1)
                     .Sep()
                     .Direct();
        // The item index goes to ResampleEVT as the mode number, so the order of these entries
        // must match the modes there.
        calcmode = static_cast<TuListBox*>(
            TArrTerm(*this,
                     ComboBox(*this, "mode", {"linear interpolation", "accumulation", "no interpolation"}),
                     true, false)
                .Direct()
                .Get());
        // Starts with the third entry, "no interpolation".
        calcmode->setItemIndex(2);
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        float r = factor->EVT->GetValue();
        // A factor from a wire is clamped by the inlet; the length stays bounded all the same.
        if (In.Flen > 0 && double(In.Flen) * r > ArrayLenLimit) r = float(ArrayLenLimit) / float(In.Flen);
        ResampleEVT(In, Out, calcmode->getItemIndex(), r);
    }
    TuFader* factor = nullptr;
    TuListBox* calcmode = nullptr;
};

} // namespace

// Apart from the two pattern functions above, this is the way into this file: the module classes
// are in an unnamed namespace and can be named only here.
void ArrayTransformKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgArray_Clip>(Out, {227, "TpgArray_Clip", "Clip", "Arrays"});
    AddKind<TpgArray_Gate>(Out, {228, "TpgArray_Gate", "Gate", "Arrays"});
    AddKind<TpgArray_Delete_Value>(Out, {369, "TpgArray_Delete_Value", "Delete Value", "Arrays"});
    AddKind<TpgArray_Remove_Duplicate>(Out, {653, "TpgArray_Remove_Duplicate", "Remove Duplicate", "Arrays"});
    AddKind<TpgArray_Recursive_Add>(Out, {655, "TpgArray_Recursive_Add", "Recursive Add", "Arrays"});
    AddKind<TpgArray_Normalize>(Out, {868, "TpgArray_Normalize", "Normalize", "Arrays"});
    AddKind<TpgArray_Smooth_Values>(Out, {696, "TpgArray_Smooth_Values", "Smooth", "Arrays"});
    AddKind<TpgArray_Sort>(Out, {137, "TpgArray_Sort", "Sort", "Arrays"});
    AddKind<TpgArray_Reverse>(Out, {138, "TpgArray_Reverse", "Reverse", "Arrays"});
    AddKind<TpgArray_Expand_Compress>(Out, {230, "TpgArray_Expand_Compress", "Expand", "Arrays"});
}

} // namespace tarvo
