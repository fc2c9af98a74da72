// Posting and draining messages, and ring push/pop across two threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "core/model/uRingQueue.h"
#include "core/services/uComponent.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"

using namespace tarvo;

namespace {

// Adding to a sum gives every delivery a visible effect. The sum is a plain integer, as the
// benchmarks drain their queue on the thread that reads it.
class TuSink : public TuComponent {
  public:
    void CallBack(TuComponent*, intptr_t, intptr_t WParam, intptr_t) override { sum += WParam; }
    int64_t sum = 0;
};

// Declared first in each benchmark, so it is destroyed last: the handler and the sink live and die
// while the registry is installed. The global pointer is cleared before reg itself is destroyed.
struct TRegistryScope {
    TRegistryScope() { SetGlobalIDList(&reg); }
    ~TRegistryScope() { SetGlobalIDList(nullptr); }
    TuIDList reg;
};

// N distinct messages posted, then one pass delivers them all.
void BM_PostAndDrain(benchmark::State& state) {
    TRegistryScope scope;
    TuMessagesHandler h("main", 19);
    TuSink sink;
    TCallBackProc cb = MakeCallBack<&TuSink::CallBack>(&sink);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The changing i is what makes the messages distinct; the other arguments stay the same.
        for (int i = 0; i < n; ++i)
            h.uPostMessage(nullptr, &sink, cb, 0xFAB679, i, 0, 0);
        h.ProcessPostedMsg();
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PostAndDrain)->Arg(16)->Arg(1000)->Arg(100000);

// N posts of 16 distinct messages repeated: coalesced to 16 deliveries.
void BM_PostCoalescedAndDrain(benchmark::State& state) {
    TRegistryScope scope;
    TuMessagesHandler h("graphic", 18);
    TuSink sink;
    TCallBackProc cb = MakeCallBack<&TuSink::CallBack>(&sink);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // i & 15 cycles through 0 to 15, so 1000 posts carry only 16 different values.
        for (int i = 0; i < n; ++i)
            h.uPostMessage(nullptr, &sink, cb, 0xFAB679, i & 15, 0, 0);
        h.ProcessPostedMsg();
    }
    // Counts posts, not deliveries.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PostCoalescedAndDrain)->Arg(1000)->Arg(100000);

// One post alone: the cost the audio thread pays.
void BM_PostOnly(benchmark::State& state) {
    TRegistryScope scope;
    TuMessagesHandler h("main", 19);
    TuSink sink;
    TCallBackProc cb = MakeCallBack<&TuSink::CallBack>(&sink);
    int i = 0;
    for (auto _ : state) {
        h.uPostMessage(nullptr, &sink, cb, 0xFAB679, i, 0, 0);
        // Empties the queue every 400000 posts so that it cannot grow for the whole run. The
        // clearing is not timed, and i can restart at 0 because no earlier message is left to
        // coalesce with.
        if (++i == 400000) {
            state.PauseTiming();
            h.ClearPostedMsg();
            i = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostOnly);

struct TItem {
    int64_t a, b;
};

// A producer thread pushes, a consumer thread pops, through one ring of 2^12 slots.
void BM_RingPushPopTwoThreads(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        // A new ring and a new thread for each iteration; their setup is timed too, spread over
        // the n items.
        TGFlQueue<TItem> q(12);
        std::atomic<int64_t> got{0};
        std::thread consumer([&] {
            TItem it;
            int64_t c = 0;
            // Only successful pops count, and an empty ring is simply polled again. The loop ends
            // because the producer pushes exactly n items.
            while (c < n)
                if (q.pop(it)) ++c;
            got = c;
        });
        // i advances only when the push succeeds, so a full ring means the same item is tried
        // again and none is lost.
        for (int64_t i = 0; i < n;)
            if (q.push(TItem{i, i})) ++i;
        // The consumer uses q and got by reference, so it must have finished before got is read
        // and both go out of scope.
        consumer.join();
        benchmark::DoNotOptimize(got.load());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Wall time is used because the default, the main thread's CPU time, would leave out the
// consumer's work.
BENCHMARK(BM_RingPushPopTwoThreads)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
