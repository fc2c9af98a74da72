#pragma once
// TuWorkspaceList: owns the main and the additional workspace and runs their
// racks once per engine block. The racks are ordered by their dependencies (a
// rack that feeds another runs in an earlier group) into groups; the racks of
// a group run at the same time, each on its rack thread (woken together
// through the group's wake gate), and the next group
// starts when every rack of the group has finished or GroupTimeOutMs has
// passed (a drop-out, reported with the rack still running).
//
// Threads: Process and the order computation run on the engine thread with
// MainAudioLock held (the caller takes it); DecThreadCounter on the rack
// threads; creation, destruction and the notifications on the main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/uDropReport.h"
#include "engine/structure/uRackScheduler.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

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
    // safe except for the order rebuild it runs when asked for.
    void Process();
    // A rack of generation Gen has finished its block (rack threads).
    void DecThreadCounter(uint32_t Gen) { ThreadCounter.Done(Gen); }

    void CalcProcessOrder();
    void CalcProcessOrderStart();
    void CalcProcessOrderContinue(TuWorkspace_panel* AWorkspace);
    void ClearLists();

    void ProcessDMXInitial();
    void ProcessDMXFinal();
    void ProcessPixelMapperTokens();
    void DMXnbPlotsChanged();
    void ProcessModularWireManager();
    void MasterTempoChanged();

    // FProcessCounter to 0 and every rack just activated (transport on).
    void SetJustActivated();
    bool JustActivated() const { return FProcessCounter == 0; }
    void SetBlocSize(int32_t ASize);
    void SetSampleRate(double ARate);
    void ProcessRecorder() {}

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
    // Told when a grid fade starts or ends (the information panel's cancel-fade item).
    void (*GridFadingChanged)(bool AFading) = nullptr;
    // Drop-outs reported since creation.
    uint64_t DropOuts() const { return FDropOuts.load(std::memory_order_relaxed); }

  private:
    void RunGroup(const TRackGroup& AGroup, size_t AIndex);
    void WaitForGroupAtBreakPoint();
    void ReportDropOut(const TRackGroup& ALateGroup, uint32_t AGeneration);
    std::atomic<uint64_t> FDropOuts{0};
    uint64_t FOrderVersion = 0; // changes with every rebuild of CalcOrderList
};

} // namespace tarvo
