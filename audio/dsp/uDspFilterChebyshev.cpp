/*
 * Derives the values a Chebyshev design takes from frequency and order: the tangent of the capped
 * half angle, 1/n and the pole angle step of 90°/n. An order change refreshes the order values
 * first, so that the descendant's CalculateHypFactors works with the new 1/n, and then clears the
 * states.
 */
#include "audio/dsp/uDspFilterChebyshev.h"

#include <algorithm>
#include <numbers>

namespace tarvo::dsp {

void TCustomChebyshevFilter::AssignTo(TPersistent& Dest) const {
    TCustomOrderFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomChebyshevFilter*>(&Dest)) {
        d->FHypFactors[0] = FHypFactors[0];
        d->FHypFactors[1] = FHypFactors[1];
        d->FFilterGain = FFilterGain;
        d->FTanW0Half = FTanW0Half;
        d->FOrderInv = FOrderInv;
        d->FExpOrdPiHalf = FExpOrdPiHalf;
    }
}

double TCustomChebyshevFilter::Real(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return re;
}

double TCustomChebyshevFilter::Imaginary(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return im;
}

void TCustomChebyshevFilter::CalculateW0() {
    // At 44100 Hz the cap of 1.5705 takes hold from about 22046 Hz and limits the tangent to about
    // 3375.
    FW0 = std::min(std::numbers::pi * FSRR * FFrequency, MaximumHalfW0);
    FTanW0Half = std::tan(FW0);
}

void TCustomChebyshevFilter::CalculateExpOrdPiHalf() { FExpOrdPiHalf.ComputeEuler(0.5 * std::numbers::pi * FOrderInv); }

void TCustomChebyshevFilter::ComputeOrderValues() {
    if (FOrder > 0) {
        FOrderInv = 1.0 / FOrder;
        CalculateExpOrdPiHalf();
    } else {
        FOrderInv = 1.0;
        // Without poles there is nothing to normalise, so the gain is 1; FExpOrdPiHalf keeps its
        // last value.
        FFilterGain = 1.0;
    }
}

// Notifies once, also for order 0.
void TCustomChebyshevFilter::OrderChanged() {
    ComputeOrderValues();
    if (FOrder > 0) {
        CalculateHypFactors();
        ResetStates();
        TCustomOrderFilter::OrderChanged();
    } else {
        Changed();
    }
}

} // namespace tarvo::dsp
