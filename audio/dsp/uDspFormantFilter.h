#pragma once
// A vowel filter: a tenth-order all-pole recursion with one fixed set of
// coefficients per vowel (A, E, I, O, U), the same at every sample rate.
// Each output is summed in double precision and rounded to float, and the
// rounded value is what the recursion remembers.
#include <array>
#include <cstdint>

namespace tarvo::dsp {

class TdspFormantFilter {
  public:
    static constexpr int32_t Vowels = 5;
    // The coefficients c0 .. c10 of vowel v: y = c0 x + sum c_k y[n-k].
    static const std::array<std::array<double, 11>, Vowels> Coefficients;

    // Filters N samples of In into Out with vowel Vowel (held within
    // 0 .. 4); First is added to the first input sample. Real-time safe.
    void process(const float* In, float* Out, int32_t N, int32_t Vowel, float First = 0);

    // The last ten outputs, the newest first.
    std::array<double, 10> memory{};
};

} // namespace tarvo::dsp
