#pragma once
// TuWorkspaceList: owns the main and the additional workspace and runs their
// racks once per engine block. The racks are ordered by their dependencies (a
// rack that feeds another runs in an earlier group) into groups; the next group
// starts when every rack of the group has finished or GroupTimeOutMs has
// passed (a drop-out, reported with the rack still running).
//
// The racks of a group are offered to be claimed one by one (Claims): the
// engine thread claims and runs racks itself, and wakes only as many workers
// of the rack pool (Pool) as the group's measured work makes worth their
// wake-up cost; a woken worker claims what is left. A group's work is usually
// far shorter than waking a thread costs, and then the engine runs it alone.
// The engine waits (up to GroupTimeOutMs, counted from the group's start) only
// for the racks claimed by workers. With a break point set, or when the engine
// runs on the main thread, the engine runs no rack itself and wakes every
// worker. Groups are split at "max number of threads", and the pool holds as
// many workers as the largest group has racks: every rack of a group can run
// at once (a patch held at a break point holds only its worker), and a
// workspace of thousands of racks runs on that many threads.
//
// Threads: Process and the order computation run on the engine thread with
// MainAudioLock held (the caller takes it); DecThreadCounter on the workers;
// creation, destruction and the notifications on the main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/uDropReport.h"
#include "engine/structure/uRackPool.h"
#include "engine/structure/uRackScheduler.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

class TuPatch;
class TuRack;

using TRackGroup = std::vector<TuRack*>;

class TuWorkspaceList {
  public:
    TuWorkspaceList();
    ~TuWorkspaceList();
    TuWorkspaceList(const TuWorkspaceList&) = delete;
    TuWorkspaceList& operator=(const TuWorkspaceList&) = delete;

    // The main workspace, and the additional one unless the kiosk switch
    // "nomultiwkp" is on (main thread, once).
    void CreateWorkspaces();
    void DestroyWorkspaces();

    // One block of all racks; engine thread, MainAudioLock held. Real-time
    // safe except for the order rebuild it runs when asked for (or when "max
    // number of threads" changed), which also starts or ends workers when the
    // largest group changes size.
    void Process();
    // A rack of generation Gen has finished its block (workers).
    void DecThreadCounter(uint32_t Gen) { ThreadCounter.Done(Gen); }

    void CalcProcessOrder();
    void CalcProcessOrderStart();
    void CalcProcessOrderContinue(TuWorkspace_panel* AWorkspace);
    void ClearLists();

    void ProcessDMXInitial();
    void ProcessDMXFinal();
    // The light-frame clock (LightFPScpt): advanced by one block of AMs, set
    // to exactly 0 when it passes the light frame period (the final steps
    // then re-send the plots that always send). True when it wrapped.
    static bool AdvanceLightFrameClock(double AMs);
    void ProcessPixelMapperTokens();
    void DMXnbPlotsChanged();
    void ProcessModularWireManager();
    void MasterTempoChanged();

    // FProcessCounter to 0 and every rack just activated (transport on).
    void SetJustActivated();
    bool JustActivated() const { return FProcessCounter == 0; }
    void SetBlocSize(int32_t ASize);
    void SetSampleRate(double ARate);
    // The rack strips of both workspaces bind their items named ACaption to
    // APatch (a device patch just loaded or added), and items of gone devices anew.
    void RetreivePatchDevicesByCaptions(const std::string& ACaption, TuPatch* APatch);
    // UpdateDevicesList of both workspaces.
    void UpdateDevicesList();
    // The event recorder's playback step, once per block after the racks (the main form installs it).
    void ProcessRecorder() {
        if (RecorderStep) RecorderStep();
    }
    std::function<void()> RecorderStep;

    TuWorkspace_panel* mainWorkspace = nullptr;
    TuWorkspace_panel* additionalWorkspace = nullptr; // none with "nomultiwkp"
    std::vector<TRackGroup> CalcOrderList;            // engine thread
    std::atomic<bool> needCalcProcessOrder{true};
    // The running group's counter and end event (generations, so a late rack
    // never counts against a later group).
    TuGroupCompletion ThreadCounter;
    int32_t MaxCalcOrder = 0;
    std::atomic<uint64_t> FProcessCounter{0};
    // The engine's main switch; the app sets it with its transport.
    std::atomic<bool> MainSwitchOn{false};
    uint32_t GroupTimeOutMs = 500;
    // The running group's racks, for the engine thread and the workers.
    TuRackClaims Claims;
    // The workers that run racks beside the engine thread (after Claims and
    // ThreadCounter, which they use: they end first).
    TuRackPool Pool{Claims, ThreadCounter};
    // The number of racks a group holds at most: the setting "max number of
    // threads" (its default when unset), never past what one offer holds.
    static uint32_t MaxGroupSize();
    // What waking one worker costs the engine, smoothed over the last
    // wake-ups (a guess until the first).
    double WakeCostUs() const { return FWakeCostUs; }
    static constexpr double InitialWakeCostUs = 50;
    // The share of a block the racks may take before the engine wakes threads
    // to shorten them (the device and the other steps of the block need the rest).
    static constexpr double RackShareOfBlock = 0.5;
    // Told when a grid fade starts or ends (the information panel's cancel-fade item).
    void (*GridFadingChanged)(bool AFading) = nullptr;
    // Drop-outs reported since creation.
    uint64_t DropOuts() const { return FDropOuts.load(std::memory_order_relaxed); }

  private:
    void RunGroup(const TRackGroup& AGroup);
    // The number of workers to wake for AGroup when the engine takes part.
    uint32_t WorkersFor(const TRackGroup& AGroup) const;
    // Claims and runs racks of the running offer on the engine thread; returns
    // the slowest one (none when it ran none) and how long it took.
    TuRack* RunOwnShare(double& ASlowestUs);
    // True when the group finished.
    bool WaitForGroupAtBreakPoint();
    // A rack named when none is still running: one the engine ran past the time-out.
    void ReportDropOut(const TRackGroup& ALateGroup, uint32_t AGeneration, const TuRack* AOverran = nullptr);
    double FWakeCostUs = InitialWakeCostUs;
    double FBlockWorkUs = 0; // the smoothed work of every rack in the order
    std::atomic<uint64_t> FDropOuts{0};
    uint64_t FOrderVersion = 0; // changes with every rebuild of CalcOrderList
    uint32_t FOrderGroupSize = 0; // the MaxGroupSize the order was split at
};

} // namespace tarvo
