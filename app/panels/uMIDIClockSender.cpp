/*
 * Runs the thread that turns engine time and tempo into evenly spaced clock sends. The constructor
 * starts it; Wake and the destructor raise flags under FMutex and signal FCond, and Run holds that
 * mutex except while it sends or waits.
 */
#include "app/panels/uMIDIClockSender.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarvo {

TMIDIClockSender::TMIDIClockSender(TSource ASource) : FSource(std::move(ASource)) {
    FThread = std::thread([this] { Run(); });
}

TMIDIClockSender::~TMIDIClockSender() {
    {
        std::lock_guard<std::mutex> l(FMutex);
        FStop = true;
    }
    FCond.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TMIDIClockSender::Wake() {
    {
        std::lock_guard<std::mutex> l(FMutex);
        FWoken = true;
    }
    FCond.notify_all();
}

void TMIDIClockSender::Run() {
    // Linux takes at most 15 characters for a thread name, which this one fills.
    pthread_setname_np(pthread_self(), "MidiTimeClockTh");
    constexpr double MaxSleepMs = 100;
    double next = FSource.NowMs(), lastNow = next, idleMs = 1;
    std::unique_lock<std::mutex> l(FMutex);
    while (!FStop) {
        const double now = FSource.NowMs(), tempo = FSource.Tempo();
        double sleepMs = MaxSleepMs;
        if (std::isfinite(tempo) && tempo > 0 && std::isfinite(now)) {
            // At 120 quarter notes a minute this is 60000 / 2880, about 20.8 ms.
            const double period = 60000.0 / (tempo * 24.0);
            if (now - next > 24 * period) next = now;
            while (next <= now && !FStop) {
                // Unlocked so that Wake and the destructor need not wait for a slow Send.
                l.unlock();
                FSource.Send();
                FSent.fetch_add(1, std::memory_order_release);
                l.lock();
                // Counted from the due time, not from now, so lateness does not add up.
                next += period;
            }
            sleepMs = std::min(next - now, MaxSleepMs);
        } else {
            next = now;
        }
        // Engine time moves by blocks: while it stands still the sleeps grow,
        // so that a stopped engine costs no wake-ups.
        idleMs = now == lastNow ? std::min(idleMs * 2, MaxSleepMs) : 1;
        lastNow = now;
        sleepMs = std::max(sleepMs, idleMs);
        FCond.wait_for(l, std::chrono::duration<double, std::milli>(sleepMs),
                       [this] { return FStop || FWoken; });
        FWoken = false;
    }
}

} // namespace tarvo
