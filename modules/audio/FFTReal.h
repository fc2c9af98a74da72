#pragma once
// TFFTReal: the real FFT of the audio modules, for lengths N = 2^k (1 ..
// 131072). The spectrum of N real samples is N floats: f[k] for k = 0 .. N/2
// is the real part of bin k (sum x[n] cos(2 pi k n / N)), f[N/2 + k] for k = 1
// .. N/2 - 1 its imaginary part in this system's sign (sum x[n] sin(2 pi k n /
// N), a sine of k cycles gives +N/2 there). Unscaled both ways: do_ifft of
// do_fft returns N times the samples, rescale divides by N.
//
// It runs the DSP library's FFT (one implementation for the program). Made
// off the audio thread (the plans are made there); a transform allocates
// nothing and takes no lock. One transform at a time per object; objects of
// their own may run on different threads at once.
#include <cstdint>
#include <memory>

namespace tarvo {

namespace dsp {
class TFftReal2ComplexNativeFloat32;
}

using pflt_t = float*;
using pflt_array = float*;

class TFFTReal {
  public:
    // A length that is not a power of two in 1 .. 131072 throws
    // std::invalid_argument: the transform reads and writes exactly N values.
    explicit TFFTReal(int64_t length);
    ~TFFTReal();
    TFFTReal(const TFFTReal&) = delete;
    TFFTReal& operator=(const TFFTReal&) = delete;

    // Spectrum f of the N samples x (only read). f and x may be one array.
    void do_fft(pflt_array f, const float* x);
    // N samples x from the spectrum f (only read), without the 1/N factor.
    void do_ifft(const float* f, pflt_array x);
    // x times 1/N.
    void rescale(pflt_array x) const;

    int64_t get_length() const { return _length; }
    int32_t get_nbr_bits() const { return _nbr_bits; }

  private:
    int64_t _length = 0;
    int32_t _nbr_bits = 0;
    std::unique_ptr<dsp::TFftReal2ComplexNativeFloat32> _fft;
};

} // namespace tarvo
