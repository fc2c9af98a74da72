// The small services a script reaches through its module: internal messages
// and their variables, trace lines, the clock and the master timecode, file
// names, a date range, and the registry routines on the program's value
// store (uRegistryStore.h), under the root "HKEY_CURRENT_USER" the registry
// module names too.
//
// Messages run at once on the procedure's thread, with the script's patch as
// the sender's target patch; the command language itself keeps every file it
// is given inside the allowed folders and has no command that starts a
// program, so a script's message can do no more than the user's own.
#include <cmath>
#include <string>

#include "core/base/uBasicUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uRegistryStore.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uInternalMessages.h"
#include "engine/commands/uInternalVars.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/script/pgScript.h"

namespace tarvo {

namespace {

using R = TScriptHostRoutine;

constexpr const char* ScriptRegistryRoot = "HKEY_CURRENT_USER";

// A date and time at millisecond resolution.
int64_t DateMs(double ADays) {
    return int64_t(std::llround(ADays * 86400000.0));
}

} // namespace

void TpgScript::SendScriptMessage(TScriptHostRoutine ARoutine, TScriptHostCall& C) {
    const int64_t uid = UID();
    try {
        SetTargetPatchVar(uid, OwnerPatch(), false);
        if (ARoutine == R::SendTarvoMsg && C.Count() == 1) {
            ProcessInternalMessageText(C.Str(0), uid);
            return;
        }
        // The texts as they are: none is split.
        TParsedMsg m;
        m.msg = C.Str(0);
        std::string* args[] = {&m.arg1, &m.arg2, &m.arg3, &m.arg4, &m.arg5};
        for (int k = 1; k < C.Count() && k <= 5; ++k)
            *args[k - 1] = C.Str(k);
        ProcessInternalMessage(m, uid);
    } catch (...) {
        // A failing command is its own to report; the script goes on.
    }
}

void TpgScript::ServiceRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& C) {
    switch (ARoutine) {
    case R::SendTarvoMsg:
    case R::SendInternalMsg1:
        SendScriptMessage(ARoutine, C);
        return;
    case R::GetVariableString:
        C.ResultStr(GetVariableText(C.Str(0)));
        return;
    case R::GetVariableInteger:
        C.ResultInt(int32_t(GetIntegerVar(C.Str(0))));
        return;
    case R::GetVariableFloat:
        C.ResultSingle(ScriptToFloat(GetFloatVar(C.Str(0))));
        return;
    case R::TimeMS:
        C.ResultFloat(GetElapsedMs());
        return;
    case R::GetTimecodePos: {
        TuSynchroPanel* s = MasterSynchro();
        C.ResultFloat(s ? static_cast<double>(s->GlobTimecodePos) : 0.0);
        return;
    }
    case R::SetTimecodePos:
        // The synchro's own setter keeps its control and previous position in step.
        if (TuSynchroPanel* s = MasterSynchro()) s->Timecode_SetTimeCode(C.Float(0), false);
        return;
    case R::Log:
        C.ResultFloat(double(std::log10(float(C.Float(0)))));
        return;
    case R::Writeln:
        TraceToPanel(C.Count() > 1 ? C.Str(0) + C.Str(1) : C.Str(0), false, tmTraceOnly);
        return;
    case R::ExtractFileName:
        C.ResultStr(uFileExtractName(C.Str(0)));
        return;
    case R::ExtractFileDir: {
        const std::string f = C.Str(0);
        const size_t p = f.rfind('/');
        C.ResultStr(p == std::string::npos ? std::string() : p == 0 ? std::string("/") : f.substr(0, p));
        return;
    }
    case R::ExtractFileExt:
        C.ResultStr(uFileGetExt(C.Str(0)));
        return;
    case R::SubFileExt:
        C.ResultStr(uFileRemoveExt(C.Str(0)));
        return;
    case R::PathDelim:
        C.ResultStr("/");
        return;
    case R::GetApplicationPath:
        C.ResultStr(TarvoSettings.ApplicationPath);
        return;
    case R::DateTimeInRange: {
        const int64_t t = DateMs(C.Float(0)), a = DateMs(C.Float(1)), b = DateMs(C.Float(2));
        C.ResultBool(a <= t && t <= b);
        return;
    }
    case R::WriteRegistryInteger:
    case R::WriteRegistryString: {
        std::string error;
        TRegistryStore& store = TRegistryStore::Program();
        const bool ok = ARoutine == R::WriteRegistryInteger
                            ? store.WriteInteger(ScriptRegistryRoot, C.Str(0), C.Str(1), C.Int(2), error)
                            : store.WriteString(ScriptRegistryRoot, C.Str(0), C.Str(1), C.Str(2), error);
        if (!ok) TraceWarningModule("registry", error);
        return;
    }
    case R::ReadRegistryInteger:
        C.ResultInt(TRegistryStore::Program().ReadInteger(ScriptRegistryRoot, C.Str(0), C.Str(1)).value_or(0));
        return;
    case R::ReadRegistryString:
        C.ResultStr(TRegistryStore::Program().ReadString(ScriptRegistryRoot, C.Str(0), C.Str(1)).value_or(""));
        return;
    default:
        return;
    }
}

} // namespace tarvo
