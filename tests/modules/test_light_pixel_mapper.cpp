// "Pixel Mapper": nodes sampling synthetic frames into universes sent by a
// headless workspace's light master to an Art-Net listener on loopback
// (direct universes with one ArtSync, or tokens merged by the plot), black
// when video stops, the channel fill in its sixteen orders, the node keys of
// a saved patch (version-105 records included) and image masks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/ini/uSaveLoad.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uVideoJobPool.h"
#include "modules/light/pgLight.h"
#include "modules/light/pgLightPixelMapper.h"
#include "modules/light/uPixelLayouts.h"
#include "primitives/TuFrame.h"
#include "primitives/uFramePool.h"
#include "tests/modules/LightRigTestSupport.h"

namespace tarvo {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::TracedLines;
using testing::TTestPatch;

TuPixel Pix(uint8_t r, uint8_t g, uint8_t b) {
    TuPixel p;
    p.R = r, p.G = g, p.B = b, p.A = 255;
    return p;
}

// Reports 105 as the version of the loaded file, which makes LoadData ignore the layout stored in
// a node's record and give the nodes the module's own pixel type.
struct TOldPatch : TTestPatch {
    int32_t LoadedSaveVersion() const override { return 105; }
};

// Builds a module on the light rig and feeds it frames by hand. Whatever Make creates belongs to
// Made, and TearDown deletes it before the base class takes the rig down.
class PixelMapper : public testing::LightRigTest {
  protected:
    TpgVideo_Pixel_Mapper* Mod = nullptr;
    TuFramePoolNew Pool;

    // Static because Clock is handed over as a plain function with no object behind it, so it can
    // reach nothing but static state.
    static double FrozenNow;
    static double Clock() { return FrozenNow; }

    void SetUp() override {
        LightRigTest::SetUp();
        SetMainFramePool(&Pool);
        // Read once per test and not moved afterwards, so the frame clock stands still and a slow
        // machine does not change what it returns.
        FrozenNow = GetElapsedMs();
        SetFrameClock(&Clock);
        Mod = Make();
        ASSERT_NE(Mod, nullptr);
        // Takes away whatever the set-up has already sent, so that a test counts just its own
        // datagrams.
        Flush(64);
    }
    // The order matters: video jobs stop before their module is deleted, the modules go before the
    // rig they send through, and the clock and pool pointers are reset last because they point
    // into this fixture.
    void TearDown() override {
        for (TpgVideo_Pixel_Mapper* m : Made) {
            m->StopVideoJobs();
            delete m;
        }
        Made.clear();
        LightRigTest::TearDown();
        SetFrameClock(nullptr);
        SetMainFramePool(nullptr);
    }
    // Creates the module through the registered kinds, as number 605, with Patch as its owner
    // unless another is given. Returns null if the kind is missing or has another type. The result
    // is stored in Made, so a test that deletes one itself must take it off that list first.
    TpgVideo_Pixel_Mapper* Make(TuComponent* AOwner = nullptr) {
        for (const TModuleKind& k : LightModuleKinds())
            if (k.Num == 605) {
                auto* m =
                    dynamic_cast<TpgVideo_Pixel_Mapper*>(k.Create(AOwner ? AOwner : Patch, 0, 0, -1, -1));
                if (m) Made.push_back(m);
                return m;
            }
        return nullptr;
    }
    std::vector<TpgVideo_Pixel_Mapper*> Made;

    // The two sizes are set without their callbacks, so nothing reacts to a half-changed size;
    // ClearMapper then applies both at once. Addresses have to be given after this call.
    void Size(TpgVideo_Pixel_Mapper* M, int w, int h) {
        M->NodesWidth->SetValueNoCallBack(float(w));
        M->NodesHeight->SetValueNoCallBack(float(h));
        M->ClearMapper();
    }
    // Enables the node and addresses it.
    void Address(int x, int y, int universe, int channel, int layout = 0) {
        TPixelNode* n = Mod->Node(x, y);
        ASSERT_NE(n, nullptr);
        // The fields are written straight into the node, which tells the module nothing; the
        // UpdateActivePixels below is what brings its active pixels in line. An enabled node holds
        // -1, and tests elsewhere compare against 0.
        n->enabled = -1, n->universe = universe, n->channel = channel, n->pixeltype = layout;
        Mod->UpdateActivePixels();
    }
    // Takes a frame from the pool and sets each of its pixels from AFill(x, y). The tests do not
    // delete it.
    TuFrame* Frame(int W, int H, const std::function<TuPixel(int, int)>& AFill) {
        TuFrame* f = Pool.getNewFrame(nullptr, W, H, 1e9);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                f->SetPixelNoCheck(x, y, AFill(x, y));
        return f;
    }
    // Puts the frame where the job would find it and calls ProcessVideo directly, without going
    // through the job pool. A null frame stands for video that has stopped.
    void Run(TuFrame* AFrame) {
        Mod->Jobs()->FramesToProcess[1] = AFrame;
        Mod->ProcessVideo();
    }
    // Art-Net stores the opcode low byte first: bytes 0x00 and 0x50 at positions 8 and 9 give
    // 0x5000, a DMX universe, and 0x5200 is ArtSync. The datagram must be at least ten bytes long.
    static int OpCode(const Bytes& d) { return d[8] | d[9] << 8; }
    // The universes received, and the number of ArtSyncs (which come last).
    std::vector<Bytes> Received(int* ASyncs) {
        // The count starts again at 0 on each call. Once an ArtSync has been counted, a later
        // datagram of another kind fails the order check; kinds other than universes and syncs are
        // then dropped from the result.
        std::vector<Bytes> r;
        *ASyncs = 0;
        for (Bytes& d : Flush(64)) {
            if (OpCode(d) == 0x5200) {
                ++*ASyncs;
                continue;
            }
            EXPECT_EQ(*ASyncs, 0) << "a universe after the ArtSync";
            if (OpCode(d) == 0x5000) r.push_back(std::move(d));
        }
        return r;
    }
    // Returns a pointer into AU, valid while that vector lives unchanged, or null if the universe
    // did not arrive. If it came twice, the first one is returned.
    const Bytes* Find(const std::vector<Bytes>& AU, int AUniverse) {
        for (const Bytes& d : AU)
            if (Universe(d) == AUniverse) return &d;
        return nullptr;
    }
};
double PixelMapper::FrozenNow = 0;

TEST_F(PixelMapper, EachNodeSamplesItsPixelOfTheScaledFrameIntoItsUniverse) {
    EXPECT_EQ(Mod->GetCaption(), "Pixel Mapper");
    Size(Mod, 4, 3);
    Address(0, 0, 10, 1);
    Address(3, 2, 10, 4, 11); // GRB
    Address(1, 1, 11, 508);   // the last RGB pixel of universe 11
    int syncs = 0;
    // The frame at the grid's size, then twice as large (scaled down to the grid).
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        // At scale 2 the frame is 8 x 6, and x / scale gives each 2 x 2 block one colour. Scaling
        // down within the blocks therefore has to yield the same bytes as the 4 x 3 frame.
        Run(Frame(4 * scale, 3 * scale,
                  [&](int x, int y) { return Pix(uint8_t(10 + x / scale), uint8_t(20 + y / scale), 30); }));
        const std::vector<Bytes> u = Received(&syncs);
        EXPECT_EQ(syncs, 1);
        ASSERT_EQ(u.size(), 2u);
        const Bytes* a = Find(u, 10);
        const Bytes* b = Find(u, 11);
        ASSERT_TRUE(a && b);
        // Channel 1 is byte 18, after the Art-Net header. Node (0,0) writes 10, 20, 30 to channels
        // 1 to 3; node (3,2) samples 13, 22, 30 and, being GRB, writes 22, 13, 30 to channels 4 to
        // 6.
        EXPECT_EQ(Bytes(a->begin() + 18, a->begin() + 24), (Bytes{10, 20, 30, 22, 13, 30}));
        EXPECT_EQ(Slot(*b, 508), 11);
        EXPECT_EQ(Slot(*b, 509), 21);
        EXPECT_EQ(Slot(*b, 510), 30);
        EXPECT_EQ(Slot(*b, 511), 0);
    }
    // Video stops: every enabled node goes black.
    Run(nullptr);
    // Both universes must still arrive: black goes out as frames full of zeros, not as silence,
    // since a receiver would otherwise hold the last picture.
    const std::vector<Bytes> u = Received(&syncs);
    ASSERT_EQ(u.size(), 2u);
    for (const Bytes& d : u)
        for (int ch = 1; ch <= 512; ++ch)
            ASSERT_EQ(Slot(d, ch), 0) << ch;
    EXPECT_EQ(syncs, 1);
}

TEST_F(PixelMapper, AllLayoutsGoThroughThePixelLayoutsAndNothingPassesChannel512) {
    Size(Mod, 2, 2);
    const TuPixel p = Pix(0x50, 0x30, 0x70);
    for (int32_t t = 0; t < PixelTypeCount; ++t) {
        SCOPED_TRACE(PixelTypeNames()[size_t(t)]);
        Address(0, 0, 10, 3, t);
        Run(Frame(2, 2, [&](int, int) { return p; }));
        int syncs = 0;
        const std::vector<Bytes> u = Received(&syncs);
        ASSERT_EQ(u.size(), 1u);
        // The expected universe is built with PixelToDMXBytes itself, at offset 2 for channel 3.
        // The comparison runs to the end of the datagram, so a byte written outside the pixel
        // fails too.
        TDMXByteArray want{};
        int32_t at = 2;
        PixelToDMXBytes(at, t, p, want);
        EXPECT_EQ(Bytes(u[0].begin() + 18, u[0].end()), Bytes(want.begin(), want.end()));
    }
    // 16 bytes from channel 500 would pass 512: the node is not written, the others are.
    Address(0, 0, 10, 500, 22);
    Address(1, 1, 10, 1, 0);
    Run(Frame(2, 2, [&](int, int) { return p; }));
    int syncs = 0;
    const std::vector<Bytes> u = Received(&syncs);
    // The pixel at 500 would end at channel 515. Node (1,1) fills channels 1 to 3, and the zeros
    // checked from 4 on include 500 to 512, so a pixel that does not fit must not leave a partial
    // one behind.
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(Slot(u[0], 1), 0x50);
    for (int ch = 4; ch <= 512; ++ch)
        ASSERT_EQ(Slot(u[0], ch), 0) << ch;
}

TEST_F(PixelMapper, MultiUniverseModeLeavesTokensThatThePlotMerges) {
    Size(Mod, 4, 3);
    Address(1, 1, 2, 508);
    Mod->ModeMultiUniverses->SetValueNoCallBack(1);
    Run(Frame(4, 3, [](int, int) { return Pix(10, 20, 30); }));
    // Nothing goes out before the plot's light frame, and no ArtSync of the module's own.
    int syncs = 0;
    EXPECT_TRUE(Received(&syncs).empty());
    EXPECT_EQ(syncs, 0);
    // The tokens become a universe here, and the one ArtSync counted below belongs to this pass,
    // not to the module's.
    List.ProcessPixelMapperTokens();
    const std::vector<Bytes> u = Received(&syncs);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(Universe(u[0]), 2);
    EXPECT_EQ(Slot(u[0], 508), 10);
    EXPECT_EQ(Slot(u[0], 509), 20);
    EXPECT_EQ(Slot(u[0], 510), 30);
    EXPECT_EQ(syncs, 1);
}

TEST_F(PixelMapper, OverrideWritesItsLayoutAndWarnsOnAByteCountMismatch) {
    Size(Mod, 2, 2);
    Address(0, 0, 10, 1, 0);
    Mod->PixelTypeOverride->ForceItemIndexNoCallBack(12); // "GRB 3 bytes"
    const std::string warning = "the override mode must have the same number of channels than pixels";
    // Traced searches the whole log, so earlier lines have to go before checking that a warning is
    // absent.
    TracedLines().clear();
    Mod->CheckPixelTypeOverride();
    EXPECT_FALSE(Traced(warning));
    Run(Frame(2, 2, [](int, int) { return Pix(1, 2, 3); }));
    int syncs = 0;
    std::vector<Bytes> u = Received(&syncs);
    ASSERT_EQ(u.size(), 1u);
    // The node's own layout is RGB, but the override decides: 1, 2, 3 leaves as 2, 1, 3. Both
    // layouts take three bytes, hence no warning so far.
    EXPECT_EQ(Bytes(u[0].begin() + 18, u[0].begin() + 21), (Bytes{2, 1, 3}));
    Mod->PixelTypeOverride->ForceItemIndexNoCallBack(5); // "RGBW 4 bytes"
    Mod->CheckPixelTypeOverride();
    // The log was not cleared between the two checks, so a count of one covers both: none for
    // three bytes against three, one for four bytes against three.
    EXPECT_EQ(std::count_if(TracedLines().begin(), TracedLines().end(),
                            [&](const std::string& l) { return l.find(warning) != std::string::npos; }),
              1);
}

TEST_F(PixelMapper, AGridOfOneRowSendsNothing) {
    Size(Mod, 5, 1);
    Address(2, 0, 10, 1);
    // The node is enabled and addressed, yet with a single row it does not count as active, so
    // neither a video pass nor AllOnSelected has anything to send, not even an ArtSync.
    EXPECT_EQ(Mod->NumActivePixels->EVT->GetIntegerValue(), 0);
    Run(Frame(5, 1, [](int, int) { return Pix(9, 9, 9); }));
    Mod->AllOnSelected();
    int syncs = 0;
    EXPECT_TRUE(Received(&syncs).empty());
    EXPECT_EQ(syncs, 0);
}

TEST_F(PixelMapper, AnInvalidTargetPlotIsTracedAndPlotOneIsUsed) {
    Size(Mod, 2, 2);
    Address(0, 0, 10, 1);
    Mod->TargetPlot->SetValueNoCallBack(5); // 3 plots in use
    TracedLines().clear();
    // The control counts plots from 1 and the index from 0: 2 gives index 1, while 5, with three
    // plots in use, is traced and falls back to index 0.
    EXPECT_EQ(Mod->GetTargetPlotIndex(), 0);
    EXPECT_TRUE(Traced("error_invalid_target_plot"));
    Mod->TargetPlot->SetValueNoCallBack(2);
    EXPECT_EQ(Mod->GetTargetPlotIndex(), 1);
}

// Claims to be running; the test below makes it the owner of a module whose Process has to queue
// work.
struct TRunningPatch : TTestPatch {
    bool PatchIsRunning() override { return true; }
};

TEST_F(PixelMapper, AlwaysSendRecomputesAtTheLightFrameRateWithoutVideo) {
    CreateVideoJobPool();
    TRunningPatch running;
    TpgVideo_Pixel_Mapper* m = Make(&running);
    m->NodesWidth->SetValueNoCallBack(2);
    m->NodesHeight->SetValueNoCallBack(2);
    m->ClearMapper();
    TPixelNode* n = m->Node(1, 1);
    // The node starts at a colour other than black, so finding black at the end proves that the
    // queued job recomputed it.
    n->enabled = -1, n->universe = 10, n->channel = 1, n->pixel = Pix(9, 9, 9);
    m->UpdateActivePixels();
    // Without "always send" a block queues nothing.
    m->Process();
    EXPECT_EQ(m->LastCalculationTime.load(), 0);
    // The settings are copied, changed and set again as a whole, not edited in place.
    auto s = *M->Plot(0).NetworkSettings();
    s.AlwaysSend = true;
    M->Plot(0).SetNetworkSettings(s);
    m->Process();
    const double first = m->LastCalculationTime;
    EXPECT_GT(first, 0);
    // Within one light frame the next block queues nothing more.
    LightPolicy.LightSpeedFPS = 1;
    // At one light frame a second the next one is due 1000 ms after the first, so this call falls
    // well inside it and must leave the calculation time untouched.
    m->Process();
    EXPECT_EQ(m->LastCalculationTime.load(), first);
    // The queued job runs without a frame: the node goes out black.
    VideoJobPool()->Process();
    std::vector<Bytes> got;
    // The job may run on another thread, so the result is polled for up to a minute. The loop ends
    // with the first datagram, so a working run does not wait that long.
    for (int i = 0; i < 6000 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (Bytes& d : Flush(64))
            if (OpCode(d) == 0x5000 && Universe(d) == 10) got.push_back(std::move(d));
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Slot(got[0], 1), 0);
    EXPECT_EQ(n->pixel.I, PixelOpaqueBlack);
    m->StopVideoJobs();
    // The module is the last one made. It is taken off Made so that TearDown does not delete it
    // again, and deleted here because its owner is a local that ends with this test.
    Made.pop_back();
    delete m;
    FreeVideoJobPool();
}

// ---- the test sequence ---------------------------------------------------------------------

class PixelMapperTest : public PixelMapper {
  protected:
    // Guards Lines: the test sequence adds to it from its own thread while the test is polling.
    std::mutex Lock;
    std::vector<std::string> Lines;
    void SetUp() override {
        PixelMapper::SetUp();
        ModuleServices().InfoLine = [this](const std::string& t, int32_t, int32_t) {
            std::lock_guard g(Lock);
            Lines.push_back(t);
        };
    }
    // Hands out a copy, so the caller can look through it without holding the lock.
    std::vector<std::string> Shown() {
        std::lock_guard g(Lock);
        return Lines;
    }
};

TEST_F(PixelMapperTest, LightsSelectedEnabledNodesRowByRowThenEndsBlack) {
    Size(Mod, 2, 2);
    Address(1, 0, 1, 4);
    Address(0, 1, 1, 7);
    Address(1, 1, 2, 1);
    // Enabled but not selected: this node is not lit in turn and gets no line of text, yet its
    // universe 3 goes out with each pass.
    Address(0, 0, 3, 1);
    for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {1, 1}})
        Mod->Node(x, y)->selected = 1;
    Flush(64);
    Mod->CallBack(Mod, 0, 1047046, 0);
    // Three nodes of 200 ms each.
    for (int i = 0; i < 6000 && Shown().size() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Mod->StopTests();
    const std::vector<std::string> want{"press ESC to cancel", "uni=1  ch=4", "uni=1  ch=7", "uni=2  ch=1",
                                        ""};
    EXPECT_EQ(Shown(), want);
    // Five passes (black first, one per node, black last); the last one is all black.
    std::vector<Bytes> u;
    for (Bytes& d : Flush(64))
        if (OpCode(d) == 0x5000) u.push_back(std::move(d));
    // Five passes over universes 1, 2 and 3 make 15 datagrams, and the last three of them are the
    // closing black pass.
    ASSERT_EQ(u.size(), 5u * 3u);
    for (size_t k = u.size() - 3; k < u.size(); ++k)
        for (int ch = 1; ch <= 512; ++ch)
            ASSERT_EQ(Slot(u[k], ch), 0) << ch;
}

TEST_F(PixelMapperTest, AbortEscapeAndTheModulesEndStopTheSequence) {
    // Round 0 stops by the abort callback, round 1 by the Escape flag, and round 2 just destroys
    // the module in the middle of the sequence.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Lines.clear();
        TpgVideo_Pixel_Mapper* m = Make();
        // 1600 nodes at 200 ms each would run for 320 seconds, so an end within two seconds can
        // come from nothing but the stop.
        m->NodesWidth->SetValueNoCallBack(40);
        m->NodesHeight->SetValueNoCallBack(40);
        m->ClearMapper();
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 40; ++y) {
                TPixelNode* n = m->Node(x, y);
                n->enabled = -1, n->selected = 1, n->universe = 1, n->channel = 1;
            }
        m->UpdateActivePixels();
        m->StartTest();
        // Two lines mean the opening message and the first node: the sequence is certainly under
        // way before it is stopped.
        for (int i = 0; i < 12000 && Shown().size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto t0 = std::chrono::steady_clock::now();
        if (way == 0) m->CallBack(m, 0, 1047049, 0);
        if (way == 1) TarvoSettings.ESCPressedAsked = true;
        if (way < 2) {
            // An empty last line marks the end of the sequence. Shown().empty() is tested first
            // because back() on an empty vector is undefined.
            for (int i = 0; i < 12000 && (Shown().empty() || !Shown().back().empty()); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(Shown().back(), "");
            // The sequence takes the Escape request down again, so it does not linger and stop
            // something started later.
            EXPECT_FALSE(TarvoSettings.ESCPressedAsked.IsOn());
        }
        // Destroyed mid-test (or after it ended): the thread is gone before the module.
        m->StopVideoJobs();
        Made.pop_back();
        delete m;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        // A full run would leave 1602 lines: the message, one per node and the closing empty one.
        EXPECT_LT(Shown().size(), 10u);
    }
}

// ---- the fill ------------------------------------------------------------------------------

TEST_F(PixelMapper, FillWalksTheSixteenOrders) {
    // In the table below, an odd order starts like the even one before it but reverses every
    // second line. Order 0 runs both rows left to right; order 1 comes back along the second, from
    // (2,1) to (0,1).
    struct TCase {
        int w, h, order;
        std::vector<std::pair<int, int>> want; // in fill order
        int onlyRow = -1;
    } cases[] = {
        {3, 2, 0, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {3, 2, 1, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {3, 2, 1, {{0, 1}, {1, 1}, {2, 1}}, 1},
        {3, 2, 2, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {3, 2, 3, {{2, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {3, 2, 4, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {3, 2, 5, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 0}, {2, 1}}},
        {3, 2, 6, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
        {3, 2, 7, {{0, 1}, {0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}}},
        {3, 2, 8, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
        {2, 3, 9, {{1, 2}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {0, 2}}},
        {3, 2, 10, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {3, 2, 11, {{0, 1}, {1, 1}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {3, 2, 12, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {3, 2, 13, {{2, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {3, 2, 14, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {3, 2, 15, {{2, 0}, {2, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("order " + std::to_string(c.order) + " row " + std::to_string(c.onlyRow));
        Size(Mod, c.w, c.h);
        for (int x = 0; x < c.w; ++x)
            for (int y = 0; y < c.h; ++y) {
                Mod->Node(x, y)->enabled = -1;
                // With onlyRow at -1 the whole grid is selected. With row 1 alone, order 1 starts
                // from the left although that row runs backwards in a full fill: the turns count
                // from the selected nodes, not from the grid.
                Mod->Node(x, y)->selected = c.onlyRow < 0 || c.onlyRow == y ? 1 : 0;
            }
        Mod->FillDirection->ForceItemIndexNoCallBack(c.order);
        Mod->StartUniverse->SetValueNoCallBack(1);
        Mod->FillDMXChannels();
        for (size_t i = 0; i < c.want.size(); ++i) {
            const TPixelNode* n = Mod->Node(c.want[i].first, c.want[i].second);
            EXPECT_EQ(n->index, int(i)) << c.want[i].first << "," << c.want[i].second;
            // Three bytes a pixel: the sixth node in fill order, i = 5, begins at channel 16.
            EXPECT_EQ(n->channel, int(3 * i + 1));
            EXPECT_EQ(n->universe, 1);
        }
        // Row 0 is enabled but not selected, so it keeps channel 0 and uses up no place in the
        // numbering.
        if (c.onlyRow >= 0) {
            EXPECT_EQ(Mod->Node(0, 0)->channel, 0);
        }
    }
}

TEST_F(PixelMapper, FillPacksWholePixelsIntoUniversesAndTheNextPassSendsThem) {
    struct TCase {
        int layout, startIndex, nodes;
        std::vector<std::pair<int, int>> firstChannelAndCountPerUniverse;
    } cases[] = {
        {0, 0, 400, {{1, 170}, {1, 170}, {1, 60}}},
        {4, 5, 3, {{21, 3}}},
        {4, 0, 130, {{1, 128}, {1, 2}}},
        {6, 0, 513, {{1, 512}, {1, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(PixelTypeNames()[size_t(c.layout)]);
        // Just row 0 is used, but the grid needs a second one, as a single row has no active
        // pixels.
        Size(Mod, c.nodes, 2);
        for (int x = 0; x < c.nodes; ++x)
            Mod->Node(x, 0)->enabled = -1, Mod->Node(x, 0)->selected = 1;
        Mod->PixelType->ForceItemIndexNoCallBack(c.layout);
        Mod->StartUniverse->SetValueNoCallBack(1);
        // The start index counts pixels, not channels: 5 pixels of four bytes put the first node
        // at 5 x 4 + 1 = 21.
        Mod->StartIndex->SetValueNoCallBack(float(c.startIndex));
        Mod->FillDirection->ForceItemIndexNoCallBack(0);
        Mod->FillDMXChannels();
        const int n = PixelTypeByteCount(c.layout);
        int x = 0;
        for (size_t k = 0; k < c.firstChannelAndCountPerUniverse.size(); ++k) {
            const auto [first, count] = c.firstChannelAndCountPerUniverse[k];
            const TPixelNode* a = Mod->Node(x, 0);
            const TPixelNode* z = Mod->Node(x + count - 1, 0);
            EXPECT_EQ(a->universe, 1 + int(k));
            EXPECT_EQ(a->channel, first);
            EXPECT_EQ(z->universe, 1 + int(k));
            // For 170 RGB pixels the last begins at 1 + 169 x 3 = 508 and ends at 510. Channels
            // 511 and 512 stay free, because a pixel is not split between universes.
            EXPECT_EQ(z->channel, first + (count - 1) * n);
            EXPECT_LE(z->channel + n - 1, 512);
            x += count;
        }
        EXPECT_EQ(Mod->NumActivePixels->EVT->GetIntegerValue(), c.nodes);
        EXPECT_EQ(Mod->ActiveLists().size(), c.firstChannelAndCountPerUniverse.size());
    }
    // The very next pass sends the new addresses.
    Run(Frame(513, 2, [](int, int) { return Pix(7, 7, 7); }));
    int syncs = 0;
    // The grid is still that of the last case, 513 nodes of one byte: the first 512 fill universe
    // 1 and the last one opens universe 2. No UpdateActivePixels is called here, so the fill must
    // have refreshed the lists itself.
    const std::vector<Bytes> u = Received(&syncs);
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(Slot(*Find(u, 1), 512), 7);
    EXPECT_EQ(Slot(*Find(u, 2), 1), 7);
    EXPECT_EQ(syncs, 1);
}

TEST_F(PixelMapper, FillWithNothingSelectedWarnsAndChangesNothing) {
    Size(Mod, 3, 2);
    Mod->Node(1, 1)->enabled = -1; // enabled, not selected
    Mod->Node(2, 1)->selected = 1; // selected, not enabled
    TracedLines().clear();
    Mod->FillDMXChannels();
    // A node has to be both enabled and selected to be filled. One of each kind alone must bring
    // the warning and leave both channels at 0.
    EXPECT_TRUE(Traced("warning_no_enabled_node_selected"))
        << (TracedLines().empty() ? "" : TracedLines()[0]);
    EXPECT_EQ(Mod->Node(1, 1)->channel, 0);
    EXPECT_EQ(Mod->Node(2, 1)->channel, 0);
}

// ---- saved data and image masks ------------------------------------------------------------

TEST_F(PixelMapper, NodeKeysSaveAndLoadIncludingOldRecords) {
    Size(Mod, 4, 3);
    TPixelNode* n = Mod->Node(2, 1);
    n->enabled = -1, n->universe = 1, n->channel = 4, n->index = 1, n->pixeltype = 0;
    Mod->PixelType->ForceItemIndexNoCallBack(4); // what an old file's nodes take
    TuMemIniFile ini("");
    Mod->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadInteger("M", "NODESWIDTH", 0), 4);
    EXPECT_EQ(ini.ReadInteger("M", "NODEHEIGHT", 0), 3);
    EXPECT_EQ(ini.ReadString("M", "NODE-2-1", ""), "FFFFFFFF010000000400000001000000"
                                                   "00000000");
    EXPECT_EQ(ini.ReadString("M", "NODE-0-0", ""), "");
    ini.WriteString("M", "NODE-3-2", "FFFFFFFF0200000007000000050000000B000000");
    ini.WriteString("M", "NODE-0-0", "FFFFFFFFzz000000"); // not hex: the node keeps its contents
    TpgVideo_Pixel_Mapper* back = Make();
    back->LoadData(ini, "M");
    // HiNodeX and HiNodeY are the last indices, not counts: a saved size of 4 x 3 gives 3 and 2.
    ASSERT_EQ(back->HiNodeX(), 3);
    ASSERT_EQ(back->HiNodeY(), 2);
    EXPECT_EQ(back->Node(2, 1)->channel, 4);
    EXPECT_EQ(back->Node(3, 2)->universe, 5);
    EXPECT_EQ(back->Node(3, 2)->pixeltype, 11);
    EXPECT_EQ(back->Node(0, 0)->enabled, 0);
    // The two are the saved node (2,1) and the record added for (3,2); the unreadable one leaves
    // (0,0) disabled.
    EXPECT_EQ(back->NumActivePixels->EVT->GetIntegerValue(), 2);
    // Saved before version 106: 16 bytes a node, every node takes "pixel type".
    TOldPatch old;
    TpgVideo_Pixel_Mapper* legacy = Make(&old);
    legacy->LoadData(ini, "M");
    EXPECT_EQ(legacy->Node(3, 2)->universe, 5);
    // The same record gave layout 11 above. Here its last field is ignored and the 4 saved as the
    // module's pixel type counts, even for (0,1), which has no record.
    EXPECT_EQ(legacy->Node(3, 2)->pixeltype, 4);
    EXPECT_EQ(legacy->Node(0, 1)->pixeltype, 4);
    // Its owner is a local of this test, so it is deleted here; the other module stays on Made for
    // TearDown.
    legacy->StopVideoJobs();
    Made.pop_back();
    delete legacy;
    // A hostile size is bounded.
    ini.WriteInteger("M", "NODESWIDTH", 1000000);
    ini.WriteInteger("M", "NODEHEIGHT", 1000000);
    back->LoadData(ini, "M");
    // The cast makes the product 64 bits wide: a million by a million would overflow 32 bits and
    // could slip under the limit.
    EXPECT_LE(int64_t(back->HiNodeX() + 1) * (back->HiNodeY() + 1), PixelMapperMaxNodes);
}

TEST_F(PixelMapper, AnImageMaskEnablesNodesWhereItIsNotBlack) {
    const std::string dir = ::testing::TempDir() + "pixel_mapper_mask";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/mask.png";
    {
        TuFrame img(nullptr, 3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                img.SetPixelNoCheck(x, y, x == 1 ? Pix(0, 0, 0) : Pix(20, 20, 20));
        img.SaveToFile(file);
    }
    Size(Mod, 3, 2);
    Mod->Node(0, 0)->channel = 7; // an addressing that the mask keeps
    Mod->ImageFileName->EVT->SetText(file);
    Mod->UpdateNodesFromBitmap();
    // Column 1 of the picture is black, so its two nodes end up disabled and the other four
    // enabled.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Mod->Node(x, y)->enabled != 0, x != 1) << x << "," << y;
    EXPECT_EQ(Mod->Node(0, 0)->channel, 7);
    // While saved data loads, the nodes keep what was saved.
    Mod->Node(1, 0)->enabled = -1;
    // Node (1,0) lies on a black pixel, so reading the picture would disable it; finding it still
    // enabled proves the call did nothing. The flag is cleared before the check so that it does
    // not stay set for later tests.
    SetLoadingFlag();
    Mod->UpdateNodesFromBitmap();
    ClearLoadingFlag();
    EXPECT_NE(Mod->Node(1, 0)->enabled, 0) << "the picture is not read during a load";
}

} // namespace
} // namespace tarvo
