#pragma once
// TuPatchRackIntf: what a patch's control panel asks of the rack that holds
// the patch. The rack (engine/structure) implements it; the patch keeps its
// rack as a control (TuPatch::FParentRack) and finds this interface on it.
// Main thread only.
#include <cstdint>

namespace tarvo {

class TuPatch;

class TuPatchRackIntf {
  public:
    virtual ~TuPatchRackIntf() = default;
    // A copy of APatch right after it; null on failure.
    virtual TuPatch* DuplicatePatch(TuPatch* APatch) = 0;
    // A new empty patch at the end; null on failure.
    virtual TuPatch* AddNewPatch() = 0;
    // Takes APatch out (unless ANoPrompt, asked first); false when declined.
    virtual bool RemovePatch(TuPatch* APatch, bool ANoPrompt) = 0;
    // Moves ATarg to the index of ASrc.
    virtual void MoveBefore(TuPatch* ASrc, TuPatch* ATarg) = 0;
    // Unplugs the panel-level cords of APatch (unless the kiosk mode has none).
    virtual void ClearAllWiresOf(TuPatch* APatch) = 0;
    // A patch was switched on or off: renumber and recompute the processing order.
    virtual void PatchEnabledChanged() = 0;
};

} // namespace tarvo
