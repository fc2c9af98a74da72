#pragma once
// MIDI Show Control messages: built from a command and its data, and read
// from a received SysEx value. A message is kept from the byte 0x7F on; a
// reader takes it with or without the SysEx start and end bytes (MIDI input
// keeps them), a sender adds them.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr uint8_t MSCAllCall = 0x7F;
enum : int32_t {
    MSC_GO = 0x01,
    MSC_STOP = 0x02,
    MSC_RESUME = 0x03,
    MSC_TIMED_GO = 0x04,
    MSC_SET = 0x06,
    MSC_FIRE = 0x07,
    MSC_ALL_OFF = 0x08,
    MSC_SET_CLOCK = 0x18,
    MSC_OPEN_CUE_PATH = 0x1D,
    MSC_CLOSE_CUE_PATH = 0x1E,
};

// The data a command carries, in the order it is appended.
enum TMSCData : uint32_t {
    mscTime = 1,
    mscQNumber = 2,
    mscQList = 4,
    mscQPath = 8,
    mscMacro = 16,
    mscControl = 32, // control number and value
};
uint32_t MSCCommandData(int32_t ACommand);

// What a message is built from. Time: hours, minutes, seconds, frames, and
// the MTC rate code of the frame rate (0 24, 1 25, 2 29.97 drop, 3 30 fps)
// that the hours byte carries.
struct TMSCFields {
    int32_t Device = 1, Format = 1, Command = MSC_GO;
    std::string QNumber, QList, QPath;
    int32_t Hours = 0, Minutes = 0, Seconds = 0, Frames = 0, RateCode = 0;
    float Macro = 0, ControlNumber = 0, ControlValue = 0;
};

// The MTC rate code of a frame rate (24 for anything it does not know).
int32_t MTCRateCode(double AFps);
// Hours, minutes, seconds and frames of AMs at AFps frames per second.
void MsToMSCTime(double AMs, double AFps, TMSCFields& AFields);

// The message from 0x7F on; empty when the command, the format or the
// device is below 1.
std::vector<uint8_t> BuildMSCMessage(const TMSCFields& AFields);

struct TMSCMessage {
    int32_t Device = 0, Format = 0, Command = 0;
};
// A universal real-time MSC message (0x7F, device, 0x02, format, command);
// false for anything shorter or else.
bool ReadMSCMessage(const uint8_t* AData, size_t ASize, TMSCMessage& AOut);
// For this computer: its device id, its group, or all-call.
bool MSCForMe(int32_t ADevice, int32_t AMyDevice, int32_t AMyGroup);

} // namespace tarvo
