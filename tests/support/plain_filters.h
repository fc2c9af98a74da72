#pragma once
// The 32-bit filter blocks' arithmetic written the plain way, one sample at a
// time: the values the library's faster blocks must give bit for bit, and the
// loop a benchmark measures them beside. A biquad (y rounded to single before
// it is fed back) and a one-pole section (t = F·x + Offset, y = t + r + P·y',
// r = M·t, each rounded to single), in place.
#include <cmath>
#include <cstdint>

namespace tarvo::testsupport {

struct TPlainBiquad {
    double b0, b1, b2, a1, a2, s0 = 0, s1 = 0;
    void Block(float* d, int32_t n) {
        double q = s0, s = s1, yp = 0;
        for (int32_t i = 0; i < n; ++i) {
            const double x = d[i];
            const float y = float((b0 * x + q) - a1 * yp);
            q = b1 * x + s;
            s = b2 * x - a2 * y;
            yp = y;
            d[i] = y;
        }
        s0 = q - a1 * yp;
        s1 = s;
        if (!std::isfinite(s0) || !std::isfinite(s1)) s0 = s1 = 0;
    }
};

struct TPlainOnePole {
    double F, Offset, M, P, State = 0;
    void Block(float* d, int32_t n) {
        double r = State, yp = 0;
        for (int32_t i = 0; i < n; ++i) {
            const float t = float(F * d[i] + Offset);
            const float y = float((t + r) + P * yp);
            r = M * t;
            yp = y;
            d[i] = y;
        }
        State = r + P * yp;
        if (!std::isfinite(State)) State = 0;
    }
};

} // namespace tarvo::testsupport
