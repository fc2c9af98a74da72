/*
 * Maps the engine step's channel indexes onto the meters of the audio device channels, with counts
 * clamped to 0..DeviceAudioChannels and 0 while no channels exist.
 */
#include "engine/structure/uDeviceChannelsStep.h"

#include <algorithm>

#include "controls/standard/uVuMeter.h"
#include "core/model/uGlobals.h"
#include "engine/structure/uAudioDeviceChannels.h"

namespace tarvo {

namespace {

int32_t Active(int32_t ACount) {
    return AudioDeviceChannels() ? std::clamp<int32_t>(ACount, 0, DeviceAudioChannels) : 0;
}

} // namespace

int32_t TuDeviceChannelsStep::ActiveInputsCount() {
    return Active(TarvoSettings.AudioNumOfInputs);
}

int32_t TuDeviceChannelsStep::ActiveOutputsCount() {
    return Active(TarvoSettings.AudioNumOfOutputs);
}

// The index is checked against DeviceAudioChannels, not the active count, so a channel the device
// did not open still yields its own meter's event. Other indexes share FNone, which keeps whatever
// a caller writes into it.
TEVT& TuDeviceChannelsStep::ActiveInputEvent(int32_t i) {
    TuAudioDeviceChannels* ch = AudioDeviceChannels();
    return ch && i >= 0 && i < DeviceAudioChannels ? *ch->inputsAudio[size_t(i)]->EVT : FNone;
}

TEVT& TuDeviceChannelsStep::ActiveOutputEvent(int32_t i) {
    TuAudioDeviceChannels* ch = AudioDeviceChannels();
    return ch && i >= 0 && i < DeviceAudioChannels ? *ch->outputsAudio[size_t(i)]->EVT : FNone;
}

void TuDeviceChannelsStep::ClearAudioOut() {
    // Only the outputs the device plays: the others are never read.
    if (TuAudioDeviceChannels* ch = AudioDeviceChannels()) ch->ClearAudioOut(ActiveOutputsCount());
}

} // namespace tarvo
