#pragma once
// Band-limited single-period wave tables: for square, saw, triangle and sine,
// one table per MIDI note from note 15 up, each holding only the harmonics at
// or below 18 kHz. A table of n samples plays in tune at freq = SR / n, the
// frequency it records. Building allocates (off the audio thread); reading a
// table is real-time safe and touches nothing but the table.
#include <cstdint>
#include <vector>

namespace tarvo::dsp {

struct TWaveTable {
    float freq = 0;          // the frequency the table plays at its own pace
    std::vector<float> wave; // one period
    int32_t len = 0;         // 0: an empty table
    // The period with 2 samples before and 4 after it, wrapped, so a block
    // reads six points in a row without a modulo (see GuardWaveTable).
    std::vector<float> guarded;
};
using TWaveTableArray = std::vector<TWaveTable>;

enum TWaveTableType : int32_t { wtSquare = 0, wtSaw = 1, wtTri = 2, wtSin = 3, wtArray = 4, wtFile = 5 };

inline constexpr int32_t WaveTableCount = 128;
inline constexpr float WaveTableMaxFrequency = 6000.0f;
inline constexpr float WaveTableMaxHarmonic = 18000.0f;

// 12 log2(f / 8.1758), -24 for f <= 0.
float WaveTableNote(float f);
// The frequency of MIDI note s + 15.
float WaveTableNoteFrequency(int32_t s);
// The 128 tables of one of the four built waveforms at rate SR; tables above
// WaveTableMaxFrequency stay silent.
TWaveTableArray BuildWaveTableSet(TWaveTableType Type, double SR);
// Fills T.guarded from T.wave; a table without it is read the slow way.
void GuardWaveTable(TWaveTable& T);
// The table a frequency plays: the nearest note, within the set.
int32_t WaveTableIndex(float f, int32_t Count);
namespace detail {
// The 6-point, 5th-order interpolator of the engine's curves (z from the
// middle of the two central points), in single precision for the block.
// On the fraction's z and the six points; T is float or a vector of floats,
// which give the same values lane by lane. Interpolate6ZTo writes it into R
// and takes its vectors by reference, so that vectors wider than the default
// instruction set's stay out of its calling convention.
template <class T>
inline void Interpolate6ZTo(T& R, const T& z, const T& y0, const T& y1, const T& y2, const T& y3, const T& y4,
                            const T& y5) {
    const T e1 = y3 + y2, o1 = y3 - y2, e2 = y4 + y1, o2 = y4 - y1, e3 = y5 + y0, o3 = y5 - y0;
    const T c0 = e1 * 0.41660797292569773f + e2 * 0.08188468587188069f + e3 * 0.00150734119050266f;
    const T c1 = o1 * 0.32232780822726981f + o2 * 0.21076321997422021f + o3 * 0.00907649978070957f;
    const T c2 = e1 * -0.205219993961471501f + e2 * 0.18282942057327367f + e3 * 0.02239057377093268f;
    const T c3 = o1 * -0.21022298520246224f + o2 * 0.02176417471349534f + o3 * 0.02898626924395209f;
    const T c4 = e1 * 0.04149963966704384f + e2 * -0.06224707096203808f + e3 * 0.02074742969707599f;
    const T c5 = o1 * 0.07517133281176167f + o2 * -0.03751837438141215f + o3 * 0.00747588873055296f;
    R = ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
}
template <class T> inline T Interpolate6Z(T z, T y0, T y1, T y2, T y3, T y4, T y5) {
    T r;
    Interpolate6ZTo(r, z, y0, y1, y2, y3, y4, y5);
    return r;
}
inline float Interpolate6(float x, const float* y) {
    return Interpolate6Z(x - 0.5f, y[0], y[1], y[2], y[3], y[4], y[5]);
}
} // namespace detail

// The sample at position x (0 <= x < len): interpolated over six points
// unless the table plays at its own frequency.
inline float ReadWaveTable(const TWaveTable& T, float x, bool AtOwnFrequency) {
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
    if (p0 >= 2 && p0 + 3 < len) return detail::Interpolate6(x - float(p0), w + p0 - 2);
    const float y[6] = {at(p0 - 2), at(p0 - 1), at(p0), at(p0 + 1), at(p0 + 2), at(p0 + 3)};
    return detail::Interpolate6(x - float(p0), y);
}

// N samples from Phase (0 <= Phase < 1), stepping Inc a sample and wrapping
// at 1; the same values as ReadWaveTable(T, Phase * len, AtOwnFrequency).
void ReadWaveTableBlock(const TWaveTable& T, float& Phase, float Inc, bool AtOwnFrequency, float* Out,
                        int32_t N);

} // namespace tarvo::dsp
