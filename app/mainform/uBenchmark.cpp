/*
 * Times five float and allocation workloads, on the calling thread or on a pool of threads, and
 * can also load the processor until Escape or count how many 1 MiB buffers can be taken. A
 * benchmark goes through its tests twice, each between TraceTimerStart and TraceTimerEnd, with
 * names and reference times from one table. Pauses that repaint and pump messages sit outside
 * those spans, so they are not timed. Pool tasks own their buffers and generators and share just
 * an atomic seed counter.
 */
#include "app/mainform/uBenchmark.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/mainform/fMain.h"
#include "controls/visual/uTracePanel.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

const std::string Dashes(45, '-');
constexpr int32_t Len = 256;
// MiB kept free for the rest of the system while the memory test runs.
constexpr int64_t MemoryReserveMiB = 1024;

struct TReference {
    const char* Name;
    float Mono, Multi;
};
// The row number is the test number: MonoCoreTests picks rows by index, and BenchmarkMulti uses
// one number for both the row and the case in MultiTask. Rows and tests must move together.
constexpr TReference References[] = {{"Memory allocation", 900, 2300},
                                     {"Bloc Calculation", 1315, 2900},
                                     {"General Calculation", 3000, 14200},
                                     {"Floating Point Calculation", 9207, 6650},
                                     {"Function Call", 6000, 4300}};

// Genuine calls, never inlined: the "Function Call" tests measure them.
[[gnu::noinline]] float Identity(float x) {
    // A call to a noinline function without side effects may still be merged or dropped. The empty
    // volatile asm counts as a side effect, so each call is really made.
    asm volatile("" : : "r"(x));
    return x;
}
[[gnu::noinline]] float Sum5(float a, float b, float c, float d, float e) {
    asm volatile("" : : "r"(a));
    return a + b + c + d + e;
}

// Keeps the compiler from dropping work whose result is never read.
void KeepResult(const TEVT& E) {
    // The pointer alone would not make the buffer's contents count as used. The memory clobber
    // does, so the stores of each pass must be carried out before this point.
    asm volatile("" : : "r"(E.Pvalue) : "memory");
}

// Scales a loop count down but never to zero: 2001 with divisor 1000 gives 2, with 5000 it gives
// 1. A divisor of 0 or less counts as 1.
int64_t Count(int64_t AFull, int32_t ADivisor) {
    return std::max<int64_t>(1, AFull / std::max(1, ADivisor));
}

void FillRandom(TEVT& E, std::minstd_rand& R) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int32_t i = 0; i < E.Flen; ++i)
        E.Pvalue[i] = u(R);
}

void Header(const char* ATitle) {
    RefreshTracePanel();
    for (const std::string& l :
         {Dashes, std::string(ATitle), std::string("Compared to 4 GHz AMD Ryzen 9 7940HS on PC"),
          std::string("200% means 2x faster, 50% 2x slower"), Dashes, std::string("please wait...")})
        TraceAndLog(l);
}

// A pool of workers for one run: ParallelFor runs ATask once for every
// iteration 1..ACount and returns when all have finished; the first exception
// of a task is raised again in the caller.
class TBenchPool {
  public:
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one
    // worker. The number includes the caller, so 16 hardware threads and a cap of 64 mean 15
    // started threads.
    explicit TBenchPool(int32_t AMaxWorkers)
        : FWorkers(std::clamp<int32_t>(int32_t(std::thread::hardware_concurrency()), 1, AMaxWorkers)) {}
    void ParallelFor(int32_t ACount, const std::function<void(int32_t)>& ATask) {
        std::atomic<int32_t> next{1};
        std::exception_ptr failure;
        std::mutex guard;
        auto run = [&] {
            // Workers draw the next number until it passes ACount, so no number is run twice and a
            // slow task does not hold up the others.
            for (int32_t i; (i = next.fetch_add(1)) <= ACount;) {
                try {
                    ATask(i);
                } catch (...) {
                    std::lock_guard<std::mutex> g(guard);
                    // Only the first failure is kept. The loop goes on, so the remaining
                    // iterations still run after one has thrown.
                    if (!failure) failure = std::current_exception();
                }
            }
        };
        std::vector<std::thread> threads;
        for (int32_t w = 1; w < FWorkers; ++w)
            threads.emplace_back(run);
        run();
        for (std::thread& t : threads)
            t.join();
        // Read without the lock, since after the joins no worker is left to write it. The workers
        // also use this function's locals by reference.
        if (failure) std::rethrow_exception(failure);
    }

  private:
    int32_t FWorkers;
};

// ---- the tests' work ---------------------------------------------------------

void GeneralTask(int64_t APasses, uint32_t ASeed) {
    std::minstd_rand r(ASeed);
    TEVT res(nullptr, Len), a(nullptr, Len), b(nullptr, Len);
    FillRandom(a, r);
    FillRandom(b, r);
    for (int64_t p = 0; p < APasses; ++p) {
        for (int32_t i = 0; i < Len; ++i)
            res.Pvalue[i] = b.Pvalue[i] * b.Pvalue[i] + a.Pvalue[i] * a.Pvalue[i];
        KeepResult(res);
    }
}

void MonoCoreTests(int32_t D) {
    std::minstd_rand r(1);
    // Memory allocation.
    TraceTimerStart();
    for (int64_t rep = 0; rep < Count(20, D); ++rep) {
        TEVT res(nullptr, 1), a(nullptr, 1), b(nullptr, 1);
        for (int64_t k = 0; k < Count(2001, D); ++k) {
            res.changeDataSize(0);
            res.changeDataSize(Len);
        }
        for (int64_t k = 1; k <= Count(1001, D); ++k) {
            res.changeDataSize(0);
            res.changeDataSize(int32_t(k * 1024));
        }
    }
    TraceTimerEnd(References[0].Name, References[0].Mono);
    BenchmarkPause();
    TEVT res(nullptr, Len), a(nullptr, Len), b(nullptr, Len);
    FillRandom(a, r);
    FillRandom(b, r);
    TraceTimerStart();
    for (int64_t k = 0; k < Count(20LL * 5000001, D); ++k)
        uVectorMPY3(a.Pvalue, b.Pvalue, res.Pvalue, Len);
    KeepResult(res);
    TraceTimerEnd(References[1].Name, References[1].Mono);
    BenchmarkPause();
    TraceTimerStart();
    for (int64_t p = 0; p < Count(20LL * 500001, D); ++p) {
        for (int32_t i = 0; i < Len; ++i) {
            // Overwrites the random inputs with constants, giving 1.69 + 1.44 = 3.13 in each
            // element. b keeps 1.3 from here on, and that is what the Identity test below reads.
            a.Pvalue[i] = 1.2f;
            b.Pvalue[i] = 1.3f;
            res.Pvalue[i] = b.Pvalue[i] * b.Pvalue[i] + a.Pvalue[i] * a.Pvalue[i];
        }
        KeepResult(res);
    }
    TraceTimerEnd(References[2].Name, References[2].Mono);
    BenchmarkPause();
    TraceTimerStart();
    for (int64_t rep = 0; rep < 20; ++rep)
        for (int64_t k = 1; k <= Count(100000, D); ++k) {
            for (int32_t i = 0; i < Len; ++i) {
                // k starts at 1, so there is no division by zero. At k = 1 and 2 the largest x is
                // 255 and 127.5, where exp passes the float range and gives infinity.
                const float x = float(i) / float(k);
                res.Pvalue[i] = std::sin(x) + std::exp(x);
            }
            KeepResult(res);
        }
    TraceTimerEnd(References[3].Name, References[3].Mono);
    BenchmarkPause();
    TraceTimerStart();
    for (int64_t p = 0; p < Count(20LL * 1000001, D); ++p) {
        for (int32_t i = 0; i < Len; ++i)
            res.Pvalue[i] = Identity(b.Pvalue[i]);
        KeepResult(res);
    }
    TraceTimerEnd(References[4].Name, References[4].Mono);
    BenchmarkPause();
}

void MultiTask(int32_t ATest, int32_t D, uint32_t ASeed) {
    std::minstd_rand r(ASeed);
    // The cases follow the rows of References, with default as test 4. BenchmarkMulti runs 256
    // such tasks for each timed result.
    switch (ATest) {
    case 0: {
        TEVT e(nullptr, 1);
        for (int64_t rep = 0; rep < 10; ++rep)
            for (int64_t j = 0; j < Count(5001, D); ++j) {
                e.changeDataSize(0);
                e.changeDataSize(int32_t((j + 1) * 16));
            }
        break;
    }
    case 1: {
        TEVT res(nullptr, Len), a(nullptr, Len), b(nullptr, Len);
        FillRandom(a, r);
        FillRandom(b, r);
        for (int64_t k = 0; k < Count(5000000, D); ++k)
            uVectorMPY3(a.Pvalue, b.Pvalue, res.Pvalue, Len);
        KeepResult(res);
        break;
    }
    case 2:
        GeneralTask(Count(1000001, D), ASeed);
        break;
    case 3: {
        TEVT res(nullptr, Len);
        for (int64_t k = 1; k <= Count(50000, D); ++k) {
            for (int32_t i = 0; i < Len; ++i) {
                const float x = float(i) / float(k);
                res.Pvalue[i] = std::sin(x) + std::exp(x);
            }
            KeepResult(res);
        }
        break;
    }
    default: {
        TEVT res(nullptr, Len), b(nullptr, Len);
        FillRandom(b, r);
        for (int64_t p = 0; p < Count(250001, D); ++p) {
            for (int32_t i = 0; i < Len; ++i) {
                const float x = b.Pvalue[i];
                res.Pvalue[i] = Sum5(x, x, x, x, x);
            }
            KeepResult(res);
        }
    }
    }
}

} // namespace

// Half the reference time scores 200 and twice the time 50: 900 against 450 ms is 200, 1315
// against 2630 ms is 50. An elapsed time of 0 or less gives 0 instead of a division by zero.
int64_t BenchmarkScore(double AReferenceMs, double AElapsedMs) {
    return AElapsedMs > 0 ? int64_t(std::nearbyint(AReferenceMs * 100.0 / AElapsedMs)) : 0;
}

void BenchmarkPause() {
    TMainForm* m = TheMainForm();
    if (m && m->TracePanel && IsLive(m->TracePanel)) m->TracePanel->uFullPaint();
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Looked up again each turn, because the messages handled in the turn before may have
        // closed the form.
        if ((m = TheMainForm())) m->videAllQueues(false);
        ProcessMessages();
    }
}

void BenchmarkMonoCore(int32_t AWorkDivisor) {
    Header("Benchmark Mono-Core");
    BenchmarkPause();
    for (int pass = 1; pass <= 2; ++pass) {
        TraceAndLog("pass " + std::to_string(pass));
        MonoCoreTests(AWorkDivisor);
    }
    TraceAndLog(Dashes);
    TraceAndLog("done");
}

void BenchmarkMulti(int32_t AWorkDivisor) {
    Header("Benchmark Multi-Core");
    TBenchPool pool(64);
    std::atomic<uint32_t> seed{1};
    for (int pass = 1; pass <= 2; ++pass) {
        TraceAndLog("pass " + std::to_string(pass));
        BenchmarkPause();
        BenchmarkPause();
        for (int32_t test = 0; test < 5; ++test) {
            TraceTimerStart();
            // Four batches of 64 tasks are timed as one result. ParallelFor starts and joins its
            // threads each time, so that cost is part of the measurement.
            for (int loop = 0; loop < 4; ++loop)
                pool.ParallelFor(64, [&](int32_t) { MultiTask(test, AWorkDivisor, seed.fetch_add(1)); });
            TraceTimerEnd(References[test].Name, References[test].Multi);
            if (test < 4) BenchmarkPause();
        }
    }
    TraceAndLog(Dashes);
    TraceAndLog("done");
    BenchmarkPause();
}

void CpuStress(int32_t AWorkDivisor) {
    RefreshTracePanel();
    for (const char* l : {"", "Strees CPU", "", "hold ESC key to stop..."})
        TraceAndLog(*l ? std::string(l) : Dashes);
    TBenchPool pool(32);
    BenchmarkPause();
    // Cleared before the loop, so that an Escape pressed earlier does not end the stress after its
    // first batch.
    TarvoSettings.ESCPressedAsked = false;
    std::atomic<uint32_t> seed{1};
    do {
        ProcessMessages();
        for (int loop = 0; loop < 4; ++loop) {
            ProcessMessages();
            pool.ParallelFor(32,
                             [&](int32_t) { GeneralTask(Count(1000001, AWorkDivisor), seed.fetch_add(1)); });
        }
        TraceAndLog("hold ESC key to stop...");
    } while (!TarvoSettings.ESCPressedAsked);
    TraceAndLog(Dashes);
    TraceAndLog("done");
    BenchmarkPause();
    TarvoSettings.ESCPressedAsked = false;
}

int64_t AvailableMiB(const char* AMeminfo) {
    std::istringstream in(AMeminfo ? AMeminfo : "");
    std::string key;
    int64_t kib = 0;
    std::string unit;
    while (in >> key) {
        // /proc/meminfo counts in kB, so 2097152 becomes 2048 MiB. A value that does not parse
        // puts the stream in a failed state, which ends the loop and returns -1.
        if (key == "MemAvailable:" && (in >> kib)) return kib / 1024;
        std::getline(in, unit);
    }
    return -1;
}

int64_t MemoryTestCapMiB(int64_t AAskedMiB, int64_t AAvailableMiB) {
    // Without the system's figure only the asked cap holds.
    int64_t cap = std::min<int64_t>(AAskedMiB, 40000);
    // Asked 40000 with 8192 available gives 7168. With 1000 available it gives -24, which the last
    // line turns into 0.
    if (AAvailableMiB >= 0) cap = std::min(cap, AAvailableMiB - MemoryReserveMiB);
    return std::max<int64_t>(cap, 0);
}

int32_t BenchmarkMemoryAllocation(int64_t AMaxMiB) {
    std::ifstream f("/proc/meminfo");
    std::stringstream text;
    text << f.rdbuf();
    return AllocateAndWriteMiB(MemoryTestCapMiB(AMaxMiB, AvailableMiB(text.str().c_str())));
}

int32_t AllocateAndWriteMiB(int64_t ACapMiB) {
    std::vector<std::unique_ptr<TEVT>> slots;
    int32_t allocated = 0;
    try {
        for (int64_t i = 1; i <= ACapMiB; ++i) {
            auto e = std::make_unique<TEVT>(nullptr, 262144);
            if (!e->Pvalue || e->Flen != 262144) throw std::bad_alloc();
            // Written, so the pages are really taken.
            std::memset(e->Pvalue, 1, size_t(262144) * sizeof(float));
            slots.push_back(std::move(e));
            // Counted only once the buffer is stored. An exception ends the loop but is not passed
            // on, and the count reached so far is returned.
            allocated = int32_t(i);
            TraceWarning(std::to_string(i) + " MB Allocated");
            if (i % 10 == 0) ProcessMessages();
        }
    } catch (const std::exception& E) {
        TraceError(std::string("exception: ") + E.what(), false);
    }
    slots.clear();
    return allocated;
}

} // namespace tarvo
