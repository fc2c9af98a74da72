#pragma once
// The edit guard of the module base: how a value reaches a module without
// meeting its patch's block (the rule is stated in uModule.h, "Edits").
#include "controls/values/uParameterEdit.h"

namespace tarvo {

class TuModule;
class TuModuleOwner;

// Holds the patch lock of a module for the scope on every thread that is not
// running a block; inside a preset-fade step the lock is only tried and
// Refused() tells the caller not to write. Re-entrant.
class TModuleEditGuard {
  public:
    explicit TModuleEditGuard(TuModule* M);
    // The module that registered AControl (none before registration).
    explicit TModuleEditGuard(TuControlBase* AControl);
    ~TModuleEditGuard();
    TModuleEditGuard(const TModuleEditGuard&) = delete;
    TModuleEditGuard& operator=(const TModuleEditGuard&) = delete;
    // The value must not be written now.
    bool Refused() const { return FRefused; }

  private:
    TuModuleOwner* FLocked = nullptr;
    bool FRefused = false;
};

// Marks the scope of a patch's block on the calling thread (its edits pass unguarded).
using TModuleBlockScope = TParameterBlockMark;

// Makes the value setters of every control a module owns take TModuleEditGuard
// (done by the module base's constructor; idempotent).
void InstallModuleEditGuard();

} // namespace tarvo
