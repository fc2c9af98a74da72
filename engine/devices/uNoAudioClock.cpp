#include "engine/devices/uNoAudioClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/base/uBasicUtils.h"
#include "core/model/uGlobals.h"
#include "engine/devices/uEngineDriver.h"

namespace tarvo {

TuNoAudioClock::TuNoAudioClock() {
    FThread = std::make_unique<TuRealTimeThread>(
        "ModeNoAudioThreader", [this](TuRealTimeThread* t) { Cycle(t); }, this, 10, tpRealTime);
}

TuNoAudioClock::~TuNoAudioClock() {
    FThread.reset();
}

void TuNoAudioClock::Cycle(TuRealTimeThread* thread) {
    while (GetElapsedMs() < FPlannedMs.load() && !TarvoSettings.Quiting.IsOn() && !thread->Terminated)
        std::this_thread::sleep_for(std::chrono::microseconds(10));
    const double start = GetElapsedMs();
    const double rate = TarvoSettings.SampleRate;
    const double blockMs = rate > 0 ? TarvoSettings.BLOC * 1000.0 / rate : 10.0;
    FPlannedMs = start + blockMs;
    ProcessNoAudio();
    thread->TimeOut = NoAudioWaitMs(blockMs, GetElapsedMs() - start);
}

uint32_t NoAudioWaitMs(double blockMs, double spentMs) {
    // Nearest whole millisecond, halves to even: truncating would wake the
    // thread up to a millisecond early on every block and spin it out.
    return static_cast<uint32_t>(std::max(0.0, std::nearbyint(blockMs - spentMs - 1.0)));
}

} // namespace tarvo
