// Combine and split: one interleaved array dealt out to k arrays in turn, and
// k arrays woven into one. Values move as raw 32-bit patterns, so numbers,
// colours and MIDI words pass alike.
#include <algorithm>
#include <array>

#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

namespace {

// Bounds the count asked for at creation and sizes the terminal array C, so the loops below index
// within it.
inline constexpr int32_t MaxCombine = 32;
inline constexpr intptr_t idCombineStart = 842241;

class TpgArray_Combine_Inverse : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void onQuery() override {
        SetCaption("Array Combine");
        QueryLabel1 = "Number of combined values max";
        QueryMinValue1 = 2;
        QueryMaxValue1 = MaxCombine;
        QueryDefaultValue1 = 3;
    }
    void CreateControls() override {
        Begin();
        // A damaged file never stores more arrays than the slots hold.
        nbCombineMax = std::clamp(QueryIdx1 < 0 ? 3 : QueryIdx1, 2, MaxCombine);
        Arr = StdArrayIn("combined array").Id(idCombineStart);
        for (int32_t i = 1; i <= nbCombineMax; ++i)
            C[size_t(i)] = StdArrayOut("array " + std::to_string(i));
        // Shares its id with the combined array, so a change of either one is a trigger for
        // Compute.
        NumOfCombine = TArrTerm(*this, IntSlider(*this, "combine size"), true, false, false)
                           .Range(1, float(nbCombineMax))
                           .ValueDefault(float(nbCombineMax))
                           .Direct()
                           .Id(idCombineStart);
        // Gives the outputs a defined state before the first message arrives.
        Split();
    }
    bool IsTrigger(intptr_t WParam, intptr_t) const override { return WParam == idCombineStart; }
    void Compute(intptr_t) override { Split(); }
    int32_t nbCombineMax = 0;
    // Indexed from 1 to match the captions: slot 0 stays null, and so do the slots above
    // nbCombineMax.
    std::array<TuFader*, MaxCombine + 1> C{};
    TuFader *NumOfCombine = nullptr, *Arr = nullptr;

  protected:
    // Never above the number of terminals created, but it can be below 1, so both callers test for
    // that.
    int32_t InUse() const { return std::min(nbCombineMax, NumOfCombine->EVT->GetIntegerValue()); }
    void Split() {
        const int32_t k = InUse();
        if (k < 1) return;
        const TEVT& in = *Arr->EVT;
        // Only whole groups are dealt out: 7 values over 3 arrays give n = 2, array 1 takes cells
        // 0 and 3, array 2 cells 1 and 4, array 3 cells 2 and 5, and cell 6 is left out.
        const int32_t L = std::max(in.Flen, 0), n = L / k;
        for (int32_t i = 1; i <= k; ++i) {
            TEVT& out = *C[size_t(i)]->EVT;
            // Too few values for one whole group: with 2 values and k = 3, arrays 1 and 2 get one
            // value each and array 3 is emptied.
            if (n < 1) {
                if (i <= L) {
                    out.setLen(1);
                    out.SetRawCell(0, in.RawCell(i - 1));
                } else
                    out.Clear();
                continue;
            }
            out.setLen(n);
            for (int32_t m = 0; m < n; ++m)
                out.SetRawCell(m, in.RawCell(k * m + i - 1));
        }
        // Arrays above the size in use are emptied, or they would keep values dealt out under a
        // larger size.
        for (int32_t i = k + 1; i <= nbCombineMax; ++i)
            C[size_t(i)]->EVT->Clear();
    }
};

class TpgArray_Combine : public TpgArray_Combine_Inverse {
  public:
    using TpgArray_Combine_Inverse::TpgArray_Combine_Inverse;
    void CreateControls() override {
        TpgArray_Combine_Inverse::CreateControls();
        // The same terminals turned round.
        SetTerm(Arr, false, true, true);
        // The base gave Arr the trigger id. As the result it must give that up, so that only the
        // arrays and the combine size start Compute.
        Arr->CallBackID = -1;
        RemoveCallBacks(Arr);
        for (int32_t i = 1; i <= nbCombineMax; ++i) {
            TuFader* f = C[size_t(i)];
            SetTerm(f, true, false, true);
            f->AllowZeroLenAsInput = LongBoolTrue;
            SetDirectCallBack(*this, f);
            f->CallBackID = idCombineStart;
        }
    }
    void Compute(intptr_t) override {
        const int32_t k = InUse();
        // Stays -1 only when no array is in use; arrays that are all empty give 0, and so a result
        // of length 0.
        int64_t n = -1;
        for (int32_t i = 1; i <= k; ++i)
            n = std::max<int64_t>(n, std::max(C[size_t(i)]->EVT->Flen, 0));
        TEVT& out = *Arr->EVT;
        if (k < 1 || n < 0) {
            out.Clear();
            return;
        }
        // The product is 64-bit, so it can be compared before it is narrowed. A limit of 10 with k
        // = 3 would give n = 3 and 9 cells.
        if (k * n > ArrayLenLimit) n = ArrayLenLimit / k; // whole groups, bounded
        out.setLen(int32_t(k * n));
        for (int32_t i = 1; i <= k; ++i) {
            const TEVT& a = *C[size_t(i)]->EVT;
            // n is the longest input's length, so m can pass the end of a shorter one; PatternAt
            // decides what stands there.
            for (int64_t m = 0; m < n; ++m)
                out.SetRawCell(int32_t(k * m + i - 1), PatternAt(a, m));
        }
    }
};

} // namespace

void ArrayCombineKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgArray_Combine_Inverse>(Out, {713, "TpgArray_Combine_Inverse", "Combine Inv Arr", "Arrays"});
    AddKind<TpgArray_Combine>(Out, {714, "TpgArray_Combine", "Combine Arr", "Arrays"});
}

} // namespace tarvo
