/*
 * Connects the questions and file choices of documents, scripts, patches and presets to the
 * platform's dialogs. The document services are filled first, and the script, patch and preset
 * tables then copy their functions from them, so that order must stay. A file function returns
 * false when nothing was chosen and otherwise hands back the file's name and its folder, which the
 * caller can pass in again next time. The installed functions capture nothing, so the main form is
 * looked up at the moment a question is asked.
 */
#include "app/mainform/uDocumentDialogs.h"

#include "app/mainform/fMain.h"

#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uDocumentGate.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uPatchFileDialogs.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/script/pgScriptFiles.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

void InstallDocumentDialogs() {
    // A document that would act outside the program asks the person, once
    // for its content; the answers stay in the configuration folder.
    SetOutsideMemoryFile(uFileGetConfigPath() + "/trusted-documents.txt");
    SetOutsideAsker([](const std::string& AFileName, const std::vector<std::string>& AWhat) {
        // A question from another thread would need the window: that thread's load stays refused.
        if (!IsMainThread()) return false;
        // Content without a file name is called "What was pasted"; a named file appears in quotes.
        // Each requested action then gets a line of its own.
        std::string text = (AFileName.empty() ? std::string("What was pasted") : "\"" + AFileName + "\"") +
                           " asks to act outside Tarvo:";
        for (const std::string& w : AWhat)
            text += "\n- " + w;
        text += "\n\nAllow it? (Asked again when the file changes.)";
        // The start-up splash stays on top of everything: the question must be seen.
        if (TMainForm* f = TheMainForm(); f && f->ProgressForm) f->ProgressForm->HideForm();
        // Any answer other than Yes refuses.
        return UiDialogs::MessageDlg(text, TMsgDlgType::mtWarning, mbYesNo, int32_t(TMsgDlgBtn::mbNo)) ==
               mrYes;
    });
    TDocumentServices& s = DocumentServices();
    s.Confirm = [](const std::string& AText) {
        return UiDialogs::MessageDlg(AText, TMsgDlgType::mtConfirmation, mbYesNo, int32_t(TMsgDlgBtn::mbNo)) ==
               mrYes;
    };
    s.OpenFile = [](std::string& AName, std::string& AFolder, const std::string& AFilter) {
        std::vector<std::string> files;
        // A dialog that reports success but lists no file counts as cancelled, which keeps front()
        // valid below.
        if (!UiDialogs::OpenPanel(Translate("cmd_open"), AFolder, AName, AFilter, false, files) || files.empty())
            return false;
        AName = files.front();
        AFolder = uFileExtractDir(AName);
        return true;
    };
    s.SaveFile = [](std::string& AName, std::string& AFolder, const std::string& AFilter,
                    const std::string& ADefaultExt) {
        // The dialog works on a copy, so a cancelled save leaves AName as the caller gave it.
        std::string name = AName;
        if (!UiDialogs::SavePanel(Translate("cmd_save"), AFolder, AFilter, ADefaultExt, name) || name.empty())
            return false;
        AName = name;
        AFolder = uFileExtractDir(name);
        return true;
    };
    s.SelectFolder = [](const std::string& ACaption, std::string& AFolder) {
        return UiDialogs::FolderChooser(ACaption, AFolder, AFolder);
    };
    // The number passed with the text is ignored; the text goes to the trace log.
    s.InfoLine = [](const std::string& AText, int32_t) { TraceLog(AText, true); };

    // The script module's file menu too.
    TScriptFileDialogs& sc = ScriptFileDialogs();
    sc.Open = s.OpenFile;
    sc.Save = s.SaveFile;
    sc.InfoLine = s.InfoLine;

    // A patch's own file commands.
    TPatchFileDialogs& pf = PatchFileDialogs();
    pf.Open = s.OpenFile;
    pf.Save = s.SaveFile;
    pf.ChooseFolder = s.SelectFolder;
    pf.Ask = s.Confirm;

    // The preset lists ask the same questions and dialogs.
    TPresetServices& p = PresetServices();
    p.InfoLine = s.InfoLine;
    p.Confirm = s.Confirm;
    p.OpenFile = s.OpenFile;
    p.SaveFile = s.SaveFile;
    // The result is false for a target that is neither a rack nor a workspace, and AExt and
    // AFilter then keep what the caller put in them.
    p.TargetFileKind = [](const TuPanel* ATarget, std::string& AExt, std::string& AFilter) {
        if (dynamic_cast<const TuRack*>(ATarget)) {
            AExt = "rackpreset";
            AFilter = "Rack preset (*.rackpreset)| *.rackpreset";
            return true;
        }
        if (dynamic_cast<const TuWorkspace_panel*>(ATarget)) {
            AExt = "wkppreset";
            AFilter = "Workspace preset (*.wkppreset)| *.wkppreset";
            return true;
        }
        return false;
    };
    p.WorkspaceSaveVersion = [](const TuControlBase* AControl) {
        // A null control and a control outside any workspace both end as a null w, and the current
        // save version is used.
        const auto* w = dynamic_cast<const TuWorkspace_panel*>(AControl ? AControl->GetParentWorkspace() : nullptr);
        return w ? w->SaveVersion : CurrentSaveVersion;
    };
}

} // namespace tarvo
