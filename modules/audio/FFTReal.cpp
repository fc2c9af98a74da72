/*
 * Runs real FFTs of one fixed length: the constructor checks the length and sets up the transform,
 * which the other methods then apply to the caller's arrays.
 */
#include "modules/audio/FFTReal.h"

#include <stdexcept>
#include <string>

#include "audio/dsp/uDspFftReal2Complex.h"

namespace tarvo {

TFFTReal::TFFTReal(int64_t length) : _length(length) {
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 6 & 5 is 4.
    if (length < 1 || length > (int64_t{1} << dsp::FftMaximumOrder) || (length & (length - 1)) != 0)
        throw std::invalid_argument("TFFTReal: length " + std::to_string(length) + " is not a power of two");
    // Finds the order: length 1024 gives 10, and length 1 gives 0.
    while ((int64_t{1} << _nbr_bits) < length)
        ++_nbr_bits;
    _fft = std::make_unique<dsp::TFftReal2ComplexNativeFloat32>(_nbr_bits);
    _fft->SetDataOrder(dsp::TFftDataOrder::doPackedRealImaginary);
    _fft->SetAutoScaleType(dsp::TFftAutoScaleType::asNone);
}

TFFTReal::~TFFTReal() = default;

void TFFTReal::do_fft(pflt_array f, const float* x) {
    _fft->PerformFFTPackedReIm(f, x);
}

void TFFTReal::do_ifft(const float* f, pflt_array x) {
    _fft->PerformIFFTPackedReIm(f, x);
}

void TFFTReal::rescale(pflt_array x) const {
    const float mul = 1.0f / static_cast<float>(_length);
    for (int64_t i = _length - 1; i >= 0; --i)
        x[i] *= mul;
}

} // namespace tarvo
