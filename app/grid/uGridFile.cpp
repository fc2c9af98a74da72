// TuGridPanel: the grid record (in grid, workspace and undo files), clearing,
// opening, saving, undo and redo.
#include <algorithm>
#include <cmath>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "controls/base/uControlBase.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uLockers.h"
#include "engine/structure/uDocumentServices.h"

namespace tarvo {

namespace {
// What a grid record may declare; more is a damaged file.
constexpr int32_t MaxGridSections = 512, MaxGridLines = 64, MaxGridElements = 100000;
} // namespace

void TuGridPanel::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::SaveData(AIniFile, AName);
    AIniFile.WriteBool(AName, "enabled", GetEnabled());
    AIniFile.WriteInteger(AName, "NBLINES", FNbLines);
    AIniFile.WriteInteger(AName, "NBROWS", FNbSections);
    AIniFile.WriteFloat(AName, "HEIGHT", GetHeight());
    AIniFile.WriteFloat(AName, "LASTZOOMWIDTH", LastZoomWidth);
    // The grid's own lines before the sections of its parts: a line added to
    // a section that others follow moves every line below it.
    AIniFile.WriteInteger(AName, "CNT", int64_t(ElementsList.size()));
    for (size_t i = 0; i < LineHeaders.size(); ++i) {
        AIniFile.WriteFloat(AName, "LINEHEIGHT" + std::to_string(i), LineHeaders[i]->GetHeight());
        AIniFile.WriteFloat(AName, "LINETOP" + std::to_string(i), LineHeaders[i]->GetTop());
    }
    AIniFile.WriteFloat(AName, "LINEHEADERWIDTH", LineHeaderWidth);
    for (size_t i = 0; i < Sections.size(); ++i)
        Sections[i]->SaveData(AIniFile, AName + "BTN-" + std::to_string(i));
    for (size_t i = 0; i < ElementsList.size(); ++i)
        ElementsList[i]->SaveData(AIniFile, AName + "EL" + std::to_string(i));
    for (size_t i = 0; i < LineHeaders.size(); ++i)
        LineHeaders[i]->SaveData(AIniFile, AName + "HEADER-" + std::to_string(i));
}

void TuGridPanel::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::LoadData(AIniFile, AName);
    SetUndoCount(0);
    LoadDataPartial(AIniFile, AName);
    SetHeight(std::max<float>(130, float(AIniFile.ReadFloat(AName, "HEIGHT", 130))));
    LastZoomWidth = float(AIniFile.ReadFloat(AName, "LASTZOOMWIDTH", LastZoomWidth));
    LineHeaderWidth = std::max<float>(20, float(AIniFile.ReadFloat(AName, "LINEHEADERWIDTH", 40)));
    CallLocked(GridLocker, this, [this] { ProcessGotoSection(0, true); });
    SearchForNotFoundControls();
}

void TuGridPanel::LoadDataPartial(TuMemIniFile& AIniFile, const std::string& AName) {
    // Every line header made is named after the same snapshot: looked for once.
    TSnapshotSearchScope snapshots;
    // The whole record is read between two blocks: the block skips while it is read.
    CallLocked(GridLocker, this, [&] { doLoadDataPartial(AIniFile, AName); });
    RecalcLinesTop();
    RealignAll();
    // Racks read before the grid wait for its lines by id.
    UpdateRackIO();
}

void TuGridPanel::doLoadDataPartial(TuMemIniFile& AIniFile, const std::string& AName) {
    LastLoadPartial = false;
    if (!AIniFile.SectionExists(AName)) {
        LastLoadPartial = true;
        return;
    }
    SetEnabled(AIniFile.ReadBool(AName, "enabled", GetEnabled()));
    int64_t lines = AIniFile.ReadInteger(AName, "NBLINES", FNbLines);
    int64_t rows = AIniFile.ReadInteger(AName, "NBROWS", FNbSections);
    if (lines < 2 || lines > MaxGridLines || rows < 1 || rows > MaxGridSections) LastLoadPartial = true;
    SetNbLines(int32_t(std::clamp<int64_t>(lines, 2, MaxGridLines)));
    SetNbSections(int32_t(std::clamp<int64_t>(rows, 1, MaxGridSections)));
    for (size_t i = 0; i < Sections.size(); ++i) {
        const std::string n = AName + "BTN-" + std::to_string(i);
        if (!AIniFile.SectionExists(n + "SE")) {
            LastLoadPartial = true;
            continue;
        }
        Sections[i]->LoadData(AIniFile, n);
    }
    int64_t cnt = AIniFile.ReadInteger(AName, "CNT", 0);
    if (cnt < 0 || cnt > MaxGridElements) {
        LastLoadPartial = true;
        cnt = std::clamp<int64_t>(cnt, 0, MaxGridElements);
    }
    for (int64_t i = 0; i < cnt; ++i) {
        const std::string n = AName + "EL" + std::to_string(i);
        // A record whose keys are gone ends the list: the file was cut there.
        if (!AIniFile.ValueExists(n, "LINE")) {
            LastLoadPartial = true;
            break;
        }
        auto* e = new TuGridElement(this, 0, 0, 0, 0);
        ElementsList.push_back(e);
        e->LoadData(AIniFile, n);
        if (e->FLine >= FNbLines) SetNbLines(std::min(e->FLine + 1, MaxGridLines));
    }
    for (size_t i = 0; i < LineHeaders.size(); ++i) {
        TuLineHeader* h = LineHeaders[i];
        h->SetHeight(float(AIniFile.ReadFloat(AName, "LINEHEIGHT" + std::to_string(i), h->GetHeight())));
        h->SetTop(float(AIniFile.ReadFloat(AName, "LINETOP" + std::to_string(i), h->GetTop())));
        // Header records carry the grid's record name; files written before
        // that keep them under their bare name.
        const std::string prefixed = AName + "HEADER-" + std::to_string(i);
        const std::string bare = "HEADER-" + std::to_string(i);
        if (AIniFile.SectionExists(prefixed + "SE") || AIniFile.SectionExists(prefixed))
            h->LoadData(AIniFile, prefixed);
        else if (AIniFile.SectionExists(bare + "SE") || AIniFile.SectionExists(bare))
            h->LoadData(AIniFile, bare);
    }
    RemoveInvalidGridElements();
    CreateCommaTextSections();
    DeActivateAll();
    RecalcSectionsSamplePos();
}

bool TuGridPanel::LoadGridRecord(TuMemIniFile& AIniFile, const std::string& AName) {
    Clear(true, true);
    LoadData(AIniFile, AName);
    return !LastLoadPartial;
}

void TuGridPanel::Clear(bool ANoConfirmation, bool AResetCursor) {
    if (!ANoConfirmation && !ElementsList.empty() &&
        !DocumentConfirm(tarvo::Translate("cmd_clear_grid") + " ?"))
        return;
    // The elements leave the lists under the lock and go after it: one that
    // frees a module frees its controls, which look for their elements in
    // every grid's list, this one's too.
    std::vector<TuGridElement*> gone;
    // The line headers and sections made anew are named after two snapshots: looked for once.
    TSnapshotSearchScope snapshots;
    CallLocked(GridLocker, this, [&] {
        gone.swap(ElementsList);
        ActiveElementsList.clear();
        ToDeactivateElementsList.clear();
        for (TuLineHeader* h : LineHeaders)
            h->Clear();
        LineHeaderWidth = 40;
        SetNbLines(0);
        if (FDestroying) return;
        SetNbLines(5);
        SetNbSections(5);
        if (AResetCursor) {
            cursor.CurrentSectionNum = 0;
            for (TuGridSection* s : Sections)
                s->CursorPos = 0;
        } else {
            cursor.CurrentSectionNum = std::min<int32_t>(cursor.CurrentSectionNum, FNbSections - 1);
        }
        NextWorkspaceName.clear();
        LoadNextPlayList = 0;
        for (TuGridSection* s : Sections)
            s->Clear();
        if (AResetCursor) ProcessGotoSection(0, true);
    });
    for (TuGridElement* e : gone)
        e->Free();
    // A shown grid's new lines share its height, as a line added to it does.
    if (!FDestroying && GetVisible()) AdaptTotalHeight(GetHeight());
    CreateCommaTextSections();
}

bool TuGridPanel::OpenFile(const std::string& AFileName, bool APartial) {
    if (!uFileExists(AFileName)) return false;
    Clear(true, !APartial);
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFileName, true);
    if (!ini) {
        LastLoadPartial = true;
        return false;
    }
    if (APartial)
        LoadDataPartial(*ini, "GR");
    else
        LoadData(*ini, "GR");
    FinalLoadData(ini, true);
    if (LastLoadPartial)
        TraceError("Grid file loaded in part (the file is left as it is): " + AFileName, true);
    return true;
}

bool TuGridPanel::OpenNameAll(const std::string& AFileName) {
    return OpenFile(AFileName, false);
}

bool TuGridPanel::OpenNamePartial(const std::string& AFileName) {
    return OpenFile(AFileName, true);
}

bool TuGridPanel::SaveName(const std::string& AFileName) {
    if (AFileName.empty()) {
        SaveAs();
        return false;
    }
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(AFileName, true);
    if (!ini) return false;
    SaveData(*ini, "GR");
    return FinalSaveData(std::move(ini), "GRID", true);
}

void TuGridPanel::Open() {
    std::string name, folder;
    if (DocumentServices().OpenFile && DocumentServices().OpenFile(name, folder, GridFilter))
        OpenNameAll(name);
}

void TuGridPanel::SaveAs() {
    std::string name, folder;
    if (DocumentServices().SaveFile && DocumentServices().SaveFile(name, folder, GridFilter, "grid"))
        SaveName(name);
}

// ---- Undo and redo: each step is a whole grid file ----

void TuGridPanel::StoreStep(std::vector<std::string>& AList, const std::string& ALabel) {
    const std::string f = uFileNewRunTempFile("grid-undo", "grid");
    if (f.empty()) return;
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(f, false);
    if (!ini) return;
    SaveData(*ini, "GR");
    if (FinalSaveData(std::move(ini), ALabel, false)) AList.push_back(f);
}

void TuGridPanel::doStoreForUndo() {
    for (const std::string& f : FRedoFiles)
        uFileDeleteFile(f);
    FRedoFiles.clear();
    StoreStep(FUndoFiles, "GRID-UNDO");
}

void TuGridPanel::Undo() {
    if (FUndoFiles.empty()) {
        TraceWarning(tarvo::Translate("warning_cant_undo"));
        return;
    }
    StoreStep(FRedoFiles, "GRID-REDO");
    const std::string f = FUndoFiles.back();
    FUndoFiles.pop_back();
    OpenNamePartial(f);
    uFileDeleteFile(f);
}

void TuGridPanel::Redo() {
    if (FRedoFiles.empty()) {
        TraceWarning(tarvo::Translate("warning_cant_redo"));
        return;
    }
    StoreStep(FUndoFiles, "GRID-UNDO");
    const std::string f = FRedoFiles.back();
    FRedoFiles.pop_back();
    OpenNamePartial(f);
    uFileDeleteFile(f);
}

} // namespace tarvo
