#pragma once
// Test support of the network modules: waiting for what a network thread
// does, and texts fed the way a wire feeds them.
#include <chrono>
#include <string>
#include <thread>

#include "controls/standard/uFader.h"

namespace tarvo::testing {

// Polls AReady until it holds or AMs have passed; whether it held.
template <class F> bool WaitFor(F AReady, int AMs = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (!AReady()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void FeedText(TuFader* F, const std::string& AText) {
    TEVT t(nullptr, 1);
    t.SetText(AText);
    F->SetEVTValue(&t);
}

} // namespace tarvo::testing
