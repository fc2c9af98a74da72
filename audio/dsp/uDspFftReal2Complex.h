#pragma once
// The real-to-complex FFT: a block of N = 2^Order real samples to its half
// spectrum and back, in 32-bit and 64-bit precision.
//
// For x[0..N-1], R[k] = sum x[n] cos(2 pi k n / N) and S[k] = sum x[n]
// sin(2 pi k n / N): S is the negated imaginary part of the usual forward
// transform, so each complex bin here is the conjugate of that transform's.
// Layouts of the spectrum:
//   doPackedRealImaginary  N values: R[0] .. R[N/2] at 0 .. N/2, then S[k] at
//                          N/2 + k for k = 1 .. N/2 - 1;
//   doPackedComplex        N/2 complex values: element 0 is (R[0], R[N/2]),
//                          element k is (R[k], S[k]); element N/2 is neither
//                          written nor read, so arrays of BinCount elements do;
//   doComplex              not supported.
// Unscaled, the inverse returns N times the signal. AutoScaleType divides by N
// in one direction or by sqrt(N) in both, at every order.
//
// The transforms run through FFTW (opened by soname when the first plan of a
// precision is made; without it making a transform fails with an EDspError
// naming the library) into the object's own aligned buffers (the
// forward one reads the caller's samples where they lie when they have the
// plans' alignment, else a copy of them), with one pass that converts the
// layout and applies the scale; the caller's spectrum and time arrays may
// therefore be the same memory. Plans are made
// when the order changes (construction included), under one process-wide
// planner lock, and kept for the rest of the run: set the order off the audio
// thread. A transform allocates nothing, takes no lock and may run on any
// thread; one object runs one transform at a time.
#include "audio/dsp/uDspClasses.h"
#include "audio/dsp/uDspComplex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvo::dsp {

enum class TFftDataOrder : uint8_t { doPackedRealImaginary = 0, doPackedComplex = 1, doComplex = 2 };
enum class TFftAutoScaleType : uint8_t { asForwardByN = 1, asInverseByN = 2, asBothBySqrtN = 4, asNone = 8 };

// Orders the transforms support.
inline constexpr int32_t FftMinimumOrder = 0;
inline constexpr int32_t FftMaximumOrder = 17;

inline constexpr const char* FftwFloatSoname = "libfftw3f.so.3";
inline constexpr const char* FftwDoubleSoname = "libfftw3.so.3";
// Opens this library for the 64-bit (ADouble) or the 32-bit transforms
// instead; false, changing nothing, once that precision tried to plan (tests).
bool SetFftwLibraryName(bool ADouble, const std::string& AName);

// Round(log2(Size)) with the logarithm in single precision.
int32_t OrderFromSize(int32_t Size);

class TFftReal2Complex : public TPersistent {
  public:
    using TSizeChangedEvent = std::function<void(TFftReal2Complex* Sender)>;

    int32_t BinCount() const { return FBinCount; }
    // A new bin count sets FFTSize to 2 (Value - 1).
    void SetBinCount(int32_t Value);
    TFftDataOrder DataOrder() const { return FDataOrder; }
    void SetDataOrder(TFftDataOrder Value);
    int32_t FFTSize() const { return FFftSize; }
    // Not a power of two: "This FFT only works for a size of 2^n", nothing changes.
    void SetFFTSize(int32_t Value);
    double FFTSizeInverse() const { return FFFTSizeInv; }
    int32_t Order() const { return FOrder; }
    // Orders outside 0..17 raise "FFT order out of range (%d)" and change nothing.
    void SetOrder(int32_t Value);
    TFftAutoScaleType AutoScaleType() const { return FAutoScaleType; }
    void SetAutoScaleType(TFftAutoScaleType Value);
    // Raised once per real order change, with the new sizes already visible.
    const TSizeChangedEvent& OnSizeChanged() const { return FOnSizeChanged; }
    void SetOnSizeChanged(TSizeChangedEvent Handler) { FOnSizeChanged = std::move(Handler); }

    // Forward (time to spectrum) and inverse; the element type follows the
    // class and DataOrder. doComplex raises "not supported yet". Real-time safe
    // otherwise.
    virtual void PerformFFT(void* FrequencyDomain, const void* TimeDomain) = 0;
    virtual void PerformIFFT(const void* FrequencyDomain, void* TimeDomain) = 0;

    // FFTSize values from one precision to the other (narrowing rounds to nearest).
    void ConvertSingleToDouble(const float* Singles, double* Doubles) const;
    void ConvertDoubleToSingle(const double* Doubles, float* Singles) const;

  protected:
    explicit TFftReal2Complex(int32_t AOrder);
    void AssignTo(TPersistent& Dest) const override;
    virtual void AutoScaleTypeChanged() {}
    void DataOrderChanged() {}
    // UpdateSizes, then OnSizeChanged.
    virtual void OrderChanged();
    void UpdateSizes();
    static void CheckOrder(int32_t Value);

    int32_t FBinCount = 0;
    int32_t FFftSize = 0;
    double FFFTSizeInv = 0;
    TFftAutoScaleType FAutoScaleType = TFftAutoScaleType::asNone;
    TFftDataOrder FDataOrder = TFftDataOrder::doPackedRealImaginary;
    int32_t FOrder = 0;
    TSizeChangedEvent FOnSizeChanged;
};

// Adds the scale factor the transforms apply.
class TFftReal2ComplexNative : public TFftReal2Complex {
  public:
    double ScaleFactor() const { return FScaleFactor; }

  protected:
    explicit TFftReal2ComplexNative(int32_t AOrder) : TFftReal2Complex(AOrder) {}
    void AssignTo(TPersistent& Dest) const override;
    void AutoScaleTypeChanged() override;
    // Sizes, OnSizeChanged, then the plans and buffers of the new order and
    // the scale factor.
    void OrderChanged() override;
    virtual void BindPerformRoutines() = 0;
    void UpdateScaleFactor();
    double ScaleFor(bool Forward) const;

    double FScaleFactor = 1;
};

namespace fft_detail {
// Storage on a 64-byte boundary (the plans are made for that alignment).
struct TAlignedFree {
    void operator()(void* P) const noexcept;
};
void* AlignedZeroed(size_t Bytes);
} // namespace fft_detail

// One class per precision; T is float or double.
template <typename T> class TFftReal2ComplexNativeFloat : public TFftReal2ComplexNative {
  public:
    using TComplexT = TComplex<T>;

    void PerformFFT(void* FrequencyDomain, const void* TimeDomain) override;
    void PerformIFFT(const void* FrequencyDomain, void* TimeDomain) override;

    // The routines of the two layouts, without the data-order dispatch.
    void PerformFFTPackedReIm(T* FrequencyDomain, const T* TimeDomain);
    void PerformIFFTPackedReIm(const T* FrequencyDomain, T* TimeDomain);
    void PerformFFTPackedComplex(TComplexT* FreqDomain, const T* TimeDomain);
    void PerformIFFTPackedComplex(const TComplexT* FreqDomain, T* TimeDomain);

    // Data[0 .. N-1] times 1/N, or times sqrt(1/N).
    void Rescale(T* Data) const;
    void RescaleSqrt(T* Data) const;

  protected:
    explicit TFftReal2ComplexNativeFloat(int32_t AOrder);
    void AssignTo(TPersistent& Dest) const override;
    void BindPerformRoutines() override;

  private:
    template <typename> friend class TFftReal2ComplexNativeFloat;
    // Runs the forward plan on FTime into FSpectrum, or the inverse one back.
    void Forward();
    void Inverse();
    // The forward plan on the N samples of TimeDomain (only read) into
    // FSpectrum.
    void ForwardFrom(const T* TimeDomain);

    std::unique_ptr<T, fft_detail::TAlignedFree> FTime;     // N samples
    std::unique_ptr<T, fft_detail::TAlignedFree> FSpectrum; // N/2 + 1 complex values, FFTW's layout
    void* FForwardPlan = nullptr;
    void* FInversePlan = nullptr;
};

extern template class TFftReal2ComplexNativeFloat<float>;
extern template class TFftReal2ComplexNativeFloat<double>;

class TFftReal2ComplexNativeFloat32 final : public TFftReal2ComplexNativeFloat<float> {
  public:
    TFftReal2ComplexNativeFloat32() : TFftReal2ComplexNativeFloat(13) {}
    explicit TFftReal2ComplexNativeFloat32(int32_t AOrder) : TFftReal2ComplexNativeFloat(AOrder) {}
};

class TFftReal2ComplexNativeFloat64 final : public TFftReal2ComplexNativeFloat<double> {
  public:
    TFftReal2ComplexNativeFloat64() : TFftReal2ComplexNativeFloat(13) {}
    explicit TFftReal2ComplexNativeFloat64(int32_t AOrder) : TFftReal2ComplexNativeFloat(AOrder) {}
};

} // namespace tarvo::dsp
