#pragma once
// TPatchSynchroSlot: the synchro that a local synchro module installs on its
// patch. The synchro layer sits above the module base, so the slot names the
// synchro by a forward declaration only; the modules that follow a synchro
// look it up through their patch and its parents (modules/generators).
//
// The slot holds a counted reference: the private synchro is freed only once
// neither its module nor a block that fetched it holds it any more. Loads and
// stores are atomic, so the block thread may publish or clear it while other
// threads read it.
#include <atomic>
#include <memory>

#include "core/base/uAtomicShared.h"

namespace tarvo {

class TuSynchroPanel;

class TPatchSynchroSlot {
  public:
    std::shared_ptr<TuSynchroPanel> Load() const { return FSync.load(std::memory_order_acquire); }
    void Store(std::shared_ptr<TuSynchroPanel> S) { FSync.store(std::move(S), std::memory_order_release); }
    // Clears the slot when it holds S; true when it did.
    bool ClearIf(const std::shared_ptr<TuSynchroPanel>& S) {
        std::shared_ptr<TuSynchroPanel> expected = S;
        return FSync.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
    // Whether the slot holds S (no reference taken beyond the test).
    bool Holds(const TuSynchroPanel* S) const { return Load().get() == S; }

  private:
    TAtomicShared<TuSynchroPanel> FSync;
};

} // namespace tarvo
