#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uAlignedArray.h"
#include "core/base/uBlockHeap.h"
#include "core/base/uBlockHeapPages.h"

using namespace tarvo;

namespace {

struct TBlock {
    void* P;
    size_t Size;
    uint8_t Fill;
};

// Every block 64-byte aligned and its own: filled blocks keep their bytes
// while others are made and freed around them.
TEST(BlockHeap, BlocksAreAlignedAndDisjoint) {
    const size_t sizes[] = {1,     8, 63, 64, 65, 200, 4400, 3900, BlockHeapMaxSize, BlockHeapMaxSize + 1,
                            100000};
    std::vector<TBlock> live;
    uint8_t fill = 1;
    for (int round = 0; round < 3; ++round)
        for (size_t s : sizes) {
            void* p = BlockHeapAlloc(s);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << s;
            std::memset(p, fill, s);
            live.push_back({p, s, fill++});
        }
    for (size_t k = 0; k < live.size(); k += 2)
        BlockHeapFree(live[k].P, live[k].Size);
    for (size_t k = 0; k < live.size(); k += 2) { // the freed ones come back, refilled
        live[k].P = BlockHeapAlloc(live[k].Size);
        std::memset(live[k].P, live[k].Fill, live[k].Size);
    }
    for (const TBlock& b : live) {
        const auto* c = static_cast<const uint8_t*>(b.P);
        for (size_t i = 0; i < b.Size; ++i)
            ASSERT_EQ(c[i], b.Fill) << "block of " << b.Size;
        BlockHeapFree(b.P, b.Size);
    }
}

// Freed blocks come back for their size class only, lowest address first.
TEST(BlockHeap, FreedBlocksAreReusedBySizeLowestFirst) {
    void* a = BlockHeapAlloc(4000);
    void* b = BlockHeapAlloc(4000);
    if (!BlockHeapOwns(a)) {
        BlockHeapFree(a, 4000);
        BlockHeapFree(b, 4000);
        GTEST_SKIP() << "blocks come from the general heap in this build";
    }
    void* lo = std::min(a, b);
    void* hi = std::max(a, b);
    BlockHeapFree(lo, 4000);
    BlockHeapFree(hi, 4000);
    void* other = BlockHeapAlloc(100);
    EXPECT_NE(other, lo);
    EXPECT_NE(other, hi);
    void* first = BlockHeapAlloc(3990); // the same 64-byte class
    void* second = BlockHeapAlloc(3980);
    EXPECT_LE(first, lo);
    EXPECT_LT(first, second);
    BlockHeapFree(first, 3990);
    BlockHeapFree(second, 3980);
    BlockHeapFree(other, 100);
    void* big = BlockHeapAlloc(BlockHeapMaxSize + 64);
    EXPECT_FALSE(BlockHeapOwns(big));
    BlockHeapFree(big, BlockHeapMaxSize + 64);
}

// Many blocks freed in no order (a cleared workspace), some of them made again
// and freed once more between: they still come back lowest address first.
TEST(BlockHeap, ManyFreedBlocksComeBackLowestFirst) {
    constexpr size_t Size = 2500, Count = 300;
    std::vector<void*> blocks;
    for (size_t k = 0; k < Count; ++k)
        blocks.push_back(BlockHeapAlloc(Size));
    if (!BlockHeapOwns(blocks[0])) {
        for (void* p : blocks)
            BlockHeapFree(p, Size);
        GTEST_SKIP() << "blocks come from the general heap in this build";
    }
    std::vector<void*> order = blocks;
    for (size_t k = 0; k < Count; ++k) // a fixed shuffle
        std::swap(order[k], order[(k * 7919 + 13) % Count]);
    for (size_t k = 0; k < Count; ++k) {
        BlockHeapFree(order[k], Size);
        if (k % 50 == 49) BlockHeapFree(BlockHeapAlloc(Size), Size); // taken and given back in between
    }
    std::sort(blocks.begin(), blocks.end());
    for (size_t k = 0; k < Count; ++k) {
        void* p = BlockHeapAlloc(Size);
        ASSERT_EQ(p, blocks[k]) << k;
        if (k == Count / 2) { // one given back mid-way is the next one taken
            BlockHeapFree(p, Size);
            ASSERT_EQ(BlockHeapAlloc(Size), p);
        }
    }
    for (void* p : blocks)
        BlockHeapFree(p, Size);
}

// The values a block reads lie side by side in their own area, away from the
// objects made between them; a freed value goes back to its own area.
TEST(BlockHeap, ValuesLieSideBySideApartFromObjects) {
    void* v1 = BlockHeapAlloc(128, bhValues);
    if (!BlockHeapOwns(v1)) {
        BlockHeapFree(v1, 128);
        GTEST_SKIP() << "blocks come from the general heap in this build";
    }
    void* object = BlockHeapAlloc(4000);
    void* v2 = BlockHeapAlloc(128, bhValues);
    EXPECT_EQ(static_cast<char*>(v2) - static_cast<char*>(v1), 128);
    EXPECT_TRUE(BlockHeapOwns(object));
    TDataArray one(1, 2.0f), many(64, 3.0f); // a cell among the values, a block of samples not
    const auto near = [&](const void* p) {
        return std::abs(static_cast<const char*>(p) - static_cast<char*>(v2)) < (1 << 20);
    };
    EXPECT_TRUE(near(one.data()));
    {
        TSmallStorageScope apart(bhObjects); // a copy no block reads
        TDataArray kept(1, 4.0f);
        EXPECT_FALSE(near(kept.data()));
    }
    TDataArray again(1, 5.0f);
    EXPECT_TRUE(near(again.data()));
    BlockHeapFree(v1, 128);
    EXPECT_EQ(BlockHeapAlloc(100, bhValues), v1);
    BlockHeapFree(v1, 100);
    BlockHeapFree(v2, 128);
    BlockHeapFree(object, 4000);
    EXPECT_EQ(many[63], 3.0f);
}

// Whether the mapping that holds P is marked for huge pages (its "hg" flag).
bool AdvisedHuge(const void* P) {
    std::ifstream maps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(P);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return (line + " ").find(" hg ") != std::string::npos;
    }
    return false;
}

// Whether the page that holds P is in memory.
bool Resident(const void* P) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char in = 0;
    void* at = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(P) & ~(page - 1));
    return mincore(at, 1, &in) == 0 && (in & 1);
}

// Run in the child: 0 when the planned pages were backed ahead, and only
// those (6 MB in huge pages, the half megabyte after them in small ones), and
// the 2 MB after the huge ones in each area stayed in small pages until the
// heap grew past them.
int BackedPagesChild() {
    constexpr size_t Size = 16 * 1024, Mb = 1 << 20;
    BlockHeapPlanFirstPages(6 * Mb + Mb / 2, 0);
    char* written = static_cast<char*>(BlockHeapAlloc(Size));
    std::memset(written, 0x5A, Size); // handed out and written before the pages are backed
    // The areas start on a 2 MB boundary and the child's first blocks lie in the first 2 MB.
    char* base = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(written) & ~uintptr_t(2 * Mb - 1));
    const bool before = Resident(base + 4 * Mb);
    BlockHeapBackFirstPages();
    char* value = static_cast<char*>(BlockHeapAlloc(128, bhValues));
    std::memset(value, 1, 128);
    bool kept = true;
    for (size_t i = 0; i < Size; ++i)
        kept = kept && written[i] == 0x5A;
    // The first 2 MB were advised when the test's first block was made, before the plan.
    const bool ahead =
        Resident(base) && AdvisedHuge(base) && Resident(base + 4 * Mb) && AdvisedHuge(base + 4 * Mb);
    const bool aheadSmall = Resident(base + 6 * Mb + Mb / 4) && !AdvisedHuge(base + 6 * Mb + Mb / 4) &&
                            !Resident(base + 6 * Mb + Mb / 2 + 4096);
    const bool bounded = !Resident(base + 7 * Mb);
    // The values' first 2 MB, planned with nothing backed ahead: only the page written is there.
    const bool valuesSmall = Resident(value) && !AdvisedHuge(value) && !Resident(value + Mb);
    // Objects up to the 2 MB after the planned ones stay in small pages there;
    // once past them, that page is advised too, and so is the next.
    std::vector<char*> blocks;
    const auto fillTo = [&](const char* Until) {
        while (blocks.empty() || blocks.back() < Until) {
            blocks.push_back(static_cast<char*>(BlockHeapAlloc(BlockHeapMaxSize)));
            blocks.back()[0] = 1;
        }
        return blocks.back();
    };
    char* small = fillTo(base + 6 * Mb);
    const bool smallKept = Resident(small) && !AdvisedHuge(small) && !Resident(small + Mb);
    char* beyond = fillTo(base + 8 * Mb);
    const bool grownPast = AdvisedHuge(small) && AdvisedHuge(beyond);
    std::fprintf(stderr, "before %d, ahead %d %d, kept %d, bounded %d, values %d, small %d, grown %d\n", before,
                 ahead, aheadSmall, kept, bounded, valuesSmall, smallKept, grownPast);
    for (char* p : blocks)
        BlockHeapFree(p, BlockHeapMaxSize);
    return !before && ahead && aheadSmall && kept && bounded && valuesSmall && smallKept && grownPast ? 0 : 1;
}

// The planned first pages of each area are backed on request, with what the
// blocks already handed out hold, still advised as huge pages, and no further
// pages; the 2 MB after them hold only what was touched until the heap grows
// past them. Checked in a process of its own, whose heap starts empty.
TEST(BlockHeap, TheFirstPagesAreBackedAheadOfUse) {
    void* probe = BlockHeapAlloc(4000);
    const bool owned = BlockHeapOwns(probe);
    BlockHeapFree(probe, 4000);
    if (!owned) GTEST_SKIP() << "blocks come from the general heap in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(BackedPagesChild()), ::testing::ExitedWithCode(0), "");
}

TEST(BlockHeap, ThreadsAllocatingAndFreeingTogether) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::vector<TDataArray> arrays;
            for (int k = 0; k < 2000; ++k) {
                arrays.emplace_back(static_cast<size_t>(1 + (k * 7 + t) % 300), float(t));
                if (arrays.size() > 50) arrays.erase(arrays.begin());
                for (const TDataArray& a : arrays)
                    ASSERT_EQ(a.back(), float(t));
            }
        });
    for (auto& th : threads)
        th.join();
}

} // namespace
