/*
 * Sums a bank of filters over one input. CalcFilterCoeffs and CalcGainCoeffs both write
 * FiltersValid, so the one that runs last decides which bands Process adds; bands beyond the gain
 * call's count keep the flag they had.
 */
#include "audio/dsp/uDspMultiCookFilter.h"

#include <algorithm>
#include <cstring>

#include "core/model/uEVT.h"
#include "core/model/uMix.h"

namespace tarvo::dsp {

TdspMultiCookFilter::TdspMultiCookFilter(int32_t ANumFilters)
    : NumFilters(std::clamp(ANumFilters, 1, MaxFilters)), Filters(size_t(NumFilters)) {
    CoeffGain.fill(1.0f);
    for (TdspCookFilter& f : Filters)
        f.CalcFilterCoeffs(cftBandPass, 200, 0.6f, 0);
}

void TdspMultiCookFilter::Process(const float* pin, float* pout, float, int32_t Asize, int32_t ANumFilters) {
    if (Asize <= 0) return;
    std::memset(pout, 0, sizeof(float) * size_t(Asize));
    // A count of zero or less leaves the silence just written. A skipped band is not run, so its
    // recursion state stands still until it is valid again.
    const int32_t n = std::min(ANumFilters, NumFilters);
    // Each band's scaled output goes straight into the sum.
    for (int32_t i = 0; i < n; ++i)
        if (FiltersValid[size_t(i)])
            Filters[size_t(i)].Process2PoleAdd(pin, pout, CoeffGain[size_t(i)], Asize);
}

void TdspMultiCookFilter::CalcFilterCoeffs(int32_t typ, const TEVT& f, const TEVT& q) {
    const int32_t count = std::min({std::max(0, f.Flen), MaxFilters, NumFilters});
    // All flags drop first, so bands past the end of f are off too, and an empty f turns off the
    // whole bank.
    FiltersValid.fill(false);
    for (int32_t i = 0; i < count; ++i) {
        const float fi = f.GetArrayValue(i);
        if (fi >= 20 && fi < 22500) {
            FiltersValid[size_t(i)] = true;
            Filters[size_t(i)].CalcFilterCoeffs(typ, fi, q.GetArrayValue(i) * 20, 0);
        }
    }
}

void TdspMultiCookFilter::CalcGainCoeffs(const TEVT& Againdb, int32_t ANumFilters) {
    const int32_t n = std::clamp(ANumFilters, 0, NumFilters);
    for (int32_t i = 0; i < n; ++i) {
        const float g = Againdb.GetArrayValue(i);
        CoeffGain[size_t(i)] = DBToGain(g);
        FiltersValid[size_t(i)] = g > -80;
    }
}

} // namespace tarvo::dsp
