#pragma once
// "Audio Driver" (838): the channel layout of the running audio driver as
// outlets: the numbers of inputs and outputs, their names and their active
// flags, refreshed at the module's slow refresh tick and when the patch has
// just been activated. The outlets always show the current driver: they are
// never saved. Six "not available" terminals do nothing.
//
// Threads: Process reads the layout snapshot that the setup and the master
// section publish on the main thread; a snapshot busy with a writer is taken
// at the next block.
#include <array>

#include "core/model/uAudioDriverLayout.h"
#include "engine/modules/uModule.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TpgDevice_Audio_Driver_settings : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;
    // Writes the outlets from the current snapshot; false when it was busy.
    bool RefreshOutlets();

    std::array<TuFader*, 6> dummy{};
    TuFader *inputCaptionsList = nullptr, *outputCaptionsList = nullptr;
    TuFader *nbInputs = nullptr, *nbOutputs = nullptr;
    TuFader *inputActive = nullptr, *outputActive = nullptr;

  private:
    TAudioDriverLayout FLayout;
    bool FPending = false;
};

void AudioDriverSettingsKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
