#pragma once
// The engine block driver. The engine has no clock of its own: blocks of BLOC
// samples are driven from outside, and every driver runs the same engine step
// (TuEngineBlockStep, installed by the main form) under MainAudioLock:
//   - AudioDeviceIOCallback: the audio device library, once per hardware
//     buffer. A buffer of exactly BLOC frames runs one block straight from and
//     to the device buffers; any other size goes through per-channel FIFOs that
//     add at most one block of latency and keep input and output in step. The
//     device's frames decide how many blocks run, whatever channels the engine
//     uses; a call with no channels at all is a clock tick that runs as many
//     blocks as the wall time since the previous tick owes.
//   - ProcessNoAudio / ProcessNoAudioMs: the no-audio clock thread and the main
//     thread's queue timer. They only try the lock and skip the block when it
//     is busy; skipped blocks are counted and traced once a second.
// Every block starts with the setup panel's counters (UpdateCounters), which
// advance TickCountMs once per block: callers never advance it themselves.
//
// Threads: AudioDeviceIOCallback on the audio library's thread, ProcessNoAudio
// on the no-audio thread, ProcessNoAudioMs and UpdateAudioEngineRunning on the
// main thread. The FIFOs are touched only under MainAudioLock. All entry points
// catch every exception and trace it with their label; nothing propagates into
// a device library.
#include <cstdint>

#include "engine/devices/uDeviceModule.h"

namespace tarvo {

// The audio callback of the host table. Real-time safe once the FIFOs have the
// size of the device buffer (they are resized only when the frame count
// changes). Channel counts above 256 are clamped (and traced); a null channel
// array counts as no channels.
void AudioDeviceIOCallback(const float* const* inputChannelData, int32_t numInputChannels,
                           float* const* outputChannelData, int32_t numOutputChannels, int32_t numSamples);
// One block straight from and to device buffers of numSamples = BLOC frames;
// the caller holds MainAudioLock. Real-time safe.
void ProcessAudioBlock(const float* const* inputs, int32_t numIn, float* const* outputs, int32_t numOut,
                       int32_t numSamples);

// One block lasting BLOC x 1000 / SampleRate ms, skipped when MainAudioLock is busy.
void ProcessNoAudio();
// One block lasting ms, skipped when MainAudioLock is busy.
void ProcessNoAudioMs(double ms);
// Blocks the no-audio steps skipped since the start.
uint64_t SkippedNoAudioBlocks();

// Applies a new block size (8 to 512; other sizes are refused with a trace).
// Nothing happens for the current size unless force is set. Logs the change,
// switches the transport off around it when it was on, and under MainAudioLock
// sets the format, recomputes the refresh periods and resizes the engine.
// Main thread.
void BlocSizeChanged(int32_t size, bool force);
// Applies a sample rate above 0 that differs from the current one, with the
// transport off around it and under MainAudioLock, as a block size. Main thread.
void SampleRateChanged(double rate);
// Recomputes the refresh periods for the current format (the setup panel's
// CalcRefreshSpeed).
void ApplyRateChanged();

// AudioRunning := the engine clock is within 1000 ms of the last audio callback.
void UpdateAudioEngineRunning();

// Block-size table: index 0..6 <-> 512, 256, ..., 8. Outside the table an
// index gives 128 and a size gives index 2.
int32_t BlocSizeIndexToSize(int32_t index);
int32_t BlocSizeToIndex(int32_t size);
// Refresh periods: index 0..4 -> 5, 25, 50, 80, 150 ms; any other index 25 ms.
int32_t RefreshSpeedIndexToMs(int32_t index);

// The engine's millisecond clock as clock mode and AudioRunningTime read it;
// null restores GetElapsedMs. Tests inject their own wall time.
using TEngineWallClock = double (*)();
void SetEngineWallClock(TEngineWallClock clock);

// Frees the audio FIFOs and forgets clock-mode state (quit, tests).
void FreeAudioFifos();

} // namespace tarvo
