#pragma once
// The names of time-stretched copies of audio files. A copy lies beside its
// source and its name records every parameter of the stretch:
//   <source>.tarvostretch@<speed>@<pitch>@<mode>@<beats>@<tempo>@<duration>.wav
// so that opening the copy again restores the parameters, and a new stretch
// always starts from the source. Numbers are written with "." whatever the
// locale; the reader also accepts ",".
#include <cstdint>
#include <string>

namespace tarvo {

inline constexpr const char* StretchedFileTag = ".tarvostretch";

struct TStretchParams {
    float Speed = 1;    // above 1 the result is shorter
    float Pitch = 0;    // semitones
    int32_t Mode = 4;   // sound type 0..5
    int32_t Beats = 8;  // for the beat-based speed
    float Tempo = 120;  // bpm
    float Duration = 0; // seconds
};

// The text before the first StretchedFileTag; a name without it unchanged.
std::string StretchedFileSourceName(const std::string& AName);
// The same followed by " [stretch]"; a name without the tag unchanged.
std::string StretchedFileDisplayName(const std::string& AName);
// The copy's name for a source and parameters.
std::string StretchedFileName(const std::string& ASource, const TStretchParams& P);
// Reads the parameters back from a copy's name; false (P untouched) when the
// name holds no tag. Unreadable numbers give 0.
bool ParseStretchedFileName(const std::string& AName, TStretchParams& P);
// A single-precision value as up to 15 significant digits of its exact value,
// "." as separator (1/1.25f gives "0.800000011920929", 2 gives "2").
std::string FormatSingleG15(float V);

} // namespace tarvo
