#include "engine/usermodules/uUserModuleRef.h"

#include "core/services/uComponent.h"
#include "core/services/uRealTimeThread.h"
#include "core/services/uSDKHost.h"

namespace tarvo {

TuComponent* TUserModuleRef::ModuleComponent() const {
    auto* module = dynamic_cast<TuComponent*>(HostModule);
    return module ? module : Component;
}

TObject* TUserModuleRef::Owner() const {
    return HostModule ? HostModule : static_cast<TObject*>(Component);
}

TUserModuleRef* UserModuleOf(const TSDKModuleInfo* AInfo) {
    if (!AInfo || AInfo->CheckCode != TSDK_CHECK_CODE || !AInfo->TarvoUserModule) return nullptr;
    return static_cast<TUserModuleRef*>(AInfo->TarvoUserModule);
}

void InstallUserModuleHostHooks() {
    SetSDKModuleOwnerHook([](const TSDKModuleInfo* info, const TObject*& owner) {
        TUserModuleRef* ref = UserModuleOf(info);
        if (!ref) return false;
        owner = ref->Owner();
        return true;
    });
    TSDKThreadHooks hooks;
    hooks.HostModuleOfInfo = [](void* info) -> void* { return UserModuleOf(info); };
    hooks.TheModuleOfHost = [](void* host) -> void* {
        return host ? static_cast<TUserModuleRef*>(host)->theModule : nullptr;
    };
    SetSDKThreadHooks(hooks);
}

} // namespace tarvo
