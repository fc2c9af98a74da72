/*
 * Lets strips and port modules work with a rack through the TuRackStripHost interface instead of
 * TuRack itself. An adapter holds a reference to the rack and forwards each call to it, so it
 * keeps no copy of the rack's state. MakeRackHost builds the adapter, and RackHostOf goes the
 * other way, from a rack control back to the host its strips use.
 */
#include "engine/structure/uRackInOutHost.h"

#include "core/base/uCastCache.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"

namespace tarvo {

namespace {

// A TuRack as its strips and port modules see it.
class TuRackHostOfRack final : public TuRackStripHost {
  public:
    explicit TuRackHostOfRack(TuRack& ARack) : R(ARack) {}
    TuControlBase* RackControl() override { return &R; }
    TuRackInOutPanel* FirstInStrip() override { return First(R.InDevices); }
    TuRackInOutPanel* FirstOutStrip() override { return First(R.OutDevices); }
    bool CalculatesInSerie() const override { return R.BlockCalculationMode == trcmSerie; }
    float RackGridFadeCoeff() const override { return R.GridFadeCoeff; }
    float RackGridAudioVolumeCoeff() const override { return R.GridAudioVolumeCoeff; }
    uint64_t RackProcessCounter() const override { return R.FProcessCounter; }
    // Hands out the rack's pointer by reference, so a caller sees, and can change, the rack's own
    // locker.
    TuLocker*& RackLocker() override { return R.rackLocker; }
    int32_t GetNbInputs() override { return R.GetNbInputs(); }
    int32_t GetNbOutputs() override { return R.GetNbOutputs(); }
    int32_t RackOrder() const override { return R.RackOrder; }
    TPatchNode* GetPreviousMIDIOutModule(int32_t AOrder) const override {
        return R.GetPreviousMIDIOutModule(AOrder);
    }
    TPatchNode* GetNextMIDIInModule(int32_t AOrder) const override { return R.GetNextMIDIInModule(AOrder); }
    TPatchNode* GetNextVideoInModule(int32_t ARackOrder, int32_t AVideoOrder) const override {
        return R.GetNextVideoInModule(ARackOrder, AVideoOrder);
    }
    bool RackEnabled() const override { return R.GetEnabled(); }
    bool RackGoing() const override { return R.Going(); }
    void SetRackEnabled(bool V) override { R.SetEnabled(V); }
    // Only raises a flag on the workspace list; nothing is recalculated here, and a rack without a
    // workspace or list is left alone.
    void NeedCalcProcessOrder() override {
        if (R.Workspace() && R.Workspace()->List()) R.Workspace()->List()->needCalcProcessOrder = true;
    }

  private:
    // The rack keeps ownership; callers get a plain pointer, null when the list is empty or its
    // first entry is not a TuRackInOutPanel.
    static TuRackInOutPanel* First(const std::vector<std::unique_ptr<TuRackStripIntf>>& AList) {
        return AList.empty() ? nullptr : dynamic_cast<TuRackInOutPanel*>(AList.front().get());
    }
    TuRack& R;
};

} // namespace

// The adapter refers to ARack without owning it, so the rack must outlive it.
std::unique_ptr<TuRackStripHost> MakeRackHost(TuRack& ARack) {
    return std::make_unique<TuRackHostOfRack>(ARack);
}

// A control that is itself a host answers directly. A TuRack is not one, so its host is taken from
// its first panel strip, inputs before outputs; a rack with no such strip gives null.
TuRackStripHost* RackHostOf(TuControlBase* ARack) {
    if (!ARack) return nullptr;
    // Asked by every audio port module in every block: the casts are remembered.
    if (auto* h = CachedCast<TuRackStripHost>(ARack)) return h;
    auto* r = CachedCast<TuRack>(ARack);
    if (!r) return nullptr;
    for (auto* list : {&r->InDevices, &r->OutDevices})
        for (auto& s : *list)
            if (auto* strip = dynamic_cast<TuRackInOutPanel*>(s.get())) return strip->Host();
    return nullptr;
}

} // namespace tarvo
