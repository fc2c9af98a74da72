#pragma once
// The synchro unit's time texts and timecode arithmetic, used by timecode
// faders, timecode modules, the grid and the recorder: clock texts, signed
// timecode texts and their reading, timecode fields, durations in words, and
// the MIDI timecode types. The procedures that need a frame rate without being
// given one take the master synchro's (MasterFrameRate).
//
// Threads: pure functions of their arguments and of the master frame rate,
// which is one shared word: safe from any thread.
#include <cstdint>
#include <string>

#include "core/model/uEvtText.h"

namespace tarvo {

// The master synchro's timecode frame rate in frames per second (24 until the
// master synchro says otherwise). Any thread.
float MasterFrameRate();
void SetMasterFrameRate(float AFps);

// "hh:mm:ss", then "." and the milliseconds (at least two digits) unless they
// read "00"; exactly 0 gives "00:00:00:00".
std::string MsToTimeString(double AMs);
// The signed timecode text at the master frame rate ("-hh:mm:ss:ff").
std::string MasterSignedTimeString(double AMs);

struct TTimecodeFields {
    int32_t frames = 0, seconds = 0, minutes = 0, hours = 0;
};
// |AMs| as frames (truncated, at AFps), seconds, minutes and hours (modulo 24).
TTimecodeFields MsToTimecode(double AMs, float AFps);
TTimecodeFields MsToTimecode(double AMs);
// Frames are limited to the frame rate; a frame rate of 0 or below counts no frames.
double TimecodeToMs(int32_t AFrames, int32_t ASeconds, int32_t AMinutes, int32_t AHours, float AFps);

// A signed timecode "hh:mm:ss:ff" in milliseconds at the master frame rate
// (core/model/uEvtText.h reads it at any rate): the sign from a leading "-",
// hours limited to 24, minutes and seconds to 0..60, frames to 0..the rate;
// fields that are no number read 0; a text without ":" gives 0.
double TimecodeTextToMs(const std::string& AText);

// A duration in seconds as "01d 02h 03m 04s 005ms": the parts above 0 (the
// seconds also when nothing else is there), the milliseconds only with
// AWithMs (and then also when they are 0 and nothing else is there).
std::string DurationToText(double ASeconds, bool AWithMs);

// MIDI timecode types: 0 is 24, 1 is 25, 2 is 29.97 frames a second, others 30.
float TimecodeTypeToFPS(int32_t AType);
int32_t FPSToTimecodeType(float AFps);

} // namespace tarvo
