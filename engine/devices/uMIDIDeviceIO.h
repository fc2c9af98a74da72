#pragma once
// MIDI and laser device input and output.
//
// Input: the MIDI device library calls MidiDeviceCallback and
// MidiSysExDeviceCallback from its own threads (the network manager calls
// MidiDeviceCallback with device 0 for MIDI from shared computers). Messages go
// into the ring DirectMIDIinQueue of the settings record; at the start of each
// engine block PopDirectMIDIinQueue moves them into the per-device buffers
// DirectMIDIinDevice (device ids 0 to 64, each made on its device's first
// message), which the block's readers use.
// SysEx messages wait in one bounded queue per device until a reader takes them.
// Nothing here ever overwrites an unread message: a full ring refuses the new
// message, a full block buffer refuses further messages of that block, and a
// full SysEx queue drops its oldest record; each kind of loss is counted and
// traced at most once a second. Device ids outside 0..64 are refused the same way.
//
// Output: MIDISendOut, MIDISendOutArray, MIDISysExSendOut and LaserSendOut call
// the exports of the MIDI and laser device libraries (device 0 of MIDI goes to
// the shared computers), each under its lock.
//
// Locks: LockMIDIInVar, LockMIDISysExInVar, LockMIDIOut and LockLaserOut are
// taken after MainAudioLock when both are held, never before it. Every entry
// point catches and traces its exceptions with its label.
#include <cstdint>
#include <string>

#include "core/model/uGlobals.h"
#include "core/model/uSharedRecords.h"

namespace tarvo {

// Services of later parts of the program that MIDI input and output use; each
// is optional until the part that fills it exists.
struct TMIDIDeviceHooks {
    // The devices panel's cleaned caption of a device id (traces, SysEx records).
    std::string (*DeviceCaptionCleaned)(int32_t deviceID) = nullptr;
    // The network manager: one MIDI message for the shared computers.
    void (*SendMIDIToSharedComputers)(TMIDI message) = nullptr;
    // The remote panel: an incoming SysEx text for the control in SysEx learn.
    void (*TrySysExLearn)(const std::string& text, const std::string& deviceName) = nullptr;
};
void SetMIDIDeviceHooks(const TMIDIDeviceHooks& hooks);

// Highest device id with a per-device buffer (64 carries MIDI the patches send
// back into the program).
inline constexpr int32_t MIDIInDeviceIdMax = 64;

// ---- input (MIDI library threads; real-time safe but for the device name and
// a device's first message, which makes its buffer) ----
void MidiDeviceCallback(int32_t deviceID, double TimeStamp, TMIDI Code);
void MidiSysExDeviceCallback(int32_t deviceID, double ATimeStamp, const uint8_t* ASysEx, int32_t ASize);
// Caption of port deviceID + 2 of the MIDI device module; empty without one.
std::string GetMIDIInDeviceName(int32_t id);
// Returns once no input callback reads the module the setup just let go of
// (main thread, after the setup's MIDI device pointer went nil).
void WaitForMIDIInputCallbacks();

// ---- per block (engine thread, MainAudioLock held; real-time safe) ----
// Empties the per-device buffers the last block filled, then moves the queued
// messages into them.
void PopDirectMIDIinQueue();

// ---- SysEx input queues (block readers) ----
// SysEx records each device queue keeps at most (the setup's setting; at least 1).
extern TShared<int32_t> MIDISysExQueueLimit;
inline constexpr int32_t MIDISysExQueueLimitDefault = 256;
// Takes the oldest SysEx record of a device; false when there is none.
bool PopSysExIn(int32_t deviceID, TGlobalSysExEvt& record);
int32_t SysExInCount(int32_t deviceID);
void FreeSysExQueues();

// ---- losses since the start ----
uint64_t MIDIInRingDrops();       // refused by the full ring
uint64_t MIDIInBufferOverflows(); // refused by a full block buffer
uint64_t MIDIInBadDeviceDrops();  // device id outside 0..64
uint64_t SysExInDrops();          // oldest records dropped by full queues
void ResetMIDIDropCounts();

// ---- output (any thread running a module, normally the engine's) ----
void TraceMIDIMessage(const std::string& caption, TMIDI message, int32_t deviceID);
void MIDISendOut(int32_t deviceID, TMIDI Code);
// Sends the first count messages.
void MIDISendOutArray(int32_t deviceID, const TArrayMIDI& messages, int32_t count);
// Sends the event's values as SysEx bytes (clamped to 0..255, rounded half to even).
void MIDISysExSendOut(int32_t deviceID, const TEVT& event);
// Sends the first count points (at most the array's length).
// While the laser emergency stop is latched every frame goes out empty.
void LaserSendOut(int32_t deviceID, const TuILDAFrameArray& points, int32_t count);
// The engine's keep-alive to the laser device (engine thread, every block):
// passed on once per LaserKeepAlivePeriodMs of engine time, and on the next
// block when a send held LockLaserOut (never waited for).
inline constexpr double LaserKeepAlivePeriodMs = 10;
void LaserKeepAlive();
// Latches (or releases) the laser emergency stop: every output of the laser
// device blanks and its DACs stop at once. Takes no lock (main thread: the
// device changes only there).
void LaserEmergencyStop(bool latched);
bool LaserEmergencyStopped();

} // namespace tarvo
