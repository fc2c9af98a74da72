#include "audio/dsp/uDspSincFIR.h"

#include <cmath>
#include <numbers>

namespace tarvo::dsp {

namespace {
constexpr double Pi = std::numbers::pi;

// Each value as the design makes it: the step 1/M, every argument of a sine,
// cosine or exponential and every stored tap are 32-bit floats, the sums
// between them doubles.
inline double Cos32(double Angle) {
    return std::cos(float(Angle));
}

// M of the symmetric core of a kernel of N taps: N - 1 for an odd N; for an
// even N the core is the first N - 1 taps and the last tap stays 0, so that
// every kernel is symmetric about its centre tap (N - 1) div 2 and of the
// one linear-phase type that can be a high-pass or a band-stop.
inline int32_t CoreM(size_t N) {
    return N == 0 ? -1 : int32_t((N - 1) & ~size_t(1));
}

inline float SincTap(int32_t i, int32_t M, float CutOff) {
    if (2 * i == M) return float(2.0 * CutOff);
    const float n = float(double(i) - 0.5 * M);
    return float(std::sin(float(2 * Pi * CutOff * n)) / (Pi * n));
}

inline double WindowValue(TFIRWindowType Window, int32_t i, int32_t M) {
    if (M < 1) return 1;
    const double s = float(1.0 / M);
    switch (Window) {
    case TFIRWindowType::wtBlackman:
        return 0.42 - 0.5 * Cos32(2 * Pi * i * s) + 0.08 * Cos32(4 * Pi * i * s);
    case TFIRWindowType::wtHanning:
        return (1 - Cos32(2 * Pi * i * s)) * 0.5;
    case TFIRWindowType::wtHamming:
        return 0.54 - 0.46 * Cos32(2 * Pi * i * s);
    case TFIRWindowType::wtBlackmanHarris:
        return 0.35875 - 0.48829 * Cos32(2 * Pi * i * s) + 0.14128 * Cos32(4 * Pi * i * s) -
               0.01168 * Cos32(6 * Pi * i * s);
    case TFIRWindowType::wtGaussian: {
        // In 64 bits: M² of a 32-bit integer overflows past 46341 taps.
        const int64_t d = 2 * int64_t(i) - M, m2 = int64_t(M) * M;
        return std::exp(float(-5.0 * double(d * d) / double(m2)));
    }
    }
    return 1;
}

inline bool KnownWindow(TFIRWindowType Window) {
    return uint8_t(Window) <= uint8_t(TFIRWindowType::wtGaussian);
}

inline float LowPassTap(TFIRWindowType Window, int32_t i, int32_t M, float CutOff) {
    const float t = SincTap(i, M, CutOff);
    return KnownWindow(Window) ? float(t * WindowValue(Window, i, M)) : t;
}

inline float HighPassTap(TFIRWindowType Window, int32_t i, int32_t M, float CutOff) {
    const float t = -LowPassTap(Window, i, M, CutOff);
    return 2 * i == M ? float(t + 1.0) : t;
}

inline float BandStopTap(TFIRWindowType Window, int32_t i, int32_t M, float CutOff1, float CutOff2) {
    return float(double(LowPassTap(Window, i, M, CutOff1)) + HighPassTap(Window, i, M, CutOff2));
}

void ApplyWindow(std::vector<float>& Kernel, TFIRWindowType Window) {
    const int32_t M = int32_t(Kernel.size()) - 1;
    for (int32_t i = 0; i <= M; ++i)
        Kernel[size_t(i)] = float(Kernel[size_t(i)] * WindowValue(Window, i, M));
}
} // namespace

// Fills the core's first half with Tap(i, M), mirrors it (the window's
// cosines round differently on the two sides), and zeroes what lies past.
template <class F> void FillCore(std::vector<float>& Kernel, F&& Tap) {
    const int32_t M = CoreM(Kernel.size());
    for (int32_t i = 0; 2 * i <= M; ++i)
        Kernel[size_t(i)] = Tap(i, M);
    for (int32_t i = M / 2 + 1; i <= M; ++i)
        Kernel[size_t(i)] = Kernel[size_t(M - i)];
    for (size_t i = size_t(M + 1); i < Kernel.size(); ++i)
        Kernel[i] = 0;
}

void CalcSincKernel(std::vector<float>& Kernel, float CutOff) {
    FillCore(Kernel, [&](int32_t i, int32_t M) { return SincTap(i, M, CutOff); });
}

void ApplyBlackmanWindow(std::vector<float>& Kernel) {
    ApplyWindow(Kernel, TFIRWindowType::wtBlackman);
}
void ApplyHanningWindow(std::vector<float>& Kernel) {
    ApplyWindow(Kernel, TFIRWindowType::wtHanning);
}
void ApplyHammingWindow(std::vector<float>& Kernel) {
    ApplyWindow(Kernel, TFIRWindowType::wtHamming);
}
void ApplyBlackmanHarrisWindow(std::vector<float>& Kernel) {
    ApplyWindow(Kernel, TFIRWindowType::wtBlackmanHarris);
}
void ApplyGaussianWindow(std::vector<float>& Kernel) {
    ApplyWindow(Kernel, TFIRWindowType::wtGaussian);
}

// Tap by tap, so that the band designs need no second array.
void DesignLowPassFIR(std::vector<float>& Kernel, TFIRWindowType Window, float CutOff) {
    FillCore(Kernel, [&](int32_t i, int32_t M) { return LowPassTap(Window, i, M, CutOff); });
}

void DesignHighPassFIR(std::vector<float>& Kernel, TFIRWindowType Window, float CutOff) {
    FillCore(Kernel, [&](int32_t i, int32_t M) { return HighPassTap(Window, i, M, CutOff); });
}

void DesignBandStopFIR(std::vector<float>& Kernel, TFIRWindowType Window, float CutOff1, float CutOff2) {
    FillCore(Kernel, [&](int32_t i, int32_t M) { return BandStopTap(Window, i, M, CutOff1, CutOff2); });
}

void DesignBandPassFIR(std::vector<float>& Kernel, TFIRWindowType Window, float CutOff1, float CutOff2) {
    FillCore(Kernel, [&](int32_t i, int32_t M) {
        const float t = -BandStopTap(Window, i, M, CutOff1, CutOff2);
        return 2 * i == M ? float(t + 1.0) : t;
    });
}

} // namespace tarvo::dsp
