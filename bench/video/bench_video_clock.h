#pragma once
// The frame clock of the video benchmarks.
namespace tarvo::bench {

// Jumps past every lease at each reading, so the pool reuses the few frames a
// job leases instead of growing.
inline double JumpingClock() {
    static double now = 0;
    return now += 1000;
}

} // namespace tarvo::bench
