// TuWorkspace_panel: the workspace file (".wkp"): its body, saving, opening,
// merging, clearing, export, the recent list and the status text.
//
// The parts of the file that belong to panels this program does not hold
// (light master, grid, interface builder, mixer, panel-level wires, master
// synchro, direct-to-disk recorder, the rack container's presets) are kept as
// they were read and written back in their place, so a round trip is exact.
#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <exception>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/base/uBasicUtils.h"
#include "core/startup/uEntry.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uScrambler.h"
#include "core/ini/uDocumentGate.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uPresetThreader.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"

#include "engine/modules/uPresetThreader.h"
#include "engine/structure/uWorkspaceList.h"

namespace tarvo {

namespace {

constexpr const char* WorkspaceFilter = "Workspace files (*.wkp)| *.wkp";
constexpr size_t MaxRecentWorkspaces = 17;
// Racks a file may declare; a larger count is a damaged file.
constexpr int64_t MaxRacks = 4096;

// Both names reach the same file (or, for a file not there, read the same).
bool SameFile(const std::string& A, const std::string& B) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(A, B, ec);
    return ec ? std::filesystem::path(A).lexically_normal() == std::filesystem::path(B).lexically_normal() : same;
}

bool StartsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

// "RA" + digits, or "RAD" + digits, at position At of S: a rack's or its
// strips' own section.
bool IsRackSection(const std::string& S, size_t At) {
    if (S.compare(At, 2, "RA") != 0) return false;
    size_t d = At + 2;
    if (d < S.size() && S[d] == 'D') ++d;
    return d < S.size() && std::isdigit(static_cast<unsigned char>(S[d]));
}

// A workspace file of more racks than an open saves again into memory, that
// this build wrote: its lines are what a save of it writes.
bool LargeAndWrittenByThisBuild(TuMemIniFile& AIni) {
    return AIni.ReadInteger("WK", "CNT", 0) > int64_t(TuWorkspace_panel::RacksSavedAgainAtOpen) &&
           AIni.ReadInteger("VERSION", "save version", 0) == CurrentSaveVersion &&
           AIni.ReadInteger("VERSION", "date tarvo", 0) == SaveBuildDate;
}

std::string DisplayName(const std::string& AFile) {
    std::string n = uFileRemoveExt(uFileExtractName(AFile));
    if (const size_t p = n.find(".Encrypted"); p != std::string::npos) n.erase(p, 10);
    return n;
}

} // namespace

TuRack* TuWorkspace_panel::AddEmptyRack() {
    TuRack* r = AddRack();
    CreateRackStrip(*r, tisInput)->SetCaption("in");
    CreateRackStrip(*r, tisOutput)->SetCaption("out");
    return r;
}

void TuWorkspace_panel::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "image", 0);
    AddLineString(t, &Thumbnail, "thumbnail");
    AddLineCaption(t, "time control", 0);
    AddLineLongBool(t, &timeControlEnabled, "time control enabled");
    AddLineString(t, &timeControlStart, "time start");
    AddLineString(t, &timeControlEnd, "time end");
}

void TuWorkspace_panel::ClearTimeControl() {
    timeControlEnabled = 0;
    timeControlStart = timeControlEnd = "00:00:00";
}

namespace {
// Seconds since midnight of "H:MM" or "H:MM:SS" (one or two digits each), or -1.
int32_t TimeOfDaySeconds(const std::string& AText) {
    const std::string t = TrimControls(AText);
    int32_t parts[3] = {0, 0, 0}, n = 0;
    size_t at = 0;
    for (;;) {
        size_t end = at;
        while (end < t.size() && std::isdigit(uint8_t(t[end])))
            ++end;
        if (end == at || end - at > 2 || n == 3) return -1;
        parts[n++] = (t[at] - '0') * (end - at == 2 ? 10 : 1) + (end - at == 2 ? t[at + 1] - '0' : 0);
        if (end == t.size()) break;
        if (t[end] != ':') return -1;
        at = end + 1;
    }
    if (n < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return -1;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}
} // namespace

TuWorkspace_panel::TTimeControlAction TuWorkspace_panel::ProcessTimeControl(int32_t ANowSeconds, bool AMainOn) {
    if (TarvoSettings.Quiting.IsOn() || TarvoSettings.LoadingOrSaving || timeControlEnabled == 0) return tcNothing;
    const int32_t start = TimeOfDaySeconds(timeControlStart), end = TimeOfDaySeconds(timeControlEnd);
    if (start < 0 || end < 0) {
        TraceWarning(tarvo::Translate("warning_invalid_time_format") + " : " + timeControlStart + " - " + timeControlEnd);
        return tcNothing;
    }
    const bool inside = start <= end ? (start <= ANowSeconds && ANowSeconds <= end)
                                     : (start <= ANowSeconds || ANowSeconds <= end);
    if (inside && !AMainOn) {
        TraceWarning("time control : switch main audio ON");
        return tcMainOn;
    }
    if (!inside && AMainOn) {
        TraceWarning("time control : switch main audio OFF");
        return tcMainOff;
    }
    return tcNothing;
}

// ---- The body ---------------------------------------------------------------------------

void TuWorkspace_panel::SaveData(TuMemIniFile& AIniFile, const std::string& N) {
    const std::string info = N + "-INFO";
    AIniFile.WriteString(info, "thumbnail image", "");
    AIniFile.WriteString(info, "thumbnail", Thumbnail);
    AIniFile.WriteString(info, "tarvo version", TarvoSettings.ApplicationDisplayName);
    AIniFile.WriteInteger(info, "patch version", CurrentSaveVersion);
    AIniFile.WriteInteger(info, "date tarvo", SaveBuildDate);
    SaveSettingsData(AIniFile, N);
    if (!KioskPolicy.ModeNoLight.IsOn() && !(DMXPanel && DMXPanel->SaveData(AIniFile, "PLOT")))
        FKept[kPlot].Write(AIniFile);
    AIniFile.WriteInteger(N, "CNT", int32_t(Racks().size()));
    for (size_t i = 0; i < Racks().size(); ++i) {
        const std::string n = std::to_string(i + 1);
        Racks()[i]->SaveDeviceData(AIniFile, N + "RAD" + n);
        Racks()[i]->SaveData(AIniFile, N + "RA" + n);
    }
    FKept[kContainer].Write(AIniFile);
    if (FPresets && IsLive(FPresets)) FPresets->SaveData(AIniFile, N + "PRESETS");
    if (!KioskPolicy.ModeNoGrid.IsOn()) {
        if (GridPanel)
            GridPanel->SaveGridRecord(AIniFile, "GRID");
        else
            FKept[kGrid].Write(AIniFile);
    }
    if (IBPanel && IsLive(IBPanel))
        IBPanel->SaveData(AIniFile, "IB");
    else
        FKept[kIB].Write(AIniFile);
    if (!KioskPolicy.ModeNoMixer.IsOn()) {
        if (MixerPanel && IsLive(MixerPanel))
            MixerPanel->SaveData(AIniFile, "MIXER");
        else
            FKept[kMixer].Write(AIniFile);
    }
    if (!KioskPolicy.ModeNoModular.IsOn()) {
        if (const auto& save = DocumentServices().SaveModularWires)
            save(this, AIniFile, "MODULARWIRES");
        else
            FKept[kWires].Write(AIniFile);
    }
    if (ismainWorkspace()) {
        if (const auto& save = DocumentServices().SaveSynchroSection)
            save(AIniFile);
        else
            FKept[kGlobSync].Write(AIniFile);
        if (!KioskPolicy.ModeNoRecordAudio.IsOn()) {
            if (const auto& save = DocumentServices().SaveDirectToDiskSection)
                save(AIniFile);
            else
                FKept[kDirectToDisk].Write(AIniFile);
        }
    }
}

bool TuWorkspace_panel::LoadRacks(TuMemIniFile& AIniFile, const std::string& N, bool AMerge) {
    bool whole = true;
    const int64_t counted = AIniFile.ReadInteger(N, "CNT", 0);
    int64_t n = std::clamp<int64_t>(counted, 0, MaxRacks);
    if (const std::string text = RacksLeftOut(counted); !text.empty()) {
        TraceError(text, true);
        PartialWhy = text;
        whole = false;
    }
    // A rack whose sections are gone ends the list: the file was cut or damaged there.
    for (int64_t i = 1; i <= n; ++i)
        if (!AIniFile.SectionExists(N + "RA" + std::to_string(i))) {
            TraceError("Workspace: rack " + std::to_string(i) + " of " + std::to_string(n) +
                           " is missing from the file; the racks before it are loaded",
                       true);
            n = i - 1;
            whole = false;
            break;
        }
    // A stop asked for meanwhile ends the load where it is: the program goes.
    const auto stopped = [&](int64_t i) {
        if (!QuitRequested()) return false;
        PartialWhy = "the load stopped at rack " + std::to_string(i + 1) + ": the program stops";
        TraceError("Workspace: " + PartialWhy, true);
        whole = false;
        return true;
    };
    // Every rack exists before any strip reads its links to the others.
    const size_t first = AMerge ? Racks().size() : 0;
    while (Racks().size() < first + size_t(n)) {
        if (stopped(int64_t(Racks().size() - first))) return false;
        AddEmptyRack();
    }
    // The racks take their saved ids first; the strips then link to them.
    for (int64_t i = 0; i < n; ++i) {
        if (stopped(i)) return false;
        Racks()[first + size_t(i)]->LoadData(AIniFile, N + "RA" + std::to_string(i + 1));
    }
    for (int64_t i = 0; i < n; ++i) {
        if (stopped(i)) return false;
        TuRack* r = Racks()[first + size_t(i)];
        const std::string k = std::to_string(i + 1);
        const bool rackWhole = !r->LastLoadPartial;
        r->LoadDeviceData(AIniFile, N + "RAD" + k);
        if (!rackWhole || r->LastLoadPartial) {
            TraceError("Workspace: rack " + k + " (" + r->GetCaption() + ") loaded in part", true);
            whole = false;
        }
    }
    return whole;
}

std::string TuWorkspace_panel::RacksLeftOut(int64_t ACounted) {
    if (ACounted <= MaxRacks) return {};
    return "Workspace: the file counts " + std::to_string(ACounted) + " racks, more than the " +
           std::to_string(MaxRacks) + " a workspace holds: racks " + std::to_string(MaxRacks + 1) + " to " +
           std::to_string(ACounted) + " are left out";
}

void TuWorkspace_panel::LoadData(TuMemIniFile& AIniFile, const std::string& N) {
    TuKeptSections::ForgetIndex();
    LastLoadPartial = false;
    PartialWhy.clear();
    PartialNotice.clear();
    const std::string info = N + "-INFO";
    SaveVersion = AIniFile.SectionExists(info) ? int32_t(AIniFile.ReadInteger(info, "patch version", 124))
                                               : int32_t(AIniFile.ReadInteger(N, "VERSION", 124));
    Thumbnail = AIniFile.ReadString(info, "thumbnail", Thumbnail);
    if (!AIniFile.SectionExists(N) && !AIniFile.SectionExists(info)) {
        TraceError("Workspace: the file holds no workspace (" + AIniFile.FileName() + ")", true);
        LastLoadPartial = true;
    }
    LoadSettingsData(AIniFile, N);
    for (auto& k : FKept)
        k.Clear();
    if (!KioskPolicy.ModeNoLight.IsOn() && !(DMXPanel && DMXPanel->LoadData(AIniFile, "PLOT")))
        FKept[kPlot].TakePrefix(AIniFile, "PLOT");
    if (!LoadRacks(AIniFile, N, false)) LastLoadPartial = true;
    FKept[kContainer].Take(AIniFile, [&](const std::string& s) {
        if (!StartsWith(s, N)) return false;
        const std::string rest = s.substr(N.size());
        if (FPresets && StartsWith(rest, "PRESETS")) return false;
        return !rest.empty() && rest != "-INFO" && rest != "SE" && !IsRackSection(s, N.size());
    });
    if (FPresets && IsLive(FPresets)) {
        if (AIniFile.SectionExists(N + "PRESETS"))
            FPresets->LoadData(AIniFile, N + "PRESETS");
        else
            FPresets->ClearAll();
    }
    if (!IBPanel || !IsLive(IBPanel))
        FKept[kIB].TakePrefix(AIniFile, "IB");
    else if (AIniFile.SectionExists("IB"))
        IBPanel->LoadData(AIniFile, "IB");
    if (!KioskPolicy.ModeNoMixer.IsOn()) {
        if (MixerPanel && IsLive(MixerPanel))
            MixerPanel->LoadData(AIniFile, "MIXER");
        else
            FKept[kMixer].TakePrefix(AIniFile, "MIXER");
    }
    if (!KioskPolicy.ModeNoModular.IsOn()) {
        if (const auto& load = DocumentServices().LoadModularWires)
            load(this, AIniFile, "MODULARWIRES");
        else
            FKept[kWires].TakePrefix(AIniFile, "MODULARWIRES");
    }
    if (!KioskPolicy.ModeNoGrid.IsOn() && !GridPanel) FKept[kGrid].TakePrefix(AIniFile, "GRID");
    if (ismainWorkspace()) {
        if (const auto& load = DocumentServices().LoadSynchroSection)
            load(AIniFile);
        else
            FKept[kGlobSync].TakePrefix(AIniFile, "GLOBSYNC");
        if (!KioskPolicy.ModeNoRecordAudio.IsOn()) {
            if (const auto& load = DocumentServices().LoadDirectToDiskSection)
                load(AIniFile);
            else
                FKept[kDirectToDisk].TakePrefix(AIniFile, "DIRECTTODISK");
        }
    }
    LoadDataAtTheEnd(AIniFile, N);
    // The grid last: its elements find their targets among the controls of
    // the racks, which exist only now.
    if (!KioskPolicy.ModeNoGrid.IsOn() && GridPanel) {
        if (!AIniFile.SectionExists("GRID"))
            GridPanel->ClearGrid();
        else if (!GridPanel->LoadGridRecord(AIniFile, "GRID"))
            LastLoadPartial = true;
    }
}

void TuWorkspace_panel::LoadDataAtTheEnd(TuMemIniFile& AIniFile, const std::string& N) {
    for (size_t i = 0; i < Racks().size(); ++i)
        Racks()[i]->LoadDataAtTheEnd(AIniFile, N + "RA" + std::to_string(i + 1));
    if (FList) FList->needCalcProcessOrder = true;
    PostMessageCreateTarvoObject();
}

// ---- Saving ---------------------------------------------------------------------------

bool TuWorkspace_panel::SaveName(const std::string& AFilename, bool ASetFileName, bool AAddToRecent) {
    if (AFilename.empty()) return SaveAs();
    if (!PartialFile.empty() && SameFile(PartialFile, AFilename)) {
        if (!DocumentConfirm("\"" + AFilename +
                             "\" was opened only in part: saving over it loses what was left out. Save over it?")) {
            TraceError("Not saved over " + AFilename + ": it was opened only in part", true);
            return false;
        }
        PartialFile.clear();
    }
    bool ok = false;
    try {
        std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(AFilename, true);
        if (!ini) {
            ClearLoadingFlag();
            return false;
        }
        const std::string savedFrom = GetFileName();
        if (ASetFileName) SetFileName(AFilename);
        bool written = true;
        try {
            SaveData(*ini, "WK");
        } catch (const std::exception& E) {
            written = false;
            TraceExceptionObjProcIdent(this, "SaveName2", GetCaption(), E);
        }
        // A body that could not be written whole never replaces the old file.
        if (!written) ini->concatFile.reset();
        ok = FinalSaveData(std::move(ini), "WORKSPACE", true) && written;
        if (!ok) return false;
        DocumentSavedAs(savedFrom, AFilename);
        if (ASetFileName) SetOutsideDocument(AFilename);
        if (AAddToRecent) addToRecentWorkspace(GetFileName());
        if (uFileIsEncrypted(AFilename) && !EncryptFile(AFilename, AFilename, ScramblerKey())) {
            TraceError(tarvo::Translate("error_problem_when_saving") + "/n" + AFilename, true);
            return false;
        }
        const std::string text = tarvo::Translate("trace_workspace_saved") + " : " + AFilename;
        TraceLog(text, false);
        DocumentInfoLine(text);
        // A copy saved elsewhere (a recovery) leaves the workspace's own file unsaved.
        if (ASetFileName) {
            HasChanged = false;
            RememberSavedState();
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "SaveName2", GetCaption(), E);
        ok = false;
    }
    return ok;
}

bool TuWorkspace_panel::Save() {
    if (KioskPolicy.State.IsOn() && KioskPolicy.HideSaveWorkspace.IsOn()) return false;
    return SaveName(GetFileName(), true, true);
}

bool TuWorkspace_panel::SaveAs() {
    if (KioskPolicy.State.IsOn() && KioskPolicy.HideSaveWorkspace.IsOn()) return false;
    try {
        const auto& ask = DocumentServices().SaveFile;
        std::string name = uFileRemoveExt(uFileExtractName(GetFileName()));
        std::string folder = TarvoSettings.LastPatchPath;
        if (!ask || !ask(name, folder, WorkspaceFilter, "wkp")) return false;
        TarvoSettings.LastPatchPath = folder;
        std::string ext = uFileGetExt(name);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (ext != "wkp") name += ".wkp";
        return SaveName(name, true, true);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "SaveAs", E);
        return false;
    }
}

// ---- Opening --------------------------------------------------------------------------

bool TuWorkspace_panel::OpenName(const std::string& AName, bool AClearFileName, bool AAddToRecent,
                                 bool ANoPrompt, int32_t /*APlayListNum*/) {
    // A copy: the name may be an entry of the recent list, which the open
    // below reorders (the entry moves to the top).
    const std::string AFilename = AName;
    if (!uFileExists(AFilename)) return false;
    if (!uFileIsRegular(AFilename)) {
        TraceError("Not a workspace file (a device, a pipe): " + AFilename, true);
        return false;
    }
    if (!ANoPrompt && !IsEmpty() &&
        !DocumentConfirm(tarvo::Translate("cmd_open_workspace") + " \"" + AFilename + "\" ?"))
        return false;
    bool ok = false;
    // The saved state is taken once, of what was opened: the save of the
    // cleared workspace a clear takes would be replaced at once.
    FSavedStateKnown = false;
    try {
        ClearContent(false);
        TarvoSettings.SkipAllLocateFile = false;
        TarvoSettings.DisableSnapshotLoading = true;
        TWorkspaceLoadingScope loading(this);
        TSnapshotSearchScope snapshots;
        const std::string text = tarvo::Translate("cmd_open_workspace") + " : " + DisplayName(AFilename);
        TraceLog(text, false);
        DocumentInfoLine(text);
        SetFileName(AFilename);
        SetOutsideDocument(AFilename);
        if (AAddToRecent && AFilename.find("/Contents/Config/Trash") == std::string::npos)
            addToRecentWorkspace(AFilename);
        // The ini engine unscrambles a ".Encrypted." file as it reads it.
        std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFilename, true);
        if (ini && ini->Loaded() && !IsSavedBeforeBuild(*ini))
            TraceWarning(tarvo::Translate("dlg_upgrade1") + " " + tarvo::Translate("dlg_upgrade2"));
        // A file this build wrote holds what a save of the workspace writes:
        // it is the saved state of a large workspace, taken before the load
        // takes sections out of it, so that thousands of racks are not saved
        // again into memory for it (seconds). A smaller workspace, or an
        // older file, is saved into memory once loaded: exact for any file.
        if (ini && ini->Loaded() && LargeAndWrittenByThisBuild(*ini)) RememberSavedState(ini->Items());
        if (ini) {
            try {
                LoadData(*ini, "WK");
            } catch (const std::exception& E) {
                LastLoadPartial = true;
                TraceExceptionObjProcIdent(this, "OpenName 2", AFilename, E);
            }
        } else {
            LastLoadPartial = true;
        }
        FinalLoadData(ini, true);
        // Opened without its name (a deployed show): no save goes back over the file.
        if (AClearFileName) SetFileName("");
        ok = true;
        // Reactions to loaded values (learn lists, buses) may have marked it changed.
        HasChanged = false;
        if (!FSavedStateKnown) RememberSavedState();
        const std::string done = tarvo::Translate("trace_workspace_loaded") + " : " + DisplayName(AFilename);
        TraceLog(done, false);
        if (LastLoadPartial) {
            TraceError("Workspace loaded in part (the file is left as it is): " + AFilename, true);
            PartialFile = AFilename;
            // Said where the person looks, and long enough to be read.
            std::string why = PartialWhy;
            if (why.rfind("Workspace: ", 0) == 0) why.erase(0, 11);
            PartialNotice =
                "Workspace loaded in part : " + DisplayName(AFilename) + (why.empty() ? std::string() : " : " + why);
            DocumentInfoLine(PartialNotice, 15000);
        } else {
            DocumentInfoLine(done);
        }
    } catch (const std::exception& E) {
        LastLoadPartial = true;
        TraceExceptionObjProcIdent(this, "OpenName 3", AFilename, E);
    }
    TarvoSettings.DisableSnapshotLoading = false;
    TarvoSettings.SkipAllLocateFile = false;
    if (FList) FList->needCalcProcessOrder = true;
    if (ok && GridPanel && !KioskPolicy.ModeNoGrid.IsOn()) GridPanel->CheckAutoStart();
    if (const auto& save = DocumentServices().SaveLearnedTemplates;
        save && TarvoSettings.CreateAITemplatesMode.IsOn())
        save();
    return ok;
}

bool TuWorkspace_panel::OpenWorkSpace(const std::string& AFilename, bool AClearFileName, bool AAddToRecent) {
    const bool ok = OpenName(AFilename, AClearFileName, AAddToRecent, false, -1);
    Reorganize();
    return ok;
}

bool TuWorkspace_panel::Open() {
    const auto& ask = DocumentServices().OpenFile;
    std::string name, folder = TarvoSettings.LastPatchPath;
    if (!ask || !ask(name, folder, WorkspaceFilter)) return false;
    TarvoSettings.LastPatchPath = folder;
    return OpenName(name, false, true, true, -1);
}

bool TuWorkspace_panel::Reload() {
    if (KioskPolicy.State.IsOn() && KioskPolicy.HideSaveWorkspace.IsOn()) return false;
    if (!DocumentConfirm(tarvo::Translate("cmd_reload_workspace") + " ?") || GetFileName().empty())
        return false;
    if (!uFileExists(GetFileName())) {
        TraceError(tarvo::Translate("error_file_not_found") + " : " + GetFileName(), true);
        return false;
    }
    return OpenName(GetFileName(), false, false, true, -1);
}

bool TuWorkspace_panel::OpenAndMerge(const std::string& AFilename) {
    if (!uFileExists(AFilename)) return false;
    try {
        TWorkspaceLoadingScope loading(this);
        const std::string text = tarvo::Translate("cmd_merge_workspace") + " : " + DisplayName(AFilename);
        TraceLog(text, false);
        DocumentInfoLine(text);
        TuKeptSections::ForgetIndex();
        std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFilename, true);
        const size_t before = Racks().size();
        if (ini && !LoadRacks(*ini, "WK", true)) LastLoadPartial = true;
        if (ini)
            for (size_t i = before; i < Racks().size(); ++i)
                Racks()[i]->LoadDataAtTheEnd(*ini, "WKRA" + std::to_string(i - before + 1));
        FinalLoadData(ini, true);
        DocumentInfoLine(tarvo::Translate("trace_workspace_merged") + " : " + DisplayName(AFilename));
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "OpenAndMerge", AFilename, E);
    }
    return true;
}

// ---- Clearing, state ------------------------------------------------------------------

namespace {

struct TDocumentDigests {
    std::vector<size_t> Racks;
    size_t Rest = 0;
};

// The lines of a saved workspace grouped by the rack whose sections they are
// in ("WKRA<n>", "WKRAD<n>"), the others together. The pictures of the racks
// change with every repaint, and the file's version header is the file's, not
// the workspace's: they are left out. The lines are taken one by one as the
// file would hold them: the text of the whole file is never made.
TDocumentDigests DigestsOf(const TIniItems& ALines) {
    std::vector<std::string> racks;
    std::string rest, *into = &rest;
    std::string text;
    for (const TIniItem& item : ALines.FList) {
        text.clear();
        ALines.AppendLineText(item, text);
        const std::string_view line(text);
        // Blank lines are the file's layout, kept by a read and not by a save.
        if (line.empty() || line.rfind("thumbnail image=", 0) == 0) continue;
        if (line[0] == '[') {
            into = &rest;
            if (line == "[VERSION]") {
                into = nullptr;
                continue;
            }
            const std::string name(line.substr(1));
            if (IsRackSection(name, 2) && name.compare(0, 2, "WK") == 0) {
                size_t d = 4 + (name[4] == 'D' ? 1 : 0);
                size_t n = 0;
                while (d < name.size() && std::isdigit(static_cast<unsigned char>(name[d])) && n < 1 << 20)
                    n = n * 10 + size_t(name[d++] - '0');
                if (n > 0 && n <= size_t(MaxRacks)) {
                    if (racks.size() < n) racks.resize(n);
                    into = &racks[n - 1];
                }
            }
        }
        if (!into) continue;
        into->append(line);
        into->push_back('\n');
    }
    TDocumentDigests d;
    for (const std::string& r : racks)
        d.Racks.push_back(std::hash<std::string>{}(r));
    d.Rest = std::hash<std::string>{}(rest);
    return d;
}

} // namespace

// The digests of the workspace as a save would write it.
static TDocumentDigests SavedDigests(TuWorkspace_panel& W) {
    TuMemIniFile ini("");
    W.SaveData(ini, "WK");
    return DigestsOf(ini.Items());
}

void TuWorkspace_panel::RememberSavedState() {
    try {
        TuMemIniFile ini("");
        SaveData(ini, "WK");
        RememberSavedState(ini.Items());
    } catch (const std::exception& E) {
        FSavedStateKnown = false;
        TraceExceptionObjProc(this, "RememberSavedState", E);
    }
}

void TuWorkspace_panel::RememberSavedState(const TIniItems& ALines) {
    try {
        const TDocumentDigests d = DigestsOf(ALines);
        FSavedRackDigests = d.Racks;
        FSavedRestDigest = d.Rest;
        FSavedStateKnown = true;
    } catch (const std::exception& E) {
        FSavedStateKnown = false;
        TraceExceptionObjProc(this, "RememberSavedState", E);
    }
}

std::vector<std::string> TuWorkspace_panel::UnsavedItems() {
    std::vector<std::string> items;
    TDocumentDigests now;
    try {
        now = SavedDigests(*this);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "UnsavedItems", E);
        return {"workspace"};
    }
    const auto& racks = Racks();
    for (size_t i = 0; i < racks.size(); ++i) {
        // A workspace never saved nor opened: what its racks hold is new.
        const bool changed = FSavedStateKnown ? i >= FSavedRackDigests.size() || i >= now.Racks.size() ||
                                                    now.Racks[i] != FSavedRackDigests[i]
                                              : !racks[i]->IsEmpty();
        if (changed) items.push_back("rack " + racks[i]->DisplayedCaption());
    }
    if (FSavedStateKnown && FSavedRackDigests.size() > racks.size())
        items.push_back(std::to_string(FSavedRackDigests.size() - racks.size()) + " rack(s) removed");
    if (FSavedStateKnown && now.Rest != FSavedRestDigest) items.push_back("workspace");
    return items;
}

bool TuWorkspace_panel::ClearAll(bool noPrompt, bool addNewEmpty) {
    if (!noPrompt && !IsEmpty() && !DocumentConfirm(tarvo::Translate("cmd_clear_workspace") + " ?"))
        return false;
    ClearContent(addNewEmpty);
    RememberSavedState();
    return true;
}

void TuWorkspace_panel::ClearContent(bool addNewEmpty) {
    try {
        TWorkspaceLoadingScope loading(this);
        if (FFileName == OutsideDocumentFile()) SetOutsideDocument("");
        FFileName.clear();
        // The grid's elements point into the racks: they go first.
        if (GridPanel) GridPanel->ClearGrid();
        ClearRacks();
        for (auto& k : FKept)
            k.Clear();
        if (DMXPanel) DMXPanel->ClearAll();
        if (FPresets && IsLive(FPresets)) FPresets->ClearAll();
        if (TPresetThreader* t = MainPresetThreader()) t->Clear();
        if (addNewEmpty) AddEmptyRack();
        // An empty workspace's builder keeps its panels where they are put.
        if (auto* ib = dynamic_cast<TuPanel*>(IBPanel); ib && IsLive(ib)) ib->SetAutoReorganization(false);
        Thumbnail.clear();
        ClearTimeControl();
        LastLoadPartial = false;
        PartialWhy.clear();
        PartialNotice.clear();
        PartialFile.clear();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ClearAll", E);
    }
}

// ---- Presets ----------------------------------------------------------------------------

void TuWorkspace_panel::GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext,
                                             int32_t AScope) {
    if (AScope == 0 || AScope == 1)
        for (TuRack* r : Racks())
            if (r->SavedInPreset) r->GetPresetStrRecursif(AIniFile, AContext + r->PresetUIDStr, AScope);
    StorePresetCordsOf(this, AIniFile, AContext + "MODULARWIRES", AScope);
}

void TuWorkspace_panel::SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext,
                                             float AFadeTime, int32_t AScope, int32_t AShape) {
    if (AScope == 0 || AScope == 1)
        for (TuRack* r : Racks())
            if (r->SavedInPreset)
                r->SetPresetStrRecursif(AIniFile, AContext + r->PresetUIDStr, AFadeTime, AScope, AShape);
    RecallPresetCordsOf(this, AIniFile, AContext + "MODULARWIRES", AScope);
}

bool TuWorkspace_panel::IsEmpty() const {
    for (const TuRack* r : Racks())
        if (!r->IsEmpty()) return false; // every patch of the rack is empty
    for (const auto& k : FKept)
        if (!k.Empty()) return false;
    if (GridPanel && !GridPanel->GridIsEmpty()) return false;
    return !DMXPanel || DMXPanel->IsEmpty();
}

bool TuWorkspace_panel::doExport(const std::string& ADir, bool AExportMedias, bool AExportUser) {
    if (KioskPolicy.State.IsOn() && KioskPolicy.HideSaveWorkspace.IsOn()) return false;
    std::string name = uFileExtractName(GetFileName());
    if (uFileRemoveExt(name).empty()) name = "workspace.wkp";
    ExportInfo(ADir);
    const std::string before = GetFileName();
    const bool ok = SaveName(ADir + "/" + name, false, false);
    for (TuRack* r : Racks()) {
        const std::string rackFile = r->GetFileName();
        const std::string caption = r->GetCaption();
        r->doExport(ADir, TarvoSettings.ExportSeparatedPatches.IsOn(), AExportMedias, AExportUser);
        // The workspace keeps pointing at its own racks, not at the copies.
        r->FFileName = rackFile;
        r->SetCaption(caption);
    }
    FFileName = before;
    DocumentInfoLine(tarvo::Translate("trace_export_done"));
    return ok;
}

void TuWorkspace_panel::addToRecentWorkspace(const std::string& AFileName) {
    if (AFileName.empty()) return;
    // One entry a file, however it was named (relative, with "..", absolute).
    const auto absolute = [](const std::string& AName) {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::absolute(AName, ec);
        return ec ? AName : p.lexically_normal().string();
    };
    // A copy: the name may be an entry of the list it moves to the top.
    const std::string name = absolute(AFileName);
    try {
        TStringList local;
        TStringList& list = TarvoSettings.RecentWorkspacesList ? *TarvoSettings.RecentWorkspacesList : local;
        const std::string file = TarvoSettings.ApplicationPath + "/Contents/Config/Recent/Recent.txt";
        if (!TarvoSettings.RecentWorkspacesList && uFileExists(file)) SafeLoadFromFile(list, file);
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::string& e) { return absolute(e) == name; }),
                   list.end());
        list.insert(list.begin(), name);
        if (list.size() > MaxRecentWorkspaces) list.resize(MaxRecentWorkspaces);
        SafeSaveToFile(list, file);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "AddToRecentWorkspace", E);
    }
}

std::string TuWorkspace_panel::GetJsonWorkspaceInfo() const {
    // Every text goes through the JSON writer: a name with a quote or a
    // control character cannot break the document.
    nlohmann::ordered_json j;
    auto& info = j["info"];
    info["remoteid"] = NetworkPolicy.InternetRemoteID;
    info["ip"] = NetworkPolicy.InternetIPAddress;
    info["protocolversion"] = "3";
    info["wkp"] = uFileRemoveExt(uFileExtractName(GetFileName()));
    info["status"] = FList && FList->MainSwitchOn ? "running" : "stopped";
    info["cpu"] = std::to_string(int32_t(std::nearbyint(float(TarvoSettings.CpuUsage)))) + " %";
    char mem[32];
    std::snprintf(mem, sizeof mem, "%.1f Go", double(GetUsedMemoryGB()));
    info["mem"] = mem;
    info["name"] = KioskPolicy.ApplicationName;
    info["version"] = KioskPolicy.ApplicationVersion;
    auto& grid = j["grid"];
    grid["current"] = std::to_string(GridPanel ? GridPanel->GridCurrentSection() : 0);
    grid["sections"] = GridPanel ? GridPanel->GridSectionsList() : std::string();
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TWorkspaceLoadingScope::TWorkspaceLoadingScope(TuWorkspace_panel* W) : FW(W) {
    if (!FW) return;
    TLockedScope main(Lockers.MainAudioLock);
    FWas = FW->IsLoading;
    FW->IsLoading = true;
    if (FW->List()) FW->List()->needCalcProcessOrder = true;
}

TWorkspaceLoadingScope::~TWorkspaceLoadingScope() {
    if (!FW) return;
    TLockedScope main(Lockers.MainAudioLock);
    FW->IsLoading = FWas;
    if (FW->List()) FW->List()->needCalcProcessOrder = true;
}

} // namespace tarvo
