#include "engine/devices/uEngineDriver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uRealTimeThread.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uDropReport.h"
#include "engine/devices/uEngineBlockStep.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "primitives/TuBuffer.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo {

namespace {

constexpr int32_t MaxFifoChannels = 256;

std::atomic<TuEngineBlockStep*> gStep{nullptr};
std::atomic<TEngineWallClock> gWallClock{nullptr};
TuDropReport gNoAudioSkips("engine blocks skipped, audio lock busy");
TuDropReport gChannelClamps("audio device channels above 256 ignored, callbacks");

// Audio FIFO state, touched only under MainAudioLock.
struct TAudioFifos {
    std::array<std::unique_ptr<TuBuffer>, MaxFifoChannels> In;
    std::array<std::unique_ptr<TuBuffer>, MaxFifoChannels> Out;
    int32_t Size = 0;       // frame count + BLOC of the current device buffer
    int32_t StartCount = 0; // samples an output FIFO starts with (silence)
    std::vector<float> Scratch;
};
TAudioFifos& Fifos() {
    static TAudioFifos f;
    return f;
}

double WallMs() {
    TEngineWallClock c = gWallClock.load(std::memory_order_acquire);
    return c ? c() : GetElapsedMs();
}

double BlockDurationMs() {
    const double rate = TarvoSettings.SampleRate;
    return rate > 0 ? TarvoSettings.BLOC * 1000.0 / rate : 0.0;
}

// What every block starts with: counters, CPU start, the block's clock. A
// block lasts the format's block duration unless a no-audio step says otherwise.
void BeginBlock(TuSetup_Panel* panel, double durationMs = TarvoSettings.TickCountIncrement) {
    if (panel) {
        panel->UpdateCounters(durationMs);
        panel->CalcCPUBegin();
    }
    TarvoSettings.LastTickCountMs = TarvoSettings.TickCountMs.load();
}

void EndBlock(TuSetup_Panel* panel) {
    if (panel) panel->CalcMemCpu();
    LaserKeepAlive();
}

// One step with no device channels (clock mode and the no-audio steps).
void RunBareBlock(double durationMs) {
    TuSetup_Panel* panel = SetupPanel();
    BeginBlock(panel, durationMs);
    if (TuEngineBlockStep* step = gStep.load(std::memory_order_acquire)) step->Process();
    EndBlock(panel);
}

// n samples of an event into dst: its valid samples, zeros after them.
void EventToBuffer(const TEVT& ev, float* dst, int32_t n) {
    const int32_t len = std::clamp(std::min(ev.Flen, ev.StorageLen()), 0, n);
    if (len > 0) uVectorMOVEFloat(ev.Pvalue, dst, len);
    if (len < n) uVectorZEROFloat(dst + len, n - len);
}

int32_t ClampChannels(int32_t n, const void* array, bool& clamped) {
    if (!array || n <= 0) return 0;
    if (n > MaxFifoChannels) {
        clamped = true;
        return MaxFifoChannels;
    }
    return n;
}

void ClockTick() {
    TTarvoSettings& S = TarvoSettings;
    const double now = WallMs();
    S.newNoAudioTickCount = now;
    const double last = S.LastNoAudioTickCount;
    // Samples owed: the fraction carried between ticks must not drift.
    long double owed = S.incrementNoAudioTickCount;
    if (last != 0) owed += static_cast<long double>(S.SampleRate) / 1000.0L * (now - last);
    S.LastNoAudioTickCount = now;
    TLockedScope lock(Lockers.MainAudioLock);
    const int32_t B = S.BLOC;
    while (B > 0 && owed >= B) {
        owed -= B;
        GuardedStep("AudioDeviceIOCallback1", [] { RunBareBlock(TarvoSettings.TickCountIncrement); });
    }
    S.incrementNoAudioTickCount = static_cast<double>(owed);
}

// Brings every FIFO a callback uses to the device buffer's size. All input
// FIFOs hold the same count, and all output FIFOs too, so every channel keeps
// the same delay: a FIFO that appears later starts as full of silence as the
// first one of its side.
void PrepareFifos(int32_t numIn, int32_t numOut, int32_t F, int32_t B) {
    TAudioFifos& f = Fifos();
    const int32_t size = F + B;
    if (size != f.Size) {
        f.Scratch.assign(static_cast<size_t>(B), 0.0f);
        // The output FIFOs start with enough silence that every callback can
        // deliver its F samples even when the blocks wait for input: input
        // left over after a callback is a multiple of gcd(F, B) below B, so
        // B - gcd(F, B) samples cover it (none when F is a multiple of B).
        const int32_t r = B - std::gcd(F, B);
        f.StartCount = r;
        f.Size = size;
        // A new buffer size starts from silence: stale samples would play as a burst.
        for (auto& in : f.In)
            if (in) {
                in->SetSize(2 * size, B);
                in->Erase();
            }
        for (auto& out : f.Out)
            if (out) {
                out->SetSize(2 * size, B);
                out->Erase();
                out->writePos = r;
            }
    }
    const int32_t inCount = f.In[0] ? f.In[0]->count() : 0;
    const int32_t outCount = f.Out[0] ? f.Out[0]->count() : f.StartCount;
    for (int32_t i = 0; i < numIn; ++i)
        if (!f.In[i]) {
            f.In[i] = std::make_unique<TuBuffer>(2 * size, B);
            f.In[i]->writePos = inCount;
        }
    for (int32_t j = 0; j < numOut; ++j)
        if (!f.Out[j]) {
            f.Out[j] = std::make_unique<TuBuffer>(2 * size, B);
            f.Out[j]->writePos = outCount;
        }
}

void FifoPath(TuEngineBlockStep& step, const float* const* inputs, int32_t numIn, float* const* outputs,
              int32_t numOut, int32_t F) {
    TTarvoSettings& S = TarvoSettings;
    const int32_t B = S.BLOC;
    PrepareFifos(numIn, numOut, F, B);
    TAudioFifos& f = Fifos();
    float* scratch = f.Scratch.data();

    for (int32_t i = 0; i < numIn; ++i) {
        TuBuffer& in = *f.In[i];
        // Inputs that nothing reads (no block ran) must not wrap the ring.
        if (in.count() + F >= in.FSize) in.Clear();
        if (inputs[i])
            in.putArrayIncrement(inputs[i], F);
        else
            for (int32_t k = 0; k < F; ++k)
                in.putData(0.0f);
    }

    const int32_t nI = std::min(numIn, step.ActiveInputsCount());
    const int32_t nO = std::min(numOut, step.ActiveOutputsCount());
    TuSetup_Panel* panel = SetupPanel();
    // The device's time decides how many blocks are owed, not the channels
    // the engine uses: a device whose channels are all inactive still clocks
    // the engine. Every block takes B samples from each input FIFO and gives B
    // to each output FIFO whatever fails in between, so the loop always ends
    // and the channels stay in step.
    while (numIn + numOut > 0) {
        if (numIn > 0 && f.In[0]->count() < B) break;
        if (numOut > 0 && f.Out[0]->count() >= F) break;
        GuardedStep("AudioDeviceIOCallback4", [&] { BeginBlock(panel); });
        for (int32_t i = 0; i < numIn; ++i) {
            TuBuffer& in = *f.In[i];
            if (in.count() < B) continue;
            in.getArrayIncrement(scratch, B);
            if (i >= nI) continue; // an inactive channel only keeps pace
            GuardedStep("AudioDeviceIOCallback4", [&] {
                TEVT& ev = step.ActiveInputEvent(i);
                ev.setLen(B);
                uVectorMOVEFloat(scratch, ev.Pvalue, B);
            });
        }
        GuardedStep("AudioDeviceIOCallback5", [&] {
            step.ClearAudioOut();
            step.Process();
            step.ProcessAudioOut();
        });
        for (int32_t j = 0; j < numOut; ++j) {
            bool filled = false;
            if (j < nO)
                GuardedStep("AudioDeviceIOCallback5", [&] {
                    EventToBuffer(step.ActiveOutputEvent(j), scratch, B);
                    filled = true;
                });
            if (!filled) uVectorZEROFloat(scratch, B);
            f.Out[j]->putArrayIncrement(scratch, B);
        }
        GuardedStep("AudioDeviceIOCallback5", [&] { EndBlock(panel); });
    }

    if (numOut > 0 && f.Out[0]->count() >= F) {
        const bool clip = S.SoftClipping.IsOn();
        for (int32_t j = 0; j < numOut; ++j) {
            if (!outputs[j]) {
                f.Out[j]->readPos = (f.Out[j]->readPos + F) % f.Out[j]->FSize;
                continue;
            }
            f.Out[j]->getArrayIncrement(outputs[j], F);
            if (clip) uVectorSoftClipping(outputs[j], F);
        }
    }
}

} // namespace

void SetEngineBlockStep(TuEngineBlockStep* step) {
    TLockedScope lock(Lockers.MainAudioLock);
    gStep.store(step, std::memory_order_release);
}

TuEngineBlockStep* EngineBlockStep() {
    return gStep.load(std::memory_order_acquire);
}

void ProcessAudioBlock(const float* const* inputs, int32_t numIn, float* const* outputs, int32_t numOut,
                       int32_t numSamples) {
    if (numIn <= 0 && numOut <= 0) return;
    TuEngineBlockStep* step = gStep.load(std::memory_order_acquire);
    if (!step) return;
    TuSetup_Panel* panel = SetupPanel();
    BeginBlock(panel);
    const int32_t nI = std::min(numIn, step->ActiveInputsCount());
    for (int32_t i = 0; i < nI; ++i) {
        if (!inputs[i]) continue;
        TEVT& ev = step->ActiveInputEvent(i);
        ev.setLen(numSamples);
        uVectorMOVEFloat(inputs[i], ev.Pvalue, numSamples);
    }
    step->ClearAudioOut();
    step->Process();
    step->ProcessAudioOut();
    const int32_t nO = std::min(numOut, step->ActiveOutputsCount());
    const bool clip = TarvoSettings.SoftClipping.IsOn();
    for (int32_t j = 0; j < nO; ++j) {
        if (!outputs[j]) continue;
        TEVT& ev = step->ActiveOutputEvent(j);
        if (clip) {
            const int32_t len = std::clamp(std::min(ev.Flen, ev.StorageLen()), 0, numSamples);
            if (len > 0) uVectorSoftClipping(ev.Pvalue, len);
        }
        EventToBuffer(ev, outputs[j], numSamples);
    }
    EndBlock(panel);
}

void AudioDeviceIOCallback(const float* const* inputChannelData, int32_t numInputChannels,
                           float* const* outputChannelData, int32_t numOutputChannels, int32_t numSamples) {
    TTarvoSettings& S = TarvoSettings;
    // The rack and patch threads run at the priority the device's thread has.
    NoteEngineThreadScheduling();
    const double now = WallMs();
    S.AudioBufferSize = static_cast<float>(numSamples);
    S.AudioRunningTime = now;
    bool clamped = false;
    const int32_t numIn = ClampChannels(numInputChannels, inputChannelData, clamped);
    const int32_t numOut = ClampChannels(numOutputChannels, outputChannelData, clamped);
    if (clamped) {
        gChannelClamps.Add();
        gChannelClamps.Report(now);
    }
    if (numIn == 0 && numOut == 0) {
        GuardedStep("AudioDeviceIOCallback1", ClockTick);
        return;
    }
    auto silence = [&] {
        if (numSamples < 1) return;
        for (int32_t j = 0; j < numOut; ++j)
            if (outputChannelData[j]) uVectorZEROFloat(outputChannelData[j], numSamples);
    };
    if (!gStep.load(std::memory_order_acquire) || !S.ReadyToPlay || numSamples < 1) {
        silence();
        return;
    }
    TLockedScope lock(Lockers.MainAudioLock);
    // The step may have been removed while this callback waited for the lock.
    TuEngineBlockStep* step = gStep.load(std::memory_order_acquire);
    if (!step) {
        silence();
        return;
    }
    GuardedStep("AudioDeviceIOCallback3", [&] {
        if (numSamples == S.BLOC) {
            // Whatever the FIFOs hold is stale once the direct path ran: the next
            // FIFO callback starts them from silence, whatever its size.
            Fifos().Size = 0;
            ProcessAudioBlock(inputChannelData, numIn, outputChannelData, numOut, numSamples);
        } else
            FifoPath(*step, inputChannelData, numIn, outputChannelData, numOut, numSamples);
    });
}

void ProcessNoAudioMs(double ms) {
    if (!TryLock(Lockers.MainAudioLock, nullptr)) {
        gNoAudioSkips.Add();
        gNoAudioSkips.Report(WallMs());
        return;
    }
    GuardedStep("ProcessNoAudio", [&] { RunBareBlock(ms); });
    UnLock(Lockers.MainAudioLock);
}

void ProcessNoAudio() {
    ProcessNoAudioMs(BlockDurationMs());
}

uint64_t SkippedNoAudioBlocks() {
    return gNoAudioSkips.Total();
}

void UpdateAudioEngineRunning() {
    TarvoSettings.AudioRunning = ToLongBool(WallMs() < TarvoSettings.AudioRunningTime + 1000.0);
}

int32_t BlocSizeIndexToSize(int32_t index) {
    if (index < 0 || index > 6) return 128;
    return 512 >> index;
}

int32_t BlocSizeToIndex(int32_t size) {
    for (int32_t i = 0; i <= 6; ++i)
        if ((512 >> i) == size) return i;
    return 2;
}

int32_t RefreshSpeedIndexToMs(int32_t index) {
    static constexpr int32_t ms[] = {5, 25, 50, 80, 150};
    return index >= 0 && index < 5 ? ms[index] : 25;
}

void ApplyRateChanged() {
    if (TuSetup_Panel* panel = SetupPanel()) panel->CalcRefreshSpeed();
}

void BlocSizeChanged(int32_t size, bool force) {
    if (size == TarvoSettings.BLOC && !force) return;
    if (BlocSizeIndexToSize(BlocSizeToIndex(size)) != size) {
        TraceError("block size refused: " + std::to_string(size), true);
        return;
    }
    TraceLog("setup BlocSizeChanged : " + std::to_string(size), false);
    TuEngineBlockStep* step = gStep.load(std::memory_order_acquire);
    const bool wasOn = step && step->MainIsOn();
    if (wasOn) step->MainOff();
    {
        TLockedScope lock(Lockers.MainAudioLock);
        SetEngineFormat(TarvoSettings.SampleRate, size);
        // The "block size" line shows the block that runs, whoever chose it.
        TarvoSettings.BlocSizeIndex = BlocSizeToIndex(size);
        ApplyRateChanged();
        if (TuSetup_Panel* setup = SetupPanel()) setup->SetBlocSize(size);
        if (step) step->SetBlocSize(size);
    }
    if (wasOn) step->MainOn();
}

void SampleRateChanged(double rate) {
    if (!(rate > 0) || rate == TarvoSettings.SampleRate) return;
    TuEngineBlockStep* step = gStep.load(std::memory_order_acquire);
    // As for the block size: no block runs while the format changes.
    const bool wasOn = step && step->MainIsOn();
    if (wasOn) step->MainOff();
    try {
        TLockedScope lock(Lockers.MainAudioLock);
        SetEngineFormat(rate, TarvoSettings.BLOC);
        ApplyRateChanged();
        if (step) step->SetSamplerate(rate);
    } catch (...) {
        TraceError("process SampleRateChanged", true);
    }
    if (wasOn) step->MainOn();
}

void SetEngineWallClock(TEngineWallClock clock) {
    gWallClock.store(clock, std::memory_order_release);
}

void FreeAudioFifos() {
    TLockedScope lock(Lockers.MainAudioLock);
    TAudioFifos& f = Fifos();
    for (auto& in : f.In)
        in.reset();
    for (auto& out : f.Out)
        out.reset();
    f.Size = 0;
    f.StartCount = 0;
    f.Scratch.clear();
    f.Scratch.shrink_to_fit();
    TarvoSettings.LastNoAudioTickCount = 0.0;
    TarvoSettings.newNoAudioTickCount = 0.0;
    TarvoSettings.incrementNoAudioTickCount = 0.0;
}

} // namespace tarvo
