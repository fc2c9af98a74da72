#pragma once
// Any text as a script: compiled over the host interface, and when it
// compiles, every routine without parameters and the callback run on a small
// step budget, a small stack and a small memory quota, against a host that
// answers nothing. Shared by the fuzz target and the replay of its kept inputs.
#include "platform/script/uScriptHostInterface.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvo::fuzz {

struct TSilentHost : TScriptHost {
    void HostRoutine(TScriptHostRoutine, TScriptHostCall&) override {}
};

inline void FuzzScriptOnce(const uint8_t* AData, size_t ASize) {
    auto c = NewHostScriptCompiler({});
    if (!c->Compile(std::string_view(reinterpret_cast<const char*>(AData), ASize)))
        return;
    TSilentHost host;
    TScriptRunner r(c->Program(), 4096);
    r.HostContext = &host;
    r.StepBudget = 20000;
    r.MaxCallDepth = 200;
    r.Memory.Quota = 1 << 20;
    for (auto& [name, fn] : c->Program()->Entries) {
        if (fn->Native || !fn->Defined)
            continue;
        int32_t id = 3;
        if (fn->Params.empty())
            r.Run(fn);
        else if (fn->Params.size() == 1 && fn->Params[0].Type->IsInteger() && !fn->Params[0].ByRef)
            r.Run(fn, &id, 1);
    }
}

} // namespace tarvo::fuzz
