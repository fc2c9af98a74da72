// The commands on values, texts, comma texts, settings and variables, and the
// choice of the target patch.
#include <cmath>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "engine/commands/uCommandGate.h"
#include "engine/commands/uCommandHandlers.h"
#include "engine/commands/uCommandLookups.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/commands/uInternalVars.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOutside.h"
#include "engine/modules/uModulePanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uSubPatch.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

namespace {

// The module and control of a value command; answers the missing module
// ("Module <m> not found in <Where>") and, for either failure, CantLine + args.
struct TValueTarget {
    // Null and -1 mean not found. Index and Control are filled separately: an Index of 0 or more
    // may come with a null Control.
    TuModule* Module = nullptr;
    int32_t Index = -1;
    TuFader* Control = nullptr;
};

// The target is found in three steps: the sender's patch, the module named by arg1, then the
// control named by arg2. A missing module gives two answers, a missing patch or control only the
// CantLine one. On false, Out may be half filled (Module set, Control null), so callers must
// return at once.
bool FindValueTarget(const TParsedMsg& M, int64_t UID, const char* Where, const std::string& CantLine,
                     TValueTarget& Out, bool NeedControl = true) {
    TuPatch* T = GetTargetPatch(UID);
    if (T) {
        Out.Module = FindCommandModule(M.arg1, T);
        if (!Out.Module) {
            CommandAnswer("Module " + M.arg1 + " not found in " + Where);
        } else {
            Out.Index = FindCommandControl(*Out.Module, M.arg2);
            Out.Control = CommandControl(*Out.Module, Out.Index);
            // With NeedControl false, an index that has no control behind it is enough, and
            // Control may then be null.
            if (Out.Index >= 0 && (Out.Control || !NeedControl)) return true;
        }
    }
    CommandAnswer(CantLine + CommandArgs(M, 3));
    return false;
}

// A write to the target control: refused when the control acts outside the
// program and the sender's document was not allowed to.
bool FindWriteTarget(const TParsedMsg& M, int64_t UID, const char* Where, const std::string& CantLine,
                     TValueTarget& Out) {
    // The target is looked up before the permission is asked for, because the question names the
    // control and its module.
    if (!FindValueTarget(M, UID, Where, CantLine, Out)) return false;
    if (!ControlActsOutside(Out.Control)) return true;
    return CommandMayActOutside(UID, "set \"" + Out.Control->GetCaption() + "\" of " + Out.Module->GetCaption());
}

// Reads the control's event under the patch lock: the patch thread may be writing it.
template <class F> void WithPatchLock(TuModule& M, F&& Fn) {
    // The lock is given back on both ways out, so a throw from Fn cannot leave the patch locked.
    // The exception then goes on to the caller.
    M.LockPatch();
    try {
        Fn();
    } catch (...) {
        M.unLockPatch();
        throw;
    }
    M.unLockPatch();
}

// Writes a setting of a control from a float (a colour setting takes the
// nearest integer as a colour). Nothing when the control has no such line.
void SetSettingFromFloat(TuControlBase& C, const std::string& Setting, double Value) {
    // The name is looked up in lower case, so the caller may write the setting in capitals.
    const int32_t i = C.GetSettingIndex(LowerCaseASCII(Setting));
    if (i < 0) return;
    TEVT ev(nullptr, 1);
    if (C.GetSettingFlowType(i) == COLOR) {
        // The type is set before the value. The number is rounded, not cut: 254.6 becomes colour
        // 255.
        ev.FlowType = COLOR;
        ev.SetColorValue(TAlphaColor(int64_t(std::nearbyint(Value))));
    } else {
        ev.SetArrayValue(0, float(Value));
    }
    C.SetSettingValue(i, &ev);
}

} // namespace

void CmdSetVar(const TParsedMsg& M, int64_t) {
    DoSetVar(M.arg1, M.arg2, M.arg3);
}

// Positions: rack and patch count from 0, as stored lists do; both must be
// given (a missing or non-numeric argument names a module instead).
void CmdSetTargetPatch(const TParsedMsg& M, int64_t UID) {
    // May be null. The form with two positions works without a target patch, the other two do not.
    TuPatch* T = GetTargetPatch(UID);
    // Goes up one level. A patch that has no holder stays the target.
    if (M.arg1 == "PARENT_PATCH") {
        if (TuPatch* h = T ? HolderPatchOf(T) : nullptr) SetTargetPatchVar(UID, h, true);
        return;
    }
    const int64_t ia = GetIntegerVar(M.arg1);
    const int64_t ib = GetIntegerVar(M.arg2);
    // "1" and "0" choose the first patch of the second rack. With two racks, "5" and "0" fit no
    // rack, and the command goes on below to look for a module called "5".
    if (ia >= 0 && ib >= 0) {
        const auto& current = InternalCommandHost().CurrentWorkspace;
        if (TuWorkspace_panel* w = current ? current() : nullptr) {
            const auto& racks = w->Racks();
            if (ia < int64_t(racks.size()) && racks[size_t(ia)] &&
                ib < int64_t(racks[size_t(ia)]->Patches.size())) {
                SetTargetPatchVar(UID, racks[size_t(ia)]->Patches[size_t(ib)], true);
                return;
            }
        }
    }
    if (!T) return;
    // The search starts from the root patch of the current target, not from the target itself.
    TuModule* m = FindCommandModule(M.arg1, RootPatchOf(T));
    if (!m) {
        CommandAnswer("Can't find the module : " + GetVariableText(M.arg1));
        return;
    }
    // A module that is no sub-patch leaves the target as it was, without an answer.
    if (auto* sub = dynamic_cast<TpgSub_Patch*>(m)) SetTargetPatchVar(UID, sub->patch(), true);
}

void CmdSetValue(const TParsedMsg& M, int64_t UID) {
    TValueTarget t;
    if (!FindWriteTarget(M, UID, "Set_Value", "Can't Set Value", t)) return;
    TEVT ev(nullptr, 1);
    // The order of these cases matters. A list box takes the argument as an item index, even when
    // it names an event variable. Next, an event variable is written whole, and only then is the
    // argument read as a colour or a plain number.
    if (auto* list = dynamic_cast<TuListBox*>(t.Control)) {
        list->setItemIndex(int32_t(GetIntegerVar(M.arg3)));
    } else if (GetEvtVar(M.arg3, ev)) {
        t.Control->SetEVTValue(&ev);
    } else if (t.Control->EVT && t.Control->EVT->FlowType == COLOR) {
        const int64_t c = GetIntegerVar(M.arg3);
        // Only a number above 0 is written as a colour; 0 or less leaves the control's colour
        // alone.
        if (c > 0) t.Control->SetColorValue(TAlphaColor(c), -1);
    } else {
        t.Control->SetValue(float(GetFloatVar(M.arg3)), true);
    }
    CommandAnswer("Set Value" + CommandArgs(M, 3));
}

void CmdGetValue(const TParsedMsg& M, int64_t UID) {
    TValueTarget t;
    if (!FindValueTarget(M, UID, "Get_Value", "Can't get value", t)) return;
    TEVT ev(nullptr, 1);
    // Only the copy is made under the lock; the variable is set after it. A control without an
    // event stores the fresh one-value event.
    WithPatchLock(*t.Module, [&] {
        if (!t.Control->EVT) return;
        t.Control->EVT->copyto(ev);
        // The type is carried over explicitly, so that the variable has the control's flow type.
        ev.FlowType = t.Control->EVT->FlowType;
    });
    SetEvtVar(M.arg3, ev);
}

void CmdGetStringValue(const TParsedMsg& M, int64_t UID) {
    // Cleared first: when the target is not found, the variable is empty and does not keep a text
    // from an earlier command.
    SetStringVar(M.arg3, "");
    TValueTarget t;
    if (!FindValueTarget(M, UID, "Get_Value_String", "Can't Get String Value", t)) return;
    std::string text;
    WithPatchLock(*t.Module, [&] {
        if (t.Control->EVT) text = t.Control->EVT->GetText();
    });
    SetStringVar(M.arg3, text);
}

void CmdSetStringValue(const TParsedMsg& M, int64_t UID) {
    TValueTarget t;
    if (!FindWriteTarget(M, UID, "Set_String_Value", "Can't Set String Value", t)) return;
    const std::string text = GetVariableText(M.arg3);
    TEVT ev(nullptr, 1);
    ev.FlowType = TEXT;
    ev.SetText(text);
    CommandAnswer("Set String Value  " + M.arg1 + "  " + M.arg2 + "  " + text);
    t.Control->SetEVTValue(&ev);
}

void CmdSetCommaText(const TParsedMsg& M, int64_t UID) {
    TValueTarget t;
    if (!FindWriteTarget(M, UID, "Set_CommaText", "Can't Set CommaText value", t)) return;
    auto* list = dynamic_cast<TuListBox*>(t.Control);
    // A control that is no list box, or has no list, ends the command without an answer.
    if (!list || !list->Listvalue) return;
    const std::string text = GetVariableText(M.arg3);
    // The new items go in first, so that the callback and the repaint both work on the new list.
    list->SetCommaText(text);
    list->doCallBack1(7);
    list->uFullPaint();
    CommandAnswer("Set CommaText  " + M.arg1 + "  " + M.arg2 + "  " + text);
}

void CmdGetCommaText(const TParsedMsg& M, int64_t UID) {
    TValueTarget t;
    if (!FindValueTarget(M, UID, "Get_CommaTxt", "Can't get CommaText", t)) return;
    // The list itself is tested, not the class, so another kind of control that carries a list can
    // be read too.
    if (!t.Control->Listvalue) {
        CommandAnswer("Parameter " + M.arg2 + " is not a list box");
        CommandAnswer("Can't get CommaText" + CommandArgs(M, 3));
        return;
    }
    TEVT ev(nullptr, 1);
    ev.FlowType = TEXT;
    ev.SetText(JoinCommaText(*t.Control->Listvalue, true));
    SetEvtVar(M.arg3, ev);
}

void CmdGetIndex(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = GetTargetPatch(UID);
    TuModule* m = T ? FindCommandModule(M.arg1, T) : nullptr;
    if (T && !m) CommandAnswer("Module " + M.arg1 + " not found in Get_Index");
    int32_t i = -1;
    if (m) {
        // The argument is tried as a caption as written, then as a variable holding one. A caption
        // that equals a variable's name therefore wins.
        i = m->findFaderIndexByCaption(M.arg2);
        if (i < 0) i = m->findFaderIndexByCaption(GetVariableText(M.arg2));
    }
    // One answer covers a missing patch, module or control. The index stored below counts from 0
    // and is the one CmdGetCaption takes.
    if (i < 0 || !m || i >= m->LengthTabFaders) {
        CommandAnswer("Can't get index" + CommandArgs(M, 3));
        return;
    }
    SetIntegerVar(M.arg3, i);
}

void CmdGetCaption(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = GetTargetPatch(UID);
    TuModule* m = T ? FindCommandModule(M.arg1, T) : nullptr;
    if (T && !m) CommandAnswer("Module " + M.arg1 + " not found in Get_Caption");
    // Without a module the index is -1, so the test below refuses it before TabFaders is touched.
    const int64_t i = m ? GetIntegerVar(M.arg2) : -1;
    if (!m || i < 0 || i >= m->LengthTabFaders) {
        CommandAnswer("Can't get caption" + CommandArgs(M, 3));
        return;
    }
    const TTabFaderElmt& e = m->TabFaders[size_t(i)];
    // A live control gives its present caption. For one that is missing or destroyed, the caption
    // kept in the list entry is used.
    SetStringVar(M.arg3, e.Control && !e.Control->IsDestroyed() ? e.Control->GetCaption() : e.Caption);
}

void CmdSetSetting(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = GetTargetPatch(UID);
    if (!T) {
        CommandAnswer("Can't Set Settings" + CommandArgs(M, 3));
        return;
    }
    const std::string setting = GetVariableText(M.arg2);
    const double value = GetFloatVar(M.arg3);
    // Asked before any write; a refusal ends the command with nothing changed.
    if (SettingActsOutside(setting) && !CommandMayActOutside(UID, "change \"" + setting + "\"")) return;
    auto write = [&](TuControlBase* target, TuModule* module) {
        if (!target) return;
        // The lines must exist before the write, since SetSettingFromFloat looks its line up by
        // name and does nothing when there is none.
        target->CreateSettingsIfNeeded();
        SetSettingFromFloat(*target, setting, value);
        target->uFullPaint();
        if (module) module->NeedFullRepaint = LongBoolTrue;
    };
    // When arg1 names no module, the setting goes to the patch's own control panel, and no answer
    // is given.
    if (TuModule* m = FindCommandModule(M.arg1, T)) {
        write(m->panCtrl, m);
        CommandAnswer("Set Settings    " + M.arg1 + "  " + M.arg2 + "  " + M.arg3);
    } else {
        write(T->GetControlPanel(), nullptr);
    }
}

void CmdCreateUID(const TParsedMsg& M, int64_t) {
    // An id of 12345 is stored as the text "M12345" in the variable named by arg1.
    const std::string value = "M" + std::to_string(NewRandomId());
    SetStringVar(M.arg1, value);
    CommandAnswer("Create UID  " + M.arg1 + "=" + value);
}

void CmdPause(const TParsedMsg&, int64_t) {
    // The pause lets the main queue deliver its messages; it takes no duration. Without this host
    // function it does nothing.
    if (const auto& f = InternalCommandHost().DeliverMainQueue) f();
}

} // namespace tarvo
