#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/model/uRingQueue.h"

using namespace tarvo;

namespace {

// Reaches the counters so that their 32-bit wrap can be tested without 2^32 pushes.
template <class T> class TWrapQueue : public TGFlQueue<T> {
  public:
    using TGFlQueue<T>::TGFlQueue;
    void StartAt(uint32_t c) { this->SetCounters(c); }
    const T* Storage() const { return this->tab.data(); }
};

TEST(TGFlQueue, SizesFromPowerModulo32) {
    TGFlQueue<int> q12(12);
    EXPECT_EQ(q12.SizeMax, 4096);
    EXPECT_EQ(q12.fMask, 4095u);
    EXPECT_EQ(q12.length(), 0);
    TGFlQueue<int> q33(33);
    EXPECT_EQ(q33.SizeMax, 2);
    EXPECT_EQ(q33.power, 1);
}

TEST(TGFlQueue, FirstInFirstOutAndInspection) {
    TGFlQueue<int> q(3);
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(q.push(i));
    EXPECT_EQ(q.pop(), 1);
    int v = 0;
    ASSERT_TRUE(q.pop(v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(q.length(), 3);
    EXPECT_EQ(*q.getElement(0), 3);
    EXPECT_EQ(*q.getElement(2), 5);
    *q.getElement(1) = 40; // blanked in place, still pending
    EXPECT_EQ(*q.getpop(), 3);
    EXPECT_EQ(q.pop(), 40);
    EXPECT_EQ(q.pop(), 5);

    v = 77;
    EXPECT_FALSE(q.pop(v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(q.getpop(), nullptr);
    EXPECT_EQ(q.length(), 0);
}

TEST(TGFlQueue, FullRingRefusesInsteadOfOverwriting) {
    TGFlQueue<int> q(2);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(q.push(i));
    EXPECT_FALSE(q.push(99));
    EXPECT_FALSE(static_cast<bool>(q.getpush()));
    EXPECT_EQ(q.length(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(q.pop(), i);
}

TEST(TGFlQueue, ClearResetsCountersAndFirstElementLandsInSlotOne) {
    TWrapQueue<int> q(4);
    q.push(1);
    EXPECT_EQ(q.getElement(0) - q.Storage(), 1);
    q.push(2);
    q.pop();
    q.clear();
    EXPECT_EQ(q.length(), 0);
    EXPECT_EQ(q.getpop(), nullptr);
    q.push(7);
    EXPECT_EQ(q.getElement(0) - q.Storage(), 1);
    EXPECT_EQ(*q.getpop(), 7);
}

TEST(TGFlQueue, CountersWrapPast32BitsInOrder) {
    for (uint32_t start : {0x7FFFFFFDu, 0xFFFFFFFDu}) {
        TWrapQueue<int> q(3);
        q.StartAt(start);
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(q.push(i));
        EXPECT_EQ(q.length(), 6);
        EXPECT_EQ(*q.getElement(5), 5);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(q.pop(), i) << start;
        EXPECT_EQ(q.length(), 0);
    }
}

struct TRecord {
    int32_t a;
    int64_t b; // padding between a and b
};

TEST(TGFlQueue, GetpushHandsOutAZeroedSlotPublishedWhenDone) {
    TGFlQueue<TRecord> q(2);
    TRecord junk;
    std::memset(&junk, 0xAB, sizeof junk);
    for (int i = 0; i < 4; ++i) {
        q.push(junk);
        q.pop();
    }
    {
        auto slot = q.getpush();
        ASSERT_TRUE(static_cast<bool>(slot));
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(slot.get());
        for (size_t i = 0; i < sizeof(TRecord); ++i)
            EXPECT_EQ(bytes[i], 0) << i;
        slot->a = 1;
        EXPECT_EQ(q.length(), 0); // not visible while being filled
    }
    EXPECT_EQ(q.length(), 1);
    {
        auto slot = q.getpush();
        slot->a = 2;
        slot.Cancel();
    }
    EXPECT_EQ(q.length(), 1);
    EXPECT_EQ(q.pop().a, 1);
}

TEST(TGFlQueue, TextsSurviveTheRing) {
    TGFlQueue<std::string> q(2);
    q.push(std::string(100, 'x'));
    {
        auto slot = q.getpush();
        *slot = "second";
    }
    EXPECT_EQ(q.pop(), std::string(100, 'x'));
    EXPECT_EQ(q.pop(), "second");
    EXPECT_EQ(q.pop(), "");
}

// Pages of [p, p + bytes) that the system has committed.
size_t ResidentPages(const void* p, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> v((bytes + page - 1) / page);
    EXPECT_EQ(mincore(const_cast<void*>(p), bytes, v.data()), 0);
    size_t n = 0;
    for (unsigned char c : v)
        n += c & 1;
    return n;
}

// A ring sized for a burst (2^20 slots of 48 bytes, 48 MiB) commits its first
// 16 KiB and then only the pages its traffic reaches, keeps its slot count,
// and still refuses when full.
TEST(TGFlQueue, LargeRingsCommitOnlyThePagesTheyUse) {
    struct TBig {
        int64_t v[6];
    };
    TWrapQueue<TBig> q(20);
    EXPECT_EQ(q.SizeMax, 1 << 20);
    const size_t bytes = sizeof(TBig) << 20, page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t warm = TRingSlots<TBig>::WarmBytes / page;
    EXPECT_EQ(ResidentPages(q.Storage(), bytes), warm);
    for (int64_t i = 0; i < 200; ++i) {
        ASSERT_TRUE(q.push(TBig{{i}}));
        EXPECT_EQ(q.pop().v[0], i);
    }
    EXPECT_EQ(ResidentPages(q.Storage(), bytes), warm);
    for (int64_t i = 0; i < 3000; ++i) // 150 KB of traffic in all: a few more pages
        ASSERT_TRUE(q.push(TBig{{i}}));
    EXPECT_LE(ResidentPages(q.Storage(), bytes), 3201 * sizeof(TBig) / page + 1); // slots 1 .. 3200
    EXPECT_EQ(q.pop().v[0], 0); // empty: a zeroed element

    TGFlQueue<TBig> small(4);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(small.push(TBig{}));
    EXPECT_FALSE(small.push(TBig{}));
}

// A drained ring starts again at slot 1, so that what a long run costs is its
// largest backlog, not its traffic: a million elements in bursts of up to
// 1,000 keep to the pages of one burst, each drained by pop or by a locked
// getpopNoLock pass, in order; a larger backlog gives its pages back once
// drained where the ring is told to; getpop's slot, read after the lock is gone, is not handed to the
// next push.
TEST(TGFlQueue, ADrainedRingReusesItsFirstPages) {
    struct TBig {
        int64_t v[6];
    };
    TWrapQueue<TBig> q(20), keeps(20);
    q.GiveBackAfterBacklogs();
    const size_t bytes = sizeof(TBig) << 20, page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t burst = 1000 * sizeof(TBig) / page + 2;
    int64_t next = 0, expect = 0;
    for (int round = 0; round < 2000; ++round) {
        const int n = 1 + round % 1000;
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(q.push(TBig{{next++}}));
        if (round % 2) {
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(q.pop().v[0], expect++);
        } else {
            Lock(q.locker, &q);
            int64_t seen = expect;
            while (const TBig* p = q.getpopNoLock())
                seen = p->v[0] == seen ? seen + 1 : -1;
            UnLock(q.locker);
            ASSERT_EQ(seen, expect + n);
            expect = seen;
        }
        ASSERT_EQ(q.length(), 0);
    }
    EXPECT_LE(ResidentPages(q.Storage(), bytes), burst);
    EXPECT_EQ(q.getElement(0) - q.Storage(), 1) << "the next push lands in slot 1";

    // A backlog of 20,000 (960 KB) commits its pages; once drained, what it
    // wrote past the first 64 KiB goes back, and the next burst reads zeros
    // there until it writes.
    // A ring not told to keeps them, for the producers that must not wait for a page.
    for (TWrapQueue<TBig>* r : {&q, &keeps}) {
        for (int64_t i = 0; i < 20000; ++i)
            ASSERT_TRUE(r->push(TBig{{i}}));
        EXPECT_GE(ResidentPages(r->Storage(), bytes), 20000 * sizeof(TBig) / page);
        for (int64_t i = 0; i < 20000; ++i)
            ASSERT_EQ(r->pop().v[0], i);
        TBig none{};
        EXPECT_FALSE(r->pop(none)) << "the pop that finds it empty gives the pages back";
    }
    EXPECT_LE(ResidentPages(q.Storage(), bytes), TRingSlots<TBig>::KeepBytes / page);
    EXPECT_GE(ResidentPages(keeps.Storage(), bytes), 20000 * sizeof(TBig) / page);
    EXPECT_EQ(keeps.getElement(0) - keeps.Storage(), 1);
    for (int64_t i = 0; i < 3000; ++i)
        ASSERT_TRUE(q.push(TBig{{i + 1}}));
    for (int64_t i = 0; i < 2999; ++i)
        ASSERT_EQ(q.pop().v[0], i + 1);

    const TBig* last = q.getpop();
    ASSERT_TRUE(q.push(TBig{{-1}}));
    EXPECT_EQ(last->v[0], 3000);
    EXPECT_NE(static_cast<const void*>(last), static_cast<const void*>(q.getElement(0)));
}

// Records that hold texts are built in steps ahead of the counters: through
// every step, the full ring, slot 0 and the wrap, nothing is lost or leaked.
TEST(TGFlQueue, TextRingsBuildTheirSlotsAsTheCountersReachThem) {
    TGFlQueue<std::string> q(10);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 1024; ++i)
            ASSERT_TRUE(q.push(std::string(40, char('a' + i % 26)) + std::to_string(i)));
        EXPECT_FALSE(q.push("refused"));
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(q.pop(), std::string(40, char('a' + i % 26)) + std::to_string(i));
        EXPECT_EQ(q.pop(), "");
    }
}

// Several producers push (producer, sequence) through getpush while several
// consumers pop: nothing is lost, nothing is duplicated, and each producer's
// elements come out in order for any one consumer.
TEST(TGFlQueue, ManyProducersAndConsumersLoseAndDuplicateNothing) {
    struct TItem {
        int32_t producer;
        int32_t seq;
    };
    constexpr int Producers = 4, Consumers = 3, PerProducer = 20000;
    TGFlQueue<TItem> q(8);
    std::vector<std::vector<std::atomic<int>>> seen(Producers);
    for (auto& v : seen)
        v = std::vector<std::atomic<int>>(PerProducer);
    std::atomic<int> taken{0};
    std::atomic<bool> orderBroken{false};

    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < PerProducer;) {
                if (i % 2) {
                    if (q.push(TItem{p, i}))
                        ++i;
                    else
                        std::this_thread::yield();
                } else {
                    auto slot = q.getpush();
                    if (!slot) {
                        std::this_thread::yield();
                        continue;
                    }
                    slot->producer = p;
                    slot->seq = i;
                    ++i;
                }
            }
        });
    for (int c = 0; c < Consumers; ++c)
        threads.emplace_back([&] {
            std::vector<int> last(Producers, -1);
            while (taken.load() < Producers * PerProducer) {
                TItem it;
                if (!q.pop(it)) {
                    std::this_thread::yield();
                    continue;
                }
                seen[it.producer][it.seq].fetch_add(1);
                if (it.seq <= last[it.producer]) orderBroken = true;
                last[it.producer] = it.seq;
                taken.fetch_add(1);
            }
        });
    for (auto& t : threads)
        t.join();
    for (int p = 0; p < Producers; ++p)
        for (int i = 0; i < PerProducer; ++i)
            ASSERT_EQ(seen[p][i].load(), 1) << p << " " << i;
    EXPECT_FALSE(orderBroken.load());
    EXPECT_EQ(q.length(), 0);
}

} // namespace
