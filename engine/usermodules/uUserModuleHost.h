#pragma once
// What the host services share: the module behind a caller's module info and
// the guard that traces a service's exception ("PROC:%s/nERROR:%s") and
// carries on.
#include <exception>

#include "core/log/uTrace.h"

namespace tarvo {

class TpgUser;

// The user module behind a valid module info, or null.
TpgUser* UserModuleOfInfo(void* ModuleInfo);

template <class F> void HostGuarded(const char* AMessage, F&& AWork) {
    try {
        AWork();
    } catch (const std::exception& e) {
        TraceExceptionProc(AMessage, e);
    }
}

// The same for a function: AFailed when the work raised.
template <class R, class F> R HostGuarded(const char* AMessage, R AFailed, F&& AWork) {
    try {
        return AWork();
    } catch (const std::exception& e) {
        TraceExceptionProc(AMessage, e);
        return AFailed;
    }
}

} // namespace tarvo
