#pragma once
// TuDropReport: counts what a real-time path had to give up (a MIDI message
// refused by a full ring, an engine block skipped because the audio lock was
// busy) and traces the count at most once a second, so a flood of drops costs
// one trace line a second and never goes unnoticed.
//
// Threads: Add may be called from any number of threads at once (real-time
// safe: two atomic operations). Report may be called from any thread; it
// traces (an error line, queued to the trace panel, never written to the log
// file here) only when new drops exist and a second has passed since the last
// line, so callers on the audio thread may call it every block.
#include <atomic>
#include <cstdint>
#include <string>

namespace tarvo {

class TuDropReport {
  public:
    // what: the start of the trace line, followed by ": " and the count of drops
    // since the previous line.
    explicit TuDropReport(std::string what) : FWhat(std::move(what)) {}

    void Add(uint64_t n = 1) { FTotal.fetch_add(n, std::memory_order_relaxed); }
    // Drops counted since the start (or the last Reset).
    uint64_t Total() const { return FTotal.load(std::memory_order_relaxed); }
    // Traces the drops not yet reported when at least a second has passed since
    // the last line; nowMs is the caller's engine clock (GetElapsedMs). Returns
    // true when a line was written.
    bool Report(double nowMs);
    void Reset();

  private:
    std::string FWhat;
    std::atomic<uint64_t> FTotal{0};
    std::atomic<uint64_t> FReported{0};
    std::atomic<double> FLastLineMs{-1e300};
};

} // namespace tarvo
