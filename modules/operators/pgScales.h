#pragma once
// The process-wide scale table: sixteen scales as sets of pitch classes above
// a root. Entries 0..14 are fixed; entry 15, the user scale, is rewritten by
// the modules that edit it and read by the ones that snap notes.
//
// Threads: the user scale is one atomic word (any thread writes, any reads);
// the fixed entries never change.
#include <cstdint>
#include <string>

namespace tarvo {

inline constexpr int32_t ScaleCount = 16;
inline constexpr int32_t UserScaleIndex = 15;

// The items of a scale list and of a root list, as comma texts.
extern const char* const ScaleItems;
extern const char* const RootItems;

// Bit k set: pitch class k above the root belongs to the scale. An index
// outside 0..15 gives the chromatic set.
uint16_t ScaleMask(int32_t AScale);
// Replaces the user scale (only bits 0..11 count). Any thread.
void SetUserScale(uint16_t AMask);

// Whether the note belongs to the scale on the root: the chromatic scale (and
// a scale index below 1) holds every note; otherwise the note is taken as a
// byte, limited to 127, and its pitch class above the root is looked up.
bool NoteInScale(int32_t AScale, int32_t ARoot, int64_t ANote);
// Raises the note one semitone at a time, at most twelve times, until it
// belongs to the scale.
int64_t SnapToScale(int32_t AScale, int32_t ARoot, int64_t ANote);

} // namespace tarvo
