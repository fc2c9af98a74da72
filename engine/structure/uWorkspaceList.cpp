#include "engine/structure/uWorkspaceList.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <unordered_set>
#include <utility>

#include "core/base/uEngineFormat.h"
#include "core/base/uFloatingPoint.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchProcessor.h"
#include "engine/structure/uBusRegistry.h"
#include "engine/structure/uRack.h"

namespace tarvo {

namespace {

// Racks a group holds when the setup gives no number.
constexpr int32_t DefaultMaxThreads = 64;
// The wait for a group while break points hold a patch (in effect without limit).
constexpr int64_t BreakPointWaitMs = 2147483647;
// How often that wait looks again.
constexpr uint32_t BreakPointSliceMs = 100;
// The dearest wake-up taken into the measure.
constexpr double MaxWakeCostSampleUs = 1000;

bool BreakPointActive() {
    const TModuleRefList* list = TarvoSettings.BreakPointsList;
    return list && list->Count() > 0;
}

} // namespace

TuWorkspaceList::TuWorkspaceList() = default;

TuWorkspaceList::~TuWorkspaceList() {
    DestroyWorkspaces();
}

void TuWorkspaceList::CreateWorkspaces() {
    if (!mainWorkspace) mainWorkspace = new TuWorkspace_panel(nullptr, this, 0, "tarvo");
    if (!additionalWorkspace && !KioskPolicy.ModeNoMultiWkp.IsOn()) {
        additionalWorkspace = new TuWorkspace_panel(nullptr, this, 1, "");
        additionalWorkspace->IgnoredInTarvoObjectsList = true;
    }
    needCalcProcessOrder = true;
    TraceLog("Workspace Panel created", false);
}

void TuWorkspaceList::DestroyWorkspaces() {
    try {
        ClearLists();
        delete std::exchange(additionalWorkspace, nullptr);
        delete std::exchange(mainWorkspace, nullptr);
    } catch (const std::exception& E) {
        TraceExceptionProc("DestroyWorkspaces", E);
    }
}

// ---- The block ------------------------------------------------------------------------

void TuWorkspaceList::Process() {
    // Before any rack runs, the named buses show what was written in the last block.
    PrepareBusesForBlock();
    const bool grid = !KioskPolicy.ModeNoGrid.IsOn();
    if (grid) {
        if (TModuleRefList* l = TarvoSettings.AllActiveGridElementsList) l->Clear();
        TarvoSettings.isFadingGrid = false;
        for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
            if (w && !w->IsLoading && w->GridPanel) w->GridPanel->ProcessGrid();
    }
    // A new "max number of threads" splits the groups anew.
    if (MaxGroupSize() != FOrderGroupSize) needCalcProcessOrder = true;
    if (needCalcProcessOrder && TarvoSettings.StartupLoadingDone) CalcProcessOrder();
    FBlockWorkUs = 0;
    for (const TRackGroup& g : CalcOrderList)
        for (const TuRack* r : g)
            FBlockWorkUs += r->WorkUs();
    for (size_t i = 0; i < CalcOrderList.size(); ++i) {
        const uint64_t version = FOrderVersion;
        if (!CalcOrderList[i].empty()) RunGroup(CalcOrderList[i]);
        // Racks removed while a break point let go of the audio lock: the
        // rest of this block's groups are gone with them.
        if (FOrderVersion != version) break;
    }
    ProcessRecorder();
    FProcessCounter = FProcessCounter + 1;
    if (grid && TarvoSettings.isFadingGrid != TarvoSettings.OldIsFadingGrid) {
        TarvoSettings.OldIsFadingGrid = bool(TarvoSettings.isFadingGrid);
        if (GridFadingChanged) GridFadingChanged(TarvoSettings.isFadingGrid);
    }
}

void TuWorkspaceList::RunGroup(const TRackGroup& AGroup) {
    using Clock = std::chrono::steady_clock;
    // Input strips run here, before any rack of the group starts.
    for (TuRack* r : AGroup)
        for (auto& s : r->InDevices) {
            s->ClearVuMeters();
            s->Process();
        }
    const uint32_t n = uint32_t(AGroup.size());
    const uint32_t gen = ThreadCounter.Start(n);
    const bool breakPoint = BreakPointActive();
    const auto start = Clock::now();
    for (TuRack* r : AGroup)
        r->ArmClaim();
    // The order never makes a group larger than one offer holds.
    Claims.Offer(AGroup.data(), n, gen);
    // A patch held at a break point must not hold the engine thread, which
    // keeps the audio lock; the main thread serves the user interface.
    const bool engineRuns = !breakPoint && !IsMainThread();
    if (!engineRuns) {
        Pool.WakeAll();
    } else if (const uint32_t wake = std::min(WorkersFor(AGroup), Pool.Size()); wake > 0) {
        const auto t = Clock::now();
        Pool.Wake(wake);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t).count() / wake;
        // A wake-up seen far dearer was the engine thread being preempted.
        FWakeCostUs += (std::min(us, MaxWakeCostSampleUs) - FWakeCostUs) / 8;
    }
    double slowestUs = 0;
    TuRack* slowest = engineRuns ? RunOwnShare(slowestUs) : nullptr;
    const uint64_t version = FOrderVersion;
    bool done;
    uint32_t spentMs = 0;
    if (breakPoint) {
        done = WaitForGroupAtBreakPoint();
    } else {
        spentMs =
            uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        done = ThreadCounter.WaitFor(spentMs >= GroupTimeOutMs ? 0 : GroupTimeOutMs - spentMs);
    }
    // The order may have gone with a rack removed while a break point let go
    // of the audio lock; such a rack was run before it went.
    if (FOrderVersion != version) return;
    if (!done) {
        // Racks nobody claimed in time are not run in this block.
        for (uint32_t i = Claims.Withdraw(); i < n; ++i)
            AGroup[i]->DisarmClaim();
        if (!breakPoint) ReportDropOut(AGroup, gen);
    } else if (spentMs >= GroupTimeOutMs) {
        ReportDropOut(AGroup, gen, slowest);
    }
}

uint32_t TuWorkspaceList::WorkersFor(const TRackGroup& AGroup) const {
    double work = 0;
    for (const TuRack* r : AGroup)
        work += r->WorkUs();
    double budget = EngineFormatValues.TickCountIncrement * 1000 * RackShareOfBlock;
    // Each group may take its share of what the racks of the whole block take.
    if (FBlockWorkUs > work) budget *= work / FBlockWorkUs;
    return WorkersToWake(work, FWakeCostUs, uint32_t(AGroup.size()), budget);
}

TuRack* TuWorkspaceList::RunOwnShare(double& ASlowestUs) {
    // The racks run as on the workers, where denormals are flushed. The
    // audio lock is held here: a break point set since the group began is
    // passed, not waited at.
    TDenormalsFlushedScope flush;
    TBreakPointsPassedScope passed;
    TuRack* slowest = nullptr;
    uint32_t gen = 0;
    while (TuRack* r = Claims.Claim(gen))
        if (const double us = r->RunClaimed(&ThreadCounter, gen); us > ASlowestUs)
            slowest = r, ASlowestUs = us;
    return slowest;
}

bool TuWorkspaceList::WaitForGroupAtBreakPoint() {
    // A patch held at a break point waits for the user; the device and
    // block-size changes must not wait with it.
    const auto start = std::chrono::steady_clock::now();
    UnLock(Lockers.MainAudioLock);
    bool done;
    while (!(done = ThreadCounter.WaitFor(BreakPointSliceMs)))
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(BreakPointWaitMs)) break;
    Lock(Lockers.MainAudioLock, nullptr);
    return done;
}

void TuWorkspaceList::ReportDropOut(const TRackGroup& ALateGroup, uint32_t AGeneration,
                                    const TuRack* AOverran) {
    FDropOuts.fetch_add(1, std::memory_order_relaxed);
    std::string text;
    TuPatch* patch = nullptr;
    for (const TRackGroup& g : CalcOrderList)
        for (TuRack* r : g) {
            const int64_t id = r->CurrentProcessRackID;
            if (id == 0) continue;
            patch = r->FindPatchById(id);
            if (patch) {
                text = " rack: " + r->GetCaption() + " patch: " + patch->GetCaption();
                break;
            }
        }
    // A late rack that is between patches (waiting for its patch threads or
    // running its output strips) is still named.
    if (text.empty())
        for (TuRack* r : ALateGroup)
            if (r->DoneGeneration() != AGeneration) {
                text = " rack: " + r->GetCaption();
                break;
            }
    if (text.empty() && AOverran) text = " rack: " + AOverran->GetCaption();
    const std::string message = Translate("error_audio_dropout");
    TraceError(message + text, false);
    if (patch) TraceError("processException " + patch->GetCaption() + ": " + message, false);
}

// ---- Process order --------------------------------------------------------------------

void TuWorkspaceList::ClearLists() {
    CalcOrderList.clear();
    FOrderVersion = FOrderVersion + 1;
}

void TuWorkspaceList::CalcProcessOrderStart() {
    MaxCalcOrder = 0;
    ClearLists();
}

uint32_t TuWorkspaceList::MaxGroupSize() {
    const int32_t setting = TarvoSettings.MaxThreads;
    return std::min(setting > 0 ? uint32_t(setting) : uint32_t(DefaultMaxThreads), TuRackClaims::Capacity);
}

void TuWorkspaceList::CalcProcessOrder() {
    // Cleared first: a request made while the order is built is kept for the next block.
    needCalcProcessOrder = false;
    FOrderGroupSize = MaxGroupSize();
    CalcProcessOrderStart();
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w && !w->IsLoading) CalcProcessOrderContinue(w);
    // As many workers as the largest group has racks: each rack of a group
    // may run at once, and no worker sleeps for nothing.
    size_t largest = 0;
    for (const TRackGroup& g : CalcOrderList)
        largest = std::max(largest, g.size());
    Pool.Resize(uint32_t(largest));
    const std::unordered_set<const TuRack*> inOrder = [this] {
        std::unordered_set<const TuRack*> s;
        for (const TRackGroup& g : CalcOrderList)
            s.insert(g.begin(), g.end());
        return s;
    }();
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w)
            for (TuRack* r : w->Racks()) {
                if (inOrder.count(r)) continue;
                // A rack that no longer runs (the main switch off, the rack
                // off) shows silence, not the level of its last block. A rack
                // still finishing a block elsewhere keeps its lock: its meters
                // are left to it.
                if (r->TryLockRack()) {
                    r->ClearAllBeforeDisable();
                    r->unLockRack();
                }
            }
}

void TuWorkspaceList::CalcProcessOrderContinue(TuWorkspace_panel* AWorkspace) {
    const std::vector<TuRack*>& racks = AWorkspace->Racks();
    const int32_t n = int32_t(racks.size());
    for (TuRack* r : racks)
        r->ProcessOrder = 0;
    // One pass, from the last rack up: a rack that feeds another goes deeper.
    for (int32_t p = n - 1; p >= 0; --p) {
        TuRack* P = racks[size_t(p)];
        if (!P->isOn() || P->allIsOFF() || P->IsIgnored()) continue;
        for (int32_t q = n - 1; q >= 0; --q) {
            TuRack* Q = racks[size_t(q)];
            if (!Q->isOn()) continue;
            auto raiseIfTaken = [&](const TObject* source) {
                for (auto& s : P->InDevices)
                    if (s->IsInListAndActive(source)) {
                        Q->ProcessOrder = std::max(Q->ProcessOrder, P->ProcessOrder + 1);
                        MaxCalcOrder = std::max(MaxCalcOrder, Q->ProcessOrder);
                    }
            };
            raiseIfTaken(Q);
            for (const TuPatch* pt : Q->Patches)
                raiseIfTaken(pt);
        }
    }
    for (TuRack* r : racks)
        if (r->CalculatedAtTheEnd() && r->isOn() && !r->IsIgnored()) r->ProcessOrder = -1;
    const int32_t maxThreads = int32_t(FOrderGroupSize);
    for (int32_t d = MaxCalcOrder; d >= -1; --d) {
        TRackGroup group;
        for (TuRack* r : racks) {
            if (r->ProcessOrder != d || !r->isOn() || r->IsIgnored()) continue;
            group.push_back(r);
            if (int32_t(group.size()) == maxThreads) {
                CalcOrderList.push_back(std::move(group));
                group.clear();
            }
        }
        if (!group.empty()) CalcOrderList.push_back(std::move(group));
    }
}

// ---- Steps of the other workspace parts -----------------------------------------------

void TuWorkspaceList::ProcessDMXInitial() {
    if (KioskPolicy.ModeNoLight.IsOn()) return;
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w && w->DMXPanel) w->DMXPanel->ProcessInitial();
}

bool TuWorkspaceList::AdvanceLightFrameClock(double AMs) {
    const double period = 1000.0 / std::clamp<int32_t>(LightPolicy.LightSpeedFPS, 1, 200);
    const double t = LightPolicy.LightFPScpt + AMs;
    LightPolicy.LightFPScpt = t > period ? 0.0 : t;
    return t > period;
}

void TuWorkspaceList::ProcessDMXFinal() {
    if (KioskPolicy.ModeNoLight.IsOn()) return;
    AdvanceLightFrameClock(EngineFormatValues.TickCountIncrement);
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w && w->DMXPanel) w->DMXPanel->ProcessFinal();
}

void TuWorkspaceList::ProcessPixelMapperTokens() {
    if (KioskPolicy.ModeNoLight.IsOn()) return;
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w && w->DMXPanel) w->DMXPanel->ProcessPixelMapperTokens();
}

void TuWorkspaceList::DMXnbPlotsChanged() {
    if (KioskPolicy.ModeNoLight.IsOn()) return;
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w && w->DMXPanel) w->DMXPanel->nbPlotsChanged();
}

void TuWorkspaceList::ProcessModularWireManager() {
    if (KioskPolicy.ModeNoModular.IsOn()) return;
    if ((mainWorkspace && mainWorkspace->IsLoading) ||
        (additionalWorkspace && additionalWorkspace->IsLoading))
        return;
    try {
        TuWorkspaceModularStep* first = nullptr;
        for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
            if (!first && w && w->ModularWireManager) first = w->ModularWireManager;
        if (!first) return;
        first->PreProcessAll();
        if (mainWorkspace && mainWorkspace->ModularWireManager) mainWorkspace->ModularWireManager->Process();
        if (!KioskPolicy.ModeNoMultiWkp.IsOn() && additionalWorkspace &&
            additionalWorkspace->ModularWireManager)
            additionalWorkspace->ModularWireManager->Process();
        first->PostProcessAll();
    } catch (const std::exception& E) {
        TraceExceptionProcArg("ProcessModularWireManager", "TuWorkspaceList", E);
    }
}

void TuWorkspaceList::MasterTempoChanged() {
    if (KioskPolicy.ModeNoGrid.IsOn()) return;
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w && w->GridPanel) w->GridPanel->MasterTempoChanged();
}

void TuWorkspaceList::SetJustActivated() {
    FProcessCounter = 0;
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w) w->SetJustActivated();
}

void TuWorkspaceList::RetreivePatchDevicesByCaptions(const std::string& ACaption, TuPatch* APatch) {
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w)
            for (TuRack* r : w->Racks())
                r->RetreiveRackPatchDevicesByCaptions(ACaption, APatch, nullptr);
}

void TuWorkspaceList::UpdateDevicesList() {
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w) w->UpdateDevicesList();
}

void TuWorkspaceList::SetBlocSize(int32_t ASize) {
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w) w->SetBlocSize(ASize);
}

void TuWorkspaceList::SetSampleRate(double ARate) {
    for (TuWorkspace_panel* w : {mainWorkspace, additionalWorkspace})
        if (w) w->SetSamplerate(ARate);
}

} // namespace tarvo
