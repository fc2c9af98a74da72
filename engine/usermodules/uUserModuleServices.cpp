#include "engine/usermodules/uUserModuleServices.h"

#include <atomic>
#include <exception>

#include "core/services/uComponent.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "core/log/uTrace.h"
#include "engine/usermodules/uUserLibrary.h"

namespace tarvo {

namespace {

std::atomic<TuComponent*> gMainFormReceiver{nullptr};
std::atomic<TuComponent*> gSetupReceiver{nullptr};

TuUserLibrary* LibraryOf(void* AModuleInfo) {
    return UserLibraryOf(static_cast<const TSDKModuleInfo*>(AModuleInfo));
}

// The component that stands for the module: its module once it has one.
TuComponent* ModuleComponent(TuUserLibrary* ALib) {
    auto* module = dynamic_cast<TuComponent*>(ALib->HostModule);
    return module ? module : ALib;
}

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
    if (TuUserLibrary* lib = LibraryOf(ModuleInfo)) Lock(Lockers.MainAudioLock, ModuleComponent(lib));
}

void SDKUnLockTarvoEngine(void* ModuleInfo) {
    if (LibraryOf(ModuleInfo)) UnLock(Lockers.MainAudioLock);
}

void SDKNotifyTarvo(void* ModuleInfo, intptr_t Target, intptr_t Msg, intptr_t Param1, intptr_t Param2,
                    int32_t Delay) {
    try {
        TuUserLibrary* lib = LibraryOf(ModuleInfo);
        TuMessagesHandler* main = MessagesHandler(qtMain);
        if (!lib || !main) return;
        TuComponent* module = ModuleComponent(lib);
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
    TuUserLibrary* lib = LibraryOf(ModuleInfo);
    return LongBool(lib && ModuleComponent(lib)->needCptRefresh());
}

int32_t SDKSlowClock(void* ModuleInfo) {
    TuUserLibrary* lib = LibraryOf(ModuleInfo);
    return LongBool(lib && ModuleComponent(lib)->needSlowCptRefresh());
}

} // extern "C"

} // namespace tarvo
