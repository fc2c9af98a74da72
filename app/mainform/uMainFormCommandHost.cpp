/*
 * Connects the internal commands to the main form by filling two program-wide tables, the command
 * host and the patch editor's services. The closures hold a bare pointer to the form, so
 * RemoveMainFormCommandHost has to run before the form goes. Workspaces are asked for at each
 * call, so a command acts on the one open at that moment.
 */
#include "app/mainform/uMainFormCommandHost.h"

#include "app/mainform/fMain.h"
#include "app/mainform/uQueryInputForm.h"
#include "core/services/uMessages.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/commands/uInternalCommandServices.h"
#include "engine/commands/uInternalVars.h"
#include "engine/editor/uPatchEditorServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

void InstallMainFormCommandHost(TMainForm& AForm) {
    TMainForm* form = &AForm;
    TInternalCommandHost& h = InternalCommandHost();
    // The command is posted and not run here; it waits until the main queue is delivered. Without
    // a main queue the request is dropped.
    h.PostToMain = [form](int32_t ASlot) {
        if (TuMessagesHandler* q = MessagesHandler(qtMain))
            q->uPostMessage(form, form, MakeCallBack<&TMainForm::CallBack>(form), MsgInternalCommand, ASlot,
                            0, 0);
    };
    h.DeliverMainQueue = [form] { form->videAllQueues(true); };
    h.CurrentWorkspace = [form] { return form->currentWorkspace(); };
    // The workspace files of the form; a rack file opens into a new empty rack
    // of the current workspace.
    h.LoadWorkspace = [form](const std::string& F) {
        TuWorkspace_panel* w = form->currentWorkspace();
        return w && form->WorkspaceFiles && form->WorkspaceFiles->OpenName(*w, F, false, true, true, -1);
    };
    h.LoadRack = [form](const std::string& F) {
        TuWorkspace_panel* w = form->currentWorkspace();
        if (!w) return false;
        TuRack* r = w->AddEmptyRack();
        return r && r->OpenName(F, true);
    };
    h.SaveWorkspace = [form](const std::string& F) {
        TuWorkspace_panel* w = form->mainWorkspace();
        if (!w) return false;
        // With a name the workspace saves itself under it; an empty name leaves the save to the
        // form's WorkspaceFiles, and without these the result is false.
        if (!F.empty()) return w->SaveName(F, true, true);
        return form->WorkspaceFiles && form->WorkspaceFiles->Save(*w);
    };
    h.InputQuery = [](const std::string& C, const std::string& P, std::string& V) {
        return UiDialogs::InputQuery(C, P, V);
    };
    h.Confirm = [form](const std::string& Text, bool WithCancel) {
        // Done first, so the question does not come up behind another window.
        form->Form().BringToFront();
        const TModalResult r =
            UiDialogs::MessageDlg(Text, TMsgDlgType::mtConfirmation, WithCancel ? mbYesNoCancel : mbYesNo,
                                  int32_t(WithCancel ? TMsgDlgBtn::mbCancel : TMsgDlgBtn::mbNo));
        if (r == ModalResultOf(TMsgDlgBtn::mbYes)) return caYes;
        if (r == ModalResultOf(TMsgDlgBtn::mbNo)) return caNo;
        // Any other result, such as a closed dialog, counts as cancel if that was offered and else
        // as no, so a caller that offered no cancel does not get one.
        return WithCancel ? caCancel : caNo;
    };
    h.Quit = [form](bool ADirectMode) { return form->Quit(ADirectMode); };
    h.MainOff = [form] { form->MainOff(); };
    h.Progress = [form](const std::string& T, bool AutoOff, int32_t OffTimeOut, int32_t Color) {
        form->progress(T, AutoOff, OffTimeOut, Color);
    };
    InstallQueryInputForms();
    TPatchEditorServices& e = PatchEditorServices();
    e.SetIntegerVar = [](const std::string& N, int64_t V) { SetIntegerVar(N, V); };
    e.SetStringVar = [](const std::string& N, const std::string& V) { SetStringVar(N, V); };
    e.SetModuleVar = [](const std::string& N, TuModule* M) { SetModuleVar(N, M); };
    e.SetTargetPatchVar = [](int64_t U, TuPatch* P) { SetTargetPatchVar(U, P, true); };
    // Called once the host's entries are in place, so what it sets up can rely on them.
    InstallInternalCommandServices();
}

void RemoveMainFormCommandHost() {
    RemoveInternalCommandServices();
    RemoveQueryInputForms();
    InstallQueryInputForms();
    TPatchEditorServices& e = PatchEditorServices();
    e.SetIntegerVar = nullptr;
    e.SetStringVar = nullptr;
    e.SetModuleVar = nullptr;
    e.SetTargetPatchVar = nullptr;
    // The host table is emptied last, after the command services that use it are removed; this
    // drops its closures over the form in one step.
    InternalCommandHost() = {};
}

} // namespace tarvo
