/*
 * Computes each output from the current input and the ten outputs before it, weighted by the row
 * of the chosen vowel. The history is copied from memory into locals for the loop and stored back
 * at the end, so consecutive calls continue one signal.
 */
#include "audio/dsp/uDspFormantFilter.h"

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

// The terms of the older outputs are summed as a tree beside the newest one,
// so a sample waits on its predecessor for one product and one sum only.
void TdspFormantFilter::process(const float* In, float* Out, int32_t N, int32_t Vowel, float First) {
    // Vowel −1 uses row 0 and 7 uses row 4.
    const std::array<double, 11>& c = Coefficients[size_t(std::clamp(Vowel, 0, Vowels - 1))];
    double m0 = memory[0], m1 = memory[1], m2 = memory[2], m3 = memory[3], m4 = memory[4], m5 = memory[5],
           m6 = memory[6], m7 = memory[7], m8 = memory[8], m9 = memory[9];
    for (int32_t i = 0; i < N; ++i) {
        // The input is read before Out[i] is written, so In and Out may be the same buffer.
        const double x = i == 0 ? double(In[0] + First) : double(In[i]);
        // Regrouping these sums would change the rounding, which the recursion then feeds back.
        const double rest = ((c[0] * x + c[2] * m1) + (c[3] * m2 + c[4] * m3)) +
                            ((c[5] * m4 + c[6] * m5) + (c[7] * m6 + c[8] * m7)) + (c[9] * m8 + c[10] * m9);
        const float y = float(c[1] * m0 + rest);
        // Oldest first: the other direction would copy m0 into every place.
        m9 = m8;
        m8 = m7;
        m7 = m6;
        m6 = m5;
        m5 = m4;
        m4 = m3;
        m3 = m2;
        m2 = m1;
        m1 = m0;
        m0 = y;
        Out[i] = y;
    }
    memory = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9};
}

} // namespace tarvo::dsp
