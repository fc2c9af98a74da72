#pragma once
// Butterworth low and high passes of order 1 .. 64: second-order sections in
// transposed direct form II, plus one first-order section for odd orders,
// designed by the bilinear transform in double precision. The normalised
// cut-off is held at 3.1 rad so the tangent stays finite near Nyquist.
// Not uDspFilterButterworth.h: each section here carries its own gain and
// pole cosine, so from order 3 up the last bits differ, and the Butterworth
// and Linkwitz-Riley modules' sound is these numbers.
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace tarvo::dsp {

class TuButterworthFilter {
  public:
    static constexpr int32_t MaxOrder = 64;
    TuButterworthFilter();
    virtual ~TuButterworthFilter() = default;
    TuButterworthFilter(const TuButterworthFilter&) = default;
    TuButterworthFilter& operator=(const TuButterworthFilter&) = default;

    double Frequency() const { return fFrequency; }
    double SampleRate() const { return fSampleRate; }
    int32_t Order() const { return fOrder; }
    int32_t DownsampleAmount() const { return fDownsamplePow; }
    int32_t DownsampleFaktor() const { return fDownsampleFak; }
    // Each setter redesigns only on a change; a rate of 0 is ignored and the
    // order is held within 1 .. 64.
    void SetFrequency(double Value);
    void SetSampleRate(double Value);
    void SetOrder(int32_t Value);
    // The normalised frequency follows; the design waits for the next setter.
    void SetDownsampleAmount(int32_t Value);
    void SetFilterValues(float AFrequency, float AGain);

    // One sample through the cascade. Real-time safe.
    virtual double ProcessSample(double Input) = 0;
    virtual void CalculateCoefficients() = 0;
    // |H|^2 at Frequency Hz.
    virtual double MagnitudeSquared(double Frequency) const;
    // 10 log10 |H|^2: the level in dB.
    double MagnitudeLog10(double Frequency) const;
    double Phase(double Frequency) const;
    // The cascade's frequency response H(e^jw) at Frequency Hz.
    std::complex<double> Response(double Frequency) const;
    void Complex(double Frequency, double& Real, double& Imaginary) const;
    void Complex(double Frequency, float& Real, float& Imaginary) const;
    double Real(double Frequency) const { return Response(Frequency).real(); }
    double Imaginary(double Frequency) const { return Response(Frequency).imag(); }

    void ResetStates();
    // Every state, like ResetStates.
    void ResetStatesInt64() { fState.fill(0); }
    void Reset() { CalculateCoefficients(); }
    void PushStates();
    void PopStates();

    const std::array<double, 2 * MaxOrder>& Coefficients() const { return fAB; }

  protected:
    void CalcW0();
    // The first-order section's numerator sign: +1 low pass, -1 high pass.
    virtual double FirstOrderSign() const = 0;

    double fFrequency = 0, fSampleRate = 0, fSinW0 = 0, fW0 = 0, fSRR = 0;
    int32_t fDownsamplePow = 0, fDownsampleFak = 1, fOrder = 10;
    std::array<double, 2 * MaxOrder> fAB{};
    std::array<double, MaxOrder> fState{};
    std::vector<std::array<double, MaxOrder>> fStateStack;

    // The shared design; Low chooses the numerators.
    void Design(bool Low);
    template <bool Low> double Run(double x);
    double Magnitude(double Frequency, bool Low) const;
};

class TuButterworthLP : public TuButterworthFilter {
  public:
    TuButterworthLP() { CalculateCoefficients(); }
    double ProcessSample(double Input) override { return Run<true>(Input); }
    void CalculateCoefficients() override { Design(true); }
    double MagnitudeSquared(double Frequency) const override { return Magnitude(Frequency, true); }

  protected:
    double FirstOrderSign() const override { return 1; }
};

class TuButterworthHP : public TuButterworthFilter {
  public:
    TuButterworthHP() { CalculateCoefficients(); }
    double ProcessSample(double Input) override { return Run<false>(Input); }
    void CalculateCoefficients() override { Design(false); }
    double MagnitudeSquared(double Frequency) const override { return Magnitude(Frequency, false); }

  protected:
    double FirstOrderSign() const override { return -1; }
};

template <bool Low> inline double TuButterworthFilter::Run(double x) {
    const int32_t n = fOrder, half = n / 2;
    for (int32_t i = 0; i < half; ++i) {
        const double* c = &fAB[size_t(4 * i)];
        double& s0 = fState[size_t(2 * i)];
        double& s1 = fState[size_t(2 * i + 1)];
        const double y = c[0] * x + s0;
        s0 = c[1] * x + c[2] * y + s1;
        s1 = c[3] * y + c[0] * x;
        x = y;
    }
    if (n & 1) {
        const double* c = &fAB[size_t(4 * half)];
        double& s = fState[size_t(2 * half)];
        const double v = c[0] * x;
        const double y = v + s;
        s = Low ? c[2] * y + v : c[2] * y - v;
        x = y;
    }
    return x;
}

} // namespace tarvo::dsp
