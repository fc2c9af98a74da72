#pragma once
// TuDeviceChannelsStep: an engine step whose device channels are the engine's
// audio device channels (uAudioDeviceChannels.h): device input i lands in
// input meter i and output meter j goes to device output j, for as many
// channels as the audio device opened (AudioNumOfInputs, AudioNumOfOutputs,
// which the setup panel reads from it), none while the channels do not exist.
// Before each block the output meters are cleared. The step itself (Process)
// is the owner's: the main form's per-block process.
//
// Threads: as TuEngineBlockStep (every method inside the block, real-time safe).
#include "engine/devices/uEngineBlockStep.h"

namespace tarvo {

class TuDeviceChannelsStep : public TuEngineBlockStep {
  public:
    int32_t ActiveInputsCount() override;
    TEVT& ActiveInputEvent(int32_t i) override;
    int32_t ActiveOutputsCount() override;
    TEVT& ActiveOutputEvent(int32_t i) override;
    void ClearAudioOut() override;
    // The master volume comes with the master section.
    void ProcessAudioOut() override {}

  private:
    TEVT FNone;
};

} // namespace tarvo
