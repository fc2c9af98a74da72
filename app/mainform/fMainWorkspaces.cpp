// TMainForm: what the user sees first (the deployed workspace, the one named
// on the command line, or the start page), opening and saving workspace
// files, and the questions of quitting.
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFramePanels.h"
#include "controls/standard/uFader.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uThreadStarts.h"
#include "core/startup/uEntry.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiKeyboard.h"

#include <filesystem>
#include <system_error>

namespace tarvo {

bool TuWorkspaceFilesIntf::OpenName(TuWorkspace_panel& AWorkspace, const std::string& AFileName,
                                    bool AClearFileName, bool AAddToRecent, bool ANoPrompt,
                                    int32_t APlaylistEntry) {
    return AWorkspace.OpenName(AFileName, AClearFileName, AAddToRecent, ANoPrompt, APlaylistEntry);
}

bool TuWorkspaceFilesIntf::HasChanged(TuWorkspace_panel& AWorkspace) {
    // The flag decides: a workspace playing (presets fading, plots and meters
    // moving) saves other values than it opened with although nothing was
    // edited. The comparison with the saved state only names what to list.
    return AWorkspace.HasChanged;
}

std::vector<std::string> TuWorkspaceFilesIntf::Unsaved(TuWorkspace_panel& AWorkspace) {
    return AWorkspace.UnsavedItems();
}

bool TuWorkspaceFilesIntf::Save(TuWorkspace_panel& AWorkspace) {
    return AWorkspace.Save();
}

bool TuWorkspaceFilesIntf::SaveAs(TuWorkspace_panel& AWorkspace) {
    return AWorkspace.SaveAs();
}

bool TuWorkspaceFilesIntf::Open(TuWorkspace_panel& AWorkspace) {
    return AWorkspace.Open();
}

void TuWorkspaceFilesIntf::ClearAll(TuWorkspace_panel& AWorkspace) {
    AWorkspace.ClearAll(true, false);
}

bool TMainForm::ShiftHeld() {
    return TarvoSettings.forceShiftPressed || (GetUiKeyboardModifiers() & ssShift) != 0;
}

bool TMainForm::ProcessUniqueDeploy() {
    bool opened = false;
    try {
        const int32_t deployed = CountDeployedWorkspaces();
        if (deployed == 0) return false;
        if (!ShiftHeld()) KioskPolicy.State = LongBoolTrue;
        if (deployed == 1 && !ShiftHeld()) {
            const std::string file = GetFirstDeployedWorkspace();
            TraceLog("deployed workspace: " + file, false);
            OpenWorkSpace(file, KioskPolicy.WorkspaceReadOnly.IsOn(), false, true);
            // The start page may no longer show.
            if (TuPanelIntf* start = PanelNamed("StartPanel")) start->SetVisible(false);
            Panels.erase("StartPanel");
            if (TuFader* cmd = Command("ShowStartPage")) {
                cmd->SetCanShow(false);
                cmd->SetVisible(false);
                if (MenuLeft) MenuLeft->Reorganize();
            }
            AutoShowIB();
            opened = true;
        }
        if (!ShiftHeld() && KioskPolicy.HideMainOnOff.IsOn()) MainOn();
    } catch (const std::exception& E) {
        TraceExceptionProc("TMainForm.ProcessUniqueDeploy", E);
    }
    return opened;
}

void TMainForm::OpenFileCommandLine(const std::string& AFileName) {
    try {
        // A command-line name is only ever opened as a workspace document.
        if (!uFileIsWorkspace(AFileName)) {
            TraceWarning("Command-line file not opened (not a workspace file): " + AFileName);
            return;
        }
        if (!(uFileExists(AFileName) || RestoreHeldOld(AFileName)) || !uFileIsRegular(AFileName)) {
            TraceWarning("Command-line workspace not opened (no such file): " + AFileName);
            return;
        }
        OpenWorkSpace(AFileName, false, true, false);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "OpenFileComandLine", E);
    }
}

bool TMainForm::OpenWorkSpace(const std::string& AFileName, bool AClearFileName, bool AAddToRecent,
                              bool AForce) {
    if (!AForce && TarvoSettings.LoadingOrSaving) return false;
    TuWorkspace_panel* ws = mainWorkspace();
    if (!ws || !WorkspaceFiles) return false;
    Form().SetFocused(nullptr);
    // A workspace opened during the start (deployed or named on the command
    // line) may wait for the engine's workers: they are made before it loads.
    ReleaseThreadStarts();
    // Messages queued for what the workspace held no longer apply; during the
    // start they belong to the start itself and stay.
    if (TarvoSettings.StartupLoadingDone) clearWorkspaceQueues();
    // A kept recovery opens as a new document: a save asks where, a quit asks first.
    const bool recovered = IsRecoveryFile(AFileName);
    const bool ok =
        WorkspaceFiles->OpenName(*ws, AFileName, AClearFileName || recovered, AAddToRecent, false, -1);
    if (ok && recovered) ws->HasChanged = true;
    WorkspaceFiles->doReorganize(*ws);
    // An opened workspace is shown, in place of the start page.
    if (ok) ShowDesignPanel();
    if (ok && (ExpertPolicy.AutoPlayAtStartUp.IsOn() || CommandLine.AutoPlayAtStartUpCommandLine.IsOn()))
        AutoPlay();
    return ok;
}

bool TMainForm::OpenWorkspaceAsked() {
    TuWorkspace_panel* ws = currentWorkspace();
    if (!ws || !WorkspaceFiles || !WorkspaceFiles->Open(*ws)) return false;
    WorkspaceFiles->doReorganize(*ws);
    // Over the design view, the panels beside the racks stay as they were.
    if (StartPageVisible()) ShowDesignPanel();
    return true;
}

void TMainForm::showStartPageProc() {
    videAllQueues(true);
    Step("TMainForm.showStartPageProc", [&] {
        if (backPanel && backPanel->GetZoomScale() <= 0) backPanel->SetZoomScale(1);
        if (TuPanelIntf* old = PanelNamed("StartPanel")) old->SetVisible(false);
        Panels.erase("StartPanel");
        auto& F = MainFormPanelFactories();
        auto it = F.Panels.find("StartPanel");
        std::unique_ptr<TuPanelIntf> page = it != F.Panels.end() && it->second ? it->second(*this) : nullptr;
        // Without a start page nothing may stand in for one: a shown stand-in
        // would hold off the view commands that wait for the page to close:
        // the design view shows instead.
        if (!page) {
            TraceLog("no start panel", false);
            ShowDesignPanel();
            return;
        }
        // Over the whole client area.
        FitToClientArea(*page);
        TraceLog("start panel created", false);
        TuPanelIntf* start = page.get();
        Panels["StartPanel"] = std::move(page);
        HideDesignPanel();
        if (TuWorkspaceViewsIntf* v = currentViews(); v && v->IBPanel) v->IBPanel->SetVisible(false);
        start->SetVisible(true);
        start->Reorganize();
    });
}

TuWorkspace_panel* TMainForm::WorkspaceNeedingAttention() const {
    if (!WorkspaceList || !WorkspaceFiles) return nullptr;
    auto needs = [&](TuWorkspace_panel* w) {
        return w && !w->Racks().empty() && WorkspaceFiles->HasChanged(*w);
    };
    if (needs(WorkspaceList->mainWorkspace)) return WorkspaceList->mainWorkspace;
    if (!KioskPolicy.ModeNoMultiWkp.IsOn() && needs(WorkspaceList->additionalWorkspace))
        return WorkspaceList->additionalWorkspace;
    return nullptr;
}

std::string TMainForm::RecoveryFolder() {
    const std::string setup = SetupPolicy.SetupFileName;
    const std::string config =
        setup.empty() ? TarvoSettings.ApplicationPath + "/Contents/Config" : uFileExtractDir(setup);
    return config + "/Recovery";
}

bool TMainForm::IsRecoveryFile(const std::string& AFileName) {
    std::error_code ec;
    namespace fs = std::filesystem;
    const fs::path dir = fs::weakly_canonical(fs::path(AFileName).parent_path(), ec);
    if (ec) return false;
    const fs::path folder = fs::weakly_canonical(RecoveryFolder(), ec);
    return !ec && dir == folder;
}

std::vector<std::string> TMainForm::SaveRecovery() {
    std::vector<std::string> written;
    FRecoveryFailed = false;
    if (!WorkspaceList || !WorkspaceFiles) return written;
    const std::string folder = RecoveryFolder();
    auto keep = [&](TuWorkspace_panel* w, const char* ASuffix) {
        if (!w || w->Racks().empty() || !WorkspaceFiles->HasChanged(*w)) return;
        std::string name = uFileExtractName(w->GetFileName());
        if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
        if (name.empty()) name = "untitled";
        // Named as what it is where the start page offers it.
        const std::string file = folder + "/" + name + ASuffix + " (recovered).wkp";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // A copy: the workspace keeps its own file name and that file is not touched.
        if (w->SaveName(file, false, false)) {
            w->addToRecentWorkspace(file);
            TraceLog("unsaved changes kept in " + file, true);
            written.push_back(file);
        } else {
            FRecoveryFailed = true;
            TraceLog("the unsaved changes could not be kept in " + file, false);
            TraceError("the unsaved changes could not be kept in " + file, false);
        }
    };
    keep(WorkspaceList->mainWorkspace, "");
    if (!KioskPolicy.ModeNoMultiWkp.IsOn()) keep(WorkspaceList->additionalWorkspace, " (additional)");
    return written;
}

void TMainForm::KeepUnsavedChanges() {
    constexpr int32_t AutoKeepSeconds = 20;
    TuWorkspace_panel* w = WorkspaceNeedingAttention();
    if (!w || TarvoSettings.LoadingOrSaving || TarvoSettings.Quiting) {
        FUnkeptSeconds = 0;
        return;
    }
    uint32_t changes = 0;
    for (TuWorkspace_panel* each : {WorkspaceList->mainWorkspace, WorkspaceList->additionalWorkspace})
        if (each) changes += each->ChangeCount;
    if (changes == FKeptChangeCount || ++FUnkeptSeconds < AutoKeepSeconds) return;
    FUnkeptSeconds = 0;
    SaveRecovery();
    // A copy that could not be written is tried again at the next turn, not
    // taken as kept until the workspace changes again.
    if (!FRecoveryFailed) FKeptChangeCount = changes;
}

bool TMainForm::QuitFromOutside() {
    FQuitFromOutside = true;
    return Quit(false);
}

bool TMainForm::SaveWorkspaces() {
    if (!WorkspaceList || !WorkspaceFiles) return true;
    auto save = [&](TuWorkspace_panel* w) { return !w || w->Racks().empty() || WorkspaceFiles->Save(*w); };
    if (!save(WorkspaceList->mainWorkspace)) return false;
    if (KioskPolicy.ModeNoMultiWkp.IsOn()) return true;
    return save(WorkspaceList->additionalWorkspace);
}

std::string TMainForm::UnsavedList() const {
    if (!WorkspaceList || !WorkspaceFiles) return {};
    std::string list;
    auto add = [&](TuWorkspace_panel* w, const char* AWhich) {
        if (!w || w->Racks().empty() || !WorkspaceFiles->HasChanged(*w)) return;
        const std::string name =
            w->GetFileName().empty() ? std::string(AWhich) : uFileExtractName(w->GetFileName());
        for (const std::string& item : WorkspaceFiles->Unsaved(*w))
            list += "\n" + name + ": " + item;
    };
    add(WorkspaceList->mainWorkspace, "workspace");
    if (!KioskPolicy.ModeNoMultiWkp.IsOn()) add(WorkspaceList->additionalWorkspace, "additional workspace");
    return list;
}

bool TMainForm::AskBeforeQuit() {
    if (!WorkspaceNeedingAttention()) return true;
    if (FQuitFromOutside) {
        SaveRecovery();
        clearAllQueues();
        return true;
    }
    if (KioskPolicy.State.IsOn() && KioskPolicy.HideSaveWorkspace.IsOn()) {
        const std::string name = KioskPolicy.ApplicationName.empty() ? "Tarvo" : KioskPolicy.ApplicationName;
        return UiDialogs::MessageDlg(Translate("dlg_do_you_want_quit") + " " + name + " ?",
                                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
    }
    // Pending work is dropped only once the user has confirmed quitting.
    switch (UiDialogs::MessageDlg(Translate("dlg_save_before_quit") + " ?" + UnsavedList(),
                                  TMsgDlgType::mtConfirmation, mbYesNoCancel)) {
    case mrYes:
        clearAllQueues();
        return SaveWorkspaces();
    case mrNo:
        clearAllQueues();
        return true;
    default:
        return false;
    }
}

void TMainForm::AskCrashSave() {
    if (!WorkspaceNeedingAttention()) return;
    if (FQuitFromOutside || QuitSignal() != 0) {
        SaveRecovery();
        return;
    }
    TraceLog("TMainForm Prepare dlg_crash_save_before_quit", false);
    if (UiDialogs::MessageDlg(Translate("dlg_crash_save_before_quit") + " ?", TMsgDlgType::mtConfirmation,
                              mbYesNo) != mrYes)
        return;
    SaveTarvo();
    SaveWorkspaces();
}

void TMainForm::CleanOnQuit() {
    if (!ExpertPolicy.CleanTarvoOnQuit.IsOn() || !WorkspaceList || !WorkspaceFiles) return;
    auto clear = [&](TuWorkspace_panel* w, const std::string& label) {
        if (!w) return;
        TraceLog(label, false);
        Step(label.c_str(), [&] { WorkspaceFiles->ClearAll(*w); });
        TraceLog(label + " ok", false);
    };
    clear(WorkspaceList->mainWorkspace, "MainWorkspace.DesignPanel.ClearAll");
    if (!KioskPolicy.ModeNoMultiWkp.IsOn())
        clear(WorkspaceList->additionalWorkspace, "AdditionalWorkspace.DesignPanel.ClearAll");
    if (!KioskPolicy.ModeNoDevice.IsOn() && DevicesPanel) {
        TraceLog("DevicesPanel.ClearAll", false);
        Step("DevicesPanel.ClearAll", [&] { DevicesPanel->ClearAll(); });
        TraceLog("DevicesPanel.ClearAll ok", false);
    }
}

} // namespace tarvo
