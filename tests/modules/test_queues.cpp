// Queues, median and moving average against direct computations over random
// streams; the accumulator and the unpacker on their edge cases.
#include <algorithm>
#include <deque>
#include <numeric>
#include <random>

#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

enum { Queue = 136, Median = 473, MovingAverage = 474, Accum = 861, Unpack = 664 };
// Terminals of the queue: 0 in, 1 array len max, 2 array out, 3 clear, 4 reset, 5 force enqueue;
// the median adds 6 median value and 7 sorted array, the moving average 6 moving average.

class Queues : public ArrayModulesTest {
  protected:
    static E Q(const std::deque<float>& D) { return E(std::vector<float>(D.begin(), D.end())); }
};

TEST_F(Queues, QueueAndMedianFollowADirectModelOfRandomStreams) {
    std::mt19937 rng(64);
    std::uniform_int_distribution<int> val(-3, 3), len(1, 12), burst(1, 3);
    for (int round = 0; round < 20; ++round) {
        const int maxLen = len(rng);
        TuModule* q = MakeNum(Queue);
        TuModule* m = MakeNum(Median);
        Feed(q, 1, {float(maxLen)});
        Feed(m, 1, {float(maxLen)});
        // A new maximum (the value 8 of a new queue is none) makes the new
        // queue's one 0 that many zeros; the last value taken counts as 0.
        std::deque<float> model(size_t(maxLen == 8 ? 1 : maxLen), 0.0f);
        float old = 0;
        bool enqueued = false; // the median's outlets follow enqueues only
        for (int step = 0; step < 60; ++step) {
            // Mostly single values (repeats are common), sometimes a short array.
            std::vector<float> in(size_t(rng() % 4 == 0 ? burst(rng) : 1));
            for (float& x : in)
                x = float(val(rng));
            Feed(q, 0, E(in));
            Feed(m, 0, E(in));
            // A repeated single value is no change for the inlet and enqueues nothing.
            if (in[0] != old) {
                // The array enters whole, in its own order, at the front.
                model.insert(model.begin(), in.begin(), in.end());
                while (int(model.size()) > maxLen)
                    model.pop_back();
                old = in[0];
                enqueued = true;
            }
            ASSERT_TRUE(Equal(Out(q, 2), Q(model))) << round << "/" << step << ": " << Show(Out(q, 2));
            if (!enqueued) continue;
            std::vector<float> sorted(model.begin(), model.end());
            std::sort(sorted.begin(), sorted.end());
            ASSERT_TRUE(Equal(Out(m, 6), {sorted[sorted.size() / 2]})) << round << "/" << step;
            ASSERT_TRUE(Equal(Out(m, 7), E(sorted)));
        }
    }
}

TEST_F(Queues, QueueEdges) {
    TuModule* q = MakeNum(Queue);
    EXPECT_TRUE(Equal(Out(q, 2), {0})); // a new queue holds one 0
    Feed(q, 0, {0});
    EXPECT_TRUE(Equal(Out(q, 2), {0})); // a first 0 is no change
    Feed(q, 1, {3});
    EXPECT_TRUE(Equal(Out(q, 2), {0, 0, 0})); // the maximum is the length at once
    for (float v : {1, 2, 3, 4})
        Feed(q, 0, {v});
    EXPECT_TRUE(Equal(Out(q, 2), {4, 3, 2}));
    Press(q, 5);
    EXPECT_TRUE(Equal(Out(q, 2), {4, 4, 3}));
    Feed(q, 0, {7, 8});
    EXPECT_TRUE(Equal(Out(q, 2), {7, 8, 4}));
    Feed(q, 1, {2});
    EXPECT_TRUE(Equal(Out(q, 2), {7, 8}));
    Feed(q, 1, {8}); // raising the maximum lengthens the queue
    ASSERT_EQ(Out(q, 2).Len, 8);
    EXPECT_EQ(Out(q, 2).V[0], 7);
    EXPECT_EQ(Out(q, 2).V[1], 8);
    Press(q, 3);
    EXPECT_TRUE(Equal(Out(q, 2), E(std::vector<float>(8, 0.0f))));
    Press(q, 4);
    EXPECT_EQ(Out(q, 2).Len, 0);
    // A NaN enqueues nothing, nor does the next value compared with it.
    Feed(q, 0, {std::nanf("")});
    EXPECT_EQ(Out(q, 2).Len, 0);
}

TEST_F(Queues, MovingAverageIsTheMeanOfTheLastBlocks) {
    std::mt19937 rng(474);
    std::uniform_real_distribution<float> val(-10, 10);
    TuModule* m = MakeNum(MovingAverage);
    Feed(m, 1, {5});
    std::deque<float> window{0}; // the new queue's one 0 counts until it falls off
    for (int block = 0; block < 200; ++block) {
        const float x = block % 7 == 0 ? window.empty() ? 0 : window.front() : val(rng);
        Feed(m, 0, {x});
        m->Process();
        window.push_front(x);
        if (window.size() > 5) window.pop_back();
        const double mean = std::accumulate(window.begin(), window.end(), 0.0) / double(window.size());
        ASSERT_NEAR(Out(m, 6).V[0], mean, 1e-4) << block;
    }
    // A new maximum takes effect at the next block.
    Feed(m, 1, {2});
    Feed(m, 0, {6});
    m->Process();
    m->Process();
    EXPECT_NEAR(Out(m, 6).V[0], 6, 1e-6);
}

// Fed a constant 2, the queue's first 0 pulls the mean down until it falls
// off after the maximum's number of blocks.
TEST_F(Queues, MovingAverageOfAConstantStartsWithTheQueuesZero) {
    TuModule* m = MakeNum(MovingAverage);
    Feed(m, 1, {3});
    Feed(m, 0, {2});
    std::vector<float> got;
    for (int block = 0; block < 4; ++block) {
        m->Process();
        got.push_back(Out(m, 6).V[0]);
    }
    const float want[] = {1, 4.0f / 3, 2, 2};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST_F(Queues, Accumulator) {
    TuModule* a = MakeNum(Accum); // 0 in, 1 accumulation, 2 average, 3 count, 4 reset
    EXPECT_TRUE(Equal(Out(a, 2), {0}));
    for (float v : {1, 2, 3})
        Feed(a, 0, {v});
    EXPECT_TRUE(Equal(Out(a, 1), {6}));
    EXPECT_TRUE(Equal(Out(a, 2), {2}));
    EXPECT_TRUE(Equal(Out(a, 3), {3}));
    Feed(a, 0, {1, 1});
    EXPECT_TRUE(Equal(Out(a, 1), {8}));
    EXPECT_TRUE(Equal(Out(a, 3), {5}));
    Press(a, 4);
    EXPECT_TRUE(Equal(Out(a, 1), {0}));
    EXPECT_TRUE(Equal(Out(a, 2), {0}));
    EXPECT_TRUE(Equal(Out(a, 3), {0}));
}

TEST_F(Queues, UnpackerReleasesFirstInFirstOut) {
    TuModule* u = MakeNum(Unpack); // 0 array in, 1 data out, 2 clear, 3 speed, 4 buffer size
    Feed(u, 0, {1, 2, 3});
    Feed(u, 0, {4});
    for (float v : {1, 2, 3, 4}) {
        u->Process();
        EXPECT_TRUE(Equal(Out(u, 1), {v}));
        EXPECT_TRUE(Equal(Out(u, 4), {4 - v}));
    }
    u->Process();
    EXPECT_EQ(Out(u, 1).Len, -1);
    EXPECT_TRUE(Equal(Out(u, 4), {0}));

    Feed(u, 3, {3});
    Feed(u, 0, {5, 6});
    std::vector<int> released;
    float pending = Out(u, 4).V[0];
    for (int b = 1; b <= 6; ++b) {
        u->Process();
        if (Out(u, 4).V[0] != pending) released.push_back(b);
        pending = Out(u, 4).V[0];
    }
    EXPECT_EQ(released, (std::vector<int>{3, 6}));
    // Past 65,536 pending values whole arrays are dropped.
    Press(u, 2);
    std::vector<float> big(70000, 1.0f);
    Feed(u, 0, E(big));
    big[0] = 2;
    Feed(u, 0, E(big));
    Feed(u, 3, {1});
    u->Process();
    EXPECT_TRUE(Equal(Out(u, 4), {69999}));
}

TEST_F(Queues, MainThreadButtonsWaitForTheBlock) {
    // "clear", the reset inlet and "force enqueue" of a queue, "clear" of the unpacker:
    // pressed on the main thread, they change the queue between two blocks only.
    const std::pair<int32_t, int32_t> buttons[] = {{Queue, 3}, {Queue, 4}, {Queue, 5}, {Median, 5},
                                                   {MovingAverage, 3}, {Unpack, 2}};
    for (const auto& [num, terminal] : buttons) {
        TuModule* m = MakeNum(num);
        const int before = Patch->Locks;
        Press(m, terminal);
        EXPECT_GT(Patch->Locks, before) << num << " " << terminal;
    }
}

} // namespace
} // namespace tarvo::testing
