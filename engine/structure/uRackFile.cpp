// TuRack: the rack's data under a section prefix (in a rack file and inside a
// workspace file), the rack-file commands, presets, copies and export.
#include <algorithm>
#include <exception>
#include <filesystem>

#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/visual/uControlVisuals.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uIDList.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

namespace {

constexpr const char* RackFilter = "Rack files (*.rack)| *.rack";

// The result is null both for a null argument and for a strip of another type, so callers test it
// before use. A rack without an input or output strip passes through the same test.
TuRackInOutPanel* AsStrip(TuRackStripIntf* S) {
    return dynamic_cast<TuRackInOutPanel*>(S);
}

// The kiosk switches are asked on each call and not kept, so a save, a load and the settings page
// each follow the policy in force at that moment.
bool NoPreset() {
    return KioskPolicy.ModeNoPreset.IsOn();
}
bool NoModular() {
    return KioskPolicy.ModeNoModular.IsOn();
}

} // namespace

// With RackOrderStr "2" and the caption "Drums" this gives "2 Drums". An order of 0 or below
// leaves the number out even when ShowRackNumber is on.
std::string TuRack::DisplayedCaption() const {
    return ShowRackNumber && RackOrder > 0 ? RackOrderStr + " " + GetCaption() : GetCaption();
}

void TuRack::CreateSettings() {
    TuPanel::CreateSettings();
    // The list box edits a plain integer while the mode itself is read through load(), so the line
    // works on a copy. EditSettingsCallBackProc carries the copy back into CalculationMode.
    FCalculationModeLine = int32_t(CalculationMode.load());
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineString(t, &FCaption, "name");
    // How the engine schedules the rack is for developers: the lines are saved and
    // loaded for everyone but shown only in god mode.
    const bool god = ExpertPolicy.GodMode.IsOn();
    AddLineCaption(t, "calculation", 0);
    // This hides the line added just before it, so each call must stay directly behind its own
    // line; a line slipped in between would be hidden instead.
    if (!god) SetLastSettingInvisible();
    AddLineSharedBool(t, &FAlwaysCalculated, "always calculated");
    if (!god) SetLastSettingInvisible();
    AddLineSharedBool(t, &FCalculatedAtTheEnd, "calculated at the end");
    if (!god) SetLastSettingInvisible();
    AddLineListBox(t, &FCalculationModeLine, "calculation mode", "\"series\",\"parallels\",\"threads\"");
    if (!god) SetLastSettingInvisible();
    // What the rack shows: its strips and its preset strip.
    AddLineCaption(t, "visible controls", 0);
    // Only the first strip of a list is offered, and only while it is a live control. For an empty
    // list the result is null and the settings page gets no line for it.
    auto strip = [](const std::vector<std::unique_ptr<TuRackStripIntf>>& AList) -> TuControlBase* {
        auto* c = AList.empty() ? nullptr : dynamic_cast<TuControlBase*>(AList.front().get());
        return c && IsLive(c) ? c : nullptr;
    };
    // The line is handed the address of the strip's own FCanShow, not a copy, so an edit reaches
    // the strip directly.
    if (TuControlBase* in = strip(InDevices)) AddPropertyLongBool(t, &in->FCanShow, "CanShow", "rack input", in);
    if (TuControlBase* out = strip(OutDevices))
        AddPropertyLongBool(t, &out->FCanShow, "CanShow", "rack output", out);
    if (!NoPreset() && FPresets && IsLive(FPresets))
        AddPropertyLongBool(t, &FPresets->FCanShow, "CanShow", "show presets panel", FPresets);
    if (!KioskPolicy.ModeNoGrid.IsOn()) {
        AddLineCaption(t, "visibility in grid mode", 0);
        AddLineLongBool(t, &ShowWhenActiveOnGrid, "show when active on grid");
    }
    const int32_t d = AddSettingsTab("tab_design");
    AddLineListBox(d, &rackLocation, "where", "\"workspace\",\"toolbox\",\"interface builder\"");
    AddLineCaption(d, "location", 0);
    // The caption heads its line.
    MoveSettingUp("where");
    MoveSettingUp("location");
    AddLineLongBool(d, &ShowRackNumber, "show rack number");
    const int32_t s = AddSettingsTab("tab_size");
    AddLineLongBool(s, &KeepWkpHeight, "keep the wkp height");
}

void TuRack::EditSettingsCallBackProc() {
    TuPanel::EditSettingsCallBackProc();
    // A strip or the preset strip shown or hidden from the settings: the
    // header's preset switch follows, and so does the rack's layout.
    if (!NoPreset() && FPresets && IsLive(FPresets) && FPresets->GetVisible() != FPresets->GetCanShow()) {
        // The preset strip shows only if it is allowed to and the rack is neither reduced nor
        // minimized. Allowed but reduced therefore still gives hidden here.
        FPresets->SetVisible(FPresets->GetCanShow() && !GetReduced() && !GetMinimizedProp());
        UpdateToolBarSet();
    }
    ReorganizeParent();
    // The list offers three modes, numbered 0 to 2, and the clamp keeps any other number from
    // being cast to the enum: 7 becomes 2 and -1 becomes 0. The line is then set to the clamped
    // value so that page and mode agree.
    const auto mode = TRackCalculationMode(std::clamp(FCalculationModeLine, 0, 2));
    FCalculationModeLine = int32_t(mode);
    // An unchanged mode stops here, so the processing order is recalculated only when the mode
    // really changed.
    if (mode == CalculationMode.load()) return;
    CalculationMode = mode;
    SetNeedCalcProcessOrder();
}

// ---- The rack's data -----------------------------------------------------------------

void TuRack::SaveData(TuMemIniFile& AIniFile, const std::string& P) {
    try {
        const std::string info = P + "-INFO";
        // A rack that is shown keeps a small picture of itself for the file browsers.
        AIniFile.WriteString(info, "thumbnail image", GetThumbnailScreenshotAsString(*this));
        if (!GetFileName().empty()) AIniFile.WriteString(info, "filename", GetFileName());
        AIniFile.WriteString(info, "tarvo version", TarvoSettings.ApplicationDisplayName);
        AIniFile.WriteInteger(info, "date tarvo", SaveBuildDate);
        AIniFile.WriteInteger(info, "patch version", CurrentSaveVersion);
        AIniFile.WriteString(info, "old preset uid", OldPresetUIDStr);
        // The settings line can lag behind the mode, so it is refreshed before TuPanel::SaveData
        // writes the settings.
        FCalculationModeLine = int32_t(CalculationMode.load());
        TuPanel::SaveData(AIniFile, P);
        DocumentInfoLine("rack : " + DisplayedCaption());
        // Opening a file shows a hidden input strip again when this is on: a
        // rack that is not reduced writes whether its strip shows now, so
        // that a strip hidden from the settings ("rack input") stays hidden.
        const TuRackInOutPanel* in = AsStrip(FirstIn());
        // A reduced rack, or one without an input strip, writes the remembered state, because the
        // strip's present state says nothing about the wish. Otherwise the strip's own CanShow is
        // written.
        const bool inShown = FReduced || !in ? bool(RackIOinVisibleBeforeReduce) : bool(in->GetCanShow());
        // The spelling of this key is part of the file format: LoadData asks for exactly the same
        // string, with true as its default.
        AIniFile.WriteBool(P, "RACKIOINVISIBEBEFOREREDUCED", inShown);
        if (!NoPreset() && FPresets && IsLive(FPresets)) FPresets->SaveData(AIniFile, P + "PRESETS");
        // Every patch the rack holds, an empty one too: a patch the user added
        // (named, placed, its panel laid out) comes back as it was.
        AIniFile.WriteInteger(P, "CNT", int64_t(Patches.size()));
        for (size_t i = 0; i < Patches.size(); ++i) {
            Patches[i]->SaveData(AIniFile, P + "E" + std::to_string(i + 1) + "-");
            // A document being saved takes the patch now: a large rack never
            // sits in memory twice.
            if (AIniFile.concatFile) FlushSaveData(&AIniFile, "RACK");
        }
        if (!NoModular()) {
            // A patch's own cords are in its own data (its "MODULARWIRES" section).
            if (const auto& save = DocumentServices().SaveModularWires) {
                save(this, AIniFile, P + "MODULARWIRES");
            } else {
                // With no cord service installed, the sections that LoadData put aside are written
                // back, so opening and saving a rack in such a setup does not drop its cords.
                FKeptWires.Write(AIniFile);
            }
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "SaveData", E);
        // The exception is passed on after it is traced, because doSaveName relies on it to learn
        // that the data is incomplete and must not replace the file.
        throw;
    }
}

// The rack is filled in place: existing patches are reused, missing ones added and surplus ones
// deleted at the end. Exceptions derived from std::exception stop here, and the caller learns of
// them only through LastLoadPartial, which is also set when a patch section is missing.
void TuRack::LoadData(TuMemIniFile& AIniFile, const std::string& P) {
    LastLoadPartial = false;
    SetCanShow(false);
    // The rack is hidden and flagged as loading until the end of the method. The steps that undo
    // this stand after the catch block, so they also run when reading breaks off; an early return
    // added inside the try would skip them.
    Loading = true;
    try {
        // For an ignored rack the patches are still created up to the count, but their contents,
        // the presets and the cords are not read.
        const bool ignored = IsIgnored();
        const std::string info = P + "-INFO";
        std::string file;
        // Two layouts are understood. With an "-INFO" section the version and file name come from
        // there; without one they are read from the rack's own section as "VERSION" and "FNAM",
        // and the old preset uid keeps its present value.
        if (AIniFile.SectionExists(info)) {
            SaveVersion = int32_t(AIniFile.ReadInteger(info, "patch version", 0));
            file = AIniFile.ReadString(info, "filename", "");
            OldPresetUIDStr = AIniFile.ReadString(info, "old preset uid", "");
        } else {
            SaveVersion = int32_t(AIniFile.ReadInteger(P, "VERSION", 0));
            file = AIniFile.ReadString(P, "FNAM", "");
        }
        // This is the name stored in the data, which may differ from the file being read. OpenName
        // replaces it afterwards with the path it opened.
        FFileName = file;
        // The line starts from the current mode, and whatever TuPanel::LoadData leaves in it is
        // limited to 0 to 2 before it becomes the mode.
        FCalculationModeLine = int32_t(CalculationMode.load());
        TuPanel::LoadData(AIniFile, P);
        CalculationMode = TRackCalculationMode(std::clamp(FCalculationModeLine, 0, 2));
        RackIOinVisibleBeforeReduce = AIniFile.ReadBool(P, "RACKIOINVISIBEBEFOREREDUCED", true);
        if (!ignored) DocumentInfoLine("load : " + DisplayedCaption());
        if (TuRackInOutPanel* in = AsStrip(FirstIn())) {
            // The remembered state can only switch a hidden strip on, never a shown one off.
            // Visibility is then brought into line with the result.
            if (!in->GetCanShow()) in->SetCanShow(RackIOinVisibleBeforeReduce);
            in->SetVisible(in->GetCanShow());
        }
        if (FPresets && IsLive(FPresets) && !ignored) {
            if (!NoPreset() && AIniFile.SectionExists(P + "PRESETS"))
                FPresets->LoadData(AIniFile, P + "PRESETS");
            else
                FPresets->ClearAll();
        }
        // A count from a damaged file is bounded by the patch sections present.
        int64_t n = AIniFile.ReadInteger(P, "CNT", 0);
        // The upper limit is 65536 and a negative count becomes 0. The section test in the loop
        // then finds the real end.
        n = std::clamp<int64_t>(n, 0, 1 << 16);
        for (int64_t i = 0; i < n; ++i) {
            const std::string pp = P + "E" + std::to_string(i + 1) + "-";
            // With a count of 5 but only "RAE1-" to "RAE3-" present, the loop stops at i = 3, n
            // becomes 3 and the load is marked partial. The first patch is exempt from the test.
            if (i > 0 && !AIniFile.SectionExists(pp)) {
                TraceWarning("Rack " + GetCaption() + ": patch " + std::to_string(i + 1) + " of " +
                             std::to_string(n) + " missing from the file");
                LastLoadPartial = true;
                n = i;
                break;
            }
            // AddPatch is needed only where the rack has no patch at this index yet.
            if (int64_t(Patches.size()) < i + 1) AddPatch();
            if (ignored) continue;
            Patches[size_t(i)]->LoadData(AIniFile, pp);
        }
        FKeptWires.Clear();
        if (!NoModular() && !ignored) {
            if (const auto& load = DocumentServices().LoadModularWires) {
                load(this, AIniFile, P + "MODULARWIRES");
            } else {
                FKeptWires.TakePrefix(AIniFile, P + "MODULARWIRES");
            }
        }
        // Patches beyond n are left over from what the rack held before. One patch always stays,
        // even for a count of 0.
        while (int64_t(Patches.size()) > std::max<int64_t>(n, 1)) {
            TuPatch* last = Patches.back();
            {
                // The main audio lock is taken before the rack's own lock, the same order as in
                // DuplicatePatch; reversing it in one place could deadlock the two.
                TLockedScope main(Lockers.MainAudioLock);
                LockRack();
                Patches.pop_back();
                PatchListChanged();
                unLockRack();
            }
            // The patch is deleted only after it has left the list and both locks are released, so
            // its destructor does not hold up anyone waiting for them.
            delete last;
        }
    } catch (const std::exception& E) {
        // What was read stays; the rack must not stay hidden and idle for good.
        LastLoadPartial = true;
        TraceExceptionObjProc(this, "LoadData", E);
    }
    needUpdatePatchesOrders = true;
    Loading = false;
    SetCanShow(true);
    SetNeedCalcProcessOrder();
}

void TuRack::LoadDataAtTheEnd(TuMemIniFile& /*AIniFile*/, const std::string& /*AName*/) {
    for (TuPatch* p : Patches)
        p->LoadDataAtTheEnd();
}

// Only the first strip on each side is saved. With "RAD" as the name the prefixes are "RADIN" and
// "RADOUT", and LoadDeviceData expects the same.
void TuRack::SaveDeviceData(TuMemIniFile& AIniFile, const std::string& ADevName) {
    if (TuRackInOutPanel* in = AsStrip(FirstIn())) in->SaveData(AIniFile, ADevName + "IN");
    if (TuRackInOutPanel* out = AsStrip(FirstOut())) out->SaveData(AIniFile, ADevName + "OUT");
}

// This must run after LoadData, which resets LastLoadPartial at its start and would wipe out a
// failure noted here. A missing strip is skipped without counting as a failure.
void TuRack::LoadDeviceData(TuMemIniFile& AIniFile, const std::string& ADevName) {
    if (TuRackInOutPanel* in = AsStrip(FirstIn()))
        if (!in->LoadStrip(AIniFile, ADevName + "IN")) LastLoadPartial = true;
    if (TuRackInOutPanel* out = AsStrip(FirstOut()))
        if (!out->LoadStrip(AIniFile, ADevName + "OUT")) LastLoadPartial = true;
}

// ---- Rack files -----------------------------------------------------------------------

bool TuRack::OpenName(const std::string& AStoredName, bool ANoPrompt) {
    // A rack file that moved is searched for; one that stays missing opens nothing.
    std::string AFilename = AStoredName;
    // Locating comes before anything is cleared, so a file that cannot be found leaves the current
    // rack untouched.
    if (!LocateDocumentFile(AFilename, this)) return false;
    if (!ANoPrompt && !IsEmpty() && !DocumentConfirm(tarvo::Translate("cmd_open_rack") + " ?")) return false;
    // A rack of a running workspace loads with the engine keeping out of its order.
    TWorkspaceLoadingScope loading(Workspace());
    ClearRack();
    // If clearing did not empty the rack, loading stops here rather than mixing two racks.
    if (!IsEmpty()) return false;
    // The flag is cleared before and after the load, so a value set while one file is opened does
    // not carry over to the next.
    TarvoSettings.SkipAllLocateFile = false;
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFilename, true);
    if (ini && ini->Loaded() && !IsSavedBeforeBuild(*ini))
        TraceWarning(tarvo::Translate("dlg_upgrade1") + " " + tarvo::Translate("dlg_upgrade2"));
    // The outcome is gathered in a local variable and stored in LastLoadPartial at the very end.
    // True is returned even for a partial load, so a caller that needs a complete rack must check
    // LastLoadPartial as well.
    bool partial = !ini;
    if (ini) {
        try {
            LoadData(*ini, "RA");
            LoadDeviceData(*ini, "RAD");
            partial = LastLoadPartial;
            const std::string keepFile = AFilename;
            // LoadData has just set the name stored inside the file; the path really opened takes
            // its place.
            FFileName = keepFile;
            // If the global list reports the loaded UID as present, as can happen when the same
            // rack file is opened twice, new IDs are made.
            if (TuIDList* ids = GetGlobalIDList(); ids && ids->IDExists(this, UID())) recreateAllID();
        } catch (const std::exception& E) {
            partial = true;
            TraceExceptionObjProcIdent(this, "OpenName 1", AFilename, E);
        }
        // The closing step has its own try block, so it still runs for the patches that were
        // loaded when the main part failed.
        try {
            LoadDataAtTheEnd(*ini, "RA");
        } catch (const std::exception& E) {
            partial = true;
            TraceExceptionObjProcIdent(this, "OpenName 2", AFilename, E);
        }
    }
    FinalLoadData(ini, true);
    TarvoSettings.SkipAllLocateFile = false;
    LastLoadPartial = partial;
    if (partial) TraceError("Rack file loaded in part: " + AFilename, true);
    return true;
}

bool TuRack::doSaveName(const std::string& AFilename, bool ASetFileName) {
    // The name is set before saving because SaveData writes GetFileName() into the file. The
    // clipboard callers pass false and keep the rack's own name.
    if (ASetFileName) FFileName = AFilename;
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(AFilename, true);
    if (!ini) {
        ClearLoadingFlag();
        return false;
    }
    bool written = true;
    try {
        SaveData(*ini, "RA");
        SaveDeviceData(*ini, "RAD");
        const std::string text =
            tarvo::Translate("trace_rack_saved") + " : " + uFileExtractName(GetFileName());
        TraceLog(text, false);
        DocumentInfoLine(text);
    } catch (const std::exception& E) {
        written = false;
        TraceExceptionObjProcIdent(this, "SavePreset", AFilename, E);
    }
    // A rack that could not be written whole never replaces the file.
    if (!written) ini->concatFile.reset();
    // FinalSaveData stands first in the condition on purpose: it must also run after a failed
    // write, which a reversed order would skip.
    return FinalSaveData(std::move(ini), "RACK", true) && written;
}

bool TuRack::SaveName(const std::string& AFilename) {
    return AFilename.empty() ? SaveAs() : doSaveName(AFilename, true);
}

bool TuRack::SaveAs() {
    const auto& ask = DocumentServices().SaveFile;
    std::string name = uFileRemoveExt(uFileExtractName(GetFileName()));
    if (name.empty()) name = SafeDocumentFileName(GetCaption(), "rack");
    std::string folder = TarvoSettings.LastPatchPath;
    // A missing dialog service counts as a cancelled dialog. The folder is remembered only after a
    // confirmed choice.
    if (!ask || !ask(name, folder, RackFilter, "rack")) return false;
    TarvoSettings.LastPatchPath = folder;
    // "drums" becomes "drums.rack", and a foreign ending is kept, so "drums.old" becomes
    // "drums.old.rack".
    if (uFileGetExt(name) != "rack") name += ".rack";
    return doSaveName(name, true);
}

bool TuRack::Open() {
    const auto& ask = DocumentServices().OpenFile;
    std::string name, folder = TarvoSettings.LastPatchPath;
    if (!ask || !ask(name, folder, RackFilter)) return false;
    TarvoSettings.LastPatchPath = folder;
    return OpenName(name, true);
}

bool TuRack::Reload() {
    // The search works on a copy of the name, so the error below still reports the name the rack
    // had stored.
    if (std::string file = GetFileName(); LocateDocumentFile(file, this)) return OpenName(file, true);
    TraceError(tarvo::Translate("error_file_not_found") + " : " + GetFileName(), true);
    return false;
}

// ---- Presets --------------------------------------------------------------------------

void TuRack::GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t AScope) {
    // Scopes 0 and 1 take in the strips and patches; for any other scope only the cord call at the
    // end runs.
    if (AScope == 0 || AScope == 1) {
        if (TuRackInOutPanel* in = AsStrip(FirstIn()); in && in->SavedInPreset)
            in->GetPresetStrRecursif(AIniFile, AContext + "IN", AScope);
        if (TuRackInOutPanel* out = AsStrip(FirstOut()); out && out->SavedInPreset)
            out->GetPresetStrRecursif(AIniFile, AContext + "OUT", AScope);
        for (TuPatch* p : Patches)
            if (p->SavedInPreset) {
                // Patches are keyed by their preset uid, not their position, so reordering them
                // does not send a recalled preset to the wrong patch.
                const std::string ctx = AContext + p->PresetUIDStr;
                p->GetPresetStrRecursif(AIniFile, ctx, AScope);
                AIniFile.WriteBool(ctx, "ENABLED", p->GetEnabled());
            }
    }
    StorePresetCordsOf(this, AIniFile, AContext + PresetUIDStr + "MODULARWIRES", AScope);
}

void TuRack::SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                                  int32_t AScope, int32_t AShape) {
    if (AScope == 0 || AScope == 1) {
        std::string c = AContext;
        // Strip sections are looked for under the old uid first, then under the current one, and
        // last under the plain context, which is how GetPresetStrRecursif writes them. With
        // context "X" and old uid "7" the first name tried is "X7IN".
        if (AIniFile.SectionExists(AContext + OldPresetUIDStr + "IN") && !OldPresetUIDStr.empty())
            c = AContext + OldPresetUIDStr;
        else if (AIniFile.SectionExists(AContext + PresetUIDStr + "IN"))
            c = AContext + PresetUIDStr;
        if (TuRackInOutPanel* in = AsStrip(FirstIn()); in && in->SavedInPreset)
            in->SetPresetStrRecursif(AIniFile, c + "IN", AFadeTime, AScope, AShape);
        if (TuRackInOutPanel* out = AsStrip(FirstOut()); out && out->SavedInPreset)
            out->SetPresetStrRecursif(AIniFile, c + "OUT", AFadeTime, AScope, AShape);
        for (TuPatch* p : Patches)
            if (p->SavedInPreset) {
                const std::string ctx = AContext + p->PresetUIDStr;
                p->SetPresetStrRecursif(AIniFile, ctx, AFadeTime, AScope, AShape);
                // A patch without a section in this preset keeps its enabled state; with a section
                // but no key, the current state serves as the default.
                if (AIniFile.SectionExists(ctx))
                    p->SetEnabled(AIniFile.ReadBool(ctx, "ENABLED", p->GetEnabled()));
            }
    }
    RecallPresetCordsOf(this, AIniFile, AContext + PresetUIDStr + "MODULARWIRES", AScope);
}

// ---- Copies ---------------------------------------------------------------------------

TuPatch* TuRack::DuplicatePatch(TuPatch* pa) {
    const int32_t at = GetPatchOrder(pa);
    if (at < 0) return nullptr;
    const std::string file = pa->GetFileName();
    const std::string caption = pa->GetCaption();
    const std::string clip = pa->PatchClipboardFilename();
    if (!pa->SavePatch(clip)) return nullptr;
    pa->SetFileName(file);
    pa->SetCaption(caption);
    // The number is the count before the copy is added: duplicating "Synth" in a rack of three
    // patches gives "Synth3".
    const int32_t number = int32_t(Patches.size());
    TuPatch* copy = AddNewPatch();
    if (!copy) return nullptr;
    copy->openPatch(clip);
    copy->SetFileName(file);
    copy->SetCaption(caption + std::to_string(number));
    // The new patch stands at the end and belongs right behind its original. With three patches
    // and at = 0, it moves from index 3 to index 1; with at = 2 it is already in place and no lock
    // is taken.
    if (Patches.back() == copy && at + 1 != int32_t(Patches.size()) - 1) {
        TLockedScope main(Lockers.MainAudioLock);
        LockRack();
        Patches.pop_back();
        Patches.insert(Patches.begin() + at + 1, copy);
        unLockRack();
    }
    doUpdatePatchesOrders();
    PatchListChanged();
    return copy;
}

TuRack* TuRack::Duplicate() {
    if (!FWorkspace) return nullptr;
    const std::string file = GetFileName();
    const std::string caption = GetCaption();
    TuRack* copy = nullptr;
    try {
        const std::string clip = GetClipboardFilename("");
        if (!doSaveName(clip, false)) return nullptr;
        FFileName = file;
        copy = FWorkspace->AddEmptyRack();
        copy->OpenName(clip, true);
        // OpenName leaves the clipboard path as the copy's file name, so the original's name is
        // set on the next line.
        copy->FFileName = file;
        copy->SetCaption(caption);
        // The uid that came with the file is kept as the old one before a new one is drawn.
        // SetPresetStrRecursif tries the old uid first, so strip sections stored under it are
        // still found for the copy.
        copy->OldPresetUIDStr = copy->PresetUIDStr;
        copy->PresetUIDStr = std::to_string(NewRandomId());
        // The strips came with the rack file; the live VCA positions follow.
        auto vca = [](TuRackStripIntf* from, TuRackStripIntf* to) {
            TuRackInOutPanel *f = AsStrip(from), *t = AsStrip(to);
            if (f && t && f->Gain && t->Gain) t->Gain->EditRemoteLine().VCACoeff = f->Gain->RemoteLine().VCACoeff;
        };
        vca(FirstIn(), copy->FirstIn());
        vca(FirstOut(), copy->FirstOut());
        copy->SetCaption(caption + " - copy");
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "Duplicate", E);
    }
    FFileName = file;
    SetCaption(caption);
    return copy;
}

bool TuRack::CopyRack() {
    const std::string file = GetFileName();
    const std::string caption = GetCaption();
    const bool ok = doSaveName(GetClipboardFilename(""), false);
    FFileName = file;
    SetCaption(caption);
    TraceToPanel(tarvo::Translate("trace_copy_clipboard"), false, tmTraceOnly);
    return ok;
}

// The pasted rack replaces the contents of this one without a question, but this rack's caption is
// kept over the one in the clipboard file.
bool TuRack::PasteRack() {
    const std::string clip = GetClipboardFilename("");
    if (!uFileExists(clip)) {
        TraceWarning(tarvo::Translate("warning_clipboard_empty"));
        return false;
    }
    const std::string caption = GetCaption();
    const bool ok = OpenName(clip, true);
    TraceToPanel(tarvo::Translate("trace_paste_clipboard"), false, tmTraceOnly);
    SetCaption(caption);
    return ok;
}

// ---- Export ---------------------------------------------------------------------------

std::string TuRack::doExport(const std::string& ADir, bool AExportPatches, bool AExportMedia,
                             bool AExportUser) {
    const std::string caption = GetCaption();
    std::string file;
    try {
        ExportInfo(ADir);
        ExportPatchInfo(ADir);
        // The caption names the file but never leaves the chosen folder.
        file = ADir + "/" + SafeDocumentFileName(DisplayedCaption(), "rack") + ".rack";
        if (!SaveName(file)) file.clear();
        SetCaption(caption);
        if (AExportPatches) {
            std::error_code ec;
            // The error code overload reports a failure in ec instead of throwing, so an existing
            // or uncreatable folder does not end the export here.
            std::filesystem::create_directories(ADir + "/Patches/", ec);
            ExportPatches(ADir + "/Patches/", ADir, AExportMedia, AExportUser);
        } else if (AExportMedia) {
            // Media are exported directly only when patches are not; otherwise the flag is handed
            // on to each patch's own export.
            ExportMedias(ADir);
        }
        DocumentInfoLine(tarvo::Translate("trace_export_done") + " " + caption);
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "doExport", caption, E);
        file.clear();
    }
    return file;
}

void TuRack::ExportPatchInfo(const std::string& ADir) {
    for (TuPatch* p : Patches)
        p->ExportInfo(ADir);
}

void TuRack::ExportMedias(const std::string& ADir) {
    for (TuPatch* p : Patches)
        for (int32_t i = 0; i < p->TabModulesLength(); ++i)
            if (TuModule* m = p->findModuleByIndex(i)) m->ExportMedia(ADir);
}

void TuRack::ExportPatches(const std::string& ADir, const std::string& AMediaDir, bool AExportMedia,
                           bool /*AExportUser*/) {
    for (size_t i = 0; i < Patches.size(); ++i) {
        // The index starts at 0 and makes the suffix differ for each patch, such as " (Drums-0)"
        // and " (Drums-1)", so patches with the same caption stay apart.
        const std::string suffix =
            " (" + SafeDocumentFileName(DisplayedCaption(), "rack") + "-" + std::to_string(i) + ")";
        Patches[i]->doExport(ADir, AMediaDir, suffix, AExportMedia);
    }
}

} // namespace tarvo
