/*
 * Rectangle and matrix arithmetic on plain values, without shared state. Points are row vectors,
 * so in a product the left matrix acts first, and Map, operator* and Inverse all rely on that
 * layout.
 */
#include "platform/ui/uUiTypes.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

TRectF FitRect(const TRectF& R, const TRectF& Bounds) {
    float w = R.Width(), h = R.Height();
    // A rectangle without area has no proportions to keep; it becomes a zero-size one at the top
    // left of Bounds.
    if (w <= 0 || h <= 0) return {Bounds.Left, Bounds.Top, Bounds.Left, Bounds.Top};
    // The larger ratio belongs to the tighter side: 200x100 into 100x100 gives max(2, 1) = 2, so
    // 100x50 with 25 free above and below.
    float ratio = std::max(w / Bounds.Width(), h / Bounds.Height());
    w /= ratio;
    h /= ratio;
    float l = Bounds.Left + (Bounds.Width() - w) / 2, t = Bounds.Top + (Bounds.Height() - h) / 2;
    return {l, t, l + w, t + h};
}

TRectF UnionRect(const TRectF& A, const TRectF& B) {
    if (A.IsEmpty()) return B;
    if (B.IsEmpty()) return A;
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
}

TRectF IntersectRect(const TRectF& A, const TRectF& B) {
    TRectF R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
             std::min(A.Bottom, B.Bottom)};
    if (R.IsEmpty()) return {};
    return R;
}

TMatrix TMatrix::Translation(float DX, float DY) {
    return {1, 0, 0, 1, DX, DY};
}
TMatrix TMatrix::Scaling(float SX, float SY) {
    return {SX, 0, 0, SY, 0, 0};
}
TMatrix TMatrix::Rotation(float Degrees) {
    double a = Degrees * M_PI / 180.0;
    float c = float(std::cos(a)), s = float(std::sin(a));
    // Rotation(90) maps (1, 0) to (0, 1), which is clockwise on a screen whose y runs down.
    return {c, s, -s, c, 0, 0};
}

TMatrix TMatrix::operator*(const TMatrix& B) const {
    TMatrix R;
    R.M11 = M11 * B.M11 + M12 * B.M21;
    R.M12 = M11 * B.M12 + M12 * B.M22;
    R.M21 = M21 * B.M11 + M22 * B.M21;
    R.M22 = M21 * B.M12 + M22 * B.M22;
    // B also transforms this matrix's shift: Translation(10, 0) * Scaling(2, 2) shifts by 20, the
    // reverse order by 10.
    R.M31 = M31 * B.M11 + M32 * B.M21 + B.M31;
    R.M32 = M31 * B.M12 + M32 * B.M22 + B.M32;
    return R;
}

TPointF TMatrix::Map(const TPointF& P) const {
    return {P.X * M11 + P.Y * M21 + M31, P.X * M12 + P.Y * M22 + M32};
}

TRectF TMatrix::MapRect(const TRectF& R) const {
    // All four corners are needed, since after a rotation any of them can be the outermost.
    TPointF p[4] = {Map({R.Left, R.Top}), Map({R.Right, R.Top}), Map({R.Left, R.Bottom}),
                    Map({R.Right, R.Bottom})};
    TRectF out{p[0].X, p[0].Y, p[0].X, p[0].Y};
    for (auto& q : p) {
        out.Left = std::min(out.Left, q.X), out.Top = std::min(out.Top, q.Y);
        out.Right = std::max(out.Right, q.X), out.Bottom = std::max(out.Bottom, q.Y);
    }
    return out;
}

TMatrix TMatrix::Inverse() const {
    double det = double(M11) * M22 - double(M12) * M21;
    // The limit applies to the area factor, so an even scaling below about 0.000001 already yields
    // identity.
    if (std::fabs(det) < 1e-12) return {};
    TMatrix R;
    R.M11 = float(M22 / det);
    R.M12 = float(-M12 / det);
    R.M21 = float(-M21 / det);
    R.M22 = float(M11 / det);
    R.M31 = float((double(M21) * M32 - double(M22) * M31) / det);
    R.M32 = float((double(M12) * M31 - double(M11) * M32) / det);
    return R;
}

} // namespace tarvo
