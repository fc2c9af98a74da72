/*
 * Runs one engine block of a rack: its patches first, then its output strips. A block enters
 * through doProcess or RunClaimed and reaches RunBlock, which only tries the rack lock, refreshes
 * the patch orders when they are flagged, hands the patches to ProcessPatches and then moves the
 * stop countdown on. Code that changes the patch or strip lists takes MainAudioLock first and the
 * rack lock second, so a new edit has to keep that order. Changes that matter to the order of
 * patches or racks mostly raise a flag, and the work is done later. The remaining methods pass a
 * call on to the strips or patches.
 */
#include "engine/structure/uRack.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uDropReport.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uWorkspaceList.h"

namespace tarvo {

namespace {

// Busy rack locks of every rack, traced at most once a second.
TuDropReport& LockSkips() {
    // Built at the first busy lock; the initialisation of a function-local static is thread-safe,
    // which matters because several rack threads may get here together.
    static TuDropReport r("rack lock busy, rack blocks skipped");
    return r;
}

// A patch switched off still counts while its stop countdown runs, so the neighbour searches keep
// finding it as it fades out.
bool Running(const TuPatch* P) {
    return P->PanelEnabled() || P->AboutToStop > 0;
}

} // namespace

TuRack::TuRack(TuComponent* AOwner, TuWorkspace_panel* AWorkspace)
    : TuPanel(AOwner, 0, 0, 200, 400), FWorkspace(AWorkspace) {
    FCaption = "rack";
    CanEditSettings = LongBoolTrue;
    // A rack takes part in its workspace's presets unless its settings say otherwise.
    SavedInPreset = HasSaveInPresetOptions = HasFadePresetOptions = LongBoolTrue;
    FParentWorkspace = AWorkspace;
    // Dragged onto another rack, it takes that rack's place.
    CanDrag = CanDropSwap = LongBoolTrue;
    CreateLocker(rackLocker, this, "RackLocker");
    // The lock has to exist before this call, because AddPatch takes it.
    AddPatch();
    if (!KioskPolicy.ModeNoPreset.IsOn()) {
        // Hidden until the header's preset switch shows it: its strip waits.
        FPresets = new TuPresetPanel(this, 0, 0, 200, 33, nullptr, false, true);
        FPresets->Target = this;
        FPresets->SetCanShow(false);
        FPresets->SetVisible(false);
        PresetPanel = FPresets;
    }
    // The header's buttons; the preset switch shows and hides the rack's preset strip.
    CanReduce = LongBoolTrue;
    SetToolBarSet(StandardToolBar());
}

void TuRack::clearAllWires() {
    for (TuPatch* p : Patches)
        ClearAllWiresOf(p);
}

void TuRack::ClearAllWiresOf(TuPatch* APatch) {
    // The clearing is a callable held by the document services and may be unset; the call then
    // does nothing, as it does for a null or destroyed patch.
    const auto& clear = DocumentServices().ClearModularWires;
    if (KioskPolicy.ModeNoModular.IsOn() || !clear || !APatch || APatch->IsDestroyed()) return;
    clear(APatch);
}

TuRack::~TuRack() {
    BeforeDestruction();
    try {
        clearAllWires();
    } catch (const std::exception&) {
        // The rack goes whatever its cords did.
    }
    // A block of the rack may have been claimed by another thread (or not yet
    // claimed, while a break point holds the group): it ends first.
    while (FArmedClaims.load(std::memory_order_seq_cst) > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Patches holds raw pointers that the rack owns, so they are deleted by hand; clearing the two
    // strip vectors frees the strips through their unique_ptr. A strip's destructor therefore runs
    // when the patches are already gone. The lock goes last.
    for (TuPatch* p : Patches)
        delete p;
    Patches.clear();
    InDevices.clear();
    OutDevices.clear();
    FreeLocker(rackLocker);
}

// ---- The block ------------------------------------------------------------------------

double TuRack::RunClaimed(TuGroupCompletion* AGroup, uint32_t AGeneration) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // RunBlock tells the group before it returns, so the group's waiter may move on while this
    // thread still has FWorkUs to write. The armed claim is what holds the destructor back until
    // DisarmClaim.
    RunBlock(AGroup, AGeneration);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    // Only the thread that claimed the block writes it.
    const double before = FWorkUs.load(std::memory_order_relaxed);
    // A moving average in which a new block weighs one eighth: with 80 stored and a block of 160,
    // the result is 80 + 80 / 8 = 90. The first time is stored as it is. Skipped blocks are timed
    // too and pull the value down.
    FWorkUs.store(before > 0 ? before + (us - before) / 8 : us, std::memory_order_relaxed);
    // The last touch of the rack: once disarmed it may be destroyed.
    DisarmClaim();
    return us;
}

void TuRack::ProcessPatches() {
    if (BlockCalculationMode.load(std::memory_order_relaxed) == trcmThreads) {
        // Each callback carries the number of this Start, so a patch that finishes after the wait
        // was given up reports under the old generation and not under that of the next block.
        const uint32_t gen = ThreadCounter.Start(uint32_t(Patches.size()));
        // Two words: kept inside the callback object, nothing is allocated.
        for (TuPatch* p : Patches)
            p->ProcessThreadedFast([this, gen] { ThreadCounter.Done(gen); });
        // The wait is bounded: when it runs out, the timeout is traced and the block goes on to
        // the output strips without the late patches.
        if (!ThreadCounter.WaitFor(PatchThreadsTimeOutMs)) doTraceErrorTimeOut();
        return;
    }
    // The series and the parallel mode run alike inside the rack.
    for (TuPatch* p : Patches) {
        // Holds the UID of a patch, whatever the name suggests. The threads branch above does not
        // set it.
        CurrentProcessRackID = p->UID();
        p->Process(false);
        CurrentProcessRackID = 0;
    }
}

void TuRack::RunBlock(TuGroupCompletion* group, uint32_t gen) {
    // The exchange tests and sets in one step, so of two threads arriving together only one reads
    // false and enters.
    if (FInBlock.exchange(true, std::memory_order_acquire)) {
        // Another thread still runs a block of the rack that its group gave up
        // on: this block is skipped, as with a busy rack lock.
        FSkippedBlocks.fetch_add(1, std::memory_order_relaxed);
        LockSkips().Add();
        LockSkips().Report(EngineClockMs);
        // The group still has to hear from this rack, or its waiter would wait for a block that
        // never runs. The block counter, the stop countdown and FDoneGeneration are left to the
        // thread that is inside.
        if (group) group->Done(gen);
        return;
    }
    // A loading rack or a busy lock skips the work but not what follows: the block is still
    // counted, the countdown still moves and the group is still told.
    if (!Loading) {
        if (TryLockRack()) {
            GuardedStep("TuRack.doProcess", [&] {
                if (needUpdatePatchesOrders) {
                    doUpdatePatchesOrders();
                    needUpdatePatchesOrders = false;
                }
                for (auto& s : OutDevices)
                    s->ClearVuMeters();
                // Stamped before the enabled test, so isRunning says that the rack is being given
                // blocks, not that its patches were processed.
                lastEngineCount = uint64_t(TarvoSettings.EngineCount);
                BlockCalculationMode.store(CalculationMode.load(), std::memory_order_relaxed);
                // SetEnabled(false) sets the countdown to 3. The blocks that find 3 and 2 still
                // process the patches so they can fade out; the block that finds 1 processes
                // nothing and ends the stop below.
                if (GetEnabled() || AboutToStop >= 2) {
                    ProcessPatches();
                    for (auto& s : OutDevices)
                        s->Process();
                }
            });
            // Repeated here for a step left early, before ProcessPatches could clear the id
            // itself.
            CurrentProcessRackID = 0;
            unLockRack();
        } else {
            FSkippedBlocks.fetch_add(1, std::memory_order_relaxed);
            LockSkips().Add();
            LockSkips().Report(EngineClockMs);
        }
    }
    FProcessCounter.fetch_add(1, std::memory_order_relaxed);
    // The stop protocol: the block that brings the countdown to 0 ends the stop.
    int32_t left = AboutToStop;
    // A failed exchange reloads left, so if SetJustActivated sets the countdown to 0 meanwhile,
    // the loop ends with left at 0 and the stop is not carried out. After a success left keeps the
    // value before the decrement, which is why 1 below means that this block reached 0.
    while (left > 0 && !AboutToStop.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        SetNeedCalcProcessOrder();
        ClearAllBeforeDisable();
    }
    FDoneGeneration.store(gen, std::memory_order_release);
    // Cleared before the group is told: once the group is complete the next block may be offered
    // at once, and it would be skipped if it still found the flag set.
    FInBlock.store(false, std::memory_order_release);
    if (group) group->Done(gen);
}

void TuRack::doTraceErrorTimeOut() {
    TraceError(tarvo::Translate("error_rack_thread_timeout") + "/n" + GetCaption(), false);
}

void TuRack::LockRack() {
    Lock(rackLocker, this);
}

void TuRack::unLockRack() {
    UnLock(rackLocker);
}

bool TuRack::TryLockRack() {
    return TryLock(rackLocker, this);
}

// ---- State ----------------------------------------------------------------------------

void TuRack::SetNeedCalcProcessOrder() {
    // Only raises a flag on the workspace list. A rack without a workspace, or whose workspace has
    // no list, has nothing to flag.
    if (FWorkspace && FWorkspace->List()) FWorkspace->List()->needCalcProcessOrder = true;
}

bool TuRack::isOn() const {
    const bool mainOn = FWorkspace && FWorkspace->List() && FWorkspace->List()->MainSwitchOn;
    return (mainOn && GetEnabled()) || (AlwaysCalculated() && !TarvoSettings.LoadingOrSaving);
}

bool TuRack::IsIgnored() const {
    const TuList<int32_t>* l = TarvoSettings.IgnoredRacksNumberList;
    return l && l->IndexOf(RackOrder) >= 0;
}

bool TuRack::isRunning() const {
    const uint64_t now = TarvoSettings.EngineCount;
    // With the engine at 100, a stamp of 99 counts as running and 98 does not. The test for 0 is
    // needed because lastEngineCount also starts at 0, and a rack would otherwise seem to run
    // before the engine has counted a block.
    return now != 0 && now - lastEngineCount < 2;
}

bool TuRack::allIsOFF() const {
    return std::none_of(Patches.begin(), Patches.end(), [](const TuPatch* p) { return p->PanelEnabled(); });
}

// The qualified call uses TPatchModel's own test even if TuPatch overrides it. A rack with no
// patches counts as empty.
bool TuRack::IsEmpty() const {
    return std::all_of(Patches.begin(), Patches.end(),
                       [](const TuPatch* p) { return p->TPatchModel::IsEmpty(); });
}

void TuRack::SetEnabled(bool V) {
    // Without this return, a second switch-off would start the countdown at 3 again.
    if (V == GetEnabled()) return;
    if (V) {
        SetJustActivated();
        SetNeedCalcProcessOrder();
    } else {
        // The rack keeps running its patches while they fade out.
        for (TuPatch* p : Patches)
            if (p->PanelEnabled()) p->SetAboutToStop();
        // Set before the panel is disabled, so that no block finds the rack off with no countdown
        // running. The new process order is not asked for here but by RunBlock, once the countdown
        // has ended.
        AboutToStop = 3;
    }
    TuPanel::SetEnabled(V);
}

void TuRack::SetJustActivated() {
    // A counter of 0 is what JustActivated reports, until the next block raises it. Setting
    // AboutToStop to 0 calls off a stop still under way, so a rack switched back on in time does
    // not have its meters reset.
    FProcessCounter = 0;
    AboutToStop = 0;
    for (TuPatch* p : Patches)
        if (!p->IsDestroyed()) p->SetJustActivated();
}

void TuRack::SetAlwaysCalculated(bool V) {
    FAlwaysCalculated = V ? -1 : 0;
    SetNeedCalcProcessOrder();
}

void TuRack::SetCalculatedAtTheEnd(bool V) {
    FCalculatedAtTheEnd = V ? -1 : 0;
    SetNeedCalcProcessOrder();
}

// ---- Patches --------------------------------------------------------------------------

void TuRack::PatchListChanged() {
    // One counter serves all racks: if rack A takes 1 and rack B takes 2, the next change of A
    // takes 3. A stamp therefore never matches that of another rack, nor the 0 of a rack whose
    // list has not changed yet.
    static std::atomic<uint64_t> stamps{0};
    needUpdatePatchesOrders = true;
    FPatchListStamp.store(stamps.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

TuPatch* TuRack::AddPatch() {
    // Stays null when the patch cannot be built: the exception is traced, not passed on, so a
    // caller has to test the result. The patch is built before the locks are taken, which keeps
    // that time out of the engine's wait.
    TuPatch* p = nullptr;
    try {
        p = new TuPatch(nullptr, ptNormal);
        p->FParentRack = this;
        p->PatchOrder = int32_t(Patches.size());
        // The engine thread reads the list under MainAudioLock, the rack's block under the rack lock.
        TLockedScope main(Lockers.MainAudioLock);
        LockRack();
        Patches.push_back(p);
        PatchListChanged();
        unLockRack();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "AddPatch 2", E);
    }
    return p;
}

void TuRack::RemovePatch(TuPatch* APatch) {
    if (!APatch || APatch->IsDestroyed()) return;
    try {
        if (Patches.size() < 2) {
            if (PatchExists(APatch)) APatch->ClearPatch(); // a rack keeps one patch
            return;
        }
        bool found = false;
        {
            // The locks cover only the removal from the list. Clearing and deleting the patch come
            // after the scope, so the engine does not wait for them.
            TLockedScope main(Lockers.MainAudioLock);
            LockRack();
            auto it = std::find(Patches.begin(), Patches.end(), APatch);
            found = it != Patches.end();
            if (found) Patches.erase(it);
            PatchListChanged();
            unLockRack();
        }
        // A patch that is not in this rack's list is not the rack's to delete.
        if (!found) return;
        APatch->ClearPatch();
        delete APatch;
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "RemovePatch 3", E);
    }
}

bool TuRack::RemovePatch(TuPatch* APatch, bool ANoPrompt) {
    if (!APatch || APatch->IsDestroyed() || !PatchExists(APatch)) return false;
    if (!ANoPrompt && !APatch->TPatchModel::IsEmpty()) {
        if (!DocumentConfirm(tarvo::Translate("cmd_delete_patch") + " ?")) return false;
        // Kept in the trash, so that a deletion can be taken back.
        const std::string kept = uFileMoveToTrashName(
            "deleted", SafeDocumentFileName(APatch->GetCaption(), "patch"), PatchFileExt);
        // A failed save is only traced; the patch is removed all the same. An empty patch, or a
        // call with ANoPrompt, leaves no copy in the trash.
        if (!APatch->SavePatch(kept)) TraceWarning("patch not kept in the trash: " + APatch->GetCaption());
    }
    RemovePatch(APatch);
    return true;
}

void TuRack::MoveBefore(TuPatch* ASrc, TuPatch* ATarg) {
    {
        TLockedScope main(Lockers.MainAudioLock);
        LockRack();
        const int32_t i = GetPatchOrder(ASrc);
        const int32_t j = GetPatchOrder(ATarg);
        // ATarg lands before ASrc when it comes from the right and after it when it comes from the
        // left. In A B C D, ASrc B and ATarg D give A D B C, while ASrc C and ATarg A give B C A
        // D. Index i stays valid after the erase because it was at most size - 1.
        if (i >= 0 && j >= 0 && i != j) {
            Patches.erase(Patches.begin() + j);
            Patches.insert(Patches.begin() + i, ATarg);
        }
        unLockRack();
    }
    PatchListChanged();
}

bool TuRack::ClearRack(bool ANoPrompt) {
    if (!ANoPrompt && !IsEmpty() && !DocumentConfirm(tarvo::Translate("cmd_clear_rack") + " ?")) return false;
    ClearRack();
    return true;
}

void TuRack::ClearRack() {
    try {
        ClearDevices();
        // Has to follow ClearDevices, which would remove this default item as well.
        if (!OutDevices.empty()) OutDevices.front()->AddStereoOut();
        // The one-argument RemovePatch asks nothing and keeps no trash copy. It only empties a
        // last patch, so a loop that ran until the list was empty would never end.
        while (Patches.size() > 1)
            RemovePatch(Patches.front());
        if (!Patches.empty()) Patches.front()->ClearPatch();
        if (FPresets && IsLive(FPresets)) FPresets->ClearAll();
        SetFileName("");
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ClearRack", E);
    }
}

// Each patch gets the number of enabled patches before it that have audio (or video) outputs. With
// an enabled audio patch, a disabled one and another enabled audio patch, the audio orders are 0,
// 1, 1: the disabled patch gets a number but does not use it up. RunBlock calls this under the
// rack lock.
void TuRack::doUpdatePatchesOrders() {
    try {
        int32_t audio = 0, video = 0;
        for (size_t i = 0; i < Patches.size(); ++i) {
            TuPatch* p = Patches[i];
            p->PatchOrder = int32_t(i);
            p->CalcOrderAudio = audio;
            p->CalcOrderVideo = video;
            if (!p->PanelEnabled()) continue;
            if (p->PortCount(pkAudioOutPort) > 0) ++audio;
            if (p->PortCount(pkVideoOutPort) > 0) ++video;
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "doUpdatePatchOrder", E);
    }
}

int32_t TuRack::GetPatchOrder(const TuPatch* APatch) const {
    const auto it = std::find(Patches.begin(), Patches.end(), APatch);
    return it == Patches.end() ? -1 : int32_t(it - Patches.begin());
}

TuPatch* TuRack::FindPatchById(int64_t PatchID) const {
    for (TuPatch* p : Patches)
        if (p->UID() == PatchID) return p;
    return nullptr;
}

TuComponent* TuRack::FindCtrlById(int64_t CtrlID) const {
    for (TuPatch* p : Patches)
        if (TuComponent* c = p->FindCtrlById(CtrlID)) return c;
    return nullptr;
}

// Walks from AFrom in steps of AStep until a patch fits or the index leaves the list. A start
// outside the list, such as -1 when the first patch looks for a previous one, gives null at once.
TuPatch* TuRack::NeighbourPatch(int32_t AFrom, int32_t AStep, int32_t AKind) const {
    for (int32_t i = AFrom; i >= 0 && i < int32_t(Patches.size()); i += AStep) {
        TuPatch* p = Patches[size_t(i)];
        if (Running(p) && p->PortCount(TPortKind(AKind)) > 0) return p;
    }
    return nullptr;
}

TPatchNode* TuRack::GetPreviousMIDIOutModule(int32_t AOrder) const {
    TuPatch* p = NeighbourPatch(AOrder - 1, -1, pkMIDIOutPort);
    return p ? p->Port(pkMIDIOutPort, 1) : nullptr;
}

TPatchNode* TuRack::GetNextMIDIInModule(int32_t AOrder) const {
    TuPatch* p = NeighbourPatch(AOrder + 1, 1, pkMIDIInPort);
    return p ? p->Port(pkMIDIInPort, 1) : nullptr;
}

TPatchNode* TuRack::GetNextVideoInModule(int32_t ARackOrder, int32_t AVideoOrder) const {
    // The patch is chosen for having any video input; AVideoOrder is not weighed. If the nearest
    // one has a single input and number 2 is asked for, the search does not go on to a later
    // patch.
    TuPatch* p = NeighbourPatch(ARackOrder + 1, 1, pkVideoInPort);
    return p ? p->Port(pkVideoInPort, AVideoOrder) : nullptr;
}

// The maximum, not the sum: enabled patches with 2 and 6 outputs give 6, and no enabled patch
// gives 0. The test is GetEnabled, not the PanelEnabled used by the neighbour search.
int32_t TuRack::GetNbOutputs() const {
    int32_t n = 0;
    for (const TuPatch* p : Patches)
        if (p->GetEnabled()) n = std::max(n, p->PortCount(pkAudioOutPort));
    return n;
}

int32_t TuRack::GetNbInputs() const {
    int32_t n = 0;
    for (const TuPatch* p : Patches)
        if (p->GetEnabled()) n = std::max(n, p->PortCount(pkAudioInPort));
    return n;
}

// ---- Strips ---------------------------------------------------------------------------

void TuRack::AddInDevice(std::unique_ptr<TuRackStripIntf> AStrip) {
    TLockedScope main(Lockers.MainAudioLock);
    // Adding a strip may move the vector's storage, so no block may be walking the list meanwhile.
    LockRack();
    InDevices.push_back(std::move(AStrip));
    unLockRack();
    SetNeedCalcProcessOrder();
}

void TuRack::AddOutDevice(std::unique_ptr<TuRackStripIntf> AStrip) {
    TLockedScope main(Lockers.MainAudioLock);
    LockRack();
    OutDevices.push_back(std::move(AStrip));
    // Unlike AddInDevice, no new rack order is asked for here.
    unLockRack();
}

std::unique_ptr<TuRackStripIntf> TuRack::TakeStrip(const TuRackStripIntf* AStrip) {
    std::unique_ptr<TuRackStripIntf> taken;
    TLockedScope main(Lockers.MainAudioLock);
    LockRack();
    // The erase invalidates the iterator, hence the break; the test of taken then keeps the second
    // list from being searched. The strip is handed back alive, so it is the caller that decides
    // when it is destroyed.
    for (auto* list : {&InDevices, &OutDevices})
        for (auto it = list->begin(); it != list->end() && !taken; ++it)
            if (it->get() == AStrip) {
                taken = std::move(*it);
                list->erase(it);
                break;
            }
    unLockRack();
    if (taken) SetNeedCalcProcessOrder();
    return taken;
}

void TuRack::ClearAllBeforeDisable() {
    for (auto& s : InDevices)
        s->ClearAndResetVuMeters();
    for (auto& s : OutDevices)
        s->ClearAndResetVuMeters();
}

// Only the items of the strips go; the strips themselves stay in their lists.
void TuRack::ClearDevices() {
    for (auto& s : InDevices)
        s->ClearDevices();
    for (auto& s : OutDevices)
        s->ClearDevices();
    SetNeedCalcProcessOrder();
}

void TuRack::RemoveDevice(const TObject* ADevice, bool ARemoveFromList) {
    for (auto& s : InDevices)
        s->RemoveDevice(ADevice, ARemoveFromList);
    for (auto& s : OutDevices)
        s->RemoveDevice(ADevice, ARemoveFromList);
    SetNeedCalcProcessOrder();
}

void TuRack::RemoveDevicesOf(const std::unordered_set<const TObject*>& ADevices) {
    for (auto& s : InDevices)
        s->RemoveDevicesOf(ADevices);
    for (auto& s : OutDevices)
        s->RemoveDevicesOf(ADevices);
    SetNeedCalcProcessOrder();
}

void TuRack::RetreiveRackPatchDevicesByCaptions(const std::string& ACaption, TuPatch* APatch, TuRack* ARack) {
    if (IsDestroyed()) return;
    for (auto& s : InDevices)
        s->RetreiveRackPatchDevicesByCaptions(ACaption, APatch, ARack);
    for (auto& s : OutDevices)
        s->RetreiveRackPatchDevicesByCaptions(ACaption, APatch, ARack);
}

void TuRack::RetreiveRacksByCaptions(const TRacksNamed& ARacksNamed) {
    if (IsDestroyed()) return;
    for (auto& s : InDevices)
        s->RetreiveRacksByCaptions(ARacksNamed, this);
    for (auto& s : OutDevices)
        s->RetreiveRacksByCaptions(ARacksNamed, this);
}

void TuRack::CleanGridLineHeader(const TObject* AGridHeader) {
    for (auto& s : InDevices)
        s->CleanGridLineHeader(AGridHeader);
    SetNeedCalcProcessOrder();
}

void TuRack::AddLineHeaderDevice(TuControlBase* AGridHeader) {
    // With no input strip the line is dropped silently, and no new process order is asked for.
    if (InDevices.empty() || !AGridHeader) return;
    InDevices.front()->AddLineHeaderDevice(AGridHeader);
    SetNeedCalcProcessOrder();
}

void TuRack::RetreiveLineHeaderDeviceByUID(int64_t AUID, TuControlBase* AGridHeader) {
    if (IsDestroyed()) return;
    for (auto& s : InDevices)
        s->RetreiveLineHeaderDevicesByUID(AUID, AGridHeader);
    for (auto& s : OutDevices)
        s->RetreiveLineHeaderDevicesByUID(AUID, AGridHeader);
}

bool TuRack::DevicesExistsByUID(int64_t AUID) const {
    for (const auto& s : InDevices)
        if (s->DevicesExistsByUID(AUID)) return true;
    for (const auto& s : OutDevices)
        if (s->DevicesExistsByUID(AUID)) return true;
    return false;
}

// ---- Passed to every patch ------------------------------------------------------------

void TuRack::Randomize() {
    for (TuPatch* p : Patches)
        p->Randomize();
}

void TuRack::doReset() {
    for (TuPatch* p : Patches)
        p->doReset();
}

void TuRack::AllNotesOFF() {
    for (TuPatch* p : Patches)
        p->AllNotesOFF();
}

// The size is passed on and not kept, so AddPatch has none to give to a patch created later. The
// same goes for the sample rate below.
void TuRack::SetBlocSize(int32_t ASize) {
    for (TuPatch* p : Patches)
        p->SetBlocSize(ASize);
}

void TuRack::SetSamplerate(double ASampleRate) {
    for (TuPatch* p : Patches)
        p->SetSamplerate(ASampleRate);
}

} // namespace tarvo
