// The multi-layer image player on folders of PNG files written by the test:
// files cut into layers, the side-by-side output and the added preview, the
// memory budget and a folder that does not exist.
#include <chrono>
#include <thread>

#include "core/ini/uTranslate.h"
#include "modules/video/pgImagePlayerMulti.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

class ImagePlayerMulti : public VideoUnfadedTest {
  protected:
    void TearDown() override {
        for (TpgVideo_Player_Image_Multi* p : Players)
            delete p;
        Players.clear();
        VideoUnfadedTest::TearDown();
    }
    TpgVideo_Player_Image_Multi* MakePlayer() {
        static const std::vector<TModuleKind> kinds = VideoModuleKinds();
        for (const TModuleKind& k : kinds)
            if (k.Num == 603) {
                auto* p = dynamic_cast<TpgVideo_Player_Image_Multi*>(k.Create(Unfaded.get(), 0, 0, -1, -1));
                if (p) Players.push_back(p);
                return p;
            }
        ADD_FAILURE() << "no kind 603";
        return nullptr;
    }
    // Files "img00.png" ... of W x H, file i of red 20 (i + 1) (so the sorted order is the file number).
    void WriteFiles(int32_t ACount, int32_t W = 4, int32_t H = 2) {
        for (int32_t i = 0; i < ACount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/img%02d.png", i);
            Frame(W, H, Px(uint8_t(20 * (i + 1)), 0, 0))->SaveToFile(Docs.Docs + name);
        }
    }
    void OpenFolder(TpgVideo_Player_Image_Multi* P, const std::string& AFolder, int32_t ALayers) {
        P->NumOfLayersFader->SetValueNoCallBack(float(ALayers));
        P->DirectoryFader->EVT->SetText(AFolder);
        P->CallBack(P->DirectoryFader, 0, 2561, 0);
    }
    // Frame n composed (as the worker does on its next run).
    void Show(TpgVideo_Player_Image_Multi* P, int32_t N) {
        P->CurrentFrameFader->SetValueNoCallBack(float(N));
        P->CallBack(P->CurrentFrameFader, 0, 2563, 0);
        // The callback wakes the worker with the same request; the worker
        // takes it under the player's lock, so once it is taken the compose
        // here waits for the worker's and nothing replaces its frames after.
        for (int i = 0; i < 30000 && P->CurrentFrameNumberRequest.load() != -1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(P->CurrentFrameNumberRequest.load(), -1) << "the worker never took the request";
        P->Compose(N);
    }
    // The red of layer i's first pixel on "video out" (the file it shows: red / 20 - 1; -1 for black).
    static int32_t FileOfLayer(TpgVideo_Player_Image_Multi* P, int32_t I) {
        const TuFrame* f = P->Output();
        const uint8_t r = f->GetPixelNoCheck(I * int32_t(P->OutWidthFader->EVT->GetValue()), 0).R;
        return r == 0 ? -1 : r / 20 - 1;
    }
    TTempDocuments Docs{"image-multi"};
    std::vector<TpgVideo_Player_Image_Multi*> Players;
};

TEST_F(ImagePlayerMulti, TenFilesInThreeLayersShowFileNPlusIOfThreeFrames) {
    WriteFiles(10);
    TpgVideo_Player_Image_Multi* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    OpenFolder(p, Docs.Docs, 3);
    EXPECT_EQ(p->NumOfFilesFader->EVT->GetValue(), 10);
    EXPECT_EQ(p->NumOfFramesFader->EVT->GetValue(), 3);
    EXPECT_EQ(p->CurrentFrameFader->EVT->FMax, 3);
    EXPECT_EQ(p->OutWidthFader->EVT->GetValue(), 4);
    Show(p, 1);
    ASSERT_NE(p->Output(), nullptr);
    EXPECT_EQ(p->Output()->Width(), 12);
    EXPECT_EQ(p->Output()->Height(), 2);
    EXPECT_EQ(std::vector<int32_t>({FileOfLayer(p, 0), FileOfLayer(p, 1), FileOfLayer(p, 2)}),
              std::vector<int32_t>({1, 4, 7}));
    Show(p, 3);
    EXPECT_EQ(std::vector<int32_t>({FileOfLayer(p, 0), FileOfLayer(p, 1), FileOfLayer(p, 2)}),
              std::vector<int32_t>({3, 6, 9}));
    // Both frames go out at the next block.
    p->Process();
    TuFrame* out = nullptr;
    Pool.getFrameFromPointer(nullptr, GetEVTPointerAt(*p->videoOut->EVT, 0), out);
    EXPECT_EQ(out, p->Output());
    EXPECT_EQ(p->videoPreviewOut->EVT->Flen, 3);
    // The preview: the layers added with saturation (60 + 140 + 200 of red).
    EXPECT_EQ(p->Preview()->GetPixelNoCheck(0, 0).R, 255);
    p->DimmerFader->SetValueNoCallBack(0.5f);
    Show(p, 0); // files 0, 3, 6 at half: 10 + 40 + 70
    EXPECT_EQ(p->Preview()->GetPixelNoCheck(0, 0).R, 120);
    EXPECT_EQ(p->Output()->GetPixelNoCheck(4, 0).R, 40);
}

TEST_F(ImagePlayerMulti, EvenlyDividedFilesLeaveTheLastLayerBlackAtTheMaximumFrame) {
    WriteFiles(4);
    TpgVideo_Player_Image_Multi* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    OpenFolder(p, Docs.Docs, 2);
    Show(p, 2); // the range's maximum: layer 0 shows the first file of layer 1
    EXPECT_EQ(FileOfLayer(p, 0), 2);
    EXPECT_EQ(FileOfLayer(p, 1), -1);
    // More layers than files: no frames per layer, every layer the first file.
    p->NumOfLayersFader->SetValueNoCallBack(6);
    p->CallBack(p->NumOfLayersFader, 0, 2562, 0);
    EXPECT_EQ(p->NumOfFramesFader->EVT->GetValue(), 0);
    Show(p, 0);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(FileOfLayer(p, i), 0) << i;
}

TEST_F(ImagePlayerMulti, TheFirstImageSizesTheLayersLargerOnesAreCutSmallerLeaveBlack) {
    Frame(4, 2, Px(20, 0, 0))->SaveToFile(Docs.Docs + "/a.png");
    Frame(6, 3, Px(40, 0, 0))->SaveToFile(Docs.Docs + "/b.png"); // larger
    Frame(2, 1, Px(60, 0, 0))->SaveToFile(Docs.Docs + "/c.png"); // smaller
    TpgVideo_Player_Image_Multi* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    OpenFolder(p, Docs.Docs, 3);
    Show(p, 0); // at full dimmer, where the layers are copied unscaled
    const TuFrame* f = p->Output();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Width(), 12);
    ASSERT_EQ(f->Height(), 2);
    EXPECT_EQ(f->GetPixelNoCheck(3, 1).R, 20);
    // The larger image fills its own layer and stops at its edge.
    EXPECT_EQ(f->GetPixelNoCheck(7, 1).R, 40);
    EXPECT_EQ(f->GetPixelNoCheck(8, 0).R, 60);
    // The smaller one leaves the rest of its layer black.
    EXPECT_EQ(f->GetPixelNoCheck(9, 0).R, 60);
    EXPECT_EQ(f->GetPixelNoCheck(10, 0).R, 0);
    EXPECT_EQ(f->GetPixelNoCheck(8, 1).R, 0);
}

TEST_F(ImagePlayerMulti, ImagesBeyondTheMemoryBudgetAreLeftOutAndAMissingFolderWarns) {
    WriteFiles(3, 400, 400); // 640 000 bytes each
    TpgVideo_Player_Image_Multi* p = MakePlayer();
    ASSERT_NE(p, nullptr);
    p->MemoryBudgetMB = 1;
    OpenFolder(p, Docs.Docs, 3);
    EXPECT_TRUE(Traced("images left out beyond the memory budget"));
    Show(p, 0);
    EXPECT_EQ(FileOfLayer(p, 0), 0);
    EXPECT_EQ(FileOfLayer(p, 1), -1);
    OpenFolder(p, Docs.Docs + "/nowhere", 1);
    EXPECT_EQ(p->NumOfFilesFader->EVT->GetValue(), 0);
    EXPECT_TRUE(Traced("trace_invalid_path") || Traced(tarvo::Translate("trace_invalid_path")));
}

} // namespace
} // namespace tarvo::testing
