// Moving, cutting and repeating: shift, roll, extract, crop, insert, delete,
// duplicate, repeat and shuffle. Elements move as 32-bit patterns except where a
// fractional shift or roll interpolates.
#include <algorithm>
#include <cmath>

#include "core/base/uMaths.h"
#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

namespace {

// Builds each output array by deciding which input cell lands in which output cell. A module sets
// up its terminals in CreateControls; its Transform then reads the parameters afresh, gives Out
// its length and only after that writes cells. Many controls are unbounded, so a value reaching
// Transform may lie outside the range given to the control, and the limits that matter are applied
// there. Shuffle alone overrides Compute and carries state from one run to the next; the other
// modules depend only on their current inputs.
class TpgArrayMover : public TpgArrayInOut {
  public:
    using TpgArrayInOut::TpgArrayInOut;

  protected:
    // Min and Max shape the slider, but Unbounded lets a wired value go past them, so a Transform
    // must not rely on the range.
    TuFader* Slider(const std::string& Capt, float Min, float Max) {
        return TArrTerm(*this, IntSlider(*this, Capt), true, false).Range(Min, Max).Unbounded().Direct();
    }
    // As with Slider, 0 to 16383 is no guarantee: Insert clamps its index and Delete tests it.
    TuFader* Field(const std::string& Capt) {
        return TArrTerm(*this, IntField(*this, Capt), true, false).Range(0, 16383).Unbounded().Direct();
    }
};

// Remainder in 0..n-1 for a positive n. The C++ % keeps the sign of a, so -1 % 5 is -1 and needs n
// added to give 4.
int64_t ModPos(int64_t a, int64_t n) {
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// A positive shift moves cells towards the end, a negative one towards the start. The length stays
// that of the input: cells pushed out are lost and vacated places hold 0.
class TpgArray_Shift : public TpgArrayMover {
  public:
    using TpgArrayMover::TpgArrayMover;
    void CreateControls() override {
        BeginInOut();
        shift = Slider("shift", -16383, 16383);
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        const float c = shift->EVT->GetValue();
        const int32_t n = std::max(In.Flen, 0);
        if (c == 0) {
            In.copyto(Out);
            return;
        }
        // The loops below write only the positions that still have a source, so the rest must be 0
        // beforehand. A NaN shift enters neither branch and leaves all zeros.
        SetZeros(Out, n);
        if (c > 0) {
            // The whole part picks the cell and the fraction blends in the neighbour before it.
            // Shifting 4, 8, 12 by 1.25 gives h = 1 and g = 0.25, hence 0, 3, 7: the last is 0.75
            // * 8 + 0.25 * 4.
            const int64_t h = TruncClamped(c);
            const float g = Frac(c);
            for (int64_t i = 0; h + i < n; ++i) {
                const int32_t k = int32_t(h + i), s = int32_t(i);
                // A whole shift copies bit patterns, so cells that are not plain floats survive;
                // the blend has to treat them as floats.
                if (g == 0)
                    Out.SetRawCell(k, In.RawCell(s));
                else
                    Out.Pvalue[k] = (1 - g) * In.Pvalue[s] + (s > 0 ? g * In.Pvalue[s - 1] : 0.0f);
            }
        } else if (c < 0) {
            // Mirror of the branch above, blending with the following cell instead. Shifting 4, 8,
            // 12 by -1.25 gives 9, 9, 0; the second 9 is 0.75 * 12 plus a quarter of the 0 beyond
            // the end.
            const double a = -double(c);
            const int64_t m = TruncClamped(a);
            const float l = Frac(a);
            for (int64_t k = 0; k < n - m; ++k) {
                const int32_t s = int32_t(k + m);
                if (l == 0)
                    Out.SetRawCell(int32_t(k), In.RawCell(s));
                else
                    Out.Pvalue[k] = (1 - l) * In.Pvalue[s] + l * (s + 1 < n ? In.Pvalue[s + 1] : 0.0f);
            }
        }
    }
    TuFader* shift = nullptr;
};

// Like Shift, but cells that leave one end come back at the other, so no zeros enter.
class TpgArray_Roll : public TpgArrayMover {
  public:
    using TpgArrayMover::TpgArrayMover;
    void CreateControls() override {
        BeginInOut();
        Roll = TArrTerm(*this, FloatSlider(*this, "roll"), true, false)
                   .Range(-16383, 16383)
                   .Unbounded()
                   .Direct();
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        const float c = Roll->EVT->GetValue();
        const int32_t n = std::max(In.Flen, 0);
        // The empty case must leave here, because both branches take a remainder by n.
        if (c == 0 || n == 0) {
            In.copyto(Out);
            return;
        }
        SetZeros(Out, n);
        if (c > 0) {
            // Only the whole part is reduced modulo n; the fraction is kept for blending.
            const int64_t f = TruncClamped(c) % n;
            const float e = Frac(c);
            for (int32_t i = 0; i < n; ++i) {
                // Cell s lands f places further on, blended with its predecessor i. Rolling 4, 8,
                // 12 by 1.25 gives f = 1 and e = 0.25, hence 11, 6, 7; the 6 is 0.25 * 12 + 0.75 *
                // 4, across the seam.
                const int32_t k = int32_t((f + i + 1) % n), s = (i + 1) % n;
                if (e == 0)
                    Out.SetRawCell(k, In.RawCell(s));
                else
                    Out.Pvalue[k] = e * In.Pvalue[i] + (1 - e) * In.Pvalue[s];
            }
        } else if (c < 0) {
            const double a = -double(c);
            const int64_t h = TruncClamped(a) % n;
            const float g = Frac(a);
            for (int32_t i = 0; i < n; ++i) {
                // i - h goes below 0 for the first h cells, which wrap to the end. Rolling 4, 8,
                // 12 by -1.25 gives 9, 10, 5.
                const int32_t k = int32_t(ModPos(i - h, n));
                if (g == 0)
                    Out.SetRawCell(k, In.RawCell(i));
                else
                    Out.Pvalue[k] = (1 - g) * In.Pvalue[i] + g * In.Pvalue[(i + 1) % n];
            }
        }
    }
    TuFader* Roll = nullptr;
};

// Copies a run of cells. With padding the output has the requested length whatever the input
// holds; without it the run stops at the end of the input.
class TpgArray_Extract : public TpgArrayMover {
  public:
    using TpgArrayMover::TpgArrayMover;
    void CreateControls() override {
        BeginInOut();
        startPos = TArrTerm(*this, IntSlider(*this, "startpos"), true, false)
                       .Range(0, 16383)
                       .Quartic()
                       .Unbounded()
                       .Sep()
                       .Direct();
        length = TArrTerm(*this, IntSlider(*this, "length"), true, false)
                     .Range(0, 16383)
                     .Quartic()
                     .Unbounded()
                     .Direct();
        zeropad = TArrTerm(*this, RightLed(*this, "pad with 0"), true, false).ValueDefault(1).Direct();
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        // Held in 64 bits so that n - p and k + p cannot overflow for extreme wired values.
        const int64_t p = startPos->EVT->GetIntegerValue(), L = length->EVT->GetIntegerValue();
        const int32_t n = std::max(In.Flen, 0);
        const bool pad = zeropad->EVT->GetValue() != 0;
        // A negative length gives NULL only when padding; without padding it falls through to a
        // length of 0.
        if (pad && L < 0) {
            Out.SetNULL();
            return;
        }
        // A negative start (from a wire) moves the input towards the end; every
        // position that reads outside the input is 0.
        const int32_t len = pad ? BoundLen(L) : BoundLen(std::max<int64_t>(0, std::min<int64_t>(n - p, L)));
        // Five cells, start 3 and length 4 give four cells with padding, the last two being 0, and
        // two cells without it.
        SetZeros(Out, len);
        for (int64_t k = 0; k < len; ++k) {
            const int64_t s = k + p;
            if (s >= 0 && s < n) Out.SetRawCell(int32_t(k), In.RawCell(int32_t(s)));
        }
    }
    TuFader *startPos = nullptr, *length = nullptr, *zeropad = nullptr;
};

// Treats the input as a grid stored line by line and copies a rectangle out of it.
class TpgArray_Crop : public TpgArrayMover {
  public:
    using TpgArrayMover::TpgArrayMover;
    void CreateControls() override {
        BeginInOut();
        const char* names[6] = {"nb columns in",  "nb lines in",       "start column out",
                                "start line out", "length column out", "length line out"};
        const float values[6] = {16, 16, 0, 0, 8, 8};
        for (int i = 0; i < 6; ++i) {
            TArrTerm t(*this, IntSlider(*this, names[i]), true, false);
            t.Range(0, 16383).Quartic().Unbounded().Value(values[i]).Direct();
            if (i == 0) t.Sep();
            Dims[i] = t;
        }
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        auto v = [this](int i) { return int64_t(Dims[i]->EVT->GetIntegerValue()); };
        const int64_t W = std::max<int64_t>(v(0), 0), H = std::max<int64_t>(v(1), 0);
        // The start may equal W or H, in which case the trimming below leaves an empty rectangle.
        const int64_t x0 = std::clamp<int64_t>(v(2), 0, W), y0 = std::clamp<int64_t>(v(3), 0, H);
        int64_t w = std::max<int64_t>(v(4), 0), h = std::max<int64_t>(v(5), 0);
        // Trims the rectangle to the grid: 16 columns, start 12 and length 8 leave w = 4.
        if (x0 + w > W) w = W - x0;
        if (y0 + h > H) h = H - y0;
        if (w > 0 && w * h > ArrayLenLimit) h = ArrayLenLimit / w; // whole lines, bounded
        const int32_t n = std::max(In.Flen, 0);
        SetZeros(Out, int32_t(w * h));
        // An empty input keeps the zeros at the cropped size, and the remainder by n below is
        // never reached.
        if (n == 0) return;
        for (int64_t i = 0; i < h; ++i)
            for (int64_t j = 0; j < w; ++j)
                Out.SetRawCell(int32_t(j + w * i), In.RawCell(int32_t((x0 + j + W * (y0 + i)) % n)));
    }
    TuFader* Dims[6] = {};
};

class TpgArray_Insert : public TpgArrayMover {
  public:
    using TpgArrayMover::TpgArrayMover;
    void CreateControls() override {
        Begin();
        AddBypass();
        input = StdArrayIn().Len(0).Sep("inputs");
        toinsert = TArrTerm(*this, ArrayField(*this, "array to insert"), true, false)
                       .Unbounded()
                       .TakesEmpty()
                       .Len(0)
                       .Direct();
        insertPos = Field("insert index");
        outPut = StdArrayOut().Len(0).Sep("outputs");
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        const TEVT& ins = *toinsert->EVT;
        const int32_t n = std::max(In.Flen, 0), m = std::max(ins.Flen, 0);
        // A negative index inserts before the first cell, one past the end appends.
        const int32_t p = std::clamp(insertPos->EVT->GetIntegerValue(), 0, n);
        // The sum is taken in 64 bits before being bounded. If the bound cuts it, the loops stop
        // at Out.Flen and the tail of the result is dropped.
        Out.setLen(BoundLen(int64_t(n) + m));
        int32_t k = 0;
        for (int32_t i = 0; i < p && k < Out.Flen; ++i)
            Out.SetRawCell(k++, In.RawCell(i));
        // Inserting 9 at index 1 of 1, 2, 3 gives 1, 9, 2, 3.
        for (int32_t i = 0; i < m && k < Out.Flen; ++i)
            Out.SetRawCell(k++, ins.RawCell(i));
        for (int32_t i = p; i < n && k < Out.Flen; ++i)
            Out.SetRawCell(k++, In.RawCell(i));
    }
    TuFader* toinsert = nullptr;
    TuFader* insertPos = nullptr;
};

class TpgArray_Delete : public TpgArrayMover {
  public:
    using TpgArrayMover::TpgArrayMover;
    void CreateControls() override {
        Begin();
        AddBypass();
        input = StdArrayIn().Len(0).Sep();
        outPut = StdArrayOut().Len(0);
        deletePos = Field("delete index");
        SetSeparator(deletePos, true, "range");
        deleteLen = Field("delete length");
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        const int32_t n = std::max(In.Flen, 0);
        const int64_t p = deletePos->EVT->GetIntegerValue();
        // A negative length deletes nothing (it would read before the array).
        const int64_t L = std::max(deleteLen->EVT->GetIntegerValue(), 0);
        // An index outside the array deletes nothing. This also covers an empty input, where no
        // index is valid.
        if (p < 0 || p >= n) {
            In.copyto(Out);
            return;
        }
        // First cell kept after the gap, stopped at n so that a long deletion just cuts the tail.
        // Five cells, index 1 and length 2 give from = 3 and keep cells 0, 3 and 4.
        const int64_t from = std::min<int64_t>(p + L, n);
        Out.setLen(int32_t(p + (n - from)));
        int32_t k = 0;
        for (int32_t i = 0; i < p; ++i)
            Out.SetRawCell(k++, In.RawCell(i));
        for (int64_t i = from; i < n; ++i)
            Out.SetRawCell(k++, In.RawCell(int32_t(i)));
    }
    TuFader *deletePos = nullptr, *deleteLen = nullptr;
};

// Repeats the whole array end to end: 1, 2 with a count of 3 gives 1, 2, 1, 2, 1, 2.
class TpgArray_Duplicate : public TpgArrayMover {
  public:
    using TpgArrayMover::TpgArrayMover;
    void CreateControls() override {
        BeginInOut();
        count = TArrTerm(*this, IntSlider(*this, "count"), true, false)
                    .Range(0, 512)
                    .Quartic()
                    .Unbounded()
                    .ValueDefault(1)
                    .Direct();
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        const int32_t n = std::max(In.Flen, 0);
        int64_t k = count->EVT->GetIntegerValue();
        // A negative count gives NULL only if there is something to copy; an empty input gives
        // length 0 for any count.
        if (k < 0 && n > 0) {
            Out.SetNULL();
            return;
        }
        if (n == 0 || k < 0) k = 0;
        if (k * n > ArrayLenLimit) k = ArrayLenLimit / n; // whole copies, bounded
        Out.setLen(int32_t(k * n));
        for (int64_t r = 0; r < k; ++r)
            for (int32_t i = 0; i < n; ++i)
                Out.SetRawCell(int32_t(r * n + i), In.RawCell(i));
    }
    TuFader* count = nullptr;
};

// Repeats each cell in place: 1, 2 with a count of 3 gives 1, 1, 1, 2, 2, 2. Unlike Duplicate, a
// negative count gives length 0, not NULL.
class TpgArray_Repeat : public TpgArrayMover {
  public:
    using TpgArrayMover::TpgArrayMover;
    void CreateControls() override {
        BeginInOut();
        repeatCount = TArrTerm(*this, IntSlider(*this, "repeat count"), true, false)
                          .Range(1, 256)
                          .Quartic()
                          .Len(1)
                          .ValueDefault(1)
                          .Direct();
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        const int32_t n = std::max(In.Flen, 0);
        int64_t k = std::max(repeatCount->EVT->GetIntegerValue(), 0);
        // Lowers the count for all cells alike, so none gets fewer repeats than another.
        if (n > 0 && k * n > ArrayLenLimit) k = ArrayLenLimit / n;
        Out.setLen(int32_t(k * n));
        for (int32_t i = 0; i < n; ++i)
            for (int64_t r = 0; r < k; ++r)
                Out.SetRawCell(int32_t(i * k + r), In.RawCell(i));
    }
    TuFader* repeatCount = nullptr;
};

// Dividing a 32-bit draw by 2 to the power 32 gives a value from 0 up to but not including 1, so
// in Shuffle an amount of 1 always passes the test and 0 never does.
double UniformDraw() {
    return double(RandomDraw32()) * (1.0 / 4294967296.0);
}

// Remembers the swaps of the last draw, so that new input values are reordered in the same way
// until a new draw is asked for.
class TpgArray_Shuffle : public TpgArrayMover {
  public:
    using TpgArrayMover::TpgArrayMover;
    void CreateControls() override {
        BeginInOut(idArr0);
        // The button and the amount share an id, so changing the amount also draws a new order.
        shuffle = TArrTerm(*this, Button(*this, "shuffle"), true, false).Direct().Id(idArr1);
        amount = TArrTerm(*this, FloatSlider(*this, "amount", "%.2f", "%"), true, false)
                     .Range(0, 1)
                     .ValueDefault(1)
                     .Direct()
                     .Id(idArr1);
        CreateResetInlet();
    }
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return LParam == 0 &&
               (WParam == idArr0 || WParam == idArr1 || WParam == idBypassChanged || WParam == idResetButton);
    }
    void Compute(intptr_t Id) override {
        // Reset shows the input in its own order but keeps the stored swaps; the next input is
        // shuffled by them again.
        if (Id == idResetButton) {
            input->EVT->copyto(*outPut->EVT);
            return;
        }
        if (Id == idArr1) shufflize = true;
        TpgArrayMover::Compute(Id);
        // Cleared after the run, so that a later input change replays the order instead of drawing
        // another.
        shufflize = false;
    }
    void Transform(const TEVT& In, TEVT& Out) override {
        const int32_t n = std::max(In.Flen, 0);
        // Swaps stored for another length do not fit, so a change of length forces a new draw.
        if (int32_t(shuffleArray.size()) != n) {
            shuffleArray.assign(size_t(n), 0);
            shufflize = true;
        }
        In.copyto(Out);
        const float a = amount->EVT->GetValue();
        // Swaps in place from the end down. Stored partners 0, 0, 1 turn a, b, c into a, c, b at i
        // = 2 and then c, a, b at i = 1.
        for (int32_t i = n - 1; i >= 1; --i) {
            int32_t d;
            if (shufflize) {
                // A partner equal to i swaps the cell with itself; amount is the chance that a
                // random partner is drawn instead.
                d = i;
                if (a > UniformDraw()) d = Random(i);
                shuffleArray[size_t(i)] = d;
            } else
                d = std::clamp(shuffleArray[size_t(i)], 0, i);
            const uint32_t t = Out.RawCell(d);
            Out.SetRawCell(d, Out.RawCell(i));
            Out.SetRawCell(i, t);
        }
    }
    TuFader *shuffle = nullptr, *amount = nullptr;
    bool shufflize = false;
    // Swap partner for each position; entry 0 is not used, as the loop ends at 1.
    std::vector<int32_t> shuffleArray;
};

} // namespace

// The classes above are local to this file, so this function is how the rest of the program gets
// at them; a new module needs a line here.
void ArrayMoveKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgArray_Shift>(Out, {207, "TpgArray_Shift", "Shift", "Arrays"});
    AddKind<TpgArray_Roll>(Out, {475, "TpgArray_Roll", "Roll", "Arrays"});
    AddKind<TpgArray_Extract>(Out, {246, "TpgArray_Extract", "Extract", "Arrays"});
    AddKind<TpgArray_Crop>(Out, {860, "TpgArray_Crop", "Crop", "Arrays"});
    AddKind<TpgArray_Insert>(Out, {774, "TpgArray_Insert", "Insert", "Arrays"});
    AddKind<TpgArray_Delete>(Out, {822, "TpgArray_Delete", "Delete", "Arrays"});
    AddKind<TpgArray_Duplicate>(Out, {447, "TpgArray_Duplicate", "Duplicate", "Arrays"});
    AddKind<TpgArray_Repeat>(Out, {707, "TpgArray_Repeat", "Repeat", "Arrays"});
    AddKind<TpgArray_Shuffle>(Out, {594, "TpgArray_Shuffle", "Shuffle", "Arrays"});
}

} // namespace tarvo
