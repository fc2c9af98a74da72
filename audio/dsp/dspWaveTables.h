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
// The table a frequency plays: the nearest note, within the set.
int32_t WaveTableIndex(float f, int32_t Count);
// The sample at position x (0 <= x < len): interpolated over six points
// unless the table plays at its own frequency.
float ReadWaveTable(const TWaveTable& T, float x, bool AtOwnFrequency);

} // namespace tarvo::dsp
