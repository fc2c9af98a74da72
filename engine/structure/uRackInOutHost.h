#pragma once
// TuRackStripHost: what a rack strip, its device items and the port modules of
// the rack's patches ask of the rack that holds them. The rack implements it;
// a strip without a host (an additional module's strip, or a strip under test)
// behaves as in a rack that has run for a while: unity grid coefficients,
// smoothing on, no lock.
//
// A patch finds its rack through TuModuleOwner::ParentRack(); RackHostOf turns
// that control into this interface (null when it is none). A TuRack is seen
// through MakeRackHost, which each of its strips holds.
//
// Threads: the coefficient, counter and mode queries are read on the engine,
// rack and patch threads every block and must neither block nor allocate. The
// patch list and the enabled state are changed on the main thread under the
// rack lock, so a rack or patch thread that holds it (or runs inside the
// rack's block) may read them.
#include <cstdint>
#include <memory>
#include <string>

#include "core/model/uLockers.h"

namespace tarvo {

class TuControlBase;
class TPatchNode;
class TuRackInOutPanel;
class TuRack;

class TuRackStripHost {
  public:
    virtual ~TuRackStripHost() = default;

    // The rack as a control: caption, id and liveness of an item's source.
    virtual TuControlBase* RackControl() = 0;
    // The first input and output strips (null while the rack has none).
    virtual TuRackInOutPanel* FirstInStrip() = 0;
    virtual TuRackInOutPanel* FirstOutStrip() = 0;
    // Patches run one after the other, each reading what the previous one left.
    virtual bool CalculatesInSerie() const = 0;
    // Multipliers the grid gives the whole rack.
    virtual float RackGridFadeCoeff() const { return 1.0f; }
    virtual float RackGridAudioVolumeCoeff() const { return 1.0f; }
    // Blocks the rack has processed since it was activated.
    virtual uint64_t RackProcessCounter() const = 0;
    bool RackJustActivated() const { return RackProcessCounter() == 0; }
    // The lock the rack's block step holds; changes of a strip's lists wait for it.
    virtual TuLocker*& RackLocker() = 0;
    // Largest number of audio input / output ports over the enabled patches.
    virtual int32_t GetNbInputs() = 0;
    virtual int32_t GetNbOutputs() = 0;
    // The rack's number in its workspace (from 1).
    virtual int32_t RackOrder() const = 0;
    // The first MIDI output (input) port of the nearest running patch before
    // (after) the patch of order AOrder that has one; null when none.
    virtual TPatchNode* GetPreviousMIDIOutModule(int32_t AOrder) const = 0;
    virtual TPatchNode* GetNextMIDIInModule(int32_t AOrder) const = 0;
    // The video input port AVideoOrder of the nearest running patch after
    // ARackOrder that has video inputs; null when none.
    virtual TPatchNode* GetNextVideoInModule(int32_t ARackOrder, int32_t AVideoOrder) const = 0;
    virtual bool RackEnabled() const = 0;
    virtual void SetRackEnabled(bool V) = 0;
    // The grid plays the rack: a preset leaves its on/off switch to the grid.
    bool RackInGrid() const { return false; }
    // The rack is being freed: nothing of it is laid out any more.
    virtual bool RackGoing() const { return false; }
    // Asks the workspace list to compute its process order again.
    virtual void NeedCalcProcessOrder() {}
};

// The host interface of a rack control (a TuRack reaches it through its
// strips), or null.
TuRackStripHost* RackHostOf(TuControlBase* ARack);
// The host of a TuRack's strips.
std::unique_ptr<TuRackStripHost> MakeRackHost(TuRack& ARack);

} // namespace tarvo
