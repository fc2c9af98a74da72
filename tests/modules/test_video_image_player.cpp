// The image player on PNG files written by the test: the size limits, moving
// through its list (wrapping, an empty list), the dimmer on fresh frames, a
// comma text of one name with spaces, "on" off, recording frames of "video
// in" one file at a time, and image files dropped on the patch editor making
// one.
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "controls/standard/uSwitch.h"
#include "engine/editor/uPatchDropTable.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/video/pgImagePlayer.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

class ImagePlayer : public VideoUnfadedTest {
  protected:
    void SetUp() override {
        VideoUnfadedTest::SetUp();
        ASSERT_TRUE(Docs.Made());
        SavedAspect = VideoPolicy.VideoAspectRatio;
        VideoPolicy.VideoAspectRatio = 0; // the image's own ratio
    }
    void TearDown() override {
        for (TpgVideo_Player_Image* p : Players)
            delete p;
        Players.clear();
        VideoPolicy.VideoAspectRatio = SavedAspect;
        VideoUnfadedTest::TearDown();
    }
    TpgVideo_Player_Image* MakePlayer() {
        static const std::vector<TModuleKind> kinds = VideoModuleKinds();
        for (const TModuleKind& k : kinds)
            if (k.Num == 555) {
                auto* p = dynamic_cast<TpgVideo_Player_Image*>(k.Create(Unfaded.get(), 0, 0, -1, -1));
                if (p) Players.push_back(p);
                return p;
            }
        ADD_FAILURE() << "no kind 555";
        return nullptr;
    }
    // A W x H PNG of one colour (red = ARed) in the test's folder.
    std::string Png(const std::string& AName, int32_t W, int32_t H, uint8_t ARed) {
        TuFrame* f = Frame(W, H, Px(ARed, 10, 20));
        const std::string path = Docs.Docs + "/" + AName;
        f->SaveToFile(path);
        return path;
    }
    // Loads what was asked and runs the blocks until the frame goes out.
    TuFrame* Shown(TpgVideo_Player_Image* P) {
        P->WaitIdle();
        P->frameChanged = true;
        P->Process();
        const TEVT& e = *P->BitMapFrameOut->EVT;
        if (e.Flen < 3) return nullptr;
        TuFrame* f = nullptr;
        Pool.getFrameFromPointer(nullptr, GetEVTPointerAt(e, 0), f);
        return f;
    }
    int32_t ShownRed(TpgVideo_Player_Image* P) {
        TuFrame* f = Shown(P);
        return f ? f->GetPixelNoCheck(0, 0).R : -1;
    }
    static void Click(TpgVideo_Player_Image* P, intptr_t AId) { P->CallBack(nullptr, 0, AId, 0); }
    TTempDocuments Docs{"image-player"};
    std::vector<TpgVideo_Player_Image*> Players;
    int32_t SavedAspect = 0;
};

TEST(ImagePlayerSize, LimitImageSizeKeepsTheRatioWithinTheChosenFormat) {
    struct {
        int32_t w, h, item, ow, oh;
    } cases[] = {
        {4000, 3000, 2, 1440, 1080}, {4000, 1000, 2, 1920, 480},  {1000, 800, 2, 1000, 800},
        {1000, 3000, 2, 360, 1080},  {4000, 3000, 0, 4000, 3000}, {1600, 900, 1, 1280, 720},
        {9000, 4500, 4, 7680, 3840},
    };
    for (const auto& c : cases) {
        int32_t w = 0, h = 0;
        LimitImageSize(c.w, c.h, c.item, w, h);
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h << " item " << c.item;
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h << " item " << c.item;
    }
}

TEST_F(ImagePlayer, ShowsTheSelectedImageLimitedInSize) {
    TpgVideo_Player_Image* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Num, 555);
    SetValue(p, "limit image size", 1); // HD Ready
    const std::string big = Png("big.png", 1600, 900, 200);
    SetValue(p, "add file name", 0);
    p->AddFileName->EVT->SetText(big);
    Click(p, 44);
    TuFrame* f = Shown(p);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Width(), 1280);
    EXPECT_EQ(f->Height(), 720);
    EXPECT_EQ(f->GetPixelNoCheck(640, 360).R, 200);
    EXPECT_EQ(Terminal(p, "width")->EVT->GetValue(), 1280);
    EXPECT_EQ(Terminal(p, "short filename")->EVT->GetText(), "big.png");
    EXPECT_EQ(Terminal(p, "long filename")->EVT->GetText(), big);
    EXPECT_EQ(Terminal(p, "number of files")->EVT->GetValue(), 1);
    // "on" off: nothing goes out at the next block.
    p->OnOff->SetValueNoCallBack(0);
    p->Process();
    EXPECT_EQ(p->BitMapFrameOut->EVT->Flen, 0);
    // A missing file is traced and the shown image stays.
    p->OnOff->SetValueNoCallBack(1);
    p->AddFile(Docs.Docs + "/gone.png", true);
    EXPECT_EQ(ShownRed(p), 200);
    EXPECT_TRUE(Traced("the image file doesn't exist"));
}

TEST_F(ImagePlayer, NextAndPreviousWrapAndAnEmptyListLoadsNothing) {
    TpgVideo_Player_Image* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    Click(p, 23); // next on an empty list
    EXPECT_TRUE(p->PendingRequest().empty());
    EXPECT_EQ(Shown(p), nullptr);
    const std::string a = Png("a.png", 8, 6, 10), b = Png("b.png", 8, 6, 20), c = Png("c.png", 8, 6, 30);
    p->LoadListFromCommaText(a + "," + b + "," + c);
    EXPECT_EQ(Terminal(p, "number of files")->EVT->GetValue(), 3);
    EXPECT_EQ(p->FilesListComboBox->getItemIndex(), 2); // the last one added
    EXPECT_EQ(ShownRed(p), 30);
    Click(p, 23); // next on the last: the first
    EXPECT_EQ(ShownRed(p), 10);
    EXPECT_EQ(p->FilesListComboBox->getItemIndex(), 0);
    Click(p, 24); // previous on the first: the last
    EXPECT_EQ(ShownRed(p), 30);
    Click(p, 24);
    EXPECT_EQ(ShownRed(p), 20);
    Click(p, 26); // first
    EXPECT_EQ(ShownRed(p), 10);
    EXPECT_EQ(p->FileListCommaText->EVT->GetText(), a + "," + b + "," + c);
    // "clear list" empties the list and the outlet.
    Click(p, 194515457);
    EXPECT_EQ(Terminal(p, "number of files")->EVT->GetValue(), 0);
    EXPECT_EQ(Shown(p), nullptr);
}

// Other threads copy the frame "video out" published for as long as its lease
// runs: a dimmer that changes goes out on a fresh copy of the image, never
// into the frame already out.
TEST_F(ImagePlayer, ANewDimmerGoesOutOnAFreshFrameAndLeavesTheFrameOut) {
    TpgVideo_Player_Image* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->DimmerFader, nullptr);
    p->AddFile(Png("a.png", 8, 6, 40), true);
    TuFrame* image = Shown(p);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Dimmer, 1.0f);
    // The block asks the worker for the copy; the frame out goes again meanwhile.
    auto dimmer = [&](float AValue) {
        p->DimmerFader->SetValueNoCallBack(AValue);
        p->frameChanged = true;
        p->Process();
    };

    TuFrame* out = image;
    for (const float v : {0.5f, 0.25f}) {
        const float before = out->Dimmer;
        dimmer(v);
        EXPECT_EQ(out->Dimmer, before) << v;
        TuFrame* f = Shown(p);
        ASSERT_NE(f, nullptr) << v;
        EXPECT_NE(f, out) << v;
        EXPECT_EQ(f->Dimmer, v);
        EXPECT_EQ(f->GetPixelNoCheck(0, 0).R, 40) << v;
        EXPECT_EQ(out->Dimmer, before) << "a frame already out is not written (" << v << ")";
        out = f;
    }
    EXPECT_EQ(image->Dimmer, 1.0f);

    // A new image, not out yet, carries the dimmer when it goes.
    p->AddFile(Png("b.png", 8, 6, 90), true);
    TuFrame* next = Shown(p);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetPixelNoCheck(0, 0).R, 90);
    EXPECT_EQ(next->Dimmer, 0.25f);

    // Back to full: on a copy again, the image keeps what it went out with.
    dimmer(1);
    TuFrame* full = Shown(p);
    ASSERT_NE(full, nullptr);
    EXPECT_NE(full, next);
    EXPECT_EQ(full->Dimmer, 1.0f);
    EXPECT_EQ(next->Dimmer, 0.25f);
}

TEST_F(ImagePlayer, ACommaTextOfOneNameWithSpacesIsOneFile) {
    TpgVideo_Player_Image* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    const std::string spaced = Png("my holiday picture.png", 4, 4, 77);
    p->FileListCommaText->EVT->SetText(spaced);
    Click(p, 194515456);
    ASSERT_EQ(p->FilesList->Count(), 1);
    EXPECT_EQ(p->FilesList->Items()[0], spaced);
    EXPECT_EQ(ShownRed(p), 77);
}

TEST_F(ImagePlayer, RecordsOneFrameAtATimeAsPrefixAndTicks) {
    TpgVideo_Player_Image* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    const std::string folder = Docs.Docs + "/shots";
    p->SaveDefaultDirectory = folder;
    // Large enough that writing it outlasts the next frame's arrival.
    TuFrame* in = Frame(1200, 900, [](int32_t x, int32_t y) { return Px(uint8_t(x), uint8_t(y), 40); });
    SetReferences(*p->BitMapFrameIn->EVT, {in});
    p->RecSwitch->SetValueNoCallBack(1);
    for (int i = 0; i < 3; ++i)
        Click(p, 720555);
    for (int i = 0; i < 30000 && p->recordBuzzy.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(p->recordBuzzy.load());
    EXPECT_EQ(p->RecordsWritten.load(), 1);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex("Tarvo-[0-9]+\\.png"))) << files[0];
    // The recorded file joins the list when the main thread takes the message.
    Click(p, 194515459);
    ASSERT_EQ(p->FilesList->Count(), 1);
    TuFrame back(nullptr, 1, 1);
    back.LoadFromFile(folder + "/" + files[0]);
    ASSERT_EQ(back.Width(), 1200);
    EXPECT_TRUE(SamePixel(back.GetPixelNoCheck(100, 50), Px(100, 50, 40)));
    // "rec one frame" shows the incoming frame at once.
    SetReferences(*p->BitMapFrameIn->EVT, {Frame(16, 8, Px(90, 0, 0))});
    Click(p, 9966250);
    EXPECT_EQ(ShownRed(p), 90);
    // A bound that only a hang reaches: the writer thread may be starved for seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (p->recordBuzzy.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(p->RecordsWritten.load(), 2);
}

TEST_F(ImagePlayer, ImageFilesDroppedOnThePatchMakeAnImagePlayer) {
    for (const char* f : {"a.png", "b.JPG", "c.webp", "d.bmp"}) {
        const TPatchDropRule* r = FindPatchDropRule(f);
        ASSERT_NE(r, nullptr) << f;
        EXPECT_EQ(r->ModuleType, 555) << f;
    }
    // The dropped name reaches the player's list through its drop inlet.
    TpgVideo_Player_Image* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->DropFilename, nullptr);
    p->DropFilename->EVT->SetText(Png("dropped.png", 4, 4, 55));
    Click(p, 194515458);
    EXPECT_EQ(ShownRed(p), 55);
}

} // namespace
} // namespace tarvo::testing
