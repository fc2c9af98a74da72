#pragma once
// Complex numbers of two precisions. TComplex32 computes in Single,
// TComplex64 in Double; both divide through a Double reciprocal.
#include "audio/dsp/uDspMath.h"

#include <cmath>

namespace tarvo::dsp {

template <typename T> struct TComplex {
    T Re = 0, Im = 0;

    static constexpr TComplex Create(T ARe, T AIm) { return {ARe, AIm}; }
    static constexpr TComplex Zero() { return {0, 0}; }
    // (cos Angle, sin Angle) through the pair routine of the precision.
    static TComplex Euler(long double Angle) {
        TComplex r;
        r.ComputeEuler(Angle);
        return r;
    }
    void ComputeEuler(long double Angle) {
        if constexpr (sizeof(T) == sizeof(float))
            SineCosine32(static_cast<float>(Angle), Im, Re);
        else
            SineCosine64(static_cast<double>(Angle), Im, Re);
    }
    // The hypotenuse without overflow.
    T Magnitude() const {
        T a = std::fabs(Re), b = std::fabs(Im);
        if (a < b) std::swap(a, b);
        if (b == 0) return a;
        const T q = b / a;
        return a * std::sqrt(T(1) + q * q);
    }

    friend constexpr bool operator==(const TComplex& a, const TComplex& b) { return a.Re == b.Re && a.Im == b.Im; }
    // Unequal only where an ordered pair of parts differs: a NaN part counts
    // as neither equal nor different.
    friend constexpr bool operator!=(const TComplex& a, const TComplex& b) {
        return a.Re < b.Re || a.Re > b.Re || a.Im < b.Im || a.Im > b.Im;
    }
    friend constexpr TComplex operator+(const TComplex& a, const TComplex& b) { return {a.Re + b.Re, a.Im + b.Im}; }
    friend constexpr TComplex operator-(const TComplex& a, const TComplex& b) { return {a.Re - b.Re, a.Im - b.Im}; }
    friend constexpr TComplex operator*(const TComplex& a, const TComplex& b) {
        return {a.Re * b.Re - a.Im * b.Im, a.Im * b.Re + a.Re * b.Im};
    }
    // The divisor must not be zero.
    friend constexpr TComplex operator/(const TComplex& a, const TComplex& b) {
        const double r = 1.0 / (double(b.Re) * b.Re + double(b.Im) * b.Im);
        return {T((b.Re * a.Re + b.Im * a.Im) * r), T((b.Re * a.Im - b.Im * a.Re) * r)};
    }
    constexpr TComplex operator-() const { return {-Re, -Im}; }
};

using TComplex32 = TComplex<float>;
using TComplex64 = TComplex<double>;
using PComplex32 = TComplex32*;
using PComplex64 = TComplex64*;
using PDAVComplexSingleFixedArray = TComplex32*;
using PDAVComplexDoubleFixedArray = TComplex64*;
using TDAVComplexSingleDynArray = std::vector<TComplex32>;
using TDAVComplexDoubleDynArray = std::vector<TComplex64>;

inline TComplex64 ComplexMultiply64(double ARe, double AIm, double BRe, double BIm) {
    return {ARe * BRe - AIm * BIm, AIm * BRe + ARe * BIm};
}
inline void ComplexMultiplyInPlace32(TComplex32& A, const TComplex32& B) { A = A * B; }
inline void ComplexMultiplyInPlace64(TComplex64& A, const TComplex64& B) { A = A * B; }
// A := A · B².
inline void ComplexMultiplyBySquareInPlace64(TComplex64& A, const TComplex64& B) {
    const double t = B.Re * B.Re - B.Im * B.Im;
    const double re = A.Re * t - 2 * A.Im * B.Im * B.Re;
    A.Im = A.Im * t + 2 * A.Re * B.Re * B.Im;
    A.Re = re;
}

// Packed spectra (element 0 holds DC in Re and Nyquist in Im). Real-time safe.
void ComplexBlockMultiplyInPlace32(PDAVComplexSingleFixedArray Buffer, const TComplex32* Filter, int32_t Count);
// The same products into OutBuffer, which may be InBuffer. Real-time safe.
void ComplexBlockMultiply32(const TComplex32* InBuffer, const TComplex32* Filter, int32_t Count,
                            PDAVComplexSingleFixedArray OutBuffer);

} // namespace tarvo::dsp
