#pragma once
// The synchro a module follows (GetSynchro): the local synchro installed on
// its patch, else the one of the patch that holds it (a sub-patch or
// procedure), up to the master synchro. A module fetches it again at the start
// of every block and lets it go at the end of the block, so a private synchro
// is never kept by a module that its owner outlived.
#include <memory>

namespace tarvo {

class TuModule;
class TuSynchroPanel;
class TuSwitch;
class TuFader;

// The synchro a module follows for one block (or one call): Sync is null only
// when no master synchro is installed.
struct TSynchroRef {
    std::shared_ptr<TuSynchroPanel> Hold; // keeps a private synchro alive
    TuSynchroPanel* Sync = nullptr;
    TuSynchroPanel* operator->() const { return Sync; }
    explicit operator bool() const { return Sync != nullptr; }
};
// Any thread.
TSynchroRef GetSynchro(const TuModule& M);
// The synchro's trigger led is lit in this block.
bool SynchroLedOn(const TuSwitch* S);
// The synchro's control value (0 for a missing control).
float SynchroValue(const TuFader* F);

} // namespace tarvo
