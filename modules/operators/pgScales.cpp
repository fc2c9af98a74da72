/*
 * Holds each scale as a 12-bit set and tests or raises notes against it. SnapToScale puts each
 * candidate to NoteInScale, which turns note and root into a distance of 0..11 semitones and tests
 * that bit of ScaleMask's result. ScaleMask reads either the constant table or the one shared
 * atomic word that SetUserScale writes.
 */
#include "modules/operators/pgScales.h"

#include <atomic>
#include <initializer_list>

namespace tarvo {

namespace {

constexpr uint16_t Mask(std::initializer_list<int> classes) {
    uint16_t m = 0;
    for (int c : classes)
        m = static_cast<uint16_t>(m | (1u << c));
    return m;
}

constexpr uint16_t AllTwelve = 0x0FFF;

// The row number is the scale index, so the rows must stay in the order of the names in
// ScaleItems.
constexpr uint16_t FixedScales[UserScaleIndex] = {
    AllTwelve,                             // chromatic
    Mask({0, 2, 4, 5, 7, 9, 11}),          // major
    Mask({0, 2, 3, 5, 7, 8, 10}),          // minor
    Mask({0, 2, 4, 6, 8, 10}),             // whole tone
    Mask({0, 1, 3, 4, 6, 7, 9, 10}),       // diminished
    Mask({0, 1, 4, 5, 8, 9}),              // augmented
    Mask({0, 2, 3, 5, 7, 8, 11}),          // minor harmo
    Mask({0, 2, 3, 5, 7, 9, 11}),          // minor melodic
    Mask({0, 2, 4, 5, 7, 8, 11}),          // major harmo
    Mask({0, 1, 3, 4, 6, 7, 9, 10}),       // limited M2
    Mask({0, 2, 3, 4, 6, 7, 8, 10, 11}),   // limited M3
    Mask({0, 1, 2, 5, 6, 7, 8, 11}),       // limited M4
    Mask({0, 1, 5, 6, 7, 10}),             // limited M5
    Mask({0, 2, 4, 5, 6, 8, 10, 11}),      // limited M6
    Mask({0, 1, 2, 3, 5, 6, 7, 8, 9, 11}), // limited M7
};

std::atomic<uint16_t> GUserScale{AllTwelve};

} // namespace

const char* const ScaleItems =
    "\"chromatic\",\"major\",\"minor\",\"whole tone\",\"diminished\",\"augmented\",\"minor harmo\","
    "\"minor melodic\",\"major harmo\",\"limited M2\",\"limited M3\",\"limited M4\",\"limited M5\","
    "\"limited M6\",\"limited M7\",\"user scale\"";
const char* const RootItems = "\"C\",\"C#\",\"D\",\"D#\",\"E\",\"F\",\"F#\",\"G\",\"G#\",\"A\",\"A#\",\"B\"";

uint16_t ScaleMask(int32_t AScale) {
    // Index 15 is handled before the table is read, since FixedScales ends at row 14.
    if (AScale == UserScaleIndex) return GUserScale.load(std::memory_order_relaxed);
    if (AScale < 0 || AScale > UserScaleIndex) return AllTwelve;
    return FixedScales[AScale];
}

void SetUserScale(uint16_t AMask) {
    // Relaxed order is enough: the mask is a single word and no other data is published with it.
    GUserScale.store(static_cast<uint16_t>(AMask & AllTwelve), std::memory_order_relaxed);
}

bool NoteInScale(int32_t AScale, int32_t ARoot, int64_t ANote) {
    if (AScale <= 0) return true;
    int32_t note = static_cast<int32_t>(static_cast<uint64_t>(ANote) & 0xFF);
    if (note > 127) note = 127;
    const int32_t root = ARoot < 0 ? 0 : ARoot % 12; // no selection counts as the first item
    // With root 9 and note 60, 0 - 9 = -9 becomes 3. The major mask lacks bit 3, so SnapToScale
    // goes on to 61, whose distance 4 is in the set.
    int32_t pc = note % 12 - root;
    if (pc < 0) pc += 12;
    return (ScaleMask(AScale) >> pc) & 1u;
}

int64_t SnapToScale(int32_t AScale, int32_t ARoot, int64_t ANote) {
    // When the user scale has no bits set, all twelve tests fail and the note comes back twelve
    // higher.
    for (int k = 0; k < 12 && !NoteInScale(AScale, ARoot, ANote); ++k)
        ++ANote;
    return ANote;
}

} // namespace tarvo
