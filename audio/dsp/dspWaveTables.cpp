/*
 * Builds one period of a waveform per note by summing sine harmonics, and maps a frequency back to
 * the table for it; a table's index is its note number less 15.
 */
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
        // The period is rounded to whole samples: 440 Hz at 44100 gives 100 samples, and the table
        // records 441 Hz.
        const int32_t n = std::max<int32_t>(0, int32_t(std::nearbyint(SR / note)));
        t.wave.assign(size_t(n), 0.0f);
        t.len = n;
        // In tune: n samples a period at SR.
        t.freq = n > 0 ? float(SR / n) : note;
        // A skipped table keeps its length and frequency but holds zeros; n == 0 must stop here,
        // before the division by n.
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
                // Needs the old re, which is why the new one waits in r.
                im = im * c + re * sn;
                re = r;
            }
        };
        // The fundamental passes whatever its frequency; at 440 Hz the last harmonic is 40 for a
        // saw and 39 for a square.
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
    // 440 Hz is note 69 and gives table 54; a frequency of 0 gives -39, clamped to 0. A Count of 0
    // also returns 0, so the result alone does not show that a table exists.
    const float i = std::nearbyint(WaveTableNote(f) - 15);
    return int32_t(std::clamp(i, 0.0f, float(std::max(0, Count - 1))));
}

} // namespace tarvo::dsp
