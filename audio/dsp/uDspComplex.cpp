/*
 * Multiplies packed spectra element by element; the in-place form passes its buffer as both input
 * and output.
 */
#include "audio/dsp/uDspComplex.h"

namespace tarvo::dsp {

void ComplexBlockMultiplyInPlace32(PDAVComplexSingleFixedArray Buffer, const TComplex32* Filter, int32_t Count) {
    ComplexBlockMultiply32(Buffer, Filter, Count, Buffer);
}

void ComplexBlockMultiply32(const TComplex32* InBuffer, const TComplex32* Filter, int32_t Count,
                            PDAVComplexSingleFixedArray OutBuffer) {
    // Element 0 is written outside the loop, so an empty count has to leave here.
    if (Count <= 0) return;
    // DC and Nyquist are two real values.
    OutBuffer[0] = {InBuffer[0].Re * Filter[0].Re, InBuffer[0].Im * Filter[0].Im};
    for (int32_t i = 1; i < Count; ++i)
        OutBuffer[i] = InBuffer[i] * Filter[i];
}

} // namespace tarvo::dsp
