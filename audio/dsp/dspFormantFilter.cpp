/*
 * Filters a block through a tenth-order recursion whose coefficients are chosen by vowel; the last
 * ten outputs stay in memory between calls, so consecutive blocks continue one signal.
 */
#include "audio/dsp/dspFormantFilter.h"

#include <algorithm>

namespace tarvo::dsp {

const std::array<std::array<double, 11>, TdspFormantFilter::Vowels> TdspFormantFilter::Coefficients = {{
    {8.11044e-06, 8.943665402, -36.83889529, 92.01697887, -154.337906, 181.6233289, -151.8651235, 89.09614114,
     -35.10298511, 8.388101016, -0.923313471},
    {4.36215e-06, 8.90438318, -36.55179099, 91.05750846, -152.422234, 179.1170248, -149.6496211, 87.78352223,
     -34.60687431, 8.282228154, -0.914150747},
    {3.33819e-06, 8.893102966, -36.49532826, 90.96543286, -152.4545478, 179.4835618, -150.315433, 88.43409371,
     -34.98612086, 8.407803364, -0.932568035},
    {1.13572e-06, 8.994734087, -37.2084849, 93.22900521, -156.6929844, 184.596544, -154.3755513, 90.49663749,
     -35.58964535, 8.478996281, -0.929252233},
    {4.09431e-07, 8.997322763, -37.20218544, 93.11385476, -156.2530937, 183.7080141, -153.2631681,
     89.59539726, -35.12454591, 8.338655623, -0.910251753},
}};

void TdspFormantFilter::process(const float* In, float* Out, int32_t N, int32_t Vowel, float First) {
    const std::array<double, 11>& c = Coefficients[size_t(std::clamp(Vowel, 0, Vowels - 1))];
    std::array<double, 10> m = memory;
    for (int32_t i = 0; i < N; ++i) {
        // First is added to the block's first sample only, and In[0] is not read when N is 0.
        const float x = i == 0 ? In[0] + First : In[i];
        double s = c[0] * double(x);
        // m[0] is the newest output and m[9] the oldest; the table already carries the feedback
        // signs, so each term is added.
        for (size_t k = 0; k < 10; ++k)
            s += c[k + 1] * m[k];
        const float y = float(s);
        // Shifts from the oldest end; going upward would copy m[0] into every slot.
        for (size_t k = 9; k > 0; --k)
            m[k] = m[k - 1];
        m[0] = y;
        Out[i] = y;
    }
    memory = m;
}

} // namespace tarvo::dsp
