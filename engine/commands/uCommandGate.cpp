/*
 * Decides whether a command line, a script text or a control reaches outside the program, and
 * whether its sender may do that. The permission check finds the sending module by UID and asks
 * the outside-permission code about it. The text checks work on literal words without running
 * anything, while the control check looks at the object's type.
 */
#include "engine/commands/uCommandGate.h"

#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "core/base/uStringsUtils.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/commands/uInternalMessageText.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOutside.h"

namespace tarvo {

TuModule* CommandSenderModule(int64_t SenderUID) {
    // UID 0 means no sending module, so the ID list is not consulted.
    TuIDList* ids = SenderUID != 0 ? GetGlobalIDList() : nullptr;
    TuComponent* c = ids ? ids->GetComponent(SenderUID) : nullptr;
    return c && !c->IsDestroyed() ? dynamic_cast<TuModule*>(c) : nullptr;
}

bool CommandMayActOutside(int64_t SenderUID, const std::string& What) {
    TuModule* sender = CommandSenderModule(SenderUID);
    if (!sender || OutsideOwnAskAllowed(*sender)) return true;
    const std::string line = "Not allowed for this document: " + sender->GetCaption() + " may not " + What;
    TraceError(line, true);
    // The refusal goes both to the trace and back as the command's answer.
    CommandAnswer(line);
    return false;
}

bool ControlActsOutside(const TuControlBase* Control) {
    // Casts across to the marker class, so a control is recognised by inheritance whatever its
    // caption; a null Control gives false.
    return dynamic_cast<const TActsOutside*>(Control) != nullptr;
}

namespace {
// The captions of the controls marked TActsOutside (the shell module's).
constexpr const char* Controls[] = {"execute", "command", "params"};
} // namespace

// Matches substrings, so "executed" counts as well.
bool TextNamesActsOutside(const std::string& Text) {
    const std::string t = LowerCaseASCII(Text);
    for (const char* c : {"execute", "params"})
        if (t.find(c) != std::string::npos) return true;
    // Text was lowercased above, so these names match only if they are stored in lower case.
    for (const char* s : OutsideSettingNames)
        if (t.find(s) != std::string::npos) return true;
    return false;
}

bool LinesActOutside(const std::vector<std::string>& Lines) {
    for (const std::string& line : Lines) {
        TParsedMsg m;
        SplitInternalMessage(line, m);
        // The second argument holds the setting or control name. Unlike the script check, control
        // captions must match whole: "Execute" does, "execute now" does not.
        const std::string what = LowerCaseASCII(m.arg2);
        if (m.msg == "SET_SETTING" || m.msg == "SET_LAYOUT") {
            if (SettingActsOutside(what)) return true;
        } else if (m.msg == "SET_VALUE" || m.msg == "SET_STRING_VALUE" || m.msg == "SET_COMMATEXT") {
            for (const char* c : Controls)
                if (what == c) return true;
        }
    }
    return false;
}

} // namespace tarvo
