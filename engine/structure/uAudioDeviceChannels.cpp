/*
 * Makes, resizes, clears and frees the device's two rows of level meters and publishes the one set
 * through an atomic pointer. CreateAudioDeviceChannels makes the set at once, while a promise
 * delays that to the first AudioDeviceChannelsForModules call; AudioDeviceChannels never creates.
 */
#include "engine/structure/uAudioDeviceChannels.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "controls/standard/uVuMeter.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

namespace {
// The release store on creation pairs with the acquire load in AudioDeviceChannels, so a thread
// that sees the pointer also sees finished meters.
std::atomic<TuAudioDeviceChannels*> gChannels{nullptr};
bool gPromised = false; // main thread
} // namespace

TuAudioDeviceChannels::TuAudioDeviceChannels() {
    const int32_t block = EVTBlockSize();
    for (int32_t n = 0; n < DeviceAudioChannels; ++n) {
        const std::string c = std::to_string(n + 1);
        inputsAudio[size_t(n)] = TuVuMeter::CreateHorPCM(nullptr, "in " + c, 0, 0, block);
        outputsAudio[size_t(n)] = TuVuMeter::CreateHorPCM(nullptr, "out " + c, 0, 0, block);
        for (TuVuMeter* m : {inputsAudio[size_t(n)], outputsAudio[size_t(n)]}) {
            m->CallBackID = -1;
            m->EVT->ClearAudio();
        }
    }
}

TuAudioDeviceChannels::~TuAudioDeviceChannels() {
    for (auto* list : {&inputsAudio, &outputsAudio})
        for (TuVuMeter*& m : *list) {
            delete m;
            m = nullptr;
        }
}

void TuAudioDeviceChannels::ClearAudioOut(int32_t ACount) {
    const int32_t N = EVTBlockSize();
    // A count of -1 clears nothing and 300 clears all 256.
    const int32_t n = std::clamp<int32_t>(ACount, 0, DeviceAudioChannels);
    for (int32_t c = 0; c < n; ++c) {
        TuVuMeter* m = outputsAudio[size_t(c)];
        m->EVT->setLen(N);
        std::fill(m->EVT->Pvalue, m->EVT->Pvalue + N, 0.0f);
    }
}

void TuAudioDeviceChannels::SetOutputMetersSumming() {
    for (TuVuMeter* m : outputsAudio)
        if (!m->AddInsteadCopy()) m->SetAddInsteadCopy(true);
}

void TuAudioDeviceChannels::SetBlocSize(int32_t ASize) {
    // Blocks only grow here; a smaller ASize leaves the larger allocation in place.
    for (auto* list : {&inputsAudio, &outputsAudio})
        for (TuVuMeter* m : *list)
            if (ASize > m->EVT->Fmaxlen) m->EVT->setMaxLen(ASize);
}

void TuAudioDeviceChannels::ReadyForDeviceModules(bool AOutputs) {
    // The exchange sets the flag and returns its old value, so a second module's call leaves the
    // shared meters alone instead of emptying them again.
    if (std::exchange(FReadyForModules[AOutputs ? 1 : 0], true)) return;
    auto& meters = AOutputs ? outputsAudio : inputsAudio;
    for (int32_t n = 0; n < DeviceAudioChannels; ++n) {
        TuVuMeter* m = meters[size_t(n)];
        m->FModuleParent = nullptr;
        m->ParamOrder = n;
        if (AOutputs) m->SetAddInsteadCopy(true);
        m->SetFlowType(AUDIO);
    }
}

TuAudioDeviceChannels* AudioDeviceChannels() {
    return gChannels.load(std::memory_order_acquire);
}

TuAudioDeviceChannels* CreateAudioDeviceChannels() {
    if (!AudioDeviceChannels()) gChannels.store(new TuAudioDeviceChannels, std::memory_order_release);
    return AudioDeviceChannels();
}

void FreeAudioDeviceChannels() {
    // The promise goes first, so a later request gets null rather than a new set.
    gPromised = false;
    delete gChannels.exchange(nullptr);
}

void PromiseAudioDeviceChannels(bool APromised) {
    gPromised = APromised;
}

TuAudioDeviceChannels* AudioDeviceChannelsForModules() {
    return gPromised ? CreateAudioDeviceChannels() : AudioDeviceChannels();
}

} // namespace tarvo
