#pragma once
// A reverb on the four-line feedback delay network: the line lengths follow
// a base delay and a room geometry, a decay gain follows a half-life, and the
// feedback path saturates, decays, low-passes (one damping filter per line)
// and optionally vibrates the four feedback values. The output is a dry/wet
// mix.
//
// The input and output vectors stay (1, 0, 0, 0), feeding and reading line
// 0 only, until an angle is set to a new value. Lengths and decay follow the
// sample rate. Setters that change lengths reallocate and are not real-time
// safe (a line's capacity only grows); processing is real-time safe.
#include "audio/dsp/uDspFeedbackDelayNetwork.h"
#include "audio/dsp/uDspFilter.h"
#include "audio/dsp/uDspVibrato.h"

#include <array>
#include <cstdint>

namespace tarvo::dsp {

enum class TReverbGeometry : uint8_t {
    rgSphere,
    rgBox1,
    rgBox2,
    rgDense1,
    rgDense2,
    rgDrum,
    rgHallway,
    rgRoom1,
    rgRoom2,
    rgSparse1,
    rgSparse2,
    rgMinor,
    rgMajor,
    rgHarmonic,
    rgOctaves,
    rgFifth,
    rgDetuned
};
inline constexpr int ReverbGeometryCount = 17;

// The bilinear one-pole low-pass: unity gain at DC, a zero at Nyquist.
class TDspFDNReverb32;

class TDampingFilter final : public TCustomGainFrequencyFilter {
  public:
    TDampingFilter() { CalculateCoefficients(); }

    using TCustomFilter::ProcessSample64;
    double ProcessSample64(double Input) override {
        const double c = FCoeffs[0] * Input;
        const double y = FState + c;
        FState = FCoeffs[1] * y + c;
        return y;
    }
    float ProcessSample32(float Input) override { return static_cast<float>(ProcessSample64(double(Input))); }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

    double MagnitudeSquared(double Frequency) override;
    double MagnitudeLog10(double Frequency) override;
    // The response is not computed: Complex leaves its outputs as they are,
    // so Real, Imaginary and Phase read 0.
    double Real(double Frequency) override;
    double Imaginary(double Frequency) override;
    double Phase(double Frequency) override;
    void Complex(double, double&, double&) override {}
    void Complex(double Frequency, float& Real, float& Imaginary) override;

    // Raise "Not supported".
    void PushStates() override;
    void PopStates() override;
    void ResetStates() override { FState = 0; }
    void ResetStatesInt64() override { FState = 0; }
    void Reset() override { FState = 0; }
    // Stores frequency and gain without recomputing the coefficients.
    void SetFilterValues(float AFrequency, float AGain);

    const double* Coefficients() const { return FCoeffs; } // b0, a1
    double State() const { return FState; }

  protected:
    void AssignTo(TPersistent& Dest) const override;
    uint32_t GetOrder() override { return 1; }
    void SetOrderValue(uint32_t) override {}
    void CalculateCoefficients() override;

    double FCoeffs[2] = {0, 0};
    double FState = 0;
    friend class TDspFDNReverb32; // runs its four filters side by side
};

class TCustomDspFDNReverb : public TDspSampleRatePersistent {
  public:
    TCustomDspFDNReverb() = default;

    TReverbGeometry Geometry() const { return FGeometry; }
    // A value outside the enumeration changes nothing.
    void SetGeometry(TReverbGeometry Value);
    // In seconds. Negative and non-finite values, and a delay whose longest
    // line would not fit a 32-bit length, change nothing.
    double BaseDelay() const { return FBaseDelay; }
    void SetBaseDelay(double Value);
    // Negative and non-finite values change nothing.
    double HalfLife() const { return FHalfLife; }
    void SetHalfLife(double Value);
    // Non-finite values change nothing.
    double Damping() const { return FDamping; }
    void SetDamping(double Value);
    bool ModulationActive() const { return FModulationActive; }
    void SetModulationActive(bool Value);
    double ModulationDepth() const { return FModulationDepth; }
    void SetModulationDepth(double Value);
    double ModulationSpread() const { return FModulationSpread; }
    void SetModulationSpread(double Value);
    bool NonLinearActive() const { return FNonLinearActive; }
    void SetNonLinearActive(bool Value);
    // Non-finite values change nothing (the saturation would turn NaN).
    double NonLinearGain() const { return FNonLinearGain; }
    void SetNonLinearGain(double Value);
    // In degrees. Non-finite values change nothing.
    double InputAngle() const { return FInputAngle; }
    void SetInputAngle(double Value);
    double OutputAngle() const { return FOutputAngle; }
    void SetOutputAngle(double Value);
    double FeedbackInversion() const { return FFeedbackInversion; }
    void SetFeedbackInversion(double Value);
    // Non-finite values change nothing.
    double DryMix() const { return FDryMix; }
    void SetDryMix(double Value);
    double WetMix() const { return FWetMix; }
    void SetWetMix(double Value);
    bool Hold() const { return FHold; }
    void SetHold(bool Value);
    // Index 0 or 1; any other raises "Index out of bounds (%d)".
    double FeedbackRotation(int32_t Index) const;
    void SetFeedbackRotation(int32_t Index, double Value);

  protected:
    void AssignTo(TPersistent& Dest) const override;
    virtual void BaseDelayChanged() = 0;
    virtual void DampingChanged() = 0;
    virtual void GeometryChanged() = 0;
    virtual void HalfLifeChanged() = 0;
    virtual void InputAngleChanged() = 0;
    virtual void OutputAngleChanged() = 0;
    // Whether the lines of a base delay fit 32-bit lengths at the current rate.
    virtual bool BaseDelayFits(double Value) const = 0;

    double FDamping = 0.25;
    double FDryMix = 0;
    double FFeedbackRotation[2] = {0, 0};
    double FFeedbackInversion = 0;
    double FHalfLife = 1;
    double FInputAngle = 0.5;
    double FModulationDepth = 0;
    double FModulationSpread = 0;
    double FNonLinearGain = 1;
    double FOutputAngle = 0.3;
    double FWetMix = 0;
    bool FHold = false;
    bool FModulationActive = false;
    bool FNonLinearActive = true;
    TReverbGeometry FGeometry = TReverbGeometry::rgSphere;
    double FBaseDelay = 0;
};

class TDspFDNReverb32 final : public TCustomDspFDNReverb, public IDspProcessor32 {
  public:
    TDspFDNReverb32();
    TDspFDNReverb32(const TDspFDNReverb32&) = delete;
    TDspFDNReverb32& operator=(const TDspFDNReverb32&) = delete;

    float ProcessSample32(float Input) override {
        const float wet =
            FFeedbackDelayNetwork.StepWith(Input, [this](TDAV4SingleArray& f) { CalculateFeedbackPath(f); });
        return static_cast<float>(FDryMix * Input + FWetMix * wet);
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessStereo(float InLeft, float InRight, float& OutLeft, float& OutRight);

    const TFeedbackZDelayNetwork32& FeedbackDelayNetwork() const { return FFeedbackDelayNetwork; }
    float HalflifeGain() const { return FHalflifeVector[0]; }
    const TDampingFilter& DampingFilter(int32_t Index) const { return FDampingFilter[Index & 3]; }
    const TDspVibrato32& Vibrato(int32_t Index) const { return FVibrato[Index & 3]; }

    // The lengths of the four lines for a base delay and a geometry at a
    // rate, or false when the first is below 1 or one does not fit.
    static bool DelaysFor(double SampleRate, double BaseDelay, TReverbGeometry Geometry,
                          int32_t (&Lengths)[4]);
    // Room in the lines for every geometry with base delays up to MaxBaseDelay
    // at the current rate, so that those setters neither allocate nor free.
    // Not real-time safe.
    void ReserveBaseDelay(double MaxBaseDelay);

  protected:
    void AssignTo(TPersistent& Dest) const override;
    void SampleRateChanged() override;
    void BaseDelayChanged() override;
    void DampingChanged() override;
    void GeometryChanged() override;
    void HalfLifeChanged() override;
    void InputAngleChanged() override;
    void OutputAngleChanged() override;
    bool BaseDelayFits(double Value) const override;
    void CalculateDelays();
    // The same path over n samples of each line.
    void CalculateFeedbackPath(float (&f)[4][TFeedbackZDelayNetworkCore::PathChunk], int32_t n) {
        for (int j = 0; j < 4; ++j) {
            float* v = f[j];
            if (FNonLinearActive) SaturateRun(v, n, FNonLinearGain);
            const float g = FHalflifeVector[j];
            for (int32_t k = 0; k < n; ++k)
                v[k] *= g;
        }
        // The four recursions side by side, each on its own state, kept in
        // registers over the chunk.
        double b0[4], a1[4], st[4];
        for (int j = 0; j < 4; ++j) {
            b0[j] = FDampingFilter[j].FCoeffs[0];
            a1[j] = FDampingFilter[j].FCoeffs[1];
            st[j] = FDampingFilter[j].FState;
        }
        for (int32_t k = 0; k < n; ++k)
            for (int j = 0; j < 4; ++j) {
                const double c = b0[j] * f[j][k];
                const double y = st[j] + c;
                st[j] = a1[j] * y + c;
                f[j][k] = static_cast<float>(y);
            }
        for (int j = 0; j < 4; ++j)
            FDampingFilter[j].FState = st[j];
        if (FModulationActive)
            for (int j = 0; j < 4; ++j)
                for (int32_t k = 0; k < n; ++k)
                    f[j][k] = FVibrato[j].ProcessSample32(f[j][k]);
    }
    void CalculateFeedbackPath(TDAV4SingleArray& f) {
        if (FNonLinearActive)
            for (int j = 0; j < 4; ++j)
                f[j] = Saturate(f[j] * FNonLinearGain);
        ComponentMultiply4(f, FHalflifeVector);
        for (int j = 0; j < 4; ++j)
            f[j] = static_cast<float>(FDampingFilter[j].TDampingFilter::ProcessSample64(double(f[j])));
        if (FModulationActive)
            for (int j = 0; j < 4; ++j)
                f[j] = FVibrato[j].ProcessSample32(f[j]);
    }
    // h P(|h|) / (|h| P(|h|) + 1): slope 1.0397 at 0, towards +-1 for large
    // values. From |h| = 1e6 on the curve is +-1 in Single, and it is taken
    // as that there (and for NaN), before the polynomial could overflow.
    static double SaturationCurve(double h) {
        constexpr double c0 = 0.9199635834677016, c1 = -1.4606006922712824, c2 = 2.1318413910407057,
                         c3 = 0.5495375817049513, c4 = 1.0397137987815832;
        const double m = std::fabs(h);
        const double p = (((c0 * m + c1) * m + c2) * m + c3) * m + c4;
        return h * p / (m * p + 1);
    }
    static float Saturate(double h) {
        if (!(std::fabs(h) <= 1e6)) return h > 0 ? 1.0f : -1.0f;
        return static_cast<float>(SaturationCurve(h));
    }
    // The same over a run; the curve's loop has no branch, so it runs
    // several samples at once, and the far-out values are set after it.
    static void SaturateRun(float* v, int32_t n, double Gain) {
        float y[TFeedbackZDelayNetworkCore::PathChunk];
        for (int32_t k = 0; k < n; ++k)
            y[k] = static_cast<float>(SaturationCurve(v[k] * Gain));
        for (int32_t k = 0; k < n; ++k) {
            const double h = v[k] * Gain;
            v[k] = std::fabs(h) <= 1e6 ? y[k] : h > 0 ? 1.0f : -1.0f;
        }
    }

    TFeedbackZDelayNetwork32 FFeedbackDelayNetwork;
    TDAV4SingleArray FHalflifeVector = {0, 0, 0, 0};
    std::array<TDampingFilter, 4> FDampingFilter;
    std::array<TDspVibrato32, 4> FVibrato;
};

} // namespace tarvo::dsp
