#include "engine/usermodules/uUserModuleServices.h"

#include <atomic>
#include <exception>

#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uComponent.h"
#include "core/services/uMessages.h"
#include "engine/usermodules/uUserModuleRef.h"

namespace tarvo {

namespace {

std::atomic<TuComponent*> gMainFormReceiver{nullptr};
std::atomic<TuComponent*> gSetupReceiver{nullptr};

int32_t LongBool(bool b) {
    return b ? -1 : 0;
}

} // namespace

void SetSDKNotifyReceiver(intptr_t ATarget, TuComponent* AReceiver) {
    if (ATarget == NotifyTargetMainForm) gMainFormReceiver = AReceiver;
    if (ATarget == NotifyTargetSetup) gSetupReceiver = AReceiver;
}

extern "C" {

double SDKGetSamplerate() {
    return TarvoSettings.SampleRate;
}

void SDKLockTarvoEngine(void* ModuleInfo) {
    if (TUserModuleRef* lib = UserModuleOf(ModuleInfo)) Lock(Lockers.MainAudioLock, lib->ModuleComponent());
}

void SDKUnLockTarvoEngine(void* ModuleInfo) {
    if (UserModuleOf(ModuleInfo)) UnLock(Lockers.MainAudioLock);
}

void SDKNotifyTarvo(void* ModuleInfo, intptr_t Target, intptr_t Msg, intptr_t Param1, intptr_t Param2,
                    int32_t Delay) {
    try {
        TUserModuleRef* lib = UserModuleOf(ModuleInfo);
        TuMessagesHandler* main = MessagesHandler(qtMain);
        if (!lib || !main) return;
        TuComponent* module = lib->ModuleComponent();
        TuComponent* receiver = Target == NotifyTargetMainForm ? gMainFormReceiver.load()
                                : Target == NotifyTargetSetup  ? gSetupReceiver.load()
                                : Target == NotifyTargetModule ? module
                                                               : nullptr;
        if (!receiver) return;
        const int32_t delay = lib->SDKversion >= SDKVersionNotifyDelay ? Delay : 0;
        main->uPostMessage(module, receiver, MakeCallBack<&TuComponent::CallBack>(receiver), Msg, Param1,
                           Param2, delay);
    } catch (const std::exception& e) {
        TraceExceptionProc("Can't NotifyTarvo", e);
    }
}

int32_t SDKRefreshSpeedClock(void* ModuleInfo) {
    TUserModuleRef* lib = UserModuleOf(ModuleInfo);
    return LongBool(lib && lib->ModuleComponent()->needCptRefresh());
}

int32_t SDKSlowClock(void* ModuleInfo) {
    TUserModuleRef* lib = UserModuleOf(ModuleInfo);
    return LongBool(lib && lib->ModuleComponent()->needSlowCptRefresh());
}

} // extern "C"

} // namespace tarvo
