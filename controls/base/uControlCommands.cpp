// TuControlBase: the command list and the opening of the command menu.
#include <exception>

#include "controls/base/uControlBase.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {
// Builds a control's command list and opens the contextual menu on it. TryEditCommands checks that
// a menu exists, EditCommands queues idEditCommands on the main queue, and CallBack answers it
// with doEditCommands, which calls ClearCommands, then CreateCommands, and hands the control to
// the menu. Apart from saving the patch, the entries made here carry the control's own CallBack,
// so a chosen entry comes back to it as an identifier. An identifier added to the list therefore
// also needs a case in CallBack, in CallBackSettingsCommand or in the visual's HandleMessage.
constexpr intptr_t idSavePatch = 4082;
}

// Appends a button entry in the default palette colour. AddCommandSwitch and
// SetLastCommandInvisible rely on the new entry being the last one.
void TuControlBase::AddCommand(const std::string& Caption, const TCallBackProc& Callback, intptr_t CallbackID,
                               int32_t ShortCut, const std::string& ABitMapName, bool Apermanent,
                               bool AdontTranslate) {
    TCommandType c;
    c.BitmapName = ABitMapName;
    c.Caption = Caption;
    c.CallBack = Callback;
    c.CallbackID = CallbackID;
    c.ShortCut = ShortCut;
    c.Permanent = Apermanent;
    c.DontTranslate = AdontTranslate;
    c.CmdType = ctButton;
    c.Color = Palette(clg1);
    Commands.push_back(std::move(c));
}

// Only the caption is set; the other fields, including the type, keep the defaults of
// TCommandType.
void TuControlBase::AddCommSep(const std::string& Caption) {
    TCommandType c;
    c.Caption = Caption;
    Commands.push_back(std::move(c));
}

void TuControlBase::AddCommandSwitch(const std::string& Caption, const TCallBackProc& Callback,
                                     intptr_t CallbackID, TAlphaColor Color, const std::string& ABitMapName) {
    AddCommand(Caption, Callback, CallbackID, 0, ABitMapName, false, false);
    // Turns the button just appended into a switch and replaces its palette colour.
    Commands.back().CmdType = ctSwitch;
    Commands.back().Color = Color;
}

// Blanks matching entries instead of erasing them, so the positions of the others do not change.
// The comparison ignores ASCII case, and every entry with that caption is affected.
void TuControlBase::DeleteCommand(const std::string& Caption) {
    const std::string low = LowerCaseASCII(Caption);
    for (TCommandType& c : Commands)
        if (LowerCaseASCII(c.Caption) == low) {
            c.Caption.clear();
            c.BitmapName.clear();
            c.CallBack = TCallBackProc{};
            c.CallbackID = -1;
            c.Permanent = false;
            c.CmdType = ctNone;
        }
}

// Acts on whichever entry was added last, so call it straight after the AddCommand it is meant
// for.
void TuControlBase::SetLastCommandInvisible() {
    if (!Commands.empty()) Commands.back().Invisible = true;
}

void TuControlBase::MergeCommandsFrom(const TuControlBase* From) {
    // Inserting a vector's own range into itself is undefined behaviour, hence the test for the
    // same control.
    if (!From || From == this) return;
    Commands.insert(Commands.end(), From->Commands.begin(), From->Commands.end());
}

// Adds entries according to what the control and its module permit. A module that is not live is
// treated as none, and without one the control must itself be remote-capable or editable to get
// any entry.
void TuControlBase::CreateCommands() {
    TuControlBase* m = IsDestroyed() ? nullptr : GetModuleParent();
    if (m && !IsLive(m)) m = nullptr;
    if (!m && !CanRemote && !CanEditDesign && !CanEditSettings) return;
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    const bool inGrid = GetIsInGrid();

    if (m && m->CanFindInPatch)
        AddCommand("cmd_find_in_patch", own, idFindInPatch, scCommand | 'P', "cm-find.png", false, false);
    if (PatchParent && ShowPatchOnDblClick)
        AddCommand("cmd_show_patch", own, idShowPatch, 0, "cm-find.png", false, false);
    // Controls in a grid get none of these. Randomize and reset also appear when only the module
    // offers them, though the message still goes to this control.
    if (!inGrid) {
        if ((CanRandomize && HasRandomizeOption) || (m && m->CanRandomize && m->HasRandomizeOption))
            AddCommand("cmd_randomize", own, idRandomize, 0, "cm-randomize.png", false, false);
        if ((CanReset && HasResetOption) || (m && m->CanReset && m->HasResetOption))
            AddCommand("cmd_reset", own, idReset, 0, "cm-reset.png", false, false);
        // Clearing is offered only when a bus or a control is actually bound.
        if (CanBind && (!RemoteLine().BindBusString.empty() || !RemoteLine().BindCtrlID.empty()))
            AddCommand("cmd_clear_binds", own, idClearBindLearns, 0, "", false, false);
        if (CanRecord && RecordCurve) AddCommand("cmd_clear_curve", own, idClearRecord, 0, "", false, false);
    }
    if (ExpertPolicy.GodMode.IsOn()) {
        AddCommSep("god mode");
        AddCommand("cmd_copy_control_size", own, idCopyControlSize, scCtrl | '1', "cm-copy.png", false,
                   false);
        AddCommand("cmd_paste_control_size", own, idPasteControlSize, scCtrl | '2', "cm-paste.png", false,
                   false);
        AddCommand("cmd_copy_control_design", own, idCopyControlDesign, scCtrl | '3', "cm-copy.png", false,
                   false);
        AddCommand("cmd_paste_control_design", own, idPasteControlDesign, scCtrl | '4', "cm-paste.png", false,
                   false);
        AddCommand("cmd_copy_control_color", own, idCopyControlColor, scCtrl | '5', "cm-copy.png", false,
                   false);
        AddCommand("cmd_paste_control_color", own, idPasteControlColor, scCtrl | '6', "cm-paste.png", false,
                   false);
        // Ctrl+5 already copies the colour: the screenshot entry has no shortcut.
        AddCommand("cmd_save_screen_shot", own, idScreenShot, 0, "", false, false);
    }
    if (m && CanEditSettings) {
        AddCommSep("patch");
        // The callback stays empty when the service is absent or the module has no patch; the
        // entry is listed all the same.
        TCallBackProc save;
        if (TControlServices& svc = ControlServices(); svc.RootPatchCallBack && m->PatchParent)
            save = svc.RootPatchCallBack(m->PatchParent);
        AddCommand("cmd_save_patch", save, idSavePatch, scCommand | scAlt | 'S', "", false, false);
    }
}

// The menu is opened later from the main queue, not inside this call. AForceReedit travels as
// LParam 1 or 0.
void TuControlBase::EditCommands(bool AForceReedit) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idEditCommands, AForceReedit ? 1 : 0, 0);
}

void TuControlBase::doEditCommands(bool AForceReedit) {
    TControlServices& svc = ControlServices();
    try {
        // Conditions are checked here, when the message is handled, because the control or the
        // menu may have changed since it was queued. No menu is built while the contextual menu is
        // not visible.
        if (!svc.ContextualMenuVisible || !svc.ContextualMenuVisible() || IsDestroyed()) return;
        if (!CanEditCommands && !SourceCommands) return;
        if (svc.IsEditorPanel && svc.IsEditorPanel(Owner())) return;
        // A control with a SourceCommands shows that control's commands instead of its own.
        // Pointing at itself is excluded, since the call would otherwise recurse without end.
        if (SourceCommands && SourceCommands != this) {
            if (IsLive(SourceCommands)) SourceCommands->doEditCommands(AForceReedit);
            return;
        }
        ClearCommands();
        CreateCommands();
        if (!Commands.empty() && svc.ContextualMenuExecute) svc.ContextualMenuExecute(this, AForceReedit);
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(this, "doEditCommands", FCaption, e);
    }
}

void TuControlBase::TryEditCommands() {
    TControlServices& svc = ControlServices();
    if (!IsDestroyed() && svc.ContextualMenuExecute) EditCommands(false);
}

} // namespace tarvo
