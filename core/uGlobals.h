#pragma once
// Global settings and policy records: one instance each for the whole process.
// Flags that the audio thread shares with other threads are atomic.
#include <atomic>
#include <cstdint>
#include <string>

namespace tarvo {

struct TTarvoSettings {
    std::string ApplicationDisplayShortName = "VA6";
    std::string ApplicationPath; // application root, no trailing "/"
    std::atomic<int32_t> LockTimeout{0}; // lock watching on (32-bit Boolean)
};

struct TKioskPolicy {
    std::atomic<int32_t> State{0}; // kiosk mode on
};

struct TExpertPolicy {
    // 0 "no", 1 "always", 2 "kiosk mode"
    std::atomic<int32_t> DisableShowTraceOnErrors{0};
};

extern TTarvoSettings TarvoSettings;
extern TKioskPolicy KioskPolicy;
extern TExpertPolicy ExpertPolicy;

} // namespace tarvo
