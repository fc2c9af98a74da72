// The light output's frame grid, on a clock of the test's own: a thread that wakes a little
// late and spends time on each frame still sends every frame on its period, and one that
// stalls starts a new grid instead of bursting.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/base/uFramePacer.h"

namespace tarvo {
namespace {

constexpr int64_t Ms = 1'000'000;

// The light thread's loop on a simulated clock: woken a millisecond before each frame is due
// (plus ALateMs(k) of lateness), it waits what the pacer says, sends, and spends AWorkMs on
// the frame. The times the frames went out.
template <class TLate>
std::vector<int64_t> SendFrames(TFramePacer& APacer, int64_t APeriod, int AFrames, int64_t AWorkMs, TLate ALateMs) {
    std::vector<int64_t> sent;
    int64_t now = 1000 * Ms;
    for (int k = 0; k < AFrames; ++k) {
        now += APacer.WaitBeforeFrame(now, APeriod);
        sent.push_back(now);
        now += AWorkMs * Ms;
        APacer.FrameSent(APeriod);
        now = std::max(now, APacer.NextDue() - Ms) + ALateMs(k) * Ms;
    }
    return sent;
}

TEST(FramePacer, EveryFrameGoesOutOnItsPeriodWhateverTheWorkAndTheWakeUps) {
    struct TCase {
        const char* name;
        int fps;
        int64_t workMs, lateMs;
    } cases[] = {{"25 fps, quick frames, punctual", 25, 0, 0},
                 {"25 fps, 3 ms a frame, woken up to 20 ms late", 25, 3, 20},
                 {"40 fps, 5 ms a frame, woken up to 15 ms late", 40, 5, 15},
                 {"44 fps, a period of no whole milliseconds", 44, 2, 4}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t period = 1'000'000'000ll / c.fps;
        std::mt19937 random(7);
        std::uniform_int_distribution<int64_t> late(0, c.lateMs);
        TFramePacer pacer;
        const int frames = 60 * c.fps; // a minute
        const std::vector<int64_t> sent = SendFrames(pacer, period, frames, c.workMs, [&](int) { return late(random); });
        // Each frame leaves at its place on the grid, or as late as its wake-up was: never a
        // frame dropped, never two at once, and none early.
        for (int k = 1; k < frames; ++k) {
            const int64_t due = sent[0] + k * period;
            ASSERT_GE(sent[size_t(k)], due) << "frame " << k;
            ASSERT_LE(sent[size_t(k)], due + (c.lateMs + 1) * Ms) << "frame " << k;
        }
        // Over the minute: the rate asked for, to a frame.
        const double seconds = double(sent.back() - sent.front()) / 1e9;
        EXPECT_NEAR(double(frames - 1) / seconds, double(c.fps), 0.02);
    }
}

TEST(FramePacer, AStallStartsANewGridAndAResetTheNext) {
    const int64_t period = 40 * Ms;
    TFramePacer pacer;
    // Frame 10 wakes half a second late: the frames after it follow one period apart from
    // there, not in a burst that makes up for the ones it missed.
    const std::vector<int64_t> sent = SendFrames(pacer, period, 20, 1, [](int k) { return k == 10 ? 500 : 0; });
    EXPECT_GT(sent[11] - sent[10], 500 * Ms) << "the late frame goes once, late";
    for (size_t k = 12; k < sent.size(); ++k)
        EXPECT_EQ(sent[k] - sent[k - 1], period) << "frame " << k;
    // Idle, then on again: the first frame goes at once.
    pacer.Reset();
    EXPECT_EQ(pacer.NextDue(), 0);
    EXPECT_EQ(pacer.WaitBeforeFrame(123 * Ms, period), 0);
    pacer.FrameSent(period);
    EXPECT_EQ(pacer.WaitBeforeFrame(130 * Ms, period), 33 * Ms);
}

} // namespace
} // namespace tarvo
