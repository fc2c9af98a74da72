#pragma once
// Windowed-sinc design of linear-phase FIR kernels: a low-pass, and the
// high-pass, band-stop and band-pass made from it by spectral inversion and
// summation. Cut-offs are in cycles per sample (0 to 0.5); the caller sizes
// the kernel, every routine overwrites or scales all its taps in place and
// none normalises their sum. Every design is symmetric about its centre tap
// (N − 1) div 2: an even length uses its first N − 1 taps and ends in a 0,
// since an even symmetric kernel always passes nothing at half the rate and
// so cannot be a high-pass or a band-stop. Between cut-offs further apart
// than the transition the windows give (in taps of the core: hanning 2,
// hamming 2, blackman 3, blackman harris 4, gaussian 4, divided by the
// length) the stop bands lie at least 40, 50, 70, 90 and 70 dB down and the
// pass bands within 0.1 dB. An empty kernel is left alone; a one-tap window
// is 1. No routine allocates (real-time safe). Its windows are taken tap by
// tap with 32-bit cosines, not uDspWindowFunctions.h's block windows with
// their own recurrences and edge convention; the FIR module's taps are these.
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
void ApplyBlackmanHarrisWindow(std::vector<float>& Kernel);
// 1 at the exact middle, e^-5 at both ends.
void ApplyGaussianWindow(std::vector<float>& Kernel);

} // namespace tarvo::dsp
