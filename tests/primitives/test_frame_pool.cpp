#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "primitives/uFramePool.h"
#include "tests/core/log_lines.h"
#include "tests/primitives/test_frame_support.h"

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::frametest;

namespace {

class FramePool : public ::testing::Test {
  protected:
    ManualClock clock;
    TuFramePoolNew pool;
    TObject owner, other;
};

TEST_F(FramePool, LeasedFramesAreNotSharedAndExpiredOnesAreReusedWithTheirPixels) {
    TuFrame* a = pool.getNewFrame(&owner, 640, 480);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetPixelNoCheck(5, 5).I, PixelOpaqueBlack); // a new frame is opaque black
    EXPECT_EQ(a->TimeStamp, ManualClock::Now + 600);
    Fill(*a, Px(1, 2, 3));
    a->HasAlpha = true;
    a->Dimmer = 0.3f;
    clock.Advance(100);
    TuFrame* b = pool.getNewFrame(&owner, 640, 480);
    EXPECT_NE(a, b);
    clock.Advance(501); // 601 ms after the first lease
    TuFrame* c = pool.getNewFrame(&other, 640, 480);
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->GetPixelNoCheck(5, 5).I, Px(1, 2, 3).I); // old pixels kept
    EXPECT_FALSE(c->HasAlpha);
    EXPECT_EQ(c->Dimmer, 1.0f);
    EXPECT_EQ(c->Owner, &other);
    EXPECT_EQ(pool.Count(), 2);
}

TEST_F(FramePool, ReuseNeedsTheSameSizeClassAndEnoughCapacity) {
    TuFrame* hd = pool.getNewFrame(&owner, 1920, 1080);
    TuFrame* mid = pool.getNewFrame(&owner, 1280, 720); // 921,600 pixels, class 2
    clock.Advance(601);
    TuFrame* small = pool.getNewFrame(&owner, 320, 200);
    EXPECT_NE(small, hd);
    EXPECT_NE(small, mid);
    TuFrame* wide = pool.getNewFrame(&owner, 1366, 768); // class 2 but more than the capacity
    EXPECT_NE(wide, mid);
    TuFrame* tall = pool.getNewFrame(&owner, 1024, 900); // class 2, same count
    EXPECT_EQ(tall, mid);
    EXPECT_EQ(tall->Width(), 1024);
    EXPECT_EQ(tall->Height(), 900);
    EXPECT_EQ(tall->RealSize(), 921600);
    EXPECT_EQ(pool.Count(), 4);
}

TEST_F(FramePool, NegativeSizesLeaseEmptyFrames) {
    TuFrame* a = pool.getNewFrame(&owner, 10, 10);
    clock.Advance(601);
    TuFrame* b = pool.getNewFrame(&owner, -4, 7); // may reuse a, but as 0 x 7
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 0);
    EXPECT_EQ(b->Height(), 7);
    EXPECT_EQ(b->NbPixels(), 0);
    (void)a;
}

TEST_F(FramePool, SearchResumesAfterTheLastHit) {
    std::vector<TuFrame*> frames;
    for (int32_t i = 0; i < 3; ++i)
        frames.push_back(pool.getNewFrame(&owner, 10, 10));
    clock.Advance(601);
    TuFrame* first = pool.getNewFrame(&owner, 10, 10);
    EXPECT_EQ(first, frames[0]);
    pool.ReleaseFrame(first, &owner);
    clock.Advance(601);
    // Frame 0 has expired again, but the search starts after it.
    EXPECT_EQ(pool.getNewFrame(&owner, 10, 10), frames[1]);
}

TEST_F(FramePool, PermanentFramesAreNeverHandedOutAndSurviveCollection) {
    TuFrame* p = pool.getNewFramePermanent(&owner, 100, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Permanent);
    EXPECT_EQ(p->TimeStamp, FramePermanentStamp);
    pool.ReserveFrame(&owner, p, 50);
    EXPECT_EQ(p->TimeStamp, FramePermanentStamp);
    clock.Advance(10000);
    EXPECT_NE(pool.getNewFrame(&owner, 100, 100), p);
    pool.GarbageCollector(nullptr);
    EXPECT_TRUE(pool.Contains(p));
    pool.ReleaseFrame(p, &owner);
    EXPECT_FALSE(p->Permanent);
    EXPECT_EQ(p->TimeStamp, ManualClock::Now + 600);
    clock.Advance(601);
    pool.GarbageCollector(nullptr);
    EXPECT_FALSE(pool.Contains(p));
}

// A reader's holds keep a frame out of new leases and out of the collector
// however long ago its lease ended; the last hold's end gives it the standard
// lease from then, and only then may the pool hand it out again.
TEST_F(FramePool, AHeldFrameIsNeitherHandedOutNorCollectedUntilItsLastHoldEnds) {
    TuFrame* f = pool.getNewFrame(&owner, 64, 48);
    auto second = std::make_unique<TFrameHolds>(pool);
    {
        TFrameHolds reader(pool);
        const float stamp = static_cast<float>(ManualClock::Now);
        ASSERT_EQ(reader.FromReference(&other, f, stamp), f);
        ASSERT_EQ(second->FromReference(&other, f, stamp), f);
        clock.Advance(5000);
        // Probes of the same size class, kept so that none can be the answer later.
        EXPECT_NE(pool.getNewFramePermanent(&owner, 64, 48), f);
        pool.GarbageCollector(nullptr);
        EXPECT_TRUE(pool.Contains(f));
    }
    clock.Advance(5000);
    EXPECT_NE(pool.getNewFramePermanent(&owner, 64, 48), f); // one hold is left
    second.reset();
    EXPECT_EQ(f->TimeStamp, ManualClock::Now + 600);
    EXPECT_NE(pool.getNewFramePermanent(&owner, 64, 48), f);
    clock.Advance(601);
    EXPECT_EQ(pool.getNewFrame(&other, 64, 48), f);
}

TEST_F(FramePool, HoldsAreTakenOnlyOnFramesOfThePoolAndALeaseHoldOnlyWithinTheLease) {
    TuFrame* f = pool.getNewFrame(&owner, 8, 8, 100);
    TuFrame stray(&owner, 8, 8);
    TFrameHolds holds(pool);
    const float stamp = static_cast<float>(ManualClock::Now);
    EXPECT_EQ(holds.FromReference(&other, &stray, stamp), nullptr);
    EXPECT_EQ(holds.FromReference(&other, nullptr, stamp), nullptr);
    EXPECT_EQ(holds.LeasedTo(&other, f), nullptr); // leased to another
    EXPECT_EQ(holds.LeasedTo(&owner, f), f);
    clock.Advance(200);
    EXPECT_EQ(holds.LeasedTo(&owner, f), nullptr); // its lease has ended
    EXPECT_NE(holds.NewFrame(&other, f), f);          // and it is still held
}

// A module that last showed another's frame lets it go as it is freed, after
// the frame's owner has collected it: the pool leaves the freed frame alone
// (the sanitizer builds report any touch of it).
TEST_F(FramePool, ReleasingAFrameItsOwnerCollectedTouchesNothing) {
    TuFrame* shown = pool.getNewFrame(&owner, 8, 8, 100);
    pool.SetPermanent(shown, &owner);
    clock.Advance(200);
    pool.GarbageCollector(&owner);
    ASSERT_FALSE(pool.Contains(shown));
    pool.ReleaseFrame(shown, &owner);
    EXPECT_EQ(pool.Count(), 0);
}

TEST_F(FramePool, CollectorFreesOnlyExpiredFramesAndTheOwnersStalePermanentOnes) {
    TuFrame* leased = pool.getNewFrame(&owner, 8, 8, 5000);
    TuFrame* expired = pool.getNewFrame(&other, 8, 8, 100);
    TuFrame* mine = pool.getNewFrame(&owner, 8, 8, 100);
    pool.SetPermanent(mine, &owner); // keeps its 100 ms stamp
    TuFrame* theirs = pool.getNewFrame(&other, 8, 8, 100);
    pool.SetPermanent(theirs, &other);
    clock.Advance(200);
    pool.GarbageCollector(&owner);
    EXPECT_TRUE(pool.Contains(leased));
    EXPECT_FALSE(pool.Contains(expired));
    EXPECT_FALSE(pool.Contains(mine));
    EXPECT_TRUE(pool.Contains(theirs));
    EXPECT_EQ(pool.Count(), 2);
}

TEST_F(FramePool, OnlyTheHolderOfAFrameLetsGoOfIt) {
    // Held by owner, given back, and taken for good by other once its lease ran out.
    TuFrame* p = pool.getNewFramePermanent(&owner, 64, 64);
    pool.ReleaseFrame(p, &owner);
    clock.Advance(601);
    ASSERT_EQ(pool.getNewFramePermanent(&other, 64, 64), p);
    // The owner's pointer, kept past its release, lets go of nothing.
    pool.ReleaseFrame(p, &owner);
    EXPECT_TRUE(p->Permanent);
    clock.Advance(10000);
    EXPECT_NE(pool.getNewFrame(&owner, 64, 64), p);
    // A frame held on the lease of another is held for the one who holds it.
    TuFrame* leased = pool.getNewFrame(&owner, 8, 8, 100);
    pool.SetPermanent(leased, &other);
    pool.ReleaseFrame(leased, &owner);
    EXPECT_TRUE(leased->Permanent);
    pool.ReleaseFrame(leased, &other);
    EXPECT_FALSE(leased->Permanent);
    EXPECT_EQ(leased->TimeStamp, ManualClock::Now + 600);
    // A leased frame goes back with the standard lease from its leaser only.
    TuFrame* plain = pool.getNewFrame(&owner, 8, 8, 5000);
    pool.ReleaseFrame(plain, &other);
    EXPECT_EQ(plain->TimeStamp, ManualClock::Now + 5000);
    pool.ReleaseFrame(plain, &owner);
    EXPECT_EQ(plain->TimeStamp, ManualClock::Now + 600);
}

TEST_F(FramePool, ReleaseIgnoresFramesThatAreNotValid) {
    pool.ReleaseFrame(nullptr, &owner);
    TuFrame loose(nullptr, 2, 2);
    loose.checkcode = 0;
    loose.TimeStamp = 7;
    pool.ReleaseFrame(&loose, nullptr);
    EXPECT_EQ(loose.TimeStamp, 7);
    loose.checkcode = FrameCheckCode;
}

TEST_F(FramePool, ReferencesResolveOnlyToFramesOfThePool) {
    TuFrame* f = pool.getNewFrame(&owner, 4, 4, 100);
    clock.Advance(50);
    TuFrame* got = reinterpret_cast<TuFrame*>(1);
    pool.getFrameFromPointer(&other, f, got);
    EXPECT_EQ(got, f);
    EXPECT_EQ(f->TimeStamp, ManualClock::Now + 600); // lease renewed
    EXPECT_EQ(f->Owner, &owner);                     // owner unchanged

    TuFrame outsider(nullptr, 4, 4); // alive, but not in the pool
    pool.getFrameFromPointer(&other, &outsider, got);
    EXPECT_EQ(got, nullptr);
    int64_t junk = 0; // a forged pointer is never read
    pool.getFrameFromPointer(&other, &junk, got);
    EXPECT_EQ(got, nullptr);
    pool.getFrameFromPointer(&other, nullptr, got);
    EXPECT_EQ(got, nullptr);

    int32_t w = -1, h = -1;
    pool.getFrameSizeFromPointer(&junk, w, h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    pool.getFrameSizeFromPointer(f, w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
}

// The control layer answers for pointers that are not frames of the pool.
class FakeControls : public TFrameControlSource {
  public:
    TuFrame* FrameFromControl(TuFramePoolNew& APool, TObject* AOwner, const void* APointer) override {
        if (APointer != &control) return nullptr;
        TuFrame* f = APool.getNewFrame(AOwner, 3, 2);
        if (f) f->Clear(0xFF00FF00u);
        return f;
    }
    bool ControlSize(const void* APointer, int32_t& W, int32_t& H) override {
        if (APointer != &control) return false;
        W = 30, H = 20;
        return true;
    }
    int control = 0;
};

TEST_F(FramePool, ControlPointersGoToTheControlLayer) {
    FakeControls controls;
    int64_t junk = 0;
    TuFrame* got = nullptr;
    pool.getFrameFromPointer(&owner, &controls.control, got);
    EXPECT_EQ(got, nullptr); // no control layer installed
    SetFrameControlSource(&controls);
    pool.getFrameFromPointer(&owner, &controls.control, got);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetPixelNoCheck(2, 1).I, Px(0, 255, 0).I);
    EXPECT_TRUE(pool.Contains(got));
    pool.getFrameFromPointer(&owner, &junk, got);
    EXPECT_EQ(got, nullptr);
    int32_t w = 0, h = 0;
    pool.getFrameSizeFromPointer(&controls.control, w, h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    SetFrameControlSource(nullptr);
}

TEST_F(FramePool, ReferenceStampsAreAcceptedWithinOneLease) {
    EXPECT_EQ(FrameReferenceWindowMs, FrameDefaultLeaseMs);
    const float now = static_cast<float>(ManualClock::Now);
    struct Case {
        std::vector<float> cells;
        int32_t index;
        bool recent;
    } cases[] = {
        {{0, 0, now - 700}, 0, false},
        {{0, 0, now - 500}, 0, true},
        {{0, 0, now + 599}, 0, true},
        {{0, 0, now - 600}, 0, false}, // strictly inside the window
        {{0, 0, now - 1500}, 0, false},
        {{0, 0}, 0, false}, // no complete reference
        {{0, 0, now - 3000, 0, 0, now}, 3, true},
        {{0, 0, now - 3000, 0, 0, now}, 0, false},
        {{0, 0, now}, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameTimeIsRecent(c.cells.data(), static_cast<int32_t>(c.cells.size()), c.index), c.recent)
            << c.cells.size() << " cells, index " << c.index << ", stamp " << c.cells.back() - now;
        TEVT evt;
        evt.setLen(static_cast<int32_t>(c.cells.size()));
        for (size_t i = 0; i < c.cells.size(); ++i)
            evt.Pvalue[i] = c.cells[i];
        EXPECT_EQ(EVTFrameTimeIsRecent(evt, c.index), c.recent) << "event of " << c.cells.size() << " cells";
    }
    TEVT nullEvent;
    nullEvent.SetNULL();
    EXPECT_FALSE(EVTFrameTimeIsRecent(nullEvent, 0));
}

// Once the lease its producer gave it has ended, a frame may be another
// producer's, written as it is read: a reference to it no longer names it,
// and it is neither renewed nor held through one.
TEST_F(FramePool, AFrameWhoseLeaseEndedIsNoLongerReachedThroughItsReference) {
    TuFrame* f = pool.getNewFrame(&owner, 8, 8);
    TEVT ref(nullptr, 3);
    ref.SetBitmapPointer(f);
    ref.Pvalue[2] = static_cast<float>(ManualClock::Now);
    clock.Advance(FrameDefaultLeaseMs + 100);
    TuFrame* got = f;
    pool.getFrameFromPointer(&other, f, got);
    EXPECT_EQ(got, nullptr);
    EXPECT_LT(f->TimeStamp, ManualClock::Now) << "an ended lease is not brought back";
    {
        TFrameHolds holds(pool);
        EXPECT_EQ(holds.FromReference(&other, f, ref.Pvalue[2]), nullptr);
    }
    // Another producer gets it and writes it: the old reference is out of date.
    TuFrame* again = pool.getNewFrame(&other, 8, 8);
    ASSERT_EQ(again, f);
    EXPECT_FALSE(EVTFrameTimeIsRecent(ref, 0));
    // While a lease runs the reference works, and renews it.
    TEVT fresh(nullptr, 3);
    fresh.SetBitmapPointer(again);
    fresh.Pvalue[2] = static_cast<float>(ManualClock::Now);
    clock.Advance(FrameDefaultLeaseMs - 100);
    EXPECT_TRUE(EVTFrameTimeIsRecent(fresh, 0));
    pool.getFrameFromPointer(&owner, again, got);
    EXPECT_EQ(got, again);
    EXPECT_EQ(again->TimeStamp, ManualClock::Now + FrameDefaultLeaseMs);
}

// A reference stamped before its frame was handed out again names the new
// producer's frame no longer, however recent its stamp: a lease that ends
// between the judgement of a stamp and the hold is judged with the hold.
TEST_F(FramePool, AReferenceStampedBeforeItsFrameWasHandedOutAgainNamesNothing) {
    TuFrame* f = pool.getNewFrame(&owner, 8, 8, 100);
    clock.Advance(90);
    const float stamp = static_cast<float>(ManualClock::Now); // published late in its short lease
    clock.Advance(20);
    ASSERT_EQ(pool.getNewFrame(&other, 8, 8), f) << "handed to another producer";
    EXPECT_TRUE(FrameTimeIsRecent(std::vector<float>{0, 0, stamp}.data(), 3, 0)) << "the stamp alone looks recent";
    TFrameHolds holds(pool);
    EXPECT_EQ(holds.FromReference(&owner, f, stamp), nullptr);
    EXPECT_EQ(f->Holds, 0);
    // The new producer's own reference names it.
    EXPECT_EQ(holds.FromReference(&owner, f, static_cast<float>(ManualClock::Now)), f);
    EXPECT_EQ(f->Holds, 1);
}

TEST_F(FramePool, UsedMemoryCountsEachState) {
    pool.getNewFramePermanent(&owner, 100, 100);
    pool.getNewFrame(&owner, 1920, 1080);
    pool.getNewFrame(&owner, 1920, 1080);
    clock.Advance(601);
    TraceCapture trace;
    pool.TraceUsedMemory();
    EXPECT_EQ(pool.numberOfFrames, 3);
    EXPECT_EQ(pool.numberOfPermanent, 1);
    EXPECT_EQ(pool.numberOfNonPermanent, 0);
    EXPECT_EQ(pool.numberOfNonUsed, 2);
    EXPECT_EQ(pool.usedMemory, 16);
    auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("pool = ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("   permanent    = ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("   temporary    = ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("   non used     = ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("   Memory (MB)  = ", 0), 0u);
    pool.TraceUsedMemory(); // counts again rather than adding up
    EXPECT_EQ(pool.usedMemory, 16);
}

TEST_F(FramePool, ThreadsLeaseResolveAndCollectTogether) {
    SetFrameClock(nullptr); // real time for this one
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int32_t i = 0; i < 300; ++i) {
                TuFrame* f = pool.getNewFrame(&owner, 16 + t, 16);
                if (!f) {
                    failed = true;
                    continue;
                }
                f->Clear(0xFF000000u | static_cast<uint32_t>(t));
                TuFrame* back = nullptr;
                pool.getFrameFromPointer(&other, f, back);
                if (back != f || back->GetPixelNoCheck(0, 0).B != t) failed = true;
                pool.ReleaseFrame(f, &owner);
                if (i % 50 == 0) pool.GarbageCollector(nullptr);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(failed);
}

class FrameDictionary : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMainFramePool(&pool);
        dir = fs::temp_directory_path() / ("tarvo-dict-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        TuFrame f(nullptr, 5, 3);
        Fill(f, Px(10, 20, 30));
        f.SaveToFile((dir / "a.png").string());
    }
    void TearDown() override {
        SetMainFramePool(nullptr);
        fs::remove_all(dir);
    }
    ManualClock clock;
    TuFramePoolNew pool;
    fs::path dir;
};

TEST_F(FrameDictionary, CachesPermanentFramesByFileName) {
    TuFrameDictionary dict;
    const std::string name = (dir / "a.png").string();
    TuFrame* a = dict.AddFrame(name);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Permanent);
    EXPECT_EQ(a->Owner, &dict);
    EXPECT_EQ(a->Width(), 5);
    EXPECT_EQ(a->GetPixelNoCheck(4, 2).I, Px(10, 20, 30).I);
    EXPECT_EQ(dict.AddFrame(name), a);
    EXPECT_TRUE(dict.IsInPool(name));
    EXPECT_EQ(dict.AddInthePool(name), nullptr); // already cached
    EXPECT_EQ(pool.Count(), 1);

    dict.Clear();
    EXPECT_FALSE(dict.IsInPool(name));
    EXPECT_FALSE(a->Permanent);
    EXPECT_EQ(a->TimeStamp, ManualClock::Now + 600);
    clock.Advance(601);
    pool.GarbageCollector(nullptr);
    EXPECT_EQ(pool.Count(), 0);
}

TEST_F(FrameDictionary, MissingFilesAreTracedAndNeverCached) {
    TuFrameDictionary dict;
    const std::string name = (dir / "none.png").string();
    TraceCapture trace;
    EXPECT_EQ(dict.AddFrame(name), nullptr);
    EXPECT_EQ(dict.AddFrame(""), nullptr);
    EXPECT_FALSE(dict.IsInPool(name));
    EXPECT_TRUE(trace.Contains("File : none.png"));
    EXPECT_EQ(pool.Count(), 0);
}

} // namespace

namespace tarvo {
namespace {

// A producer asking the main pool from one place (one function), as a module does.
TuFramePoolNew* AskFromTheDecoder() {
    return LeasingFramePool();
}
TuFramePoolNew* AskFromTheFilter() {
    return LeasingFramePool();
}

TEST(MainFramePool, AProducerThatFindsNoPoolSaysSoOnceAndOneThatFindsItSaysNothing) {
    const fs::path root = fs::temp_directory_path() / ("tarvo-nopool-" + std::to_string(::getpid()));
    fs::create_directories(root);
    TarvoSettings.ApplicationPath = root.string();
    ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
    ASSERT_EQ(MainFramePool(), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AskFromTheDecoder(), nullptr);
        EXPECT_EQ(AskFromTheFilter(), nullptr);
    }
    TuFramePoolNew pool;
    SetMainFramePool(&pool);
    EXPECT_EQ(AskFromTheDecoder(), &pool);
    SetMainFramePool(nullptr);
    EXPECT_EQ(AskFromTheDecoder(), nullptr); // said already
    const std::string log = CurrentLogFileName();
    CloseLogFile();
    int decoder = 0, filter = 0;
    for (const std::string& line : test::LogLines(log)) {
        if (line.find("no video frame pool") == std::string::npos) continue;
        decoder += line.find("AskFromTheDecoder") != std::string::npos;
        filter += line.find("AskFromTheFilter") != std::string::npos;
    }
    EXPECT_EQ(decoder, 1);
    EXPECT_EQ(filter, 1);
    fs::remove_all(root);
}

} // namespace
} // namespace tarvo
