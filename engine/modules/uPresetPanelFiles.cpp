// TuPresetPanel: the saved section of a preset list and the preset files.
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "controls/base/uControlServices.h"
#include "controls/base/uLinesForTheCall.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uPresetPanel.h"

namespace tarvo {

namespace {

// Written as VERSION by doSaveData and read back into SaveVersion by LoadData, where a section
// without the key counts as 0.
constexpr int32_t PresetDataVersion = 124;
// Saved lists without a count are searched for names up to this number.
constexpr int32_t MaxUncountedPresets = 32;
// A count from a damaged section is bounded.
constexpr int64_t MaxSavedPresets = 1 << 16;

// Makes the zero-based, unpadded index that ends every numbered key and section: with nam "P",
// preset 2 has its name in key PRESETNAME2 of section P and its own lines in section P2.
std::string Num(size_t i) {
    return std::to_string(i);
}

std::string NameWithoutFolderAndExt(const std::string& AFile) {
    return uFileRemoveExt(uFileExtractName(AFile));
}

} // namespace

// ---- Saved section ----------------------------------------------------------------------------

void TuPresetPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    {
        // Every rack has a preset list, saved with the workspace and seldom
        // edited: a table of its settings made only for this save goes after
        // it, as a control's does (made again, the same, when next needed).
        TLinesForTheCall lines(*this, TLinesForTheCall::PanelIsNoModule);
        TuModulePanel::SaveData(AIniFile, nam);
    }
    doSaveData(AIniFile, nam, true);
}

void TuPresetPanel::doSaveData(TuMemIniFile& AIniFile, const std::string& nam, bool AFullSave) {
    // The strip's controls are used below without a null test, so a panel that deferred its strip
    // must have it by now.
    EnsureStrip();
    TPresetListsScope lock;
    AIniFile.WriteInteger(nam, "VERSION", PresetDataVersion);
    AIniFile.WriteInteger(nam, "NBPRESETS", int64_t(Presets.size()));
    // Empty presets are written here too. LoadData counts these sections to check a large
    // NBPRESETS, so the numbering must run without gaps from 0.
    for (size_t i = 0; i < Presets.size(); ++i)
        Presets[i]->SaveData(AIniFile, nam + Num(i));
    for (size_t i = 0; i < Presets.size(); ++i) {
        TuPresetButton* b = Presets[i];
        // An empty preset gets no text and no name key; NBPRESETS still makes LoadData create it
        // at the same index, so later presets keep their numbers.
        if (b->ZippedArray.empty()) continue;
        // The hex holds the plain text, not the compressed bytes. This function writes no ZIPPED
        // key, and LoadData compresses the text again when that key is absent. Without AFullSave
        // only the names go out.
        if (AFullSave) AIniFile.WriteString(nam, "PRESET" + Num(i), PresetTextToHex(b->ContentText()));
        AIniFile.WriteString(nam, "PRESETNAME" + Num(i), b->FCaption);
    }
    AIniFile.WriteInteger(nam, "CURRENT NUM", FCurrentPreset);
    StoreNewBtn->SaveData(AIniFile, nam + "STORENEWBTN");
    RewriteCurrBtn->SaveData(AIniFile, nam + "REWRITEBTN");
    NextBtn->SaveData(AIniFile, nam + "NEXTBTN");
    PreviousBtn->SaveData(AIniFile, nam + "PREVIOUSBTN");
    ListPresetCB->SaveData(AIniFile, nam + "LISTPRESETCB");
    // The "list" button takes remote lines like the others.
    ShowPresetListBtn->SaveData(AIniFile, nam + "SHOWLISTBTN");
}

void TuPresetPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    EnsureStrip();
    // The loops below fill Presets by index from 0 and must meet only the buttons they create.
    ClearAll();
    const TPresetServices& svc = PresetServices();
    // With a workspace of version 84 or lower the base class reads nothing, while the preset list
    // itself still loads below.
    if (!svc.WorkspaceSaveVersion || svc.WorkspaceSaveVersion(this) > 84)
        TuModulePanel::LoadData(AIniFile, nam);
    SaveVersion = int32_t(AIniFile.ReadInteger(nam, "VERSION", 0));
    if (SaveVersion < 118) ignoredInParentGlobalColor = LongBoolTrue;
    FShowCaption = 0;
    // A missing count reads as -1. The search then ends at the highest named index plus one, so
    // names at 0 and 4 give 5 presets, three of them without a saved name. With no names it stays
    // -1 and the loop creates nothing.
    int64_t count = AIniFile.ReadInteger(nam, "NBPRESETS", -1);
    if (count == -1)
        for (int32_t i = 0; i < MaxUncountedPresets; ++i)
            if (AIniFile.ValueExists(nam, "PRESETNAME" + Num(size_t(i)))) count = i + 1;
    // Every preset has a section of its own: a large count from a damaged
    // section stops at the last one there.
    if (count > MaxUncountedPresets) {
        // Counts up to 32 are taken as they are. Above that, 1000 announced with sections 0 to 39
        // there gives 40, and the scan itself ends at 65536.
        int64_t present = 0;
        while (present < count && present < MaxSavedPresets &&
               AIniFile.SectionExists(nam + Num(size_t(present))))
            ++present;
        if (present < count) {
            TraceWarning("preset list " + nam + ": " + std::to_string(count) + " presets announced, " +
                         std::to_string(present) + " present");
            // The floor keeps 32 presets even if fewer sections exist: 1000 announced with 5
            // present loads 32.
            count = std::max<int64_t>(present, MaxUncountedPresets);
        }
    }
    {
        // One scope spans creation, content and current number, so a recall from another thread
        // waits for the finished list instead of meeting buttons that have no content yet.
        TPresetListsScope lock;
        for (int64_t i = 0; i < count; ++i) {
            TuPresetButton* b = CreateNewPreset();
            b->LoadData(AIniFile, nam + Num(size_t(i)));
        }
        const bool zipped = AIniFile.ReadBool(nam, "ZIPPED", false);
        // The preset texts may sit in a separate section, recognised by its PRESET key; names,
        // count and ZIPPED still come from nam.
        const std::string texts = AIniFile.ValueExists(nam + "NO_NAME", "PRESET") ? nam + "NO_NAME" : nam;
        for (size_t i = 0; i < Presets.size(); ++i) {
            TuPresetButton* b = Presets[i];
            const std::string s = AIniFile.ReadString(texts, "PRESET" + Num(i), "");
            b->ZippedArray.clear();
            if (!s.empty()) {
                if (std::optional<TPresetBytes> bytes = PresetHexToBytes(s)) {
                    // ZippedArray must hold the compressed form whichever way the section stored
                    // it: zipped bytes go in unchanged, plain text is compressed first.
                    if (zipped)
                        b->ZippedArray = std::move(*bytes);
                    else
                        b->ZippedArray = ZipPresetText(std::string(bytes->begin(), bytes->end()));
                } else {
                    TraceWarning("preset list " + nam + ": preset " + Num(i) +
                                 " is not hex text and stays empty");
                }
            }
            // Runs for empty presets too, after ZippedArray has its final value, because the
            // parsed copy is made from it.
            b->CreateInifileTmp();
            // The present caption is the default, so a preset saved without a name keeps the one
            // it has.
            b->FCaption = AIniFile.ReadString(nam, "PRESETNAME" + Num(i), b->FCaption);
        }
        // A recall on the preset thread sets the current preset and the list
        // box under this lock too.
        StoreNewBtn->LoadData(AIniFile, nam + "STORENEWBTN");
        RewriteCurrBtn->LoadData(AIniFile, nam + "REWRITEBTN");
        NextBtn->LoadData(AIniFile, nam + "NEXTBTN");
        PreviousBtn->LoadData(AIniFile, nam + "PREVIOUSBTN");
        ListPresetCB->LoadData(AIniFile, nam + "LISTPRESETCB");
        ShowPresetListBtn->LoadData(AIniFile, nam + "SHOWLISTBTN");
        // The number is taken as read, even outside the list; code that asks for the current
        // button must accept null, as the two file methods below do.
        FCurrentPreset = int32_t(AIniFile.ReadInteger(nam, "CURRENT NUM", 0));
        CreateCommaText();
        ListPresetCB->ForceItemIndexNoCallBack(FCurrentPreset);
    }
    DoOnResize();
    if (!KioskPolicy.ModeNoGrid.IsOn() && svc.RebindGridElements) {
        // The service is called on a copy and without the lock. The raw pointers hold because
        // buttons are destroyed on the main thread only, where this runs.
        std::vector<TuPresetButton*> presets;
        {
            TPresetListsScope lock;
            presets = Presets;
        }
        for (TuPresetButton* b : presets)
            svc.RebindGridElements(b);
    }
    RetrieveFromPanel();
}

// ---- Preset files -----------------------------------------------------------------------------

void TuPresetPanel::GetPresetFileExt() {
    // The first match wins: the module's own extension, then a patch, then the service. If none
    // answers, PresetExt and PresetFilter keep their former values; the locals keep a refused
    // answer out of them.
    std::string ext, filter;
    if (!ModulePresetExt.empty()) {
        PresetExt = ModulePresetExt;
        PresetFilter = "Preset (*." + PresetExt + ")| *." + PresetExt;
        return;
    }
    // The cast alone is not enough: the target must also be its owner's patch control. A null
    // Target fails the cast and goes on to the service.
    if (auto* owner = dynamic_cast<TuModuleOwner*>(Target); owner && owner->PatchControl() == Target) {
        PresetExt = "patchpreset";
        PresetFilter = "Patch preset (*.patchpreset)| *.patchpreset";
        return;
    }
    if (PresetServices().TargetFileKind && PresetServices().TargetFileKind(Target, ext, filter)) {
        PresetExt = ext;
        PresetFilter = filter;
    }
}

// The argument is ignored: the dialog starts from the name part of LastFileName and the shared
// folder, which it may change. Cancelling saves nothing.
void TuPresetPanel::SavePresetToFile(const std::string&) {
    GetPresetFileExt();
    std::string name = uFileExtractName(LastFileName);
    std::string& folder = PresetDialogFolder();
    if (PresetServices().SaveFile && PresetServices().SaveFile(name, folder, PresetFilter, PresetExt))
        doSavePresetToFile(name);
}

void TuPresetPanel::LoadPresetFromFile(const std::string&) {
    GetPresetFileExt();
    std::string name = LastFileName;
    std::string& folder = PresetDialogFolder();
    if (PresetServices().OpenFile && PresetServices().OpenFile(name, folder, PresetFilter))
        doLoadPresetFromFile(name);
}

bool TuPresetPanel::doSavePresetToFile(const std::string& AFileName) {
    std::string name = AFileName;
    if (name.rfind("./", 0) == 0) name = uFileRelativeToAbsolute(name);
    // Without a usable folder the dialog takes over and saves through a nested call to this
    // method; this outer call returns false whatever that one did.
    if (name.empty() || !uFileDirExists(uFileExtractDir(name))) {
        SavePresetToFile(name);
        return false;
    }
    // Set before the write, so the next dialog proposes this name even if writing fails.
    LastFileName = name;
    if (Presets.empty()) AddNewPreset();
    // The current number may lie outside the list: the store then appends,
    // and the file takes the preset that was stored.
    const int32_t before = GetNbPresets();
    // Saving to a file first stores into the current preset, replacing its content, and thereby
    // refreshes presetString, which is what gets written.
    StorePreset(FCurrentPreset);
    TuPresetButton* b = GetCurrentButton();
    // With current number 7 and three presets, the store appends a fourth and the current number
    // becomes 3.
    if (!b && GetNbPresets() > before) {
        SetCurrentPreset(GetNbPresets() - 1);
        b = GetCurrentButton();
    }
    if (!b) return false;
    try {
        uFileWriteAllText(name, b->presetString);
    } catch (const std::exception& E) {
        TraceError(tarvo::Translate("error_problem_when_saving") + " : " + name + " (" + E.what() + ")",
                   true);
        return false;
    }
    // The preset takes the file's name only once the write has succeeded.
    b->SetCaption(NameWithoutFolderAndExt(name));
    if (FModParent) doCallBackParent(idPresetFileDone, 0, qtMain);
    if (PresetServices().InfoLine)
        PresetServices().InfoLine(tarvo::Translate("trace_snapshot_saved") + " : " + uFileExtractName(name),
                                  3000);
    return true;
}

bool TuPresetPanel::doLoadPresetFromFile(const std::string& AFileName) {
    if (AFileName.empty()) {
        LoadPresetFromFile(AFileName);
        return false;
    }
    std::string name = AFileName;
    if (name.rfind("./", 0) == 0) name = uFileRelativeToAbsolute(name);
    // The name is tested again afterwards because the search may have changed it; the error
    // message therefore quotes AFileName.
    if (!name.empty() && !uFileExists(name)) LocateDocumentFile(name, this);
    if (!name.empty()) LastFileName = name;
    if (name.empty() || !uFileExists(name)) {
        TraceError(tarvo::Translate("error_file_not_found") + " : " + AFileName, true);
        return false;
    }
    // The content is read into a local first, so a file that fails to read leaves the presets
    // untouched.
    TPresetBytes bytes;
    try {
        // From build 111 on the whole file is the preset text; older files are ini files whose hex
        // is already the compressed form and is not zipped again.
        if (GetFileBuildDate(name) >= 111) {
            bytes = ZipPresetText(uFileReadAllText(name));
        } else {
            std::unique_ptr<TuMemIniFile> ini = InitLoadData(name, false);
            if (!ini) throw std::runtime_error("the file cannot be read");
            const std::string hex = ini->ReadString("PRESET", "PRESET", "");
            // Closes the load before the hex is checked, since a failed check throws past this
            // point.
            FinalLoadData(ini, false);
            std::optional<TPresetBytes> b = PresetHexToBytes(hex);
            if (!b) throw std::runtime_error("the preset is not hex text");
            bytes = std::move(*b);
        }
    } catch (const std::exception& E) {
        TraceError(tarvo::Translate("error_file_not_found") + " : " + name + " (" + E.what() + ")", true);
        return false;
    }
    if (Presets.empty()) AddNewPreset();
    TuPresetButton* b = GetCurrentButton();
    if (!b) {
        // The current number lies outside the list: the file goes into the last preset.
        SetCurrentPreset(GetNbPresets() - 1);
        b = GetCurrentButton();
    }
    {
        TPresetListsScope lock;
        b->ZippedArray = std::move(bytes);
        // This text belongs to the preset's previous store and no longer matches the new content.
        b->presetString.clear();
        b->CreateInifileTmp();
    }
    b->SetCaption(NameWithoutFolderAndExt(name));
    // Done after the scope above has ended, since a recall takes the preset lock itself; it uses
    // the preset's own fade time and shape.
    RecallPreset(FCurrentPreset, GetPresetFadeTimeMs(FCurrentPreset), GetPresetFadeShape(FCurrentPreset));
    uFullPaint();
    if (PresetServices().InfoLine)
        PresetServices().InfoLine(tarvo::Translate("trace_snapshot_loaded") + " : " + uFileExtractName(name),
                                  3000);
    if (FModParent) doCallBackParent(idPresetFileDone, 0, qtMain);
    return true;
}

} // namespace tarvo
