#pragma once
// The one host table of the process (TSDKMasterInfo), handed to every
// user-module and device library. InitMasterInfo fills it before each
// library's Create and again when the block size changes; a refill rewrites
// the same addresses in place, so a library calling through the table while
// another module is created always finds a valid service.
//
// Entries whose service belongs to a part of the program that does not exist
// yet (module panels, patches, dialogs, audio files, global arrays, object
// addresses ...) hold a stand-in that does nothing, returns nil, 0 or false,
// and writes one warning naming the entry the first time it is called.
//
// Threads: InitMasterInfo runs on the main thread; libraries read the table
// from any thread.
#include "sdk/TarvoSDK.h"

namespace tarvo {

// The table; its address never changes.
TSDKMasterInfo* MasterInfo();
void InitMasterInfo();
// The stand-ins' warnings are said once more, as in a new process.
void ForgetUnservedWarnings();

// The engine's device callbacks, installed by the device drivers; until then
// the table holds stand-ins. Takes effect at the next fill.
struct TSDKDeviceCallbacks {
    TSDKAudioDeviceIOCallback AudioDeviceIOCallback = nullptr;
    TSDKMIDIInDeviceCallback midiDeviceCallback = nullptr;
    TSDKMIDIInSysexDeviceCallback midiSysexDeviceCallback = nullptr;
};
void SetSDKDeviceCallbacks(const TSDKDeviceCallbacks& ACallbacks);

// The global-array entries, installed by the global arrays at start-up; an
// empty one keeps its stand-in. Takes effect at the next fill.
struct TSDKGlobalArrayCallbacks {
    TSDKGlobalArrayGetHash GlobalArrayGetHash = nullptr;
    TSDKGlobalArraySetValueFloat GlobalArraySetValueFloat = nullptr;
    TSDKGlobalArraySetValueColor GlobalArraySetValueColor = nullptr;
    TSDKGlobalArraySetValueAnsiChar GlobalArraySetValueAnsiChar = nullptr;
    TSDKGlobalArraySetValueEVT GlobalArraySetValueEVT = nullptr;
    TSDKGlobalArrayGetValueFloat GlobalArrayGetValueFloat = nullptr;
    TSDKGlobalArrayGetValueColor GlobalArrayGetValueColor = nullptr;
    TSDKGlobalArrayGetValueAnsiChar GlobalArrayGetValueAnsiChar = nullptr;
    TSDKGlobalArrayGetValueEVT GlobalArrayGetValueEVT = nullptr;
    TSDKGlobalArrayGetAllNames GlobalArrayGetAllNames = nullptr;
};
void SetSDKGlobalArrayCallbacks(const TSDKGlobalArrayCallbacks& ACallbacks);

// The dialog entries, installed by the application's dialog wrappers; an
// empty one keeps its stand-in. Takes effect at the next fill.
struct TSDKDialogCallbacks {
    TSDKProcessOpenDialog OpenDialog = nullptr;
    TSDKProcessSaveDialog SaveDialog = nullptr;
    TSDKDialogBox DialogConfirmationYesNoCancel = nullptr;
    TSDKDialogBox DialogConfirmationYesNo = nullptr;
    TSDKDialogBox DialogInformationOk = nullptr;
    TSDKDialogBox DialogConfirmationOKCancel = nullptr;
    TSDKDialogInputBoxAnsi DialogInputBoxAnsi = nullptr;
};
void SetSDKDialogCallbacks(const TSDKDialogCallbacks& ACallbacks);

} // namespace tarvo
