#pragma once
// TuNoAudioClock: the "ModeNoAudioThreader" thread that drives the engine when
// the program runs without an audio device (the no-audio mode). Each cycle
// waits until the planned time, plans the next block one block duration
// later, runs ProcessNoAudio and sleeps for what is left of the block minus a
// millisecond, so the last stretch is waited for in short steps. The main form
// creates it at start-up when the no-audio mode is on and frees it at quit.
//
// Threads: create and destroy on the main thread; destruction stops the thread
// and waits for a running block to end.
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/services/uRealTimeThread.h"

namespace tarvo {

// The thread's wait after a block of blockMs that took spentMs: what is left
// of the block minus a millisecond, to the nearest millisecond, at least 0.
uint32_t NoAudioWaitMs(double blockMs, double spentMs);

class TuNoAudioClock {
  public:
    TuNoAudioClock();
    ~TuNoAudioClock();
    TuNoAudioClock(const TuNoAudioClock&) = delete;
    TuNoAudioClock& operator=(const TuNoAudioClock&) = delete;

  private:
    void Cycle(TuRealTimeThread* thread);
    std::atomic<double> FPlannedMs{0};
    std::unique_ptr<TuRealTimeThread> FThread;
};

} // namespace tarvo
