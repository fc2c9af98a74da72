#include "audio/dsp/dspWaveTables.h"

#include <algorithm>
#include <cmath>

namespace tarvo::dsp {

float WaveTableNote(float f) {
    return f > 0 ? std::log(f * 0.12231220585f) * 17.3123405046f : -24.0f;
}

float WaveTableNoteFrequency(int32_t s) {
    return std::exp((s + 15) * 0.057762265f) * 8.175798915f;
}

TWaveTableArray BuildWaveTableSet(TWaveTableType Type, double SR) {
    constexpr double Pi = 3.14159265358979323846;
    TWaveTableArray set(static_cast<size_t>(WaveTableCount));
    std::vector<double> acc;
    for (int32_t s = 0; s < WaveTableCount; ++s) {
        TWaveTable& t = set[size_t(s)];
        const float note = WaveTableNoteFrequency(s);
        const int32_t n = std::max<int32_t>(0, int32_t(std::nearbyint(SR / note)));
        t.wave.assign(size_t(n), 0.0f);
        t.len = n;
        // In tune: n samples a period at SR.
        t.freq = n > 0 ? float(SR / n) : note;
        if (note > WaveTableMaxFrequency || n == 0) continue;
        acc.assign(size_t(n), 0.0);
        const double step = 2 * Pi / n;
        // Harmonic h with weight g: a rotating phasor per harmonic.
        auto add = [&](int32_t h, double g) {
            const double c = std::cos(h * step), sn = std::sin(h * step);
            double re = 1, im = 0;
            for (int32_t w = 0; w < n; ++w) {
                acc[size_t(w)] += g * im;
                const double r = re * c - im * sn;
                im = im * c + re * sn;
                re = r;
            }
        };
        auto fits = [&](int32_t h) { return h == 1 || double(note) * h <= WaveTableMaxHarmonic; };
        switch (Type) {
        case wtSquare:
            for (int32_t h = 1; fits(h); h += 2)
                add(h, 1.0 / h);
            break;
        case wtSaw:
            for (int32_t k = 1; fits(k); ++k)
                add(k, (k % 2 ? -1.0 : 1.0) * (2 / Pi) / k);
            break;
        case wtTri:
            for (int32_t j = 0; fits(2 * j + 1); ++j) {
                const double h = 2 * j + 1;
                add(2 * j + 1, (j % 2 ? -1.0 : 1.0) * (8 / (Pi * Pi)) / (h * h));
            }
            break;
        default:
            add(1, 1.0);
            break;
        }
        for (int32_t w = 0; w < n; ++w)
            t.wave[size_t(w)] = float(acc[size_t(w)]);
    }
    return set;
}

int32_t WaveTableIndex(float f, int32_t Count) {
    const float i = std::nearbyint(WaveTableNote(f) - 15);
    return int32_t(std::clamp(i, 0.0f, float(std::max(0, Count - 1))));
}

namespace {
// The 6-point, 5th-order interpolator of the engine's curves (z from the
// middle of the two central points), in single precision for the block.
inline float Interpolate6(float x, const float* y) {
    const float z = x - 0.5f;
    const float e1 = y[3] + y[2], o1 = y[3] - y[2], e2 = y[4] + y[1], o2 = y[4] - y[1], e3 = y[5] + y[0],
                o3 = y[5] - y[0];
    const float c0 = e1 * 0.41660797292569773f + e2 * 0.08188468587188069f + e3 * 0.00150734119050266f;
    const float c1 = o1 * 0.32232780822726981f + o2 * 0.21076321997422021f + o3 * 0.00907649978070957f;
    const float c2 = e1 * -0.205219993961471501f + e2 * 0.18282942057327367f + e3 * 0.02239057377093268f;
    const float c3 = o1 * -0.21022298520246224f + o2 * 0.02176417471349534f + o3 * 0.02898626924395209f;
    const float c4 = e1 * 0.04149963966704384f + e2 * -0.06224707096203808f + e3 * 0.02074742969707599f;
    const float c5 = o1 * 0.07517133281176167f + o2 * -0.03751837438141215f + o3 * 0.00747588873055296f;
    return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
}
} // namespace

float ReadWaveTable(const TWaveTable& T, float x, bool AtOwnFrequency) {
    const int32_t len = T.len;
    const float* w = T.wave.data();
    const int32_t p0 = int32_t(x);
    auto at = [&](int32_t i) {
        i %= len;
        if (i < 0) i += len;
        return w[i];
    };
    if (AtOwnFrequency) return at(p0);
    // Inside the table the six points are in a row.
    if (p0 >= 2 && p0 + 3 < len) return Interpolate6(x - float(p0), w + p0 - 2);
    const float y[6] = {at(p0 - 2), at(p0 - 1), at(p0), at(p0 + 1), at(p0 + 2), at(p0 + 3)};
    return Interpolate6(x - float(p0), y);
}

} // namespace tarvo::dsp
