// The commands on the target patch as a whole, on racks and workspaces, the
// user's dialogs and the end of a template.
#include "controls/base/uControlMessages.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/commands/uCommandHandlers.h"
#include "engine/commands/uCommandLookups.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/commands/uInternalVars.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"

namespace tarvo {

namespace {

// For commands that must report a missing target. CmdPromptForSave and CmdEndTemplate call
// GetTargetPatch directly instead, because having no target merely leaves them nothing to do.
TuPatch* Target(int64_t UID, const std::string& What) {
    TuPatch* T = GetTargetPatch(UID);
    if (!T) CommandAnswer("Can't " + What + " : the TARGET_PATCH not defined");
    return T;
}

// The answer for a command whose host hook is not set.
void NotAvailable(const std::string& What) {
    CommandAnswer("Can't " + What + " : not available");
}

std::string Root() {
    return TarvoSettings.ApplicationPath;
}

// A document hook of the workspace layer on a resolved file.
void DocumentCommand(const TParsedMsg& M, const std::function<bool(const std::string&)>& Hook,
                     const std::string& What) {
    // The hook is tested before the path, so a host without this layer answers "not available"
    // whatever file was named.
    if (!Hook) {
        NotAvailable(What);
        return;
    }
    std::string file;
    if (!ResolveCommandFile(What, GetVariableText(M.arg1), {Root()}, CommandAllowedFolders(), file)) return;
    if (!Hook(file)) CommandAnswer("Can't " + What + "  " + file);
}

} // namespace

void CmdClearPatch(const TParsedMsg&, int64_t UID) {
    if (TuPatch* T = Target(UID, "Clear Patch")) T->ClearPatch();
}

// Stored whenever the patch is alive: the commands cannot tell whether an
// editor view shows it, and a stored step costs only a file.
void CmdStoreForUndo(const TParsedMsg&, int64_t UID) {
    if (TuPatch* T = Target(UID, "Store for Undo Patch")) T->doStoreForUndo();
}

void CmdUndoPatch(const TParsedMsg&, int64_t UID) {
    if (TuPatch* T = Target(UID, "Undo Patch")) T->Undo();
}

void CmdRedoPatch(const TParsedMsg&, int64_t UID) {
    if (TuPatch* T = Target(UID, "Redo Patch")) T->Redo();
}

void CmdLoadPatch(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = Target(UID, "Load Patch");
    if (!T) return;
    std::string file;
    if (!ResolveCommandFile("Load Patch", GetVariableText(M.arg1),
                            {Root(), Root() + "/Contents/Config/Addons"}, CommandAllowedFolders(), file))
        return;
    try {
        // A false result is answered but does not end the command: the target variable is still
        // stored and the patch repainted. Only an exception leaves early.
        if (!T->openPatch(file)) CommandAnswer("Can't Load Patch  " + file);
    } catch (...) {
        return; // a damaged file ends the command quietly; the patch keeps what loaded
    }
    // The key is the patch's own UID, read after loading, not the UID of the sender. Commands sent
    // under the patch's UID thus find this patch as their target.
    SetTargetPatchVar(T->UID(), T, false);
    T->uFullPaint();
}

void CmdRenamePatch(const TParsedMsg& M, int64_t UID) {
    if (TuPatch* T = Target(UID, "Rename Patch")) {
        // This handler writes no file. The new name matters later, as RELOAD_PATCH and the save
        // offered by PROMPT_FOR_SAVE take their path from it.
        T->SetFileName(GetVariableText(M.arg1));
        T->uFullPaint();
    }
}

void CmdSavePatch(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = Target(UID, "Save Patch");
    if (!T) return;
    const std::string text = GetVariableText(M.arg1);
    // The file to write need not exist yet, so the path is only made absolute and checked for
    // writing, where the loading commands resolve it through ResolveCommandFile.
    const std::string file = CommandAbsolutePath(text);
    if (!CheckCommandWritePath("Save Patch", file)) return;
    if (!T->SavePatch(file)) CommandAnswer("Can't Save Patch  " + file);
    T->uFullPaint();
}

void CmdReloadPatch(const TParsedMsg&, int64_t UID) {
    TuPatch* T = Target(UID, "Reload Patch");
    if (!T) return;
    const std::string file = CommandAbsolutePath(T->GetFileName());
    // The name comes from the patch, but RENAME_PATCH can set it to any text, so it is checked
    // like a path given in a command.
    if (!CheckCommandPath("Reload Patch", file, CommandAllowedFolders())) return;
    if (!T->openPatch(file)) CommandAnswer("Can't Reload Patch  " + file);
    T->uFullPaint();
}

void CmdAddGroup(const TParsedMsg& M, int64_t UID) {
    TuPatch* T = Target(UID, "Add Group");
    if (!T) return;
    std::string file;
    if (!ResolveCommandFile("Add Group", GetVariableText(M.arg1), {Root()}, CommandAllowedFolders(), file))
        return;
    // A position argument that is no integer and names no integer variable arrives as -1.
    if (!T->InsertPatchFile(file, float(GetIntegerVar(M.arg2)), float(GetIntegerVar(M.arg3))))
        CommandAnswer("Can't Add Group  " + file);
    T->uFullPaint();
}

void CmdPromptForSave(const TParsedMsg&, int64_t UID) {
    TuPatch* T = GetTargetPatch(UID);
    // Nothing can be lost without a target, or when the patch is both unchanged and empty. The
    // qualified call runs TPatchModel's own IsEmpty even if a derived class overrides it.
    if (!T || (!T->changed && T->TPatchModel::IsEmpty())) return;
    const auto& confirm = InternalCommandHost().Confirm;
    if (!confirm) {
        // Nobody to ask: the template must not go on replacing the patch.
        NotAvailable("Prompt for Save");
        TemplateCancelled = true;
        return;
    }
    if (T->changed) {
        // Unsaved changes get three answers: cancel stops the template, yes saves first, no goes
        // on without saving. An unchanged patch with content gets the simpler question below,
        // where anything but yes stops the template.
        switch (confirm(Translate("dlg_save_modifications") + " ?", true)) {
        case caCancel:
            TemplateCancelled = true;
            break;
        case caYes: {
            const std::string file = CommandAbsolutePath(T->GetFileName());
            // A save that is not allowed or fails counts as a cancel, otherwise the following
            // lines could replace the patch while its changes exist nowhere else.
            if (!CheckCommandPath("Save Patch", file, CommandAllowedFolders()) || !T->SavePatch(file))
                TemplateCancelled = true;
            break;
        }
        case caNo:
            break;
        }
    } else if (confirm(Translate("dlg_replace_patch") + " ?", false) != caYes) {
        TemplateCancelled = true;
    }
}

void CmdLoadWorkspace(const TParsedMsg& M, int64_t) {
    DocumentCommand(M, InternalCommandHost().LoadWorkspace, "Load Workspace");
}

void CmdLoadRack(const TParsedMsg& M, int64_t) {
    DocumentCommand(M, InternalCommandHost().LoadRack, "Load Rack");
}

void CmdSaveWorkspace(const TParsedMsg& M, int64_t) {
    const auto& save = InternalCommandHost().SaveWorkspace;
    if (!save) {
        NotAvailable("Save Workspace");
        return;
    }
    const std::string text = GetVariableText(M.arg1);
    std::string file;
    // An empty argument hands the hook an empty name and leaves the choice of file to it; a given
    // name is made absolute and checked first.
    if (!text.empty()) {
        file = CommandAbsolutePath(text);
        if (!CheckCommandWritePath("Save Workspace", file)) return;
    }
    if (!save(file)) CommandAnswer("Can't Save Workspace  " + file);
}

namespace {

// Value carries the proposed text in and the user's text out. The callers store it only on true,
// so a cancelled or unavailable query leaves their variable as it was.
bool AskLine(const std::string& CaptionKey, const TParsedMsg& M, std::string& Value) {
    const auto& ask = InternalCommandHost().InputQuery;
    if (!ask) {
        NotAvailable("Input Query");
        return false;
    }
    // The default is arg3 as written, without looking it up as a variable, and "0" when empty, for
    // the text query as well as the number.
    Value = M.arg3.empty() ? "0" : M.arg3;
    return ask(Translate(CaptionKey), LowerCaseASCII(M.arg1), Value);
}

} // namespace

void CmdInputQueryValue(const TParsedMsg& M, int64_t) {
    std::string v;
    // Cancelling here does not set TemplateCancelled, so a template runs on with the previous
    // value of arg2; only the list query below stops it.
    if (AskLine("caption_input_value", M, v)) SetFloatVar(M.arg2, StrToFloatSafe(v));
}

void CmdInputQueryString(const TParsedMsg& M, int64_t) {
    std::string v;
    if (AskLine("caption_input_string", M, v)) SetStringVar(M.arg2, v);
}

void CmdInputQueryList(const TParsedMsg& M, int64_t) {
    const auto& ask = InternalCommandHost().InputQueryList;
    if (!ask) {
        NotAvailable("Input Query List");
        // Without a dialog there is no choice for the following lines to work with, so the
        // template stops as if the user had cancelled.
        TemplateCancelled = true;
        return;
    }
    const std::vector<std::string> items = SplitCommaText(GetVariableText(M.arg3), false);
    int32_t index = 0;
    const bool confirmed = ask(GetVariableText(M.arg1), GetVariableText(M.arg2), items, index);
    // The selection is stored even when the user cancels, before the flag is set. With three items
    // and index 2, arg4 gets the third item and arg5 gets 2. An empty list stores nothing, because
    // index 0 already fails the size test.
    if (index >= 0 && index < int32_t(items.size())) {
        SetStringVar(M.arg4, items[size_t(index)]);
        if (!M.arg5.empty()) SetIntegerVar(M.arg5, index);
    }
    if (!confirmed) TemplateCancelled = true;
}

void CmdEndTemplate(const TParsedMsg&, int64_t UID) {
    // Does nothing unless the target patch has a holder patch. RunTemplate sends this command
    // after refused and cancelled templates too, so it must cope with a patch that no template
    // line has changed.
    TuPatch* T = GetTargetPatch(UID);
    TuPatch* holder = T ? HolderPatchOf(T) : nullptr;
    if (!holder) return;
    // The message is posted to the main queue instead of calling the holder from within the
    // command.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(holder, holder, MakeCallBack<&TuComponent::CallBack>(holder), MsgControl,
                        IdRefabriqueSubPatch, 0, 0);
}

} // namespace tarvo
