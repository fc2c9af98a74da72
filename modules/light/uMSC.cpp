/*
 * Turns show-control fields into MSC bytes and reads the header of received ones. BuildMSCMessage
 * asks MSCCommandData which data a command carries and appends those parts through small 7-bit
 * writers. MsToMSCTime can fill the time fields beforehand, and MSCForMe tests a device id such as
 * ReadMSCMessage yields. No state is kept between calls.
 */
#include "modules/light/uMSC.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

uint32_t MSCCommandData(int32_t ACommand) {
    switch (ACommand) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x05:
    case 0x0B:
    case 0x10:
        return mscQNumber | mscQList | mscQPath;
    case MSC_TIMED_GO:
        return mscTime | mscQNumber | mscQList | mscQPath;
    case MSC_SET:
        return mscControl | mscTime;
    case MSC_FIRE:
        return mscMacro;
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
        return 0;
    case MSC_SET_CLOCK:
        return mscTime | mscQList;
    case MSC_OPEN_CUE_PATH:
    case MSC_CLOSE_CUE_PATH:
        return mscQPath;
    default:
        // Other commands from 0 to 0x1E carry a cue list alone; numbers outside that range carry
        // no data.
        return ACommand >= 0 && ACommand <= 0x1E ? uint32_t(mscQList) : 0u;
    }
}

int32_t MTCRateCode(double AFps) {
    // The 0.01 tolerance is narrower than the 0.03 between 29.97 and 30, so the two rates stay
    // apart.
    if (std::fabs(AFps - 25) < 0.01) return 1;
    if (std::fabs(AFps - 29.97) < 0.01) return 2;
    if (std::fabs(AFps - 30) < 0.01) return 3;
    return 0;
}

// Negative times count as 0 and hours wrap at 24. 3725500 ms at 25 fps gives 1 h, 2 min, 5 s, and
// 500 * 25 / 1000 = 12.5, cut to frame 12.
void MsToMSCTime(double AMs, double AFps, TMSCFields& AFields) {
    const double ms = std::max(0.0, AMs);
    const auto whole = int64_t(ms / 1000);
    AFields.Hours = int32_t((whole / 3600) % 24);
    AFields.Minutes = int32_t((whole / 60) % 60);
    AFields.Seconds = int32_t(whole % 60);
    AFields.Frames = int32_t(std::floor((ms - double(whole) * 1000) * AFps / 1000));
    AFields.RateCode = MTCRateCode(AFps);
}

namespace {

void Text(std::vector<uint8_t>& AOut, const std::string& AText) {
    // One byte a character; MSC texts are ASCII.
    for (unsigned char c : AText)
        AOut.push_back(uint8_t(c & 0x7F));
}

uint8_t Byte7(float AValue, int32_t AMax) {
    return uint8_t(std::clamp<int32_t>(int32_t(std::nearbyint(AValue)), 0, AMax));
}

// Low seven bits first: 300 goes out as 44, 2. The limit 16383 keeps the high byte within 7 bits.
void Pair14(std::vector<uint8_t>& AOut, float AValue) {
    const int32_t v = std::clamp<int32_t>(int32_t(std::nearbyint(AValue)), 0, 16383);
    AOut.push_back(uint8_t(v & 0x7F));
    AOut.push_back(uint8_t(v >> 7));
}

} // namespace

std::vector<uint8_t> BuildMSCMessage(const TMSCFields& F) {
    if (F.Command < 1 || F.Format < 1 || F.Device < 1) return {};
    std::vector<uint8_t> m = {0x7F, uint8_t(F.Device & 0x7F), 0x02, uint8_t(F.Format & 0x7F),
                              uint8_t(F.Command & 0x7F)};
    const uint32_t data = MSCCommandData(F.Command);
    auto time = [&] {
        // The rate code sits above the five hour bits: code 1 at hour 1 gives 0x21.
        m.push_back(uint8_t((F.RateCode & 3) << 5 | (std::clamp(F.Hours, 0, 23))));
        m.push_back(uint8_t(std::clamp(F.Minutes, 0, 59)));
        m.push_back(uint8_t(std::clamp(F.Seconds, 0, 59)));
        m.push_back(uint8_t(std::clamp(F.Frames, 0, 29)));
        // The time field is five bytes long; fractions of a frame go out as 0.
        m.push_back(0);
    };
    auto cue = [&](uint32_t AWhich) {
        if (AWhich & mscQNumber) Text(m, F.QNumber);
        if ((AWhich & mscQList) && !F.QList.empty()) {
            // A zero byte parts the list from the cue number: "5" and "1" become 35 00 31 in hex.
            if (AWhich & mscQNumber) m.push_back(0);
            Text(m, F.QList);
        }
        if ((AWhich & mscQPath) && !F.QPath.empty()) {
            if (AWhich & (mscQNumber | mscQList)) m.push_back(0);
            Text(m, F.QPath);
        }
    };
    // MSC_SET has the time bit too, but its time follows the two pairs, while in a timed go the
    // time leads.
    if (data & mscControl) {
        Pair14(m, F.ControlNumber);
        Pair14(m, F.ControlValue);
        time();
    } else if (data & mscMacro) {
        m.push_back(Byte7(F.Macro, 127));
    } else {
        if (data & mscTime) time();
        cue(data);
    }
    return m;
}

bool ReadMSCMessage(const uint8_t* AData, size_t ASize, TMSCMessage& AOut) {
    if (!AData) return false;
    // Dropping the start byte first lets one set of offsets serve both forms; bytes after the
    // command are ignored.
    if (ASize > 0 && AData[0] == 0xF0) {
        ++AData;
        --ASize;
    }
    if (ASize < 5 || AData[0] != 0x7F || AData[2] != 0x02) return false;
    AOut.Device = AData[1];
    AOut.Format = AData[3];
    AOut.Command = AData[4];
    return true;
}

bool MSCForMe(int32_t ADevice, int32_t AMyDevice, int32_t AMyGroup) {
    return ADevice == MSCAllCall || ADevice == AMyDevice || ADevice == AMyGroup;
}

} // namespace tarvo
