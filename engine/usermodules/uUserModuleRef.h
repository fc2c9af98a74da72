#pragma once
// What the host services need to know of a user module. The host writes the
// address of this record into TSDKModuleInfo.TarvoUserModule; a service finds
// the module through it after checking the record's alive marker.
#include <cstdint>

#include "sdk/TarvoSDK.h"

namespace tarvo {

class TObject;
class TuComponent;
class TuVideoJobs;

struct TUserModuleRef {
    void* theModule = nullptr; // the library's instance
    int32_t SDKversion = 1;
    // The module that owns the library (owner of its locks and frames) and the
    // video jobs of a video module; set by that module.
    TObject* HostModule = nullptr;
    TuVideoJobs* VideoJobs = nullptr;
    // The component that stands for the module until it has one.
    TuComponent* Component = nullptr;

    // The module's component: its module once it has one, else Component.
    TuComponent* ModuleComponent() const;
    // Owner of what the library creates through the host (locks, threads, frames).
    TObject* Owner() const;
};

// The module behind a caller's module info, or null when the record is nil,
// its CheckCode is not the alive marker or it names no module.
TUserModuleRef* UserModuleOf(const TSDKModuleInfo* AInfo);
inline TUserModuleRef* UserModuleOf(const void* AInfo) {
    return UserModuleOf(static_cast<const TSDKModuleInfo*>(AInfo));
}
// Lets core's lock and thread services find owners and instances through module infos.
void InstallUserModuleHostHooks();

} // namespace tarvo
