#include "engine/usermodules/uUserModuleServices.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>

#include "core/base/uSnapshot.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uComponent.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uModulePanel.h"
#include "engine/usermodules/uUserModuleHost.h"
#include "engine/usermodules/uUserModuleRef.h"

namespace tarvo {

namespace {

std::atomic<TuComponent*> gMainFormReceiver{nullptr};
std::atomic<TuComponent*> gSetupReceiver{nullptr};
std::atomic<const TSnapshot<VstTimeInfo>*> gTimeInfo{nullptr};

std::mutex& SinkLock() {
    static std::mutex m;
    return m;
}
TUserModuleMessageSink& Sink() {
    static TUserModuleMessageSink s;
    return s;
}

// When the engine lock was taken by a library, and by which module.
std::atomic<double> gEngineLockedAt{0};
std::atomic<const TuModule*> gEngineLockedBy{nullptr};

int32_t LongBool(bool b) {
    return b ? -1 : 0;
}

// The module behind a valid module info, or null.
TuModule* ModuleOf(void* ModuleInfo) {
    TUserModuleRef* lib = UserModuleOf(ModuleInfo);
    return lib ? dynamic_cast<TuModule*>(lib->HostModule) : nullptr;
}

TuModuleOwner* PatchOf(void* ModuleInfo) {
    TuModule* m = ModuleOf(ModuleInfo);
    return m ? m->Patch() : nullptr;
}

} // namespace

void SetUserModuleMessageSink(TUserModuleMessageSink ASink) {
    std::lock_guard<std::mutex> g(SinkLock());
    Sink() = std::move(ASink);
}

void SetUserModuleTimeInfo(const TSnapshot<VstTimeInfo>* AInfo) {
    gTimeInfo = AInfo;
}

void SetSDKNotifyReceiver(intptr_t ATarget, TuComponent* AReceiver) {
    if (ATarget == NotifyTargetMainForm) gMainFormReceiver = AReceiver;
    if (ATarget == NotifyTargetSetup) gSetupReceiver = AReceiver;
}

extern "C" {

double SDKGetSamplerate() {
    return TarvoSettings.SampleRate;
}

void SDKLockTarvoEngine(void* ModuleInfo) {
    TUserModuleRef* lib = UserModuleOf(ModuleInfo);
    if (!lib) return;
    Lock(Lockers.MainAudioLock, lib->ModuleComponent());
    gEngineLockedBy = dynamic_cast<const TuModule*>(lib->HostModule);
    gEngineLockedAt = GetTimeMs();
}

void SDKUnLockTarvoEngine(void* ModuleInfo) {
    TUserModuleRef* lib = UserModuleOf(ModuleInfo);
    if (!lib) return;
    // The engine waits for every block the lock is held past the first.
    const double held = GetTimeMs() - gEngineLockedAt.load();
    const TuModule* by = gEngineLockedBy.exchange(nullptr);
    UnLock(Lockers.MainAudioLock);
    const double blockMs =
        TarvoSettings.SampleRate > 0 ? 1000.0 * TarvoSettings.BLOC / TarvoSettings.SampleRate : 0;
    if (blockMs > 0 && held > blockMs && by)
        TraceWarning("LockTarvoEngine held " + std::to_string(static_cast<int64_t>(held)) +
                     " ms (one block is " + std::to_string(blockMs) + " ms) by " + by->GetDebugName());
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

int32_t SDKPatchLoading(void* ModuleInfo) {
    TuModuleOwner* p = PatchOf(ModuleInfo);
    return LongBool(p && p->loading());
}

int32_t SDKPatchIsRunning(void* ModuleInfo) {
    return HostGuarded<int32_t>("Can't PatchIsRunning", 0, [&] {
        TuModuleOwner* p = PatchOf(ModuleInfo);
        return LongBool(p && p->PatchIsRunning());
    });
}

int32_t SDKPatchJustActivated(void* ModuleInfo) {
    return HostGuarded<int32_t>("Can't PatchJustActivated", 0, [&] {
        TuModuleOwner* p = PatchOf(ModuleInfo);
        return LongBool(p && p->PatchJustActivated());
    });
}

VstTimeInfo* SDKGetVStTimeInfo(void* ModuleInfo) {
    return HostGuarded<VstTimeInfo*>("Can't GetVstTimeInfo", nullptr, [&]() -> VstTimeInfo* {
        if (!UserModuleOf(ModuleInfo)) return nullptr;
        // Each thread reads into its own copy: a library may read the fields
        // one by one while the clock publishes the next block.
        thread_local VstTimeInfo copy{};
        if (const TSnapshot<VstTimeInfo>* t = gTimeInfo.load()) {
            copy = t->Read();
            return &copy;
        }
        // No synchro yet: nothing is marked valid but the sample rate.
        copy = VstTimeInfo{};
        copy.sampleRate = TarvoSettings.SampleRate;
        return &copy;
    });
}

void SDKSendTarvoMsg(void* ModuleInfo, const char* Msg) {
    HostGuarded<int>("Can't send a message", 0, [&] {
        TuModule* m = ModuleOf(ModuleInfo);
        if (!m || !Msg) return 0;
        std::lock_guard<std::mutex> g(SinkLock());
        if (Sink()) Sink()(static_cast<uint64_t>(m->UID()), m->Patch(), Msg);
        return 0;
    });
}

void SDKRepaintPanel(void* ModuleInfo) {
    HostGuarded<int>("Can't repaint the user module panel", 0, [&] {
        if (TuModule* m = ModuleOf(ModuleInfo); m && m->panCtrl) m->panCtrl->uFullPaint();
        return 0;
    });
}

void SDKLockPatch(void* ModuleInfo) {
    HostGuarded<int>("Can't user module LockPatch", 0, [&] {
        if (TuModule* m = ModuleOf(ModuleInfo)) m->LockPatch();
        return 0;
    });
}

void SDKunLockPatch(void* ModuleInfo) {
    HostGuarded<int>("Can't user module unLockPatch", 0, [&] {
        if (TuModule* m = ModuleOf(ModuleInfo)) m->unLockPatch();
        return 0;
    });
}

void SDKProcessRecord(void* ModuleInfo, float X, float Y, float Z) {
    HostGuarded<int>("Can't ProcessRecord 1", 0, [&] {
        TuModule* m = ModuleOf(ModuleInfo);
        if (m && m->panCtrl && m->panCtrl->GetVisible()) m->panCtrl->ProcessRecord(X, Y, Z);
        return 0;
    });
}

void SDKStopRecord(void* ModuleInfo) {
    HostGuarded<int>("Can't StopRecord 1", 0, [&] {
        TuModule* m = ModuleOf(ModuleInfo);
        if (m && m->panCtrl && m->panCtrl->GetVisible()) m->panCtrl->StopRecord();
        return 0;
    });
}

} // extern "C"

} // namespace tarvo
