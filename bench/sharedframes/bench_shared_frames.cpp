// 1080p frames through a shared-memory slot to a consumer process (the
// producer copies the frame in, the consumer copies it out at its paint)
// beside the floor of the same work: two plain memcpy of the same bytes.
// Interleaved rounds; ratios are slot time over the two copies.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "platform/sharedframes/uSharedFramesDefs.h"

namespace tarvo {
namespace {

constexpr int32_t W = 1920, H = 1080;
constexpr int Frames = 20;

void BM_SlotFramesBesideTwoCopies(benchmark::State& State) {
    const std::string prefix = "tarvo-bench-" + std::to_string(::getpid()) + "-";
    std::string error;
    auto slot = TSharedFrameSlot::Open(prefix, 0, &error);
    if (!slot || !slot->Claim()) {
        State.SkipWithError(error.c_str());
        return;
    }
    const pid_t consumer = ::fork();
    if (consumer == 0) {
        // The consumer paints as fast as it can; a 1-pixel frame ends it.
        auto own = TSharedFrameSlot::Open(prefix, 0, nullptr);
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        while (own)
            if (own->Paint(W, H, pixels, w, h) && w == 1) break;
        ::_exit(0);
    }
    while (!slot->IsAlive())
        ::usleep(100);
    const size_t bytes = size_t(W) * H * 4;
    std::vector<uint8_t> frame(bytes, 0x5a), copy(bytes), out(bytes);
    auto ours = [&] {
        return bench::UsPer(Frames, [&](int i) {
            frame[0] = uint8_t(i);
            uint64_t c = 0;
            slot->WriteFrame(frame.data(), W, H, size_t(W) * 4, c);
            slot->WaitForAcknowledge(c);
        });
    };
    auto floor = [&] {
        return bench::UsPer(Frames, [&](int i) {
            frame[0] = uint8_t(i);
            std::memcpy(copy.data(), frame.data(), bytes);
            std::memcpy(out.data(), copy.data(), bytes);
            benchmark::DoNotOptimize(out.data());
        });
    };
    bench::InterleavedRatios(State, 9, ours, floor, "slot_us_per_frame", "two_copies_us_per_frame");
    const uint8_t stop[4] = {};
    uint64_t c = 0;
    slot->WriteFrame(stop, 1, 1, 4, c);
    slot->WaitForAcknowledge(c);
    ::waitpid(consumer, nullptr, 0);
    slot.reset();
    ::shm_unlink(("/" + SharedFrameSlotName(prefix, 0)).c_str());
}
BENCHMARK(BM_SlotFramesBesideTwoCopies)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvo
