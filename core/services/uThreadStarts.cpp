/*
 * Queues the starts that the main thread asks for while holding is on, then runs them in order on
 * the releasing thread. One mutex guards the queue, the numbering and the number of the start in
 * progress, so a cancel either removes an entry or waits for it to end.
 */
#include "core/services/uThreadStarts.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

struct THeldStart {
    uint64_t Id;
    std::function<void()> Start;
};

std::mutex gLock;
std::condition_variable gRan; // a released start has ended
std::deque<THeldStart> gHeld;
std::atomic<bool> gHolding{false}; // written under gLock
// Begins at 1, leaving 0 to mean "not held".
uint64_t gNextId = 1;
uint64_t gRunning = 0; // the released start being run

} // namespace

uint64_t HoldThreadStart(std::function<void()> AStart) {
    if (!AStart) return 0;
    std::lock_guard<std::mutex> g(gLock);
    if (!gHolding || !IsMainThread()) return 0;
    const uint64_t id = gNextId++;
    gHeld.push_back({id, std::move(AStart)});
    return id;
}

void CancelThreadStart(uint64_t AStart) {
    if (AStart == 0) return;
    std::unique_lock<std::mutex> g(gLock);
    for (auto it = gHeld.begin(); it != gHeld.end(); ++it)
        if (it->Id == AStart) {
            gHeld.erase(it);
            return;
        }
    // No longer queued: the wait blocks only if this very start is running now, and returns at
    // once if it has already ended.
    gRan.wait(g, [AStart] { return gRunning != AStart; });
}

bool ThreadStartsHeld() {
    return gHolding.load(std::memory_order_acquire);
}

void HoldThreadStarts() {
    std::lock_guard<std::mutex> g(gLock);
    gHolding = true;
}

void ReleaseThreadStarts() {
    std::unique_lock<std::mutex> g(gLock);
    // Cleared before the loop, so a start requested from inside a released one runs at once
    // instead of joining the queue.
    gHolding = false;
    while (!gHeld.empty()) {
        THeldStart s = std::move(gHeld.front());
        gHeld.pop_front();
        // Set before unlocking, so a cancel never finds the start neither queued nor running.
        gRunning = s.Id;
        g.unlock();
        try {
            s.Start();
        } catch (const std::exception& E) {
            // The thread does not exist; the others still start.
            TraceExceptionProc("ReleaseThreadStarts", E);
        }
        g.lock();
        gRunning = 0;
        gRan.notify_all();
    }
}

} // namespace tarvo
