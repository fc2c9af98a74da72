#pragma once
// Benchmarks and load tools, reporting through the trace only: the mono-core
// and multi-core benchmarks (scores against a reference machine: 100 % is as
// fast, 200 % twice as fast), a CPU stress that runs until Escape, and a
// memory capacity test.
//
// Threads: every tool runs to its end on the calling main thread; the
// multi-core benchmark and the stress run their tasks on a pool of their own
// while the caller waits.
#include <cstdint>

namespace tarvo {

// AWorkDivisor divides every loop count of the timed work (1 for the real
// measurement; a larger one gives a short run of the same steps).
void BenchmarkMonoCore(int32_t AWorkDivisor = 1);
void BenchmarkMulti(int32_t AWorkDivisor = 1);
// Runs batches until Escape (ESCPressedAsked) is seen at the end of a batch.
void CpuStress(int32_t AWorkDivisor = 1);
// Allocates 1 MiB buffers, each checked and written, up to 40,000 of them
// but never past AMaxMiB nor past what /proc/meminfo says is available (less
// a reserve), then gives them all back. Returns the number allocated.
int32_t BenchmarkMemoryAllocation(int64_t AMaxMiB = 40000);
// Repaints the trace panel and lets the interface run for about 100 ms.
void BenchmarkPause();

// The block benchmark: every block routine's built-in loop against the routine
// as bound once the vector library is loaded (the binding stays), timed and
// compared bit for bit. Its totals in ms, the routines compared and those
// whose outputs differed.
struct TBenchBlocTotals {
    double Native = 0, Library = 0;
    int32_t Compared = 0, Differed = 0;
};
TBenchBlocTotals BenchBloc(int32_t AWorkDivisor = 1);

// The memory the system says is available ("MemAvailable" of AMeminfo, in
// MiB); -1 when the text has no such line.
int64_t AvailableMiB(const char* AMeminfo);
// The MiB the memory test takes at most: AAskedMiB, never more than 40,000,
// and never past AAvailableMiB less a reserve of 1,024 (when it is known, not -1).
int64_t MemoryTestCapMiB(int64_t AAskedMiB, int64_t AAvailableMiB);
// Takes up to ACapMiB buffers of 1 MiB, each checked and written, then gives
// them all back; the number taken.
int32_t AllocateAndWriteMiB(int64_t ACapMiB);
// The score of a test: round(reference × 100 / elapsed).
int64_t BenchmarkScore(double AReferenceMs, double AElapsedMs);

} // namespace tarvo
