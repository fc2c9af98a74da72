// TuBitMap: byte order, straight alpha, tint, crop, miniature, round corners,
// the size change on the main thread, the transfers to and from frames, and
// picture files decoded at their first use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "UiTestSupport.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "platform/ui/uUiBitmapFirstUse.h"
#include "platform/ui/uUiCanvas.h"
#include "primitives/TuBitMap.h"

namespace tarvo {
namespace {
using namespace uitest;

std::vector<uint8_t> FrameBytes(TuFrame& F) {
    auto* p = reinterpret_cast<uint8_t*>(F.GetData());
    return std::vector<uint8_t>(p, p + size_t(F.NbPixels()) * 4);
}

void SetFrameBytes(TuFrame& F, const std::vector<uint8_t>& B) {
    std::memcpy(F.GetData(), B.data(), B.size());
}

std::vector<uint8_t> Bytes(TuBitMap& B) {
    TBitmapData d;
    EXPECT_TRUE(B.Map(TMapAccess::Read, d));
    std::vector<uint8_t> out(d.Data, d.Data + size_t(d.Width) * d.Height * 4);
    B.Unmap(d);
    return out;
}

TEST(TuBitMap, TransfersExchangeRedAndBlue) {
    EnsureApp();
    // Pure red and pure blue frame pixels.
    std::vector<uint8_t> frame = {255, 0, 0, 255, 0, 0, 255, 255};
    TuBitMap bmp(1, 1);
    ASSERT_TRUE(PixelsToBitmap(frame.data(), &bmp, 2, 1));
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(Bytes(bmp), (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
    EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFF0000u);

    TuFrame f(nullptr, 1, 1);
    f.HasAlpha = true;
    ASSERT_TRUE(BitmapToFrame(&bmp, &f));
    EXPECT_EQ(f.Width(), 2);
    EXPECT_EQ(FrameBytes(f), frame);
    EXPECT_FALSE(f.HasAlpha);
    EXPECT_EQ(f.Dimmer, 1);

    // The dimmer is applied to the frame itself before the copy.
    TuFrame dim(nullptr, 1, 1);
    SetFrameBytes(dim, {200, 100, 50, 128});
    dim.Dimmer = 0.5f;
    ASSERT_TRUE(FrameToBitmap(&dim, &bmp));
    EXPECT_EQ(dim.Dimmer, 1);
    EXPECT_EQ(FrameBytes(dim)[0], 100);
    auto shown = Bytes(bmp);
    EXPECT_EQ(shown[2], 100); // red byte of the bitmap
    EXPECT_EQ(shown[3], 128); // straight alpha kept

    // Invalid frames are left alone; a mapped bitmap refuses the transfer.
    EXPECT_TRUE(BitmapToFrame(&bmp, nullptr));
    EXPECT_TRUE(FrameToBitmap(nullptr, &bmp));
    TBitmapData held;
    ASSERT_TRUE(bmp.Map(TMapAccess::Read, held));
    TuFrame g(nullptr, 3, 3);
    EXPECT_FALSE(BitmapToFrame(&bmp, &g));
    EXPECT_EQ(g.Width(), 1); // the frame has taken the size already
    EXPECT_FALSE(PixelsToBitmap(frame.data(), &bmp, 1, 1));
    bmp.Unmap(held);
}

TEST(TuBitMap, TransfersFromAWorkerResizeOnTheMainThread) {
    EnsureApp();
    TuBitMap bmp(1, 1);
    std::vector<uint8_t> frame(64 * 32 * 4, 7);
    std::atomic<bool> done{false}, ok{false};
    std::thread worker([&] {
        ok = PixelsToBitmap(frame.data(), &bmp, 64, 32);
        done = true;
    });
    while (!done)
        ProcessMessages();
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(bmp.Width(), 64);
    EXPECT_EQ(bmp.Height(), 32);
    EXPECT_EQ(bmp.Data(), bmp.FData);
    EXPECT_NE(bmp.FData, nullptr);
    // The same size again needs no main thread at all.
    std::thread([&] { bmp.SetSizeThreadSafe(64, 32); }).join();
}

TEST(TuBitMap, ATransferThatFindsAnotherSizeLeavesTheBitmapUnmapped) {
    EnsureApp();
    TuBitMap bmp(1, 1);
    std::vector<uint8_t> frame(64 * 32 * 4, 7);
    // The main thread holds the bitmap's lock while the worker's transfer sizes
    // the bitmap, then changes the size again before the worker may map it.
    Lock(bmp.Locker, &bmp);
    std::atomic<bool> done{false}, ok{true};
    std::thread worker([&] {
        ok = PixelsToBitmap(frame.data(), &bmp, 64, 32);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return bmp.Width() == 64; }));
    ASSERT_TRUE(bmp.SetSize(10, 10));
    UnLock(bmp.Locker);
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(bmp.IsMapped());
    EXPECT_EQ(bmp.Width(), 10);
    // The next transfer goes through.
    std::vector<uint8_t> small(10 * 10 * 4, 9);
    EXPECT_TRUE(PixelsToBitmap(small.data(), &bmp, 10, 10));
    EXPECT_EQ(bmp.Pixel(5, 5), 0x09090909u);
}

TEST(TuBitMap, AResizeWaitsForAnotherThreadsMapping) {
    EnsureApp();
    TuBitMap bmp(256, 256);
    std::atomic<bool> mapped{false}, written{false};
    std::thread writer([&] {
        TBitmapData d;
        ASSERT_TRUE(bmp.Map(TMapAccess::Write, d));
        mapped = true;
        // Still writing through the mapping when the resize is asked for.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::memset(d.Data, 0x5A, size_t(d.Pitch) * d.Height);
        written = true;
        bmp.Unmap(d);
    });
    while (!mapped)
        std::this_thread::yield();
    EXPECT_TRUE(bmp.SetSize(8, 8)); // waits for the unmap; never frees memory in use
    EXPECT_TRUE(written);
    EXPECT_EQ(bmp.Width(), 8);
    EXPECT_EQ(bmp.Pixel(0, 0), 0u);
    writer.join();
    // A mapping of the caller's own cannot be waited for: the size is kept.
    TBitmapData d;
    ASSERT_TRUE(bmp.Map(TMapAccess::Read, d));
    EXPECT_FALSE(bmp.SetSize(16, 16));
    EXPECT_EQ(bmp.Width(), 8);
    EXPECT_TRUE(TraceRingHolds("Bitmap resize refused"));
    bmp.Unmap(d);
    EXPECT_TRUE(bmp.SetSize(16, 16));
}

TEST(TuBitMap, TintActsCrosswise) {
    EnsureApp();
    TuBitMap bmp(2, 2);
    bmp.Clear(claWhite);
    bmp.SetBitMapColor(0xFFFF8000); // red 255, green 128, blue 0
    auto b = Bytes(bmp);
    EXPECT_EQ(b[0], 254); // blue byte × red
    EXPECT_EQ(b[1], 127);
    EXPECT_EQ(b[2], 0); // red byte × blue
    EXPECT_EQ(b[3], 255);
}

TEST(TuBitMap, CropKeepsTheArea) {
    EnsureApp();
    TuBitMap bmp(200, 100);
    bmp.Clear(claBlack);
    bmp.SetPixel(10, 20, 0xFF123456);
    bmp.SetPixel(109, 69, 0xFF654321);
    bmp.Crop(10, 20, 110, 70);
    EXPECT_EQ(bmp.Width(), 100);
    EXPECT_EQ(bmp.Height(), 50);
    EXPECT_EQ(bmp.Pixel(0, 0), 0xFF123456u);
    EXPECT_EQ(bmp.Pixel(99, 49), 0xFF654321u);
    // An area reaching past the picture is transparent there.
    bmp.Crop(50, 0, 150, 50);
    EXPECT_EQ(bmp.Width(), 100);
    EXPECT_EQ(bmp.Pixel(10, 10), claBlack);
    EXPECT_EQ(bmp.Pixel(60, 10), 0u);
}

TEST(TuBitMap, MiniatureFitsAndCentres) {
    EnsureApp();
    TuBitMap bmp(200, 100);
    bmp.Clear(0xFF00FF00);
    bmp.MakeMiniature({0, 0, 50, 50});
    ASSERT_EQ(bmp.Width(), 50);
    ASSERT_EQ(bmp.Height(), 50);
    EXPECT_EQ(AlphaOf(bmp.Pixel(25, 5)), 0); // band above the 50 × 25 picture
    EXPECT_TRUE(Near(bmp.Pixel(25, 25), {0, 255, 0, 255}));
    EXPECT_EQ(AlphaOf(bmp.Pixel(25, 45)), 0); // band below
    // Smaller pictures are enlarged to fit.
    TuBitMap small(10, 10);
    small.Clear(claRed);
    small.MakeMiniature({0, 0, 40, 20});
    EXPECT_EQ(small.Width(), 40);
    EXPECT_TRUE(Near(small.Pixel(20, 10), {255, 0, 0, 255}));
    EXPECT_EQ(AlphaOf(small.Pixel(2, 10)), 0);
}

TEST(TuBitMap, RoundBitmapDarkensCorners) {
    EnsureApp();
    TuBitMap bmp(40, 40);
    bmp.Clear(0xFFC8C8FF); // 200, 200, 255
    bmp.MakeRoundBitmap(0);
    auto b = Bytes(bmp);
    EXPECT_EQ(b[0], 254); // 255 × 255 >> 8
    EXPECT_EQ(b[1], 199); // 200 × 255 >> 8
    EXPECT_EQ(b[3], 255);
    bmp.Clear(claWhite);
    bmp.MakeRoundBitmap(12);
    EXPECT_EQ(bmp.Pixel(0, 0), claBlack); // black, still opaque
    EXPECT_EQ(bmp.Pixel(39, 39), claBlack);
    EXPECT_TRUE(Near(bmp.Pixel(20, 20), {254, 254, 254, 255}));
    EXPECT_TRUE(Near(bmp.Pixel(20, 0), {254, 254, 254, 255}, 40));
}

TEST(TuBitMap, FilesAndMarker) {
    EnsureApp();
    TuBitMap empty(std::string{});
    EXPECT_EQ(empty.Width(), 1);
    EXPECT_EQ(empty.Height(), 1);
    EXPECT_FALSE(empty.IsDestroyed());
    EXPECT_THROW(TuBitMap(std::string("/no/such/picture.png")), std::runtime_error);
    std::string name = ::testing::TempDir() + "/tubitmap.png";
    {
        TuBitMap b(3, 2);
        b.Clear(0x80102030);
        ASSERT_TRUE(b.SaveToFile(name));
    }
    TuBitMap back(name);
    EXPECT_EQ(back.Width(), 3);
    EXPECT_EQ(back.Pixel(2, 1), 0x80102030u);
    EXPECT_EQ(back.ClassName(), "TuBitMap");
}

// A picture file is read whole when it is made and decoded at its first use.
class TuBitMapFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApp();
        Saved = GetTraceHooks();
        TTraceHooks h = Saved;
        h.AddToErrors = [](const std::string& T) { Errors() += T; };
        SetTraceHooks(h);
        Errors().clear();
    }
    void TearDown() override { SetTraceHooks(Saved); }
    static std::string& Errors() {
        static std::string e;
        return e;
    }
    static std::string Path(const std::string& N) { return ::testing::TempDir() + "/tubitmap-" + N; }
    // A W x H picture whose pixels all differ, saved as AName.
    static std::string Save(const std::string& AName, int32_t W, int32_t H, const char* AFormat = nullptr) {
        TuBitMap b(W, H);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                b.SetPixel(x, y, 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | 0x30);
        const std::string f = Path(AName);
        EXPECT_TRUE(b.SaveToFile(AFormat ? Path(std::string("tmp.") + AFormat) : f));
        if (AFormat) std::filesystem::rename(Path(std::string("tmp.") + AFormat), f);
        return f;
    }
    TTraceHooks Saved;
};

TEST_F(TuBitMapFiles, APngKeepsTheFilesSizeAndPixelsOnEveryThreadAfterTheFileGoes) {
    const std::string f = Save("first-use.png", 5, 3);
    TUiBitmap eager;
    ASSERT_TRUE(eager.LoadFromFile(f));
    std::vector<std::unique_ptr<TuBitMap>> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.push_back(std::make_unique<TuBitMap>(f));
    std::filesystem::remove(f);
    // The size comes at once; a worker and the main thread decode the same pictures together.
    for (auto& p : pictures) {
        EXPECT_EQ(p->Width(), 5);
        EXPECT_EQ(p->Height(), 3);
        EXPECT_FALSE(p->IsEmpty());
    }
    std::thread worker([&] {
        for (auto& p : pictures)
            DecodeNow(*p);
    });
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ((*it)->Pixel(x, y), eager.Pixel(x, y)) << x << "," << y;
    worker.join();
    // A copy, a mapping and a canvas see the same picture.
    TuBitMap copy(1, 1);
    copy.Assign(*pictures[0]);
    EXPECT_EQ(copy.Pixel(4, 2), eager.Pixel(4, 2));
    TuBitMap drawn(5, 3);
    ASSERT_TRUE(drawn.Canvas().BeginScene());
    drawn.Canvas().DrawBitmap(*std::make_unique<TuBitMap>(Save("drawn.png", 5, 3)), {0, 0, 5, 3}, {0, 0, 5, 3}, 1,
                              true);
    drawn.Canvas().EndScene();
    EXPECT_EQ(drawn.Pixel(2, 1), eager.Pixel(2, 1));
    EXPECT_TRUE(Errors().empty()) << Errors();
}

TEST_F(TuBitMapFiles, PixelsThatDoNotDecodeGiveATransparentPictureOfTheHeadersSize) {
    std::string bytes;
    {
        std::ifstream in(Save("whole.png", 7, 4), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 40u);
    for (size_t i = 33; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const std::string broken = Path("broken-pixels.png");
    std::ofstream(broken, std::ios::binary) << bytes;
    TuBitMap b(broken);
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.Height(), 4);
    EXPECT_EQ(b.Pixel(3, 2), 0u);
    EXPECT_NE(Errors().find("picture not readable: " + broken), std::string::npos) << Errors();
    TBitmapData d;
    ASSERT_TRUE(b.Map(TMapAccess::Read, d));
    EXPECT_EQ(d.Width, 7);
    b.Unmap(d);

    // Files that do not begin as a PNG are read whole at once, by their content.
    const std::string jpeg = Save("jpeg-named.png", 6, 2, "jpg");
    TuBitMap fromJpeg(jpeg);
    EXPECT_EQ(fromJpeg.Width(), 6);
    EXPECT_EQ(fromJpeg.Pixel(0, 0) >> 24, 0xFFu);
    std::ofstream(Path("text.png")) << "not a picture at all";
    EXPECT_THROW(TuBitMap(Path("text.png")), std::runtime_error);
    std::ofstream(Path("cut.png"), std::ios::binary) << bytes.substr(0, 20);
    EXPECT_THROW(TuBitMap(Path("cut.png")), std::runtime_error);
}

} // namespace
} // namespace tarvo
