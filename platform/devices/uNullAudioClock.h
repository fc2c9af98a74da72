#pragma once
// The null audio device's clock: a thread that calls the engine's audio
// callback once per engine block at the pace of the wall clock, with silent
// input channels and output channels nobody hears (or no channels at all:
// the engine then counts blocks from the wall time). The null audio library
// runs one, and so does the audio library on its "null" back end.
//
// It wakes once per FineWakeFrames (as a sound card's buffer of that size
// would) while every block must run at its own time, or once per
// CoarseWakeFrames otherwise, and then runs the blocks that span holds, all
// of whose times have passed. The blocks per second stay the same either way.
//
// Threads: Start and Stop on one thread (the main thread); SetBlocSize and
// SetFineTiming from any thread, taken at the clock's next wake.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "sdk/TarvoSDK.h"

namespace tarvo::devices {

class TNullAudioClock {
  public:
    ~TNullAudioClock() { Stop(); }

    // Starts the clock (stopping a running one first) for the host's callback.
    void Start(TSDKMasterInfo* AHost, int32_t AInputs, int32_t AOutputs, double ARate);
    void Stop();
    bool Running() const { return FThread.joinable(); }

    // The engine may hold its audio lock while it says so: the clock takes
    // the new size at its next buffer instead of being stopped here.
    void SetBlocSize(int32_t ASize) { FBlocSize = ASize; }
    void SetFineTiming(bool AFine) { FFineTiming.store(AFine, std::memory_order_relaxed); }

    static constexpr int32_t FineWakeFrames = 256;
    static constexpr int32_t CoarseWakeFrames = 1024;

  private:
    void Run(TSDKMasterInfo* AHost, int32_t nIn, int32_t nOut, double rate);
    // Sleeps until the steady clock reaches t; true when stopped meanwhile.
    bool SleepUntil(std::chrono::steady_clock::time_point t);
    uint32_t* FutexWord() { return reinterpret_cast<uint32_t*>(&FStop); }

    std::thread FThread;
    // The stop word is the futex the clock sleeps on: one system call a
    // wake, and Stop still wakes it at once.
    std::atomic<uint32_t> FStop{0};
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free);
    std::atomic<int32_t> FBlocSize{0};
    // Fine until the setup panel says otherwise.
    std::atomic<bool> FFineTiming{true};
};

} // namespace tarvo::devices
