#pragma once
// Compiles a script and runs one of its functions, giving the result as text.
#include "platform/script/uScriptCompiler.h"
#include "platform/script/uScriptRunner.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace tarvo::test {

inline std::string ResultText(const TScriptFunc* F, const TScriptSlot& R) {
    if (!F->Result)
        return "";
    const TScriptType* t = F->Result->Root();
    char buf[64];
    switch (t->Kind) {
    case TScriptKind::Single:
    case TScriptKind::Double:
        std::snprintf(buf, sizeof buf, "%.9g", R.d);
        return buf;
    case TScriptKind::String:
        return ScriptUtf16To8(ScriptSlotText(R));
    case TScriptKind::Bool:
        return R.i ? "true" : "false";
    default:
        return std::to_string(R.i);
    }
}

// "error: <message>" when compiling or running fails.
inline std::string RunText(TScriptCompiler& C, const std::string& ASource, const std::string& AFunc = "F") {
    if (!C.Compile(ASource))
        return "compile error: " + C.LastError().Message();
    TScriptRunner r(C.Program());
    const TScriptFunc* f = C.getGlobalVar(AFunc);
    if (!f)
        return "no function";
    if (!r.Run(f))
        return "error: " + r.LastError().Message;
    return ResultText(f, r.Result());
}

// A test name made of a case's name (letters and digits kept).
struct TCaseName {
    template <class P> std::string operator()(const P& AInfo) const {
        std::string n;
        for (const char* p = AInfo.param.Name; *p; ++p)
            n += std::isalnum(uint8_t(*p)) ? *p : '_';
        return n;
    }
};

} // namespace tarvo::test
