#pragma once
// The window, patch-state, time, message and lock services of the host table.
// What a library posts into the internal command language goes to a sink that
// the command subsystem installs; the musical time is the master synchro's
// once there is one (until then a record that marks nothing valid).
#include <cstdint>
#include <functional>
#include <string>

#include "core/base/uSnapshot.h"
#include "sdk/TarvoSDK.h"

namespace tarvo {

class TuComponent;
class TuModuleOwner;

// Where SendTarvoMsg's texts go: the sender's id, the patch its commands act
// on when they name none, and the text. Installed by the internal commands.
using TUserModuleMessageSink =
    std::function<void(uint64_t ASender, TuModuleOwner* APatch, const std::string&)>;
void SetUserModuleMessageSink(TUserModuleMessageSink ASink);
// The published time record whose latest block GetVStTimeInfo hands out (a
// copy per calling thread, valid until that thread's next call); the master
// synchro installs its own and removes it (null) when it goes. Null: the
// host's neutral record.
void SetUserModuleTimeInfo(const TSnapshot<VstTimeInfo>* AInfo);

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
int32_t SDKPatchLoading(void* ModuleInfo);
int32_t SDKPatchIsRunning(void* ModuleInfo);
int32_t SDKPatchJustActivated(void* ModuleInfo);
VstTimeInfo* SDKGetVStTimeInfo(void* ModuleInfo);
void SDKSendTarvoMsg(void* ModuleInfo, const char* Msg);
void SDKRepaintPanel(void* ModuleInfo);
void SDKLockPatch(void* ModuleInfo);
void SDKunLockPatch(void* ModuleInfo);
void SDKProcessRecord(void* ModuleInfo, float X, float Y, float Z);
void SDKStopRecord(void* ModuleInfo);
// Window services (uUserModuleWindow.cpp).
void* SDKCreateWindow(void* ModuleInfo);
void* SDKShowWindow(void* ModuleInfo);
void SDKHideWindow(void* ModuleInfo);
void SDKDestroyWindow(void* ModuleInfo);
void SDKSetWindowCaption(void* ModuleInfo, const char* caption);
void SDKSetWindowClientSize(void* ModuleInfo, int32_t width, int32_t height);
uintptr_t SDKGetTarvoMainWindow();
void* SDKGetNSView();
}

} // namespace tarvo
