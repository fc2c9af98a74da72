#pragma once
// "ArtNet SACN In": one received DMX frame a block, from the light engine's
// input queue, with its universe. Every module of this kind takes from the
// one queue, so a frame reaches the module that takes it first.
//
// Threads: Process on the engine thread; the queue is filled by the light
// sockets' listeners and guarded by its own lock.
#include <vector>

#include "core/model/uLightPackets.h"
#include "modules/operators/pgOperators.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TuArtNetDMXManager;

// The process's light engine, where modules read from and write to it; null
// while there is none. Set by its owner (any thread may read).
void SetLightEngine(TuArtNetDMXManager* AEngine);
TuArtNetDMXManager* LightEngine();

class TpgLight_ArtNet_SACN_Input : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    void Process() override;

    TuFader *universe = nullptr, *ArrayOut = nullptr;
    TuSwitch* receiveTrigger = nullptr;
    TuArtNetDMXPacket packet{};
};

void LightInputKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
