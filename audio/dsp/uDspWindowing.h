#pragma once
// The inner loops of window application: each multiplies a run of samples by
// the successive values of one slope and accumulates the two correction sums
// on the way. They keep no state; position, step and sums travel in the
// caller's TParameterRecord, so a run split into two calls (the second with
// the record as the first left it) equals one call over the joined run.
//
// Three families, each forward (Data[0 .. Count-1]) and symmetric (the same
// values also on the mirrored run ending at EndAdr: value i multiplies
// EndAdr[-i]):
//   cosine term   v := c0 + y·(c1 + y·(… c(T-1))) with y = Im P, taken before
//                 the phasor P advances by P·A; S1 += v, S2 += v² (once per
//                 pair);
//   linear ramp   v := Re P, then Re P += Re A; the symmetric routine adds 2v
//                 and 2v²;
//   raised cosine the phasor advances first, then v := 0.5 − 0.5·Im P; S1 +=
//                 v, S2 += v² (once per pair).
// Values and sums are Doubles; the product is stored at the sample's
// precision. A Count of 0 or less changes nothing. All are real-time safe.
#include "audio/dsp/uDspComplex.h"
#include "audio/dsp/uDspTypes.h"

#include <cstdint>

namespace tarvo::dsp {

struct TParameterRecord {
    TComplex64 ComplexPosition;
    TComplex64 ComplexAngle;
    double SpectrumCorrectionFactor = 0;
    double SpuaredCorrectionFactor = 0;
    const double* CoefficientPointer = nullptr; // c0, c1, …; not owned
};

using TCosForwardLoop32 = void (*)(PDAVSingleFixedArray Data, TParameterRecord& ParamRec,
                                   int32_t SampleCount);
using TCosForwardLoop64 = void (*)(PDAVDoubleFixedArray Data, TParameterRecord& ParamRec,
                                   int32_t SampleCount);
using TCosSymmetricLoop32 = void (*)(PDAVSingleFixedArray Data, TParameterRecord& ParamRec,
                                     int32_t SampleCount, PDAVSingleFixedArray EndAdr);
using TCosSymmetricLoop64 = void (*)(PDAVDoubleFixedArray Data, TParameterRecord& ParamRec,
                                     int32_t SampleCount, PDAVDoubleFixedArray EndAdr);

namespace windowing_detail {

inline void Advance(TParameterRecord& R) {
    const TComplex64 p = R.ComplexPosition, a = R.ComplexAngle;
    R.ComplexPosition.Re = a.Re * p.Re - a.Im * p.Im;
    R.ComplexPosition.Im = a.Re * p.Im + a.Im * p.Re;
}

// Horner from the highest coefficient down, written out by the compiler for
// each term count so the sample loop carries no loop over the terms.
template <int Terms, int I = 0> inline double Polynomial(const double* c, double y) {
    if constexpr (I == Terms - 1)
        return c[I];
    else
        return c[I] + y * Polynomial<Terms, I + 1>(c, y);
}

template <typename F> inline void Scale(F& Sample, double v) {
    Sample = static_cast<F>(Sample * v);
}

} // namespace windowing_detail

namespace windowing_detail {

// One loop per family; Mirror adds the run that descends from EndAdr.
template <int Terms, bool Mirror, typename F>
inline void CosineTermLoop(F* Data, TParameterRecord& R, int32_t SampleCount, F* EndAdr) {
    static_assert(Terms >= 2 && Terms <= 11);
    const double* c = R.CoefficientPointer;
    for (int32_t i = 0; i < SampleCount; ++i) {
        const double v = Polynomial<Terms>(c, R.ComplexPosition.Im);
        R.SpectrumCorrectionFactor += v;
        R.SpuaredCorrectionFactor += v * v;
        Scale(Data[i], v);
        if constexpr (Mirror) Scale(EndAdr[-i], v);
        Advance(R);
    }
}

template <bool Mirror, typename F>
inline void TriangleLoop(F* Data, TParameterRecord& R, int32_t SampleCount, F* EndAdr) {
    constexpr double weight = Mirror ? 2 : 1;
    for (int32_t i = 0; i < SampleCount; ++i) {
        const double v = R.ComplexPosition.Re;
        R.SpectrumCorrectionFactor += weight * v;
        R.SpuaredCorrectionFactor += weight * v * v;
        Scale(Data[i], v);
        if constexpr (Mirror) Scale(EndAdr[-i], v);
        R.ComplexPosition.Re = R.ComplexPosition.Re + R.ComplexAngle.Re;
    }
}

template <bool Mirror, typename F>
inline void HanningLoop(F* Data, TParameterRecord& R, int32_t SampleCount, F* EndAdr) {
    for (int32_t i = 0; i < SampleCount; ++i) {
        Advance(R);
        const double v = 0.5 - 0.5 * R.ComplexPosition.Im;
        R.SpectrumCorrectionFactor += v;
        R.SpuaredCorrectionFactor += v * v;
        Scale(Data[i], v);
        if constexpr (Mirror) Scale(EndAdr[-i], v);
    }
}

} // namespace windowing_detail

template <int Terms, typename F>
void ApplyCosineTermForward(F* Data, TParameterRecord& R, int32_t SampleCount) {
    windowing_detail::CosineTermLoop<Terms, false>(Data, R, SampleCount, static_cast<F*>(nullptr));
}
template <int Terms, typename F>
void ApplyCosineTermSymmetric(F* Data, TParameterRecord& R, int32_t SampleCount, F* EndAdr) {
    windowing_detail::CosineTermLoop<Terms, true>(Data, R, SampleCount, EndAdr);
}
template <typename F> void ApplyTriangleForwardT(F* Data, TParameterRecord& R, int32_t SampleCount) {
    windowing_detail::TriangleLoop<false>(Data, R, SampleCount, static_cast<F*>(nullptr));
}
template <typename F>
void ApplyTriangleSymmetricT(F* Data, TParameterRecord& R, int32_t SampleCount, F* EndAdr) {
    windowing_detail::TriangleLoop<true>(Data, R, SampleCount, EndAdr);
}
template <typename F> void ApplyHanningForwardT(F* Data, TParameterRecord& R, int32_t SampleCount) {
    windowing_detail::HanningLoop<false>(Data, R, SampleCount, static_cast<F*>(nullptr));
}
template <typename F>
void ApplyHanningSymmetricT(F* Data, TParameterRecord& R, int32_t SampleCount, F* EndAdr) {
    windowing_detail::HanningLoop<true>(Data, R, SampleCount, EndAdr);
}

inline constexpr TCosForwardLoop32 ApplyTriangleForward32 = &ApplyTriangleForwardT<float>;
inline constexpr TCosForwardLoop64 ApplyTriangleForward64 = &ApplyTriangleForwardT<double>;
inline constexpr TCosSymmetricLoop32 ApplyTriangleSymmetric32 = &ApplyTriangleSymmetricT<float>;
inline constexpr TCosSymmetricLoop64 ApplyTriangleSymmetric64 = &ApplyTriangleSymmetricT<double>;
inline constexpr TCosForwardLoop32 ApplyHanningForward32 = &ApplyHanningForwardT<float>;
inline constexpr TCosForwardLoop64 ApplyHanningForward64 = &ApplyHanningForwardT<double>;
inline constexpr TCosSymmetricLoop32 ApplyHanningSymmetric32 = &ApplyHanningSymmetricT<float>;
inline constexpr TCosSymmetricLoop64 ApplyHanningSymmetric64 = &ApplyHanningSymmetricT<double>;

// The named cosine-term routines, ApplyCosineTerm2Forward32 …
// ApplyCosineTerm11Symmetric64.
#define TARVO_COSINE_TERM_ROUTINES(T)                                                                        \
    inline constexpr TCosForwardLoop32 ApplyCosineTerm##T##Forward32 = &ApplyCosineTermForward<T, float>;    \
    inline constexpr TCosForwardLoop64 ApplyCosineTerm##T##Forward64 = &ApplyCosineTermForward<T, double>;   \
    inline constexpr TCosSymmetricLoop32 ApplyCosineTerm##T##Symmetric32 =                                   \
        &ApplyCosineTermSymmetric<T, float>;                                                                 \
    inline constexpr TCosSymmetricLoop64 ApplyCosineTerm##T##Symmetric64 =                                   \
        &ApplyCosineTermSymmetric<T, double>;
TARVO_COSINE_TERM_ROUTINES(2)
TARVO_COSINE_TERM_ROUTINES(3)
TARVO_COSINE_TERM_ROUTINES(4)
TARVO_COSINE_TERM_ROUTINES(5)
TARVO_COSINE_TERM_ROUTINES(6)
TARVO_COSINE_TERM_ROUTINES(7)
TARVO_COSINE_TERM_ROUTINES(8)
TARVO_COSINE_TERM_ROUTINES(9)
TARVO_COSINE_TERM_ROUTINES(10)
TARVO_COSINE_TERM_ROUTINES(11)
#undef TARVO_COSINE_TERM_ROUTINES

// The four cosine-term routines of one term count.
struct TCosineTermRoutines {
    TCosForwardLoop32 Forward32;
    TCosForwardLoop64 Forward64;
    TCosSymmetricLoop32 Symmetric32;
    TCosSymmetricLoop64 Symmetric64;
};
// Terms must lie in 2 … 11.
const TCosineTermRoutines& CosineTermRoutines(int32_t Terms);

} // namespace tarvo::dsp
