// Element access: read, find, write, copy into, measure, size, search and fill arrays.
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/model/uGlobals.h"
#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

namespace {

// Reads the input at a list of positions, in one of two modes. Without interpolation an index
// outside the input is dropped, so the output can be shorter than the index list. With
// interpolation the output keeps the length of the list and such an index gives 0. On a
// two-element input, indexes {0, 5, 1} give two values in the first mode and three in the second,
// the middle one 0.
class TpgArray_Get_Element_Values : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        input = StdArrayIn();
        index = TArrTerm(*this, FloatField(*this, "indexes", "%.0f"), true, false)
                    .SavedAs("index")
                    .Range(0, 16383)
                    .Quartic()
                    .Unbounded()
                    .TakesEmpty()
                    .Direct();
        index->IsInteger = LongBoolTrue;
        Value = TArrTerm(*this, FloatField(*this, "values"), false, true)
                    .SavedAs("value")
                    .Unbounded()
                    .ReadOnly()
                    .Len(1)
                    .NoQueued();
        interpolation = static_cast<TuSwitch*>(
            TArrTerm(*this, RightLed(*this, "interpolation"), true, false, false).Direct().Get());
    }
    void Compute(intptr_t Id) override {
        const bool interp = interpolation->EVT->GetValue() != 0;
        // Fractional positions count only while interpolating, so a call with Id 3 switches the
        // index field between whole numbers and free format. Other calls leave the format alone.
        if (Id == 3) {
            index->IsInteger = ToLongBool(!interp);
            index->FormatString = interp ? "%g" : "%.0f";
        }
        const TEVT& in = *input->EVT;
        const TEVT& idx = *index->EVT;
        TEVT& out = *Value->EVT;
        // An empty index list ends here in both modes, so the code below has at least one index to
        // read.
        if (idx.Flen <= 0) {
            out.Own();
            out.Pvalue[0] = 0;
            out.Clear();
            return;
        }
        const int32_t n = std::max(in.Flen, 0);
        if (!interp) {
            // Sized as if every index hits, then cut to the k cells really written. Cells move as
            // raw patterns, so no bit changes on the way.
            out.setLen(idx.Flen);
            int32_t k = 0;
            for (int32_t i = 0; i < idx.Flen; ++i) {
                // Rounded to the nearest cell, so 1.8 reads cell 2. The range test uses the 64-bit
                // result, before it is narrowed to int32_t.
                const int64_t p = RoundClamped(idx.Pvalue[i]);
                if (p >= 0 && p < n) out.SetRawCell(k++, in.RawCell(int32_t(p)));
            }
            out.setLen(k);
            return;
        }
        out.setLen(idx.Flen);
        for (int32_t i = 0; i < idx.Flen; ++i) {
            const float x = idx.Pvalue[i];
            float v = 0;
            // A NaN index fails these comparisons and gives 0. So does every index on an empty
            // input, where the upper bound is -1.
            if (x >= 0 && x <= float(n - 1)) {
                const int32_t k = int32_t(x);
                const float f = x - float(k);
                // Linear blend of two neighbours: on {10, 20}, x = 0.25 gives 0.75 * 10 + 0.25 *
                // 20 = 12.5. The test on f keeps the last position in bounds: x = n - 1 has f = 0,
                // so cell k + 1, one past the end, is not read.
                v = f != 0 ? (1 - f) * in.Pvalue[k] + f * in.Pvalue[k + 1] : in.Pvalue[k];
            }
            out.Pvalue[i] = v;
        }
    }
    TuFader *input = nullptr, *index = nullptr, *Value = nullptr;
    TuSwitch* interpolation = nullptr;
};

// Lists the positions at which each searched value occurs in the input. Input {5, 7, 5} searched
// for {5, 7} gives {0, 2, 1}, and a value that is absent adds nothing. In fill mode each pair of
// value and input cell gets an entry, here {0, -1, 2, -1, 1, -1}. Values match by bit pattern, so
// 0.0 does not find -0.0.
class TpgArray_Find_Index : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        input = StdArrayIn();
        Value =
            TArrTerm(*this, FloatField(*this, "value"), true, false).Unbounded().TakesEmpty().Len(1).Direct();
        index = TArrTerm(*this, IntField(*this, "index"), false, true)
                    .Range(0, 16383)
                    .Quartic()
                    .Unbounded()
                    .ReadOnly();
        fillmoins1 = TArrTerm(*this, RightLed(*this, "fill -1 if not found"), true, false, false).Direct();
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        const TEVT& val = *Value->EVT;
        TEVT& out = *index->EVT;
        const bool fill = fillmoins1->EVT->GetValue() != 0;
        const int32_t n = std::max(in.Flen, 0), m = std::max(val.Flen, 0);
        if (fill) {
            // One entry per pair: the output bound also bounds the work.
            out.setLen(BoundLen(int64_t(n) * m));
            int32_t k = 0;
            for (int32_t j = 0; j < m && k < out.Flen; ++j) {
                const uint32_t v = val.RawCell(j);
                for (int32_t i = 0; i < n && k < out.Flen; ++i)
                    out.Pvalue[k++] = in.RawCell(i) == v ? float(i) : -1.0f;
            }
            return;
        }
        // (pattern, position) sorted: the positions of a value are one run, in order.
        Sorted.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            Sorted[size_t(i)] = (uint64_t(in.RawCell(i)) << 32) | uint32_t(i);
        std::sort(Sorted.begin(), Sorted.end());
        // Finds the run of one pattern by binary search. The comparison drops the low halves,
        // otherwise the probe, whose low half is 0, would match only an entry at position 0.
        auto run = [this](uint32_t v) {
            return std::equal_range(Sorted.begin(), Sorted.end(), uint64_t(v) << 32,
                                    [](uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); });
        };
        // A first pass only counts the matches, so that the output is sized once before the second
        // pass writes. A searched value given twice has its run counted and written twice.
        int64_t total = 0;
        for (int32_t j = 0; j < m; ++j) {
            const auto [from, to] = run(val.RawCell(j));
            total += to - from;
        }
        out.setLen(BoundLen(total));
        int32_t k = 0;
        for (int32_t j = 0; j < m && k < out.Flen; ++j) {
            const auto [from, to] = run(val.RawCell(j));
            // The cast to uint32_t drops the pattern and leaves the position. The test on k is
            // needed because BoundLen can make the output shorter than the number of matches.
            for (auto it = from; it != to && k < out.Flen; ++it)
                out.Pvalue[k++] = float(uint32_t(*it));
        }
    }
    // Kept as a member so that its memory is reused from one call to the next; its content is
    // rebuilt in each call that uses it.
    std::vector<uint64_t> Sorted;
    TuFader *input = nullptr, *index = nullptr, *Value = nullptr, *fillmoins1 = nullptr;
};

// Copies the input and then overwrites the listed cells. The output keeps the length of the copy:
// an index outside it is skipped and does not grow the array. When an index is listed twice, the
// later value wins.
class TpgArray_Set_Element_Values : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        input = StdArrayIn();
        index = TArrTerm(*this, IntField(*this, "indexes"), true, false)
                    .SavedAs("index")
                    .Range(0, 16383)
                    .Quartic()
                    .Unbounded()
                    .TakesEmpty()
                    .Direct();
        Value = TArrTerm(*this, FloatField(*this, "values"), true, false)
                    .SavedAs("value")
                    .Unbounded()
                    .Len(1)
                    .Direct();
        outPut = StdArrayOut();
        SetValue = TArrTerm(*this, PlainSwitch(*this, "set value"), true, false).Value(1).Direct();
    }
    void Compute(intptr_t) override {
        const TEVT& val = *Value->EVT;
        const TEVT& idx = *index->EVT;
        TEVT& out = *outPut->EVT;
        input->EVT->copyto(out);
        // The test on val.Flen also protects the modulo below from a division by zero. With the
        // switch off the output is a plain copy of the input.
        if (SetValue->EVT->GetValue() == 1 && val.Flen > 0)
            for (int32_t i = 0; i < idx.Flen; ++i) {
                const int64_t k = RoundClamped(idx.Pvalue[i]);
                // Values repeat when there are fewer of them than indexes: indexes {0, 1, 2} with
                // values {a, b} write a, b, a. The value follows the place i in the list, so a
                // skipped index still uses up its turn.
                if (k >= 0 && k < out.Flen) out.SetRawCell(int32_t(k), val.RawCell(i % val.Flen));
            }
        outPut->uFullPaint();
    }
    TuFader *input = nullptr, *index = nullptr, *Value = nullptr, *outPut = nullptr, *SetValue = nullptr;
};

// Lays one array over another from a given position and lengthens the result when the second array
// reaches past the end of the first.
class TpgArray_Copy_To : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        input = StdArrayIn();
        index = TArrTerm(*this, IntField(*this, "index"), true, false)
                    .Range(0, 16383)
                    .Quartic()
                    .Unbounded()
                    .Direct();
        arrayToCopy = TArrTerm(*this, ArrayField(*this, "array to copy"), true, false)
                          .Unbounded()
                          .TakesEmpty()
                          .Len(0)
                          .Direct();
        outPut = StdArrayOut();
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        const TEVT& cp = *arrayToCopy->EVT;
        TEVT& out = *outPut->EVT;
        // Held in 64 bits so that p + m and p + i cannot overflow for a large index.
        const int64_t p = index->EVT->GetIntegerValue();
        const int32_t n = std::max(in.Flen, 0), m = std::max(cp.Flen, 0);
        // The length covers both arrays, up to the bound. With n = 4, p = 6 and m = 2 it is 8:
        // cells 0 to 3 come from the input, 6 and 7 from the copied array, and 4 and 5 keep what
        // SetZeros left there.
        SetZeros(out, BoundLen(std::max<int64_t>(n, p + m)));
        for (int32_t i = 0; i < std::min(n, out.Flen); ++i)
            out.SetRawCell(i, in.RawCell(i));
        // Runs after the input is in place, so the copied array wins where the two overlap. With a
        // negative index its first cells fall before the start and are dropped: p = -1 starts with
        // its second cell at position 0.
        for (int32_t i = 0; i < m; ++i)
            if (p + i >= 0 && p + i < out.Flen) out.SetRawCell(int32_t(p + i), cp.RawCell(i));
    }
    TuFader *input = nullptr, *index = nullptr, *arrayToCopy = nullptr, *outPut = nullptr;
};

class TpgArray_Get_Size : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        input = StdArrayIn();
        length = TArrTerm(*this, IntField(*this, "size"), false, true)
                     .Range(0, 16384)
                     .Quartic()
                     .Unbounded()
                     .ReadOnly()
                     .Len(1);
    }
    void Compute(intptr_t) override {
        TEVT& out = *length->EVT;
        out.setLen(1);
        // A negative length is reported as 0.
        out.Pvalue[0] = float(std::max(input->EVT->Flen, 0));
    }
    TuFader *input = nullptr, *length = nullptr;
};

// A size inlet: 0..16384 on the fourth-power curve, unclamped, computing at once.
TArrTerm SizeInlet(TuModule& M, TuFader* F) {
    // Returned as a term rather than a fader, so that callers can chain further settings.
    // Unbounded lets a negative size through, so each Compute that reads such an inlet has to deal
    // with it.
    TArrTerm t(M, F, true, false);
    t.Range(0, 16384).Quartic().Unbounded().Direct();
    return t;
}

// Cuts the array or lengthens it with the default value: {1, 2} with default 9 becomes {1, 2, 9,
// 9} at size 4 and {1} at size 1.
class TpgArray_Set_Size : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        input = StdArrayIn();
        output = StdArrayOut();
        size = SizeInlet(*this, IntField(*this, "new size")).Len(1);
        defaultValue =
            TArrTerm(*this, FloatField(*this, "default value"), true, false, false).Unbounded().Direct();
    }
    void Compute(intptr_t) override {
        const TEVT& in = *input->EVT;
        TEVT& out = *output->EVT;
        const int32_t s = size->EVT->GetIntegerValue();
        // A negative size gives a null output instead of being taken as 0.
        if (s < 0) {
            out.SetNULL();
            return;
        }
        // The copy comes first because it also brings the input's length, which setLen then
        // replaces. The loop below starts at the old length n, so it writes only the added cells
        // and does nothing when the array was cut.
        in.copyto(out);
        const int32_t n = std::max(in.Flen, 0);
        out.setLen(BoundLen(s));
        const float d = defaultValue->EVT->GetValue();
        for (int32_t i = n; i < out.Flen; ++i)
            out.Pvalue[i] = d;
    }
    TuFader *input = nullptr, *output = nullptr, *size = nullptr, *defaultValue = nullptr;
};

// Shortens the array to a maximum size but does not lengthen it: at the starting limit of 16, an
// array of 20 is cut to 16 and one of 5 stays at 5.
class TpgArray_Limit_Size : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        AddBypass();
        input = StdArrayIn();
        output = StdArrayOut();
        sizemax = SizeInlet(*this, IntField(*this, "size max")).Value(16);
    }
    void Compute(intptr_t) override {
        TEVT& out = *output->EVT;
        input->EVT->copyto(out);
        if (Bypassed()) return; // bypass passes the input whole, as in every other array module
        const int32_t s = sizemax->EVT->GetIntegerValue();
        // Tested after the bypass, so a negative limit gives a null output only while the module
        // is active.
        if (s < 0) {
            out.SetNULL();
            return;
        }
        if (s < out.Flen) out.setLen(s);
    }
    TuFader *input = nullptr, *output = nullptr, *sizemax = nullptr;
};

// Tells how many elements of the second array occur somewhere in the first. Order, adjacency and
// repeats in the first array do not count: {1} contains all of {1, 1}. With {1, 2} and {2, 2, 3}
// the count is 2, so "contains one" is on and "contains all" is off.
class TpgArray_Contains : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        input = TArrTerm(*this, ArrayField(*this, "array in"), true, false)
                    .Unbounded()
                    .TakesEmpty()
                    .Len(0)
                    .Sep()
                    .Direct()
                    .Id(idArr0);
        input2 = TArrTerm(*this, ArrayField(*this, "sub array"), true, false)
                     .Unbounded()
                     .TakesEmpty()
                     .Len(0)
                     .Sep()
                     .Direct()
                     .Id(idArr0);
        containsAll =
            TArrTerm(*this, RightLed(*this, "contains all"), false, true).ReadOnly().ValueDefault(0).NoSave();
        containsOne =
            TArrTerm(*this, RightLed(*this, "contains one"), false, true).ReadOnly().ValueDefault(0).NoSave();
        count = TArrTerm(*this, IntField(*this, "count"), false, true)
                    .Range(0, 16383)
                    .Unbounded()
                    .ReadOnly()
                    .NoSave();
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        // Both arrays carry the id idArr0, so this one test lets a change of either start the
        // computation.
        return WParam == idArr0 && LParam == 0;
    }
    void Compute(intptr_t) override {
        const TEVT& a = *input->EVT;
        const TEVT& b = *input2->EVT;
        int32_t found = 0;
        if (a.Flen > 0 && b.Flen > 0) {
            // A set of the first array's patterns costs one pass over each array instead of
            // comparing every pair.
            std::unordered_set<uint32_t> have;
            have.reserve(size_t(a.Flen));
            for (int32_t i = 0; i < a.Flen; ++i)
                have.insert(a.RawCell(i));
            for (int32_t j = 0; j < b.Flen; ++j)
                found += have.count(b.RawCell(j)) ? 1 : 0;
        }
        // Without this test an empty second array would count as fully contained, since found and
        // b.Flen would both be 0.
        const bool any = a.Flen > 0 && b.Flen > 0;
        Put(*containsAll->EVT, any && found == b.Flen ? 1 : 0);
        Put(*containsOne->EVT, any && found > 0 ? 1 : 0);
        Put(*count->EVT, float(found));
    }
    static void Put(TEVT& E, float v) {
        // Makes sure that there is a cell to write, and keeps a longer length as it is.
        E.setLen(std::max(E.Flen, 1));
        E.Pvalue[0] = v;
    }
    TuFader *input = nullptr, *input2 = nullptr, *containsAll = nullptr, *containsOne = nullptr,
            *count = nullptr;
};

// "size" of Fill and Fill Ramp: 0..16384, the block size at creation.
TuFader* BlockSizeInlet(TuModule& M, TuFader* F) {
    const float bloc = float(TarvoSettings.BLOC.load());
    return SizeInlet(M, F).Len(1).ValueDefault(bloc);
}

// Gives an array in which every cell holds the same value.
class TpgArray_Fill : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        output = StdArrayOut();
        size = BlockSizeInlet(*this, IntField(*this, "size"));
        value = TArrTerm(*this, FloatField(*this, "value"), true, false).Unbounded().Len(1).Direct();
        // Fills the output at creation, before any inlet has changed. It has to stay last, because
        // Compute reads all three controls.
        Compute(0);
    }
    void Compute(intptr_t) override {
        TEVT& out = *output->EVT;
        // A negative size is taken as 0 here, while Fill Ramp answers it with a null output.
        const int32_t n = BoundLen(std::max(size->EVT->GetIntegerValue(), 0));
        out.setLen(n);
        std::fill_n(out.Pvalue, n, value->EVT->GetValue());
    }
    TuFader *output = nullptr, *size = nullptr, *value = nullptr;
};

// Counts up by 1 from the start value: start -2 and size 4 give -2, -1, 0, 1.
class TpgArray_Fill_Ramp : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override {
        Begin();
        output = StdArrayOut();
        size = BlockSizeInlet(*this, IntSlider(*this, "size"));
        start = TArrTerm(*this, IntField(*this, "start value"), true, false, false)
                    .Range(-16384, 16384)
                    .Unbounded()
                    .Len(1)
                    .Direct();
    }
    void Compute(intptr_t) override {
        TEVT& out = *output->EVT;
        const int32_t n = size->EVT->GetIntegerValue();
        if (n < 0) {
            out.SetNULL();
            return;
        }
        out.setLen(BoundLen(n));
        // The running value is wider than float, because a float stops growing at 16777216, where
        // adding 1 rounds back to the same number. Each cell is rounded on its own, so no error
        // builds up.
        long double v = start->EVT->GetValue();
        for (int32_t i = 0; i < out.Flen; ++i, v += 1)
            out.Pvalue[i] = float(v);
    }
    TuFader *output = nullptr, *size = nullptr, *start = nullptr;
};

} // namespace

// The module classes above sit in an unnamed namespace, so other files reach them only through
// this list. A new class needs a line here.
void ArrayValueKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgArray_Get_Element_Values>(Out, {139, "TpgArray_Get_Element_Values", "Get Val", "Arrays"});
    AddKind<TpgArray_Find_Index>(Out, {656, "TpgArray_Find_Index", "Find Index", "Arrays"});
    AddKind<TpgArray_Set_Element_Values>(Out, {140, "TpgArray_Set_Element_Values", "Set Val", "Arrays"});
    AddKind<TpgArray_Copy_To>(Out, {778, "TpgArray_Copy_To", "Copy To", "Arrays"});
    AddKind<TpgArray_Get_Size>(Out, {149, "TpgArray_Get_Size", "Get Size", "Arrays"});
    AddKind<TpgArray_Set_Size>(Out, {229, "TpgArray_Set_Size", "Set Size", "Arrays"});
    AddKind<TpgArray_Limit_Size>(Out, {582, "TpgArray_Limit_Size", "Limit Size", "Arrays"});
    AddKind<TpgArray_Contains>(Out, {654, "TpgArray_Contains", "Contains", "Arrays"});
    AddKind<TpgArray_Fill>(Out, {231, "TpgArray_Fill", "Fill", "Arrays"});
    AddKind<TpgArray_Fill_Ramp>(Out, {240, "TpgArray_Fill_Ramp", "Fill Ramp", "Arrays"});
}

} // namespace tarvo
