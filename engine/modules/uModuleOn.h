#pragma once
// Whether module AModule runs this block (TuModule::IsOn) with its patch,
// APatch (TuModule::Patch()), looked up by the caller: a block that needs
// the patch for more than this looks it up once.
//
// A module is off when its own on/off control is off (read every call, so a
// wire switching it takes effect at once), or when its patch's control panel
// or rack is disabled. A patch running its block on this thread holds a
// TModuleOwnerBlock: the panel and rack answer is read once at the start of
// the block and each module of that patch reads it from there. Any other
// call (no block, another owner, another thread) reads it live.
#include "controls/standard/uSwitchOff.h"
#include "core/services/uComponentAlive.h"

namespace tarvo {

class TuModule;
class TuModuleOwner;

bool ModuleIsOn(const TuModule& AModule, TuModuleOwner* APatch);

// The module's part of ModuleIsOn: whether its on/off control, AOnOff (null:
// none), with AOnOff's event AEvent, switches it off. For a block that keeps
// the control's event at hand.
inline bool ModuleSwitchIsOff(const TuComponent* AOnOff, const TEVT* AEvent) {
    return AOnOff && !ComponentIsDestroyed(*AOnOff) && SwitchEventIsOff(*AEvent);
}

// The patch's part of ModuleIsOn, read live (true without an owner or panel).
bool ModuleOwnerIsOn(TuModuleOwner* APatch);

// The owner whose block runs on this thread, and its answer taken at the
// block's start (TModuleOwnerBlock keeps it).
struct TModuleOwnerBlockState {
    TuModuleOwner* Owner = nullptr;
    bool On = true;
};
extern constinit thread_local TModuleOwnerBlockState ModuleOwnerBlockHere;

// The patch's part of ModuleIsOn, as a module of APatch reads it here:
// inline, every module of a block asks it.
inline bool ModuleOwnerIsOnHere(TuModuleOwner* APatch) {
    if (!APatch) return true;
    const TModuleOwnerBlockState& b = ModuleOwnerBlockHere;
    return APatch == b.Owner ? b.On : ModuleOwnerIsOn(APatch);
}

// Held by a patch around its block on the thread that runs it; nests (an inner
// patch's block within its holder's) and puts the outer one back when it goes.
class TModuleOwnerBlock {
  public:
    explicit TModuleOwnerBlock(TuModuleOwner* AOwner);
    ~TModuleOwnerBlock();
    TModuleOwnerBlock(const TModuleOwnerBlock&) = delete;
    TModuleOwnerBlock& operator=(const TModuleOwnerBlock&) = delete;

  private:
    TuModuleOwner* FOuterOwner;
    bool FOuterOn;
};

} // namespace tarvo
