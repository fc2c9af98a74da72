#pragma once
// A call into a sound server that may never return (a server stopped or
// dropped mid-call, a lock left behind by a killed process) must not hold up
// the caller: RunTimeLimited runs it on a thread of its own and waits at most
// the given time. Past it the thread is left behind, still blocked, and the
// library that runs it stays loaded for the rest of the process, so that the
// thread never returns into unmapped code.
//
// Threads: any caller thread; the work runs on a new thread and must own (or
// share) everything it touches, since the caller may have moved on.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvo::devices {

// This library stays loaded until the process ends (a left-behind thread may run in it).
inline void PinThisLibrary() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&PinThisLibrary), &info) && info.dli_fname)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// What a time-limited work says when its answer is known before it ends
// (the rest, a clean-up, may take longer).
class TAnswered {
  public:
    void operator()() {
        {
            std::lock_guard<std::mutex> g(Guard);
            Done = true;
        }
        Wake.notify_all();
    }
    // True when answered within limitMs.
    bool WaitFor(int limitMs) {
        std::unique_lock<std::mutex> lock(Guard);
        return Wake.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return Done; });
    }

  private:
    std::mutex Guard;
    std::condition_variable Wake;
    bool Done = false;
};

// Runs work on its own thread; true when it answered (called its TAnswered,
// or ended) within limitMs and then ended within restLimitMs more (the thread
// is then joined), false when it was left behind.
inline bool RunTimeLimited(std::function<void(TAnswered&)> work, int limitMs, int restLimitMs) {
    auto answered = std::make_shared<TAnswered>();
    auto ended = std::make_shared<TAnswered>();
    std::thread worker([answered, ended, work = std::move(work)] {
        work(*answered);
        (*answered)();
        (*ended)();
    });
    if (answered->WaitFor(limitMs) && ended->WaitFor(restLimitMs)) {
        worker.join();
        return true;
    }
    PinThisLibrary();
    worker.detach();
    return false;
}

// Runs work on its own thread; true when it ended within limitMs (the thread
// is then joined), false when it was left behind.
inline bool RunTimeLimited(std::function<void()> work, int limitMs) {
    // The answer and the end come back to back: the end gets the same limit,
    // never none, or a worker that answered in time could still be between
    // the two and be taken for one that did not answer.
    return RunTimeLimited([work = std::move(work)](TAnswered&) { work(); }, limitMs, limitMs);
}

} // namespace tarvo::devices
