#pragma once
// Ready-to-use second-order filters on the biquad engine: gain, three peaking
// designs, a shape-morphing filter, all-pass, three low-shelf and three
// high-shelf designs, high-cut, low-cut, band-pass and notch. Each computes
// the five coefficients from Gain, Frequency, Bandwidth and the sample rate;
// the base keeps them current and processes (real-time safe).
// Not uDspIIRFilter.h (the audio modules' cookbook kernels): double
// coefficients from a bandwidth here, float ones from a Q there.
#include "audio/dsp/uDspFilter.h"

namespace tarvo::dsp {

// A factory entry per registered class.
#define TARVO_DSP_CLASS_INFO static const TDspClassInfo ClassInfo

class TBasicGainFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicGainFilter() { CalculateCoefficients(); }
    using TBiquadIIRFilter::ProcessSample64;
    double ProcessSample64(double Input) override { return FGainFactorSquared * Input; }

protected:
    void CalculateCoefficients() override;
};

class TBasicPeakFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicPeakFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

class TBasicPeakAFilter : public TBiquadIIRFilter {
public:
    TBasicPeakAFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

// Orfanidis's design: gain 1 at 0 Hz, 10^(Gain/40) at the frequency and a
// prescribed gain at half the sample rate. At 0 dB it is the unit filter.
class TBasicOrfanidisPeakFilter : public TBiquadIIRFilter {
public:
    TBasicOrfanidisPeakFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

// Morphs from a low shelf (Shape < -1) through a peak to a high shelf (> 1).
class TBasicShapeFilter : public TBiquadIIRFilter {
public:
    TBasicShapeFilter() {
        CalculateAlpha();
        CalculateCoefficients();
    }
    double Shape() const { return FShape; }
    void SetShape(double Value);

protected:
    void CalculateCoefficients() override;
    void CalculateAlpha() override;
    virtual void ShapeChanged();

    double FShape = 0;
};

class TBasicAllpassFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicAllpassFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

class TBasicLowShelfFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicLowShelfFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

class TBasicLowShelfAFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicLowShelfAFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

class TBasicLowShelfBFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicLowShelfBFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

class TBasicHighShelfFilter : public TBiquadIIRFilter {
public:
    TBasicHighShelfFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

class TBasicHighShelfAFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicHighShelfAFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

class TBasicHighShelfBFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicHighShelfBFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

// The low-pass; b1 = 2·b0 and b2 = b0 save two multiplications a sample.
class TBasicHighcutFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicHighcutFilter() { CalculateCoefficients(); }
    using TBiquadIIRFilter::ProcessSample64;
    float ProcessSample32(float Input) override {
        const float x = float(FNominator[0] * Input);
        const float y = float(FState[0] + x);
        FState[0] = 2.0 * x - FDenominator[0] * y + FState[1];
        FState[1] = x - FDenominator[1] * y;
        return y;
    }
    double ProcessSample64(double Input) override {
        const double x = FNominator[0] * Input;
        const double y = FState[0] + x;
        FState[0] = 2 * x - FDenominator[0] * y + FState[1];
        FState[1] = x - FDenominator[1] * y;
        return y;
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

protected:
    void CalculateCoefficients() override;
};

class TBasicLowpassFilter : public TBasicHighcutFilter {};

// The high-pass.
class TBasicLowcutFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicLowcutFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

class TBasicHighpassFilter : public TBasicLowcutFilter {};

class TBasicBandpassFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicBandpassFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

class TBasicNotchFilter : public TBiquadIIRFilter {
public:
    TARVO_DSP_CLASS_INFO;
    TBasicNotchFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

#undef TARVO_DSP_CLASS_INFO

} // namespace tarvo::dsp
