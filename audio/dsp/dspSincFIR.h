#pragma once
// Windowed-sinc design of linear-phase FIR kernels: a low-pass, and the
// high-pass, band-stop and band-pass made from it by spectral inversion and
// summation. Cut-offs are in cycles per sample (0 to 0.5); the caller sizes
// the kernel, every routine overwrites or scales all its taps in place and
// none normalises their sum. The centre tap is (N − 1) div 2, so an even
// length is centred just before its middle. An empty kernel is left alone;
// a one-tap window is 1. No routine allocates (real-time safe).
#include <cstdint>
#include <vector>

namespace tarvo::dsp {

enum class TFIRWindowType : uint8_t { wtBlackman, wtHanning, wtHamming, wtBlackmanHarris, wtGaussian };

// The window is applied before the inversions; a type outside the list
// leaves the plain sinc.
void DesignLowPassFIR(std::vector<float>& Kernel, TFIRWindowType Window, float CutOff);
void DesignHighPassFIR(std::vector<float>& Kernel, TFIRWindowType Window, float CutOff);
// Passes below CutOff1 and above CutOff2.
void DesignBandStopFIR(std::vector<float>& Kernel, TFIRWindowType Window, float CutOff1, float CutOff2);
// Passes between CutOff1 and CutOff2.
void DesignBandPassFIR(std::vector<float>& Kernel, TFIRWindowType Window, float CutOff1, float CutOff2);

// The unwindowed sinc taps.
void CalcSincKernel(std::vector<float>& Kernel, float CutOff);
void ApplyBlackmanWindow(std::vector<float>& Kernel);
void ApplyHanningWindow(std::vector<float>& Kernel);
void ApplyHammingWindow(std::vector<float>& Kernel);
// Evaluated half a tap later than the others, so not symmetric.
void ApplyBlackmanHarrisWindow(std::vector<float>& Kernel);
// 1 at the exact middle, e^-5 at both ends.
void ApplyGaussianWindow(std::vector<float>& Kernel);

} // namespace tarvo::dsp
