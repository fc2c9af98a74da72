#pragma once
// FFTW's real forward transform of one size on its own buffers, planned with
// the given flags: FFTW_ESTIMATE (a plan from its rules, no timing) or
// FFTW_MEASURE (the fastest of the plans it times on this machine, which is
// what a program planning once at start gets). The input is copied in after
// planning, since measuring writes over the buffers.
#include <fftw3.h>

#include <algorithm>
#include <vector>

namespace tarvo::bench {

class TFftwReal {
public:
    TFftwReal(const std::vector<float>& Input, unsigned Flags) {
        const int n = int(Input.size());
        FIn = fftwf_alloc_real(size_t(n));
        FOut = fftwf_alloc_complex(size_t(n / 2 + 1));
        FPlan = fftwf_plan_dft_r2c_1d(n, FIn, FOut, Flags);
        std::copy(Input.begin(), Input.end(), FIn);
    }
    ~TFftwReal() {
        fftwf_destroy_plan(FPlan);
        fftwf_free(FIn);
        fftwf_free(FOut);
    }
    TFftwReal(const TFftwReal&) = delete;
    TFftwReal& operator=(const TFftwReal&) = delete;

    void Execute() { fftwf_execute(FPlan); }
    const fftwf_complex* Out() const { return FOut; }

private:
    float* FIn = nullptr;
    fftwf_complex* FOut = nullptr;
    fftwf_plan FPlan = nullptr;
};

} // namespace tarvo::bench
