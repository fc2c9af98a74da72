// The conversion modules: a 1-D array spread into points, points rasterised
// into a matrix array and back, one point set or read by index, and x, y, z
// arrays combined into points and split again. Each recomputes in CallBack.
#include <algorithm>
#include <cmath>

#include "modules/threed/pg3DPoints.h"

namespace tarvo {

namespace {

// A point-array terminal as the transforms have them: "%g", no limits,
// empty input accepted, not saved.
TArrTerm PointTerm(TuModule& M, const std::string& Capt, bool In) {
    TArrTerm t(M, ArrayField(M, Capt), In, !In);
    t.Unbounded().TakesEmpty().NoSave();
    // Direct is set on the inlet alone.
    if (In) t.Direct();
    return t;
}

// Nearest integer, halves to even, of a finite value inside the 32-bit range.
bool RoundToInt32(double v, int32_t& k) {
    int64_t r = 0;
    // The range is tested in 64 bits before the cast, and k is left untouched on failure.
    if (!RoundToInt64(v, r) || r < INT32_MIN || r > INT32_MAX) return false;
    k = int32_t(r);
    return true;
}

// The number of cells of a C x L matrix: false (nothing changes) for a count
// that is not finite, negative or beyond the longest array.
bool CellCount(const TuFader* C, const TuFader* L, int32_t& Cells) {
    int64_t n = 0;
    const double c = C->EVT->GetValue(), l = L->EVT->GetValue();
    // The product is rounded, not the two factors, so 2.5 by 2 gives 5 cells. Cells is written
    // only on success, which lets the callers return with their output unchanged.
    if (!RoundToInt64(c * l, n) || n < 0 || n > ArrayLenLimit) return false;
    Cells = int32_t(n);
    return true;
}

} // namespace

// ---- Tpg1d_Array_to_3D_Points ----

void Tpg1d_Array_to_3D_Points::CreateControls() {
    Begin();
    input = PointTerm(*this, "array in", true);
    output = PointTerm(*this, "3D array out", false);
}

bool Tpg1d_Array_to_3D_Points::IsTrigger(intptr_t WParam, intptr_t) const {
    return WParam == 0;
}

// Value i of n becomes the point (i / n, 1 - value, 0.5), with y held within 0 to 1. Four values
// get x = 0, 0.25, 0.5 and 0.75, so x never reaches 1; a value of 0.25 gives y = 0.75.
void Tpg1d_Array_to_3D_Points::Compute(intptr_t) {
    const TEVT& in = *input->EVT;
    TEVT& out = *output->EVT;
    // A third of the longest array, since each value takes three floats; input beyond that is left
    // out. With n = 0 the loop, and so the division by n, is skipped.
    const int32_t n = std::min(std::max(in.Flen, 0), ArrayLenLimit / 3);
    out.setLen(3 * n);
    for (int32_t i = 0; i < n; ++i) {
        out.Pvalue[3 * i] = float(double(i) / double(n));
        out.Pvalue[3 * i + 1] = std::min(std::max(1 - in.Pvalue[i], 0.0f), 1.0f);
        out.Pvalue[3 * i + 2] = 0.5f;
    }
}

// ---- Tpg3D_Points_To_Matrix_Array and back ----

void Tpg3D_Points_To_Matrix_Array::CreateControls() {
    Begin();
    input = PointTerm(*this, "3D array in", true);
    output = PointTerm(*this, "matrix array", false);
    // nbrows holds the number of columns: both conversions use it as the distance from one line to
    // the next.
    nbrows = TArrTerm(*this, IntField(*this, "num of cols"), true, false).Range(1, 512).ValueDefault(4);
    nblines = TArrTerm(*this, IntField(*this, "num of lines"), true, false).Range(1, 512).ValueDefault(4);
    ignoreZ = RightLed(*this, "ignore z");
    TArrTerm(*this, ignoreZ, true, false);
    ignoreZ->SetValueNoCallBack(1);
    // What setting the cell counts at creation computes: the empty matrix.
    Convert();
}

bool Tpg3D_Points_To_Matrix_Array::IsTrigger(intptr_t WParam, intptr_t) const {
    return WParam >= 0 && WParam <= 30;
}

void Tpg3D_Points_To_Matrix_Array::Compute(intptr_t) {
    Convert();
}

// Counts as off while the switch has not been created.
bool Tpg3D_Points_To_Matrix_Array::IgnoreZ() const {
    return ignoreZ && ignoreZ->EVT->GetValue() != 0;
}

void Tpg3D_Points_To_Matrix_Array::Convert() {
    int32_t cells = 0;
    if (!CellCount(nbrows, nblines, cells)) return;
    const TEVT& in = *input->EVT;
    TEVT& out = *output->EVT;
    // A cell that no point reaches stays 0. The way back takes 0 as empty, so a point stored with
    // z = 0 does not return from there.
    SetZeros(out, cells);
    const double C = nbrows->EVT->GetValue(), L = nblines->EVT->GetValue();
    const bool flat = IgnoreZ();
    // An incomplete last point is ignored: 8 values make 2 points.
    const int32_t points = std::max(in.Flen, 0) / 3;
    for (int32_t i = 0; i < points; ++i) {
        const float x = in.Pvalue[3 * i], y = in.Pvalue[3 * i + 1], z = in.Pvalue[3 * i + 2];
        if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) continue; // NaN skipped too
        const double c = std::nearbyint(double(x) * (C - 1)), l = std::nearbyint(double(y) * (L - 1));
        int32_t k = 0;
        // The index can fall outside when a count is not whole: 2.5 columns and 1 line make 2
        // cells, yet x = 1 gives column 2.
        if (!RoundToInt32(l * C + c, k) || k < 0 || k >= cells) continue;
        out.Pvalue[k] = flat ? 0.5f : std::clamp(z, 0.0f, 1.0f);
    }
}

void Tpg3D_Matrix_Array_To_3D_Points::CreateControls() {
    // This already runs Convert, and as a virtual call it reaches the override below, before the
    // captions are changed.
    Tpg3D_Points_To_Matrix_Array::CreateControls();
    input->SetCaption("matrix array");
    output->SetCaption("3D array out");
}

void Tpg3D_Matrix_Array_To_3D_Points::Convert() {
    int32_t cells = 0, cols = 0;
    // cols divides below and must not be 0. The product is taken in 64 bits because each cell may
    // need three floats.
    if (!CellCount(nbrows, nblines, cells) || !RoundToInt32(nbrows->EVT->GetValue(), cols) || cols < 1 ||
        int64_t(cells) * 3 > ArrayLenLimit)
        return;
    const TEVT& in = *input->EVT;
    TEVT& out = *output->EVT;
    // Makes room for a point in each cell; the length is cut to the points found at the end.
    SetZeros(out, 3 * cells);
    const float C = nbrows->EVT->GetValue(), L = nblines->EVT->GetValue();
    const bool flat = IgnoreZ();
    const int32_t count = std::min(cells, std::max(in.Flen, 0));
    int32_t n = 0;
    for (int32_t j = 0; j < count; ++j) {
        const float v = in.Pvalue[j];
        // Written as a negation so that NaN is skipped as well.
        if (!(v > 0)) continue;
        // One column or one line: that coordinate is 0 rather than 0 / 0.
        out.Pvalue[3 * n] = C - 1 != 0 ? float(j % cols) / (C - 1) : 0.0f;
        out.Pvalue[3 * n + 1] = L - 1 != 0 ? float(j / cols) / (L - 1) : 0.0f;
        out.Pvalue[3 * n + 2] = flat ? 0.5f : v;
        ++n;
    }
    out.setLen(3 * n);
}

// ---- Tpg3D_Set_Point and Tpg3D_Get_Point ----

void Tpg3D_Set_Point::CreateControls() {
    Begin();
    input = PointTerm(*this, "3D array in", true);
    index = TArrTerm(*this, IntField(*this, "row index"), true, false).Range(0, 16383).Unbounded().Direct();
    index->LogScale = lsLog;
    x = TArrTerm(*this, FloatField(*this, "x"), true, false).Unbounded().Len(1).Direct();
    y = TArrTerm(*this, FloatField(*this, "y"), true, false).Unbounded().Len(1).Direct();
    z = TArrTerm(*this, FloatField(*this, "z"), true, false).Unbounded().Len(1).Direct();
    output = PointTerm(*this, "3D array out", false);
}

bool Tpg3D_Set_Point::IsTrigger(intptr_t WParam, intptr_t) const {
    // The input, the index and x, y, z start the computation; the outlet is created after them and
    // stays outside the range.
    return WParam >= 0 && WParam <= 4;
}

// Copies the whole array and then overwrites one point: index 2 sets values 6, 7 and 8. An index
// outside the array changes nothing and does not lengthen it, so the output is then a plain copy.
void Tpg3D_Set_Point::Compute(intptr_t) {
    TEVT& out = *output->EVT;
    input->EVT->copyto(out);
    int32_t k = 0;
    if (!RoundToInt32(index->EVT->GetValue(), k)) return;
    const TuFader* v[3] = {x, y, z};
    for (int64_t j = 0; j < 3; ++j) {
        // In 64 bits, since three times a large 32-bit index would overflow.
        const int64_t e = 3 * int64_t(k) + j;
        if (e >= 0 && e < out.Flen) out.Pvalue[e] = v[j]->EVT->GetValue();
    }
}

void Tpg3D_Get_Point::CreateControls() {
    // Takes over the terminals of Tpg3D_Set_Point, then turns x, y and z into outlets and hides
    // the array outlet. The creation order, on which the ids rest, stays the same.
    Tpg3D_Set_Point::CreateControls();
    for (TuFader* f : {x, y, z})
        SetTerm(f, false, true, true);
    SetTerm(output, false, false, false);
    SetLocation(output, IsInvisible);
}

bool Tpg3D_Get_Point::IsTrigger(intptr_t WParam, intptr_t) const {
    return WParam == 0 || WParam == 1;
}

void Tpg3D_Get_Point::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The outlets' own reports change nothing.
    if (WParam >= 2 && WParam < ModuleOwnIdLimit) return;
    Tpg3D_Set_Point::CallBack(Sender, Msg, WParam, LParam);
}

// A coordinate outside the array reads as 0, but an index that cannot be rounded leaves the
// outlets as they were.
void Tpg3D_Get_Point::Compute(intptr_t) {
    int32_t k = 0;
    if (!RoundToInt32(index->EVT->GetValue(), k)) return;
    const TEVT& in = *input->EVT;
    TuFader* v[3] = {x, y, z};
    for (int64_t j = 0; j < 3; ++j) {
        const int64_t e = 3 * int64_t(k) + j;
        TEVT& o = *v[j]->EVT;
        // An outlet may be empty, and the write to position 0 needs room.
        if (o.Flen < 1) o.setLen(1);
        o.Pvalue[0] = e >= 0 && e < in.Flen ? in.Pvalue[e] : 0.0f;
    }
}

// ---- Tpg3D_Points_Combine and its inverse ----

void Tpg3D_Points_Combine::CreateControls() {
    Begin();
    arrayvalues = TArrTerm(*this, ArrayField(*this, "XYZ array"), false, true).Unbounded().Direct();
    x = TArrTerm(*this, FloatField(*this, "x"), true, false).Unbounded().Len(1).Direct();
    y = TArrTerm(*this, FloatField(*this, "y"), true, false).Unbounded().Len(1).Direct();
    z = TArrTerm(*this, FloatField(*this, "z"), true, false).Unbounded().Len(1).Direct();
}

bool Tpg3D_Points_Combine::IsTrigger(intptr_t WParam, intptr_t) const {
    return WParam >= 1 && WParam <= 3;
}

void Tpg3D_Points_Combine::Compute(intptr_t) {
    const TEVT &ex = *x->EVT, &ey = *y->EVT, &ez = *z->EVT;
    // The longest of the three arrays sets the number of points, so ValueAt is also asked for
    // positions past the end of the shorter ones. The 0 in the list keeps the count from going
    // negative.
    const int32_t n = std::min(std::max({ex.Flen, ey.Flen, ez.Flen, 0}), ArrayLenLimit / 3);
    TEVT& out = *arrayvalues->EVT;
    out.setLen(3 * n);
    for (int32_t i = 0; i < n; ++i) {
        out.Pvalue[3 * i] = ValueAt(ex, i);
        out.Pvalue[3 * i + 1] = ValueAt(ey, i);
        out.Pvalue[3 * i + 2] = ValueAt(ez, i);
    }
}

void Tpg3D_points_Combine_Inverse::CreateControls() {
    Tpg3D_Points_Combine::CreateControls();
    SetTerm(arrayvalues, true, false, true);
    for (TuFader* f : {x, y, z}) {
        SetTerm(f, false, true, true);
        // x, y and z are outlets here, but IsTrigger below still accepts their ids.
        RemoveCallBacks(f);
    }
}

bool Tpg3D_points_Combine_Inverse::IsTrigger(intptr_t WParam, intptr_t LParam) const {
    return WParam == 0 || Tpg3D_Points_Combine::IsTrigger(WParam, LParam);
}

// Id 0, the array, is split into x, y and z; the other ids run the combining way of the base
// class. Seven values make two points: x gets values 0 and 3, y gets 1 and 4, z gets 2 and 5.
void Tpg3D_points_Combine_Inverse::Compute(intptr_t Id) {
    if (Id != 0) {
        Tpg3D_Points_Combine::Compute(Id);
        return;
    }
    const TEVT& in = *arrayvalues->EVT;
    const int32_t n = std::max(in.Flen, 0) / 3;
    // Without a whole point, x, y and z keep their former values.
    if (n < 1) return;
    TuFader* v[3] = {x, y, z};
    for (int32_t j = 0; j < 3; ++j) {
        TEVT& o = *v[j]->EVT;
        o.setLen(n);
        for (int32_t i = 0; i < n; ++i)
            o.Pvalue[i] = in.Pvalue[3 * i + j];
    }
}

// The numbers and names identify the kinds, so they must stay distinct within the list.
void Conversion3DKinds(std::vector<TModuleKind>& Out) {
    AddKind<Tpg1d_Array_to_3D_Points>(Out, {380, "Tpg1d_Array_to_3D_Points", "1D Arr To 3D", "3D"});
    AddKind<Tpg3D_Points_To_Matrix_Array>(Out, {381, "Tpg3D_Points_To_Matrix_Array", "3DToMatrixArr", "3D"});
    AddKind<Tpg3D_Matrix_Array_To_3D_Points>(Out, {387, "Tpg3D_Matrix_Array_To_3D_Points", "MatrixArrTo3D", "3D"});
    AddKind<Tpg3D_Set_Point>(Out, {392, "Tpg3D_Set_Point", "3DSetPoint", "3D"});
    AddKind<Tpg3D_Get_Point>(Out, {393, "Tpg3D_Get_Point", "3DGetPoint", "3D"});
    AddKind<Tpg3D_Points_Combine>(Out, {735, "Tpg3D_Points_Combine", "3D Points Combine", "3D"});
    AddKind<Tpg3D_points_Combine_Inverse>(Out, {736, "Tpg3D_points_Combine_Inverse", "3D Points Combine Inv", "3D"});
}

} // namespace tarvo
