#pragma once
// What every Chebyshev design shares: the pole geometry (hyperbolic factors,
// the angle step between poles) and the pre-warped frequency, kept below half
// the sample rate (where its tangent would turn infinite or negative).
#include "audio/dsp/uDspFilter.h"

namespace tarvo::dsp {

class TCustomChebyshevFilter : public TCustomOrderFilter {
public:
    explicit TCustomChebyshevFilter(uint32_t Order) : TCustomOrderFilter(Order) {}

    double Real(double Frequency) override;
    double Imaginary(double Frequency) override;
    void ResetStatesInt64() override { ResetStates(); }

    double TanW0Half() const { return FTanW0Half; }
    const double* HypFactors() const { return FHypFactors; }
    double FilterGain() const { return FFilterGain; }

protected:
    void AssignTo(TPersistent& Dest) const override;
    // W0 here is half the usual angle: π·Frequency/SampleRate.
    void CalculateW0() override;
    void OrderChanged() override;
    // The order's own values, without coefficients or notification.
    void ComputeOrderValues();
    virtual void CalculateHypFactors() = 0;
    void CalculateExpOrdPiHalf();

    double FHypFactors[2] = {0, 0}; // cosh²(v), sinh(v), v = asinh(1/ε)/n
    double FFilterGain = 1;
    double FTanW0Half = 0;
    double FOrderInv = 1;
    TComplex64 FExpOrdPiHalf{};
};

// The largest half angle (radians per sample) of a Chebyshev design: just below
// half the sample rate.
inline constexpr double MaximumHalfW0 = 0.5 * 3.141;

} // namespace tarvo::dsp
