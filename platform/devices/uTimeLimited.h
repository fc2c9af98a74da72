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

// Runs work on its own thread; true when it ended within limitMs (the thread
// is then joined), false when it was left behind.
inline bool RunTimeLimited(std::function<void()> work, int limitMs) {
    struct TDone {
        std::mutex Guard;
        std::condition_variable Wake;
        bool Done = false;
    };
    auto done = std::make_shared<TDone>();
    std::thread worker([done, work = std::move(work)] {
        work();
        {
            std::lock_guard<std::mutex> g(done->Guard);
            done->Done = true;
        }
        done->Wake.notify_all();
    });
    bool inTime;
    {
        std::unique_lock<std::mutex> lock(done->Guard);
        inTime = done->Wake.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return done->Done; });
    }
    if (inTime) {
        worker.join();
        return true;
    }
    PinThisLibrary();
    worker.detach();
    return false;
}

} // namespace tarvo::devices
