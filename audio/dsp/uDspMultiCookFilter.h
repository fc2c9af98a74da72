#pragma once
// TdspMultiCookFilter: a bank of up to 128 cookbook filters (uDspIIRFilter.h) run
// side by side on one input, each output scaled by its band's own gain and
// the scaled outputs summed. A band takes part while FiltersValid says so;
// the designs come from frequency and Q events (one element per band, read
// modulo their lengths) and the gains from a gain event in dB.
//
// Threads: not locked; its owner designs and filters on one thread.
#include <array>
#include <cstdint>
#include <vector>

#include "audio/dsp/uDspIIRFilter.h"

namespace tarvo {
class TEVT;
}

namespace tarvo::dsp {

class TdspMultiCookFilter {
  public:
    static constexpr int32_t MaxFilters = 128;

    // ANumFilters bands (clamped to 1 .. 128), each a band pass at 200 Hz,
    // Q 0.6, gain 1; none valid yet.
    explicit TdspMultiCookFilter(int32_t ANumFilters);

    // pout := the sum of the valid bands below min(ANumFilters, NumFilters),
    // each filtering pin with its own gain (AgainCoeff is not used). pin and
    // pout must not overlap. Real-time safe.
    void Process(const float* pin, float* pout, float AgainCoeff, int32_t Asize, int32_t ANumFilters);
    // Designs band i below the length of f (and NumFilters) as type typ at
    // f[i] Hz with the quality 20 q[i] when 20 <= f[i] < 22500, and marks it
    // valid; a band out of that range is marked invalid and keeps its design.
    void CalcFilterCoeffs(int32_t typ, const TEVT& f, const TEVT& q);
    // Band i below ANumFilters: its gain from Againdb[i] dB, valid exactly
    // when that is above -80 dB (whatever CalcFilterCoeffs said).
    void CalcGainCoeffs(const TEVT& Againdb, int32_t ANumFilters);

    int32_t NumFilters = 0;
    std::array<float, MaxFilters> CoeffGain{};
    std::vector<TdspCookFilter> Filters; // NumFilters bands
    std::array<bool, MaxFilters> FiltersValid{};
};

} // namespace tarvo::dsp
