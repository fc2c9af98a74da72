/*
 * Stands in for a sound card by calling the host's audio callback from a thread of its own. Start
 * launches Run, which sleeps in SleepUntil to the next planned time and then runs one or more
 * blocks. FStop is both the stop flag and the word the thread sleeps on, so Stop can end a sleep
 * at once. The host must stay valid until Stop has returned.
 */
#include "platform/devices/uNullAudioClock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

namespace tarvo::devices {

void TNullAudioClock::Start(TSDKMasterInfo* AHost, int32_t AInputs, int32_t AOutputs, double ARate) {
    Stop();
    if (!AHost || !AHost->AudioDeviceIOCallback || ARate <= 0) return;
    // A size set earlier through SetBlocSize wins over the host's.
    if (FBlocSize.load() < 1) FBlocSize = AHost->BlocSize;
    FStop.store(0, std::memory_order_relaxed);
    const int32_t nIn = std::clamp(AInputs, 0, 256), nOut = std::clamp(AOutputs, 0, 256);
    FThread = std::thread([this, AHost, nIn, nOut, ARate] { Run(AHost, nIn, nOut, ARate); });
}

void TNullAudioClock::Stop() {
    if (!FThread.joinable()) return;
    // Set before the wake, so a clock about to sleep finds the word changed and does not. The join
    // waits for a running callback, so the caller must hold no lock that callback needs.
    FStop.store(1, std::memory_order_release);
    syscall(SYS_futex, FutexWord(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    FThread.join();
}

// Calls the engine once per engine block on an absolute schedule, so the pace
// does not drift; after a stall of more than ten wakes it starts afresh
// instead of racing to catch up.
void TNullAudioClock::Run(TSDKMasterInfo* AHost, int32_t nIn, int32_t nOut, double rate) {
    using clock = std::chrono::steady_clock;
    std::vector<float> in, out;
    std::vector<float*> inPtr(static_cast<size_t>(nIn)), outPtr(static_cast<size_t>(nOut));
    int32_t frames = 0, blocksPerWake = 1;
    bool fine = true;
    clock::duration period{};
    auto next = clock::now();
    while (!FStop.load(std::memory_order_acquire)) {
        const int32_t size = std::clamp(FBlocSize.load(), 8, 4096);
        const bool wantFine = FFineTiming.load(std::memory_order_relaxed);
        const bool resized = size != frames;
        if (resized) {
            frames = size;
            in.assign(static_cast<size_t>(nIn) * frames, 0.0f);
            out.assign(static_cast<size_t>(nOut) * frames, 0.0f);
            for (int32_t i = 0; i < nIn; ++i)
                inPtr[static_cast<size_t>(i)] = in.data() + static_cast<size_t>(i) * frames;
            for (int32_t j = 0; j < nOut; ++j)
                outPtr[static_cast<size_t>(j)] = out.data() + static_cast<size_t>(j) * frames;
        }
        if (resized || wantFine != fine) {
            fine = wantFine;
            // With fine timing, blocks of 64 frames run 4 a wake, every 5.33 ms at 48000 Hz; a
            // block of 1024 still runs 1. The period follows the blocks really run, so a size that
            // does not divide the span keeps the rate.
            blocksPerWake = std::max(1, (fine ? FineWakeFrames : CoarseWakeFrames) / frames);
            period = std::chrono::duration_cast<clock::duration>(
                std::chrono::duration<double>(blocksPerWake * frames / rate));
        }
        next += period;
        if (SleepUntil(next)) break;
        if (const auto now = clock::now(); now - next > 10 * period) next = now;
        for (int32_t b = 0; b < blocksPerWake; ++b) {
            // Cleared before each call, so nothing written into the inputs returns in the next
            // block.
            std::fill(in.begin(), in.end(), 0.0f);
            AHost->AudioDeviceIOCallback(nIn ? inPtr.data() : nullptr, nIn, nOut ? outPtr.data() : nullptr, nOut,
                                         frames);
        }
    }
}

bool TNullAudioClock::SleepUntil(std::chrono::steady_clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    // An absolute time, so a wait that ends early resumes with the same deadline.
    const timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (!FStop.load(std::memory_order_acquire)) {
        // The steady clock is CLOCK_MONOTONIC, the bitset wait's clock.
        const long r = syscall(SYS_futex, FutexWord(), FUTEX_WAIT_BITSET_PRIVATE, 0, &at, nullptr,
                               FUTEX_BITSET_MATCH_ANY);
        if (r != 0 && errno == ETIMEDOUT) return false;
    }
    return true;
}

} // namespace tarvo::devices
