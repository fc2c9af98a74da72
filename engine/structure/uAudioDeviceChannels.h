#pragma once
// The audio channels of the audio device as the engine holds them: 256 input
// and 256 output level meters, channel n of the device being meter n - 1.
// Before each block the engine writes each active device input into its input
// meter and the output meters are cleared (ClearAudioOut); after the block the
// active output meters go to the device. The master section owns one set for
// the process (CreateAudioDeviceChannels); the audio device modules reach it
// through AudioDeviceChannels().
//
// Each meter's block holds one engine block (BLOC samples) rather than the
// largest block size: 512 meters are made at every start whatever the device
// has, and most of them never carry a sample. SetBlocSize grows them when the
// engine's block grows.
//
// Threads: created and freed on the main thread while no block runs; the
// meters' events are written by the thread that runs the engine block and by
// the patch threads (output meters sum under their own lock once summing is on).
#include <array>
#include <cstdint>

namespace tarvo {

class TuVuMeter;

inline constexpr int32_t DeviceAudioChannels = 256;

class TuAudioDeviceChannels {
  public:
    TuAudioDeviceChannels();
    ~TuAudioDeviceChannels();
    TuAudioDeviceChannels(const TuAudioDeviceChannels&) = delete;
    TuAudioDeviceChannels& operator=(const TuAudioDeviceChannels&) = delete;

    // The first ACount output meters (every one by default) become one block
    // of zeros (before the block; real-time safe).
    void ClearAudioOut(int32_t ACount = DeviceAudioChannels);
    // Every write into an output meter adds instead of replacing (main thread).
    void SetOutputMetersSumming();
    // Every meter's block holds at least ASize samples (main thread, no block
    // running: the engine's block size changes).
    void SetBlocSize(int32_t ASize);
    // The meters of one side made ready to be the terminals of the audio
    // device modules: audio flow (emptied), numbered by channel from 0, with
    // no module as parent (every module lists them, none owns them), and the
    // outputs summing. Done at the first call for a side (main thread).
    void ReadyForDeviceModules(bool AOutputs);

    std::array<TuVuMeter*, DeviceAudioChannels> inputsAudio{};
    std::array<TuVuMeter*, DeviceAudioChannels> outputsAudio{};

  private:
    std::array<bool, 2> FReadyForModules{};
};

// The process's channels; null until created.
TuAudioDeviceChannels* AudioDeviceChannels();
TuAudioDeviceChannels* CreateAudioDeviceChannels();
void FreeAudioDeviceChannels();
// Channels that the process will have (main thread): the first audio device
// module made asks for them (AudioDeviceChannelsForModules) and they are made
// then, if their owner has not made them yet. Freeing them takes the promise back.
void PromiseAudioDeviceChannels(bool APromised);
TuAudioDeviceChannels* AudioDeviceChannelsForModules();

} // namespace tarvo
