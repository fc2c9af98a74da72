#pragma once
// The clock module, whose block step also finds the quantize points of the
// quantize modules that derive from it.
#include <cstdint>
#include <string>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuListBox;

class TpgSynchro_Clock : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    // The block step: "trigger" and "toggle out" follow, tick says whether
    // this block is a quantize point.
    void Process() override;

    // The clock's controls after its "on" switch, in their order.
    void CreateClockControls();
    // Whether the patch's synchro gives a tick in this block; "duration" follows.
    bool BlockTick();

    int32_t toggleState = 0;
    float oldOnOff = 0;
    TuFader *duration = nullptr, *interval = nullptr, *density = nullptr;
    TuSwitch *Dotted = nullptr, *Trigger = nullptr, *ToggleOut = nullptr;
    TuListBox* Synchro = nullptr;
    double LastTickPlay = 0;
    bool tick = false;
};

} // namespace tarvo
