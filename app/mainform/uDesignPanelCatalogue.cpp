// The rack container's catalogue commands: they fill an emptied workspace
// with every module type, every library patch or every modular rack, to check
// the module families and the library at once.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "app/mainform/uDesignPanel.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/editor/uPatchDebugCommands.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/utility/uHelpChecks.h"

namespace tarvo {

namespace {

// Pending interface work and posted messages, as a long command lets them run.
void Breathe() {
    ProcessMessages();
}

} // namespace

// The hook may be unset; when set it runs before the clearing, while the old racks still exist.
// SyncRacks comes after ClearAll because the container has to follow the workspace as it is once
// emptied.
void TuDesignPanel::BeginCatalogue() {
    if (OnBeforeCatalogue) OnBeforeCatalogue();
    if (IsLive(FWorkspace)) FWorkspace->ClearAll(true, false);
    SyncRacks();
}

// AFill gets the first patch of a fresh rack, so AddEmptyRack must deliver a rack that already
// holds one patch. The count AFill returns is dropped, and the layout runs even when no rack could
// be made.
void TuDesignPanel::CatalogueInOneRack(int32_t (*AFill)(TuPatch&)) {
    BeginCatalogue();
    if (TuRack* r = AddEmptyRack()) AFill(*r->Patches.front());
    doFullReorganize();
}

void TuDesignPanel::DebugCreateAllModules(bool AverifyHelp) {
    // The delivered user modules' help pages first, as the check asks.
    if (AverifyHelp)
        for (const std::string& m : VerifyUserModulesHelp(TarvoSettings.ApplicationPath))
            TraceWarning("user module without a help page: " + m);
    BeginCatalogue();
    // The filler takes a second argument, so this command cannot go through CatalogueInOneRack.
    // The tarvo:: prefix picks the free function; the bare name would find this method.
    if (TuRack* r = AddEmptyRack()) tarvo::DebugCreateAllModules(*r->Patches.front(), AverifyHelp);
    doFullReorganize();
}

void TuDesignPanel::DebugCreateAllDesignModules() {
    CatalogueInOneRack(&tarvo::DebugCreateAllDesignModules);
}

void TuDesignPanel::DebugCreateAllSimpleModules() {
    CatalogueInOneRack(&tarvo::DebugCreateAllSimpleModules);
}

void TuDesignPanel::DebugCreateAllScripts() {
    CatalogueInOneRack(&tarvo::DebugCreateAllScripts);
}

void TuDesignPanel::DebugCreateAllUserModules() {
    CatalogueInOneRack(&tarvo::DebugCreateAllUserModules);
}

void TuDesignPanel::DebugCreateAllSubPatches() {
    CatalogueInOneRack(&tarvo::DebugCreateAllSubPatches);
}

// Ten patches share a rack: with 23 files the racks hold 10, 10 and 3. The first file of each ten
// goes into the patch the new rack comes with, and the others each get an added one.
void TuDesignPanel::DebugCreateAllLibrary() {
    BeginCatalogue();
    TStringList files;
    uFileFindFilesStringList("*.pat", TarvoSettings.ApplicationPath + "/Contents/Resources/Library", files, true,
                             true);
    TuRack* rack = nullptr;
    for (size_t i = 0; i < files.size(); ++i) {
        TuPatch* p = nullptr;
        if (i % 10 == 0) {
            // The rack just filled is folded away when the next one starts, so the last rack stays
            // open.
            if (rack) rack->SetMinimized(true);
            rack = AddEmptyRack();
            if (!rack) return;
            // i is a multiple of ten here, so the racks take the cycled colours 0, 10, 20 and so
            // on.
            rack->SetQuickColor(GetCycledColor(int32_t(i)));
            rack->SetEnabled(false);
            p = rack->Patches.front();
        } else {
            p = rack->AddPatch();
        }
        // Without a patch this file is skipped and the next one is tried in the same rack.
        if (!p) continue;
        TraceToPanel("Open Patch : " + uFileExtractName(files[i]), false, tmTraceAndLog);
        p->openPatch(files[i]);
        Breathe();
        p->SetEnabled(true);
    }
    doFullReorganize();
}

void TuDesignPanel::DebugCreateAllModularRacks() {
    BeginCatalogue();
    TStringList files;
    uFileFindFilesStringList("*.rack", TarvoSettings.ApplicationPath + "/Contents/Resources/Library/6-Modular Racks",
                             files, true, true);
    for (size_t i = 0; i < files.size(); ++i) {
        // Unlike the patch catalogue, each file gets a rack of its own, so the colour index rises
        // by one per rack.
        TuRack* rack = AddEmptyRack();
        if (!rack) return;
        rack->SetQuickColor(GetCycledColor(int32_t(i)));
        rack->SetEnabled(false);
        TraceToPanel("Open Rack : " + uFileExtractName(files[i]), false, tmTraceAndLog);
        rack->OpenName(files[i], true);
        Breathe();
    }
    doFullReorganize();
}

// The refusal comes before BeginCatalogue, so a refused call leaves the workspace as it was. The
// run then goes down through the type numbers in batches of eleven, letting each batch live for
// about five seconds before the patch is cleared for the next.
void TuDesignPanel::DebugCreateAllRandomModules() {
    // A stress run of the engine: for the developers only, never on a stage.
    if (!ExpertPolicy.GodMode.IsOn() || KioskPolicy.State.IsOn()) {
        TraceWarning("random modules: god mode only, never in kiosk mode");
        return;
    }
    BeginCatalogue();
    TuRack* rack = AddEmptyRack();
    if (!rack) return;
    TuPatch& patch = *rack->Patches.front();
    static constexpr int32_t Skipped[] = {351, 122, 402, 121, 673, 505, 686, 798, 749};
    int32_t type = DebugLastModuleType;
    // The lower bound is tested once per batch, not per type. Starting at 20, the batches are 20
    // to 10, 9 to -1 and -2 to -12, and the run stops at -13.
    while (type >= -10 && !TarvoSettings.Quiting.IsOn()) {
        TraceLog("--", false);
        for (int32_t i = 0; i <= 10; ++i, --type) {
            // The loop header still advances i and type here, so a skipped type leaves its place
            // on the diagonal empty.
            if (std::find(std::begin(Skipped), std::end(Skipped), type) != std::end(Skipped)) continue;
            DebugCreateOneModuleAndConnectRandom(patch, type, 30.0f * float(i), 30.0f * float(i));
            Breathe();
        }
        // Nothing here switches the rack off again, so from the second batch on the modules are
        // created in an enabled rack.
        rack->SetEnabled(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
        // Messages are let through about every 10 ms, so the interface keeps answering during the
        // wait, and quitting ends it early.
        while (std::chrono::steady_clock::now() < end && !TarvoSettings.Quiting.IsOn()) {
            Breathe();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Breathe();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        patch.ClearPatch();
    }
    doFullReorganize();
}

} // namespace tarvo
