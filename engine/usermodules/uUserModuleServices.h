#pragma once
// The window, patch-state, time, message and lock services of the host table
// that stand on what exists today; the rest of that group (editor window,
// patch state, musical time, internal commands, automation recording) comes
// with the module base and the patch.
#include <cstdint>

#include "sdk/TarvoSDK.h"

namespace tarvo {

class TuComponent;

// NotifyTarvo's receivers of targets 1 (the main form) and 2 (the setup
// panel), installed by them; target 3 is the module itself.
inline constexpr intptr_t NotifyTargetMainForm = 1;
inline constexpr intptr_t NotifyTargetSetup = 2;
inline constexpr intptr_t NotifyTargetModule = 3;
void SetSDKNotifyReceiver(intptr_t ATarget, TuComponent* AReceiver);
// NotifyTarvo's delay is honoured from this library version up.
inline constexpr int32_t SDKVersionNotifyDelay = 701007;

extern "C" {
// Any thread.
double SDKGetSamplerate();
void SDKLockTarvoEngine(void* ModuleInfo);
void SDKUnLockTarvoEngine(void* ModuleInfo);
// Posts Msg, Param1 and Param2 to the receiver's CallBack on the main queue.
void SDKNotifyTarvo(void* ModuleInfo, intptr_t Target, intptr_t Msg, intptr_t Param1, intptr_t Param2,
                    int32_t Delay);
// True (-1) on the display ticks on which this module refreshes.
int32_t SDKRefreshSpeedClock(void* ModuleInfo);
int32_t SDKSlowClock(void* ModuleInfo);
}

} // namespace tarvo
