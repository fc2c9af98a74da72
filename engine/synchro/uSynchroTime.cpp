/*
 * Converts times in milliseconds or seconds to clock texts, timecode fields and worded durations,
 * and timecode back to milliseconds. The only state is the master frame rate, which the overloads
 * without a rate argument read and hand to the versions that take one. A time that is not finite
 * counts as zero. Clock texts and timecode fields wrap at 24 hours, while DurationToText carries
 * the excess into days.
 */
#include "engine/synchro/uSynchroTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/base/uBasicUtils.h"
#include "core/base/uShared.h"
#include "core/model/uEvtText.h"

namespace tarvo {

namespace {

TShared<float> gMasterFrameRate{24.0f};

// Whole seconds of a time in ms, kept finite and inside 64 bits.
int64_t WholeSeconds(double AMs) {
    // Casting a NaN or an out-of-range double to an integer is undefined in C++, so both are dealt
    // with before the cast.
    if (!std::isfinite(AMs)) return 0;
    return static_cast<int64_t>(std::clamp(std::trunc(AMs / 1000.0), -9.0e15, 9.0e15));
}

std::string Two(int64_t v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

std::string Printf(const char* AFormat, int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, AFormat, static_cast<long long>(v));
    return buf;
}

} // namespace

float MasterFrameRate() {
    return gMasterFrameRate;
}

void SetMasterFrameRate(float AFps) {
    // A rate that is zero, negative or not finite is ignored and the previous one stays.
    if (std::isfinite(AFps) && AFps > 0) gMasterFrameRate = AFps;
}

std::string MsToTimeString(double AMs) {
    if (AMs == 0 || !std::isfinite(AMs)) return "00:00:00:00";
    // A negative time reads as its size with a sign in front.
    const std::string sign = AMs < 0 ? "-" : "";
    const double t = std::fabs(AMs);
    const int64_t s = WholeSeconds(t);
    const double seconds = t / 1000.0;
    const int64_t ms = static_cast<int64_t>(std::nearbyint((seconds - std::trunc(seconds)) * 1000.0));
    const std::string msText = Two(ms);
    // 90061250 ms is 25 h 1 min 1.25 s and reads 01:01:01.250, because the hours wrap.
    std::string out = sign + Two((s / 3600) % 24) + ":" + Two((s / 60) % 60) + ":" + Two(s % 60);
    if (msText != "00") out += "." + msText;
    return out;
}

std::string MasterSignedTimeString(double AMs) {
    return MsToSignedTimeString(AMs, MasterFrameRate());
}

TTimecodeFields MsToTimecode(double AMs, float AFps) {
    TTimecodeFields f;
    if (!std::isfinite(AMs)) return f;
    const double a = std::fabs(AMs / 1000.0);
    const int64_t s = WholeSeconds(std::fabs(AMs));
    const double fps = std::isfinite(AFps) && AFps > 0 ? AFps : 0.0;
    // 3723500 ms at 24 frames a second leaves a fraction of 0.5, so frame 12, with 3 s, 2 min and
    // 1 h.
    f.frames = static_cast<int32_t>(std::trunc((a - std::trunc(a)) * fps));
    f.seconds = static_cast<int32_t>(s % 60);
    f.minutes = static_cast<int32_t>((s / 60) % 60);
    f.hours = static_cast<int32_t>((s / 3600) % 24);
    return f;
}

TTimecodeFields MsToTimecode(double AMs) {
    return MsToTimecode(AMs, MasterFrameRate());
}

// 30 frames at a rate of 25 are cut to 25 and count 1000 ms.
double TimecodeToMs(int32_t AFrames, int32_t ASeconds, int32_t AMinutes, int32_t AHours, float AFps) {
    // Without a frame rate the frames have no length (instead of a division by 0).
    const double frames =
        std::isfinite(AFps) && AFps > 0 ? std::min<double>(AFrames, AFps) * 1000.0 / AFps : 0;
    return frames + ASeconds * 1000.0 + AMinutes * 60000.0 + AHours * 3600000.0;
}

double TimecodeTextToMs(const std::string& AText) {
    return TimecodeTextToMs(AText, MasterFrameRate());
}

std::string DurationToText(double ASeconds, bool AWithMs) {
    if (!std::isfinite(ASeconds)) ASeconds = 0;
    const double clamped = std::clamp(ASeconds, -9.0e15, 9.0e15);
    const int64_t s = static_cast<int64_t>(std::trunc(clamped));
    std::string text;
    // Larger parts go in front, then the seconds are appended: 93784.5 with AWithMs gives 01d 02h
    // 03m 04s 500ms, exactly 3600 gives only 01h.
    if ((s / 60) % 60 > 0) text = Printf("%.2lldm ", (s / 60) % 60) + text;
    if ((s / 3600) % 24 > 0) text = Printf("%.2lldh ", (s / 3600) % 24) + text;
    if (s / 86400 > 0) text = Printf("%.2lldd ", s / 86400) + text;
    if (s % 60 > 0 || text.empty()) text += Printf("%.2llds ", s % 60);
    if (AWithMs) {
        // Whole seconds read without their zero milliseconds ("04s "); a
        // duration under one second shows them, even when they are 0.
        const int64_t ms = static_cast<int64_t>(std::trunc((clamped - std::trunc(clamped)) * 1000.0));
        if (ms > 0 || s == 0) text += Printf("%.3lldms", ms);
    }
    return text;
}

float TimecodeTypeToFPS(int32_t AType) {
    switch (AType) {
    case 0:
        return 24.0f;
    case 1:
        return 25.0f;
    case 2:
        return 29.97f;
    default:
        return 30.0f;
    }
}

int32_t FPSToTimecodeType(float AFps) {
    // Exact comparison holds for rates that came from TimecodeTypeToFPS, as both use the same
    // literals. Other rates below 30, such as 23.976, give type 2.
    if (AFps == 24.0f) return 0;
    if (AFps == 25.0f) return 1;
    if (AFps < 30.0f) return 2;
    return 3;
}

} // namespace tarvo
