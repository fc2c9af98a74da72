// Control visuals: created when shown and freed when hidden; painted into the
// window (background, state colours, border, selection, learn and highlight
// contours, pictures of other controls and frames); screenshots and thumbnails.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VisualTestSupport.h"
#include "core/base/uBinaryToHexa.h"
#include "core/model/uColors.h"
#include "primitives/uFramePool.h"

namespace tarvo::testing {
namespace {

using uitest::Near;
using uitest::Rgba;

using VisualPaint = VisualTest;

// A visual lives only while its control is shown, and its parent is the panel's visual. Showing
// again builds a new one, so a pointer such as v must not be used after hiding and has to be
// fetched again through VisualOf.
TEST_F(VisualPaint, ShowingCreatesTheVisualInsideItsParentAndHidingFreesIt) {
    TuRecControl* c = Add(50, 40, 100, 60, 0xFF336699);
    TuControlBaseVisual* v = VisualOf(c);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Parent(), VisualOf(Panel));
    EXPECT_EQ(v->TControl::Position(), TPointF(50, 40));
    EXPECT_EQ(v->TControl::Width(), 100);
    // Hiding the panel frees every visual below it: a hidden rack costs no nodes.
    Panel->SetVisible(false);
    EXPECT_EQ(c->ControlVisual(), nullptr);
    EXPECT_EQ(Panel->ControlVisual(), nullptr);
    EXPECT_EQ(F().Root()->ChildrenCount(), 0);
    Panel->SetVisible(true);
    ASSERT_NE(VisualOf(c), nullptr);
    EXPECT_EQ(VisualOf(c)->Parent(), VisualOf(Panel));
}

TEST_F(VisualPaint, BackgroundBorderAndSelectionContour) {
    TuRecControl* c = Add(50, 40, 100, 60, 0xFF336699);
    c->SetBorderColor(claRed);
    c->SetBorderWidth(3);
    c->SetShowBorder(true);
    auto b = Shot();
    EXPECT_TRUE(Near(b->Pixel(100, 70), Of(0xFF336699)));
    // The left edge is at x 50. The border covers 51, just inside it, but does not reach 47, where
    // the white panel shows.
    EXPECT_TRUE(Near(b->Pixel(51, 70), Of(claRed))) << std::hex << b->Pixel(51, 70);
    EXPECT_TRUE(Near(b->Pixel(47, 70), Of(claWhite)));

    // Selected and locked: the contour inside the edge, in the palette's colour.
    c->SetShowBorder(false);
    // Locked and selected are both needed for the contour. Unlocking the control further down
    // removes it from the same pixel.
    c->SelectedThickness = 2;
    c->SetSelected(true);
    b = Shot();
    EXPECT_TRUE(Near(b->Pixel(50, 70), Of(Palette(clSelected)), 8));
    EXPECT_TRUE(Near(b->Pixel(100, 70), Of(0xFF336699)));
    // Unlocked controls show their selector instead; screenshots never show it.
    c->FLocked = 0;
    EXPECT_TRUE(Near(Shot()->Pixel(50, 70), Of(0xFF336699)));
    c->FLocked = LongBoolTrue;
    float h = 0;
    std::unique_ptr<TuBitMap> shot(ControlScreenshot(*c, 100, h, 0, 1000));
    ASSERT_TRUE(shot);
    // The screenshot uses the control's own coordinates, so x 0 is the edge at 50 in the window.
    // The control is locked and selected again here, yet the contour stays out.
    EXPECT_TRUE(Near(shot->Pixel(0, 30), Of(0xFF336699)));
    // A screenshot must not leave this switch on behind it.
    EXPECT_FALSE(TarvoSettings.CancelAllDrawSelected.IsOn());
}

// Learn contours have an order: the control being learned is white even when it counts as learned,
// then come the learned and the not yet learned colours. ModeNoLearn removes them all. The
// highlight is checked with learning off.
TEST_F(VisualPaint, LearnAndHighlightContours) {
    TuRecControl* c = Add(50, 40, 100, 60, 0xFF336699);
    c->CanRemote = LongBoolTrue;
    bool learnOn = true;
    TuControlBase* learning = nullptr;
    VisualServices().LearnSwitchOn = [&] { return learnOn; };
    VisualServices().CurrentMIDIToLearn = [&] { return learning; };
    VisualServices().IsLearned = [](const TuControlBase*) { return false; };
    EXPECT_TRUE(Near(Shot()->Pixel(51, 70), Of(Palette(clMIDIlearning)), 8));
    VisualServices().IsLearned = [](const TuControlBase*) { return true; };
    EXPECT_TRUE(Near(Shot()->Pixel(51, 70), Of(Palette(clMIDILearnedIcon)), 8));
    learning = c;
    EXPECT_TRUE(Near(Shot()->Pixel(51, 70), Of(Palette(clWhite)), 8));
    KioskPolicy.ModeNoLearn = LongBoolTrue;
    EXPECT_TRUE(Near(Shot()->Pixel(51, 70), Of(0xFF336699)));
    KioskPolicy.ModeNoLearn = 0;
    learnOn = false;
    c->Hilited = LongBoolTrue;
    c->HilitedColor = claLime;
    c->SelectedThickness = 2;
    EXPECT_TRUE(Near(Shot()->Pixel(50, 70), Of(claLime), 8));
}

// Builds the states up one by one to show which wins. Mouse over lightens by 1.2 and needs
// CanAnimate. Disabled takes light to 0.7 and saturation to half. Drag over beats disabled, as the
// control is still disabled in the last step.
TEST_F(VisualPaint, StateColours) {
    TuRecControl* c = Add(50, 40, 100, 60, 0xFF336699);
    TuControlBaseVisual& v = *VisualOf(c);
    EXPECT_EQ(v.GiveMIDILearnColorAndOpacity(0xFF336699), 0xFF336699u);
    c->CanAnimate = LongBoolTrue;
    c->FMouseOver = LongBoolTrue;
    EXPECT_EQ(v.GiveMIDILearnColorAndOpacity(0xFF336699), AdjustColorLightSat(0xFF336699, 1.2f, 1, 0));
    c->TransparentBackground = LongBoolTrue;
    // A transparent background has no colour of its own to lighten, so mouse over uses the
    // palette's colour, and without mouse over the result is 0.
    EXPECT_EQ(v.GiveMIDILearnColorAndOpacity(0xFF336699), Palette(clMouseOver));
    c->FMouseOver = 0;
    EXPECT_EQ(v.GiveMIDILearnColorAndOpacity(0xFF336699), 0u);
    c->TransparentBackground = 0;
    c->SetEnabled(false);
    EXPECT_EQ(v.GiveMIDILearnColorAndOpacity(0xFF336699), AdjustColorLightSat(0xFF336699, 0.7f, 0.5f, 0));
    c->SetDragOverColor(claLime);
    v.SetIsDragedOver(true);
    EXPECT_EQ(v.GiveMIDILearnColorAndOpacity(0xFF336699), claLime);
    // The window shows the drag-over colour.
    EXPECT_TRUE(Near(Shot()->Pixel(100, 70), Of(claLime)));
}

TEST_F(VisualPaint, BufferedControlsPaintFromTheirBufferUntilAFullRepaint) {
    TuRecControl* c = Add(50, 40, 100, 60, 0xFF336699);
    c->BufferedCanvas = LongBoolTrue;
    EXPECT_TRUE(Near(Shot()->Pixel(100, 70), Of(0xFF336699)));
    // Painting into the buffer clears the request. A later colour change stays hidden until the
    // flag is set again.
    EXPECT_FALSE(c->NeedFullRepaint.IsOn());
    c->FBackColor = claRed; // no repaint asked: the buffer still holds the old picture
    EXPECT_TRUE(Near(Shot()->Pixel(100, 70), Of(0xFF336699)));
    c->NeedFullRepaint = LongBoolTrue;
    EXPECT_TRUE(Near(Shot()->Pixel(100, 70), Of(claRed)));
    // A semi-transparent visual paints directly every time.
    c->SetOpacity(0.99f);
    // No repaint is requested for the blue, so it can show only because an opacity below 1
    // bypasses the buffer.
    c->FBackColor = claBlue;
    EXPECT_TRUE(Near(Shot()->Pixel(100, 70), Of(claBlue), 6));
}

TEST_F(VisualPaint, BackgroundPictureFromAFrameStrip) {
    TuRecControl* c = Add(0, 0, 100, 100, claWhite);
    // Four frames of 100 by 100 stacked downwards: frame 2 covers rows 200 to 299 and is the only
    // lime one.
    TuBitMap strip(100, 400);
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                strip.SetPixel(x, f * 100 + y, f == 2 ? claLime : claRed);
    c->BackGroundBitmapFramesCount = 4;
    TuBitMap target(100, 100);
    // The canvas is painted between BeginScene and EndScene, and the pixels are read after the
    // scene has ended.
    ASSERT_TRUE(target.Canvas().BeginScene());
    VisualOf(c)->PaintBackGround(target.Canvas(), claWhite, &strip, 2);
    target.Canvas().EndScene();
    // Rows 5 and 95 lie close to the neighbouring red frames, so a wrong offset or a scaled strip
    // would show red in one of them.
    EXPECT_TRUE(Near(target.Pixel(50, 5), Of(claLime)));
    EXPECT_TRUE(Near(target.Pixel(50, 95), Of(claLime)));
}

TEST_F(VisualPaint, InputCanvasShowsAnotherControlAndForgetsWhatIsGone) {
    TuRecControl* src = Add(200, 10, 80, 50, claLime);
    TuRecControl* c = Add(20, 20, 100, 100, 0xFF336699);
    c->InputCanvasControl = src;
    auto b = Shot();
    EXPECT_TRUE(Near(b->Pixel(40, 40), Of(claLime)));
    EXPECT_EQ(c->FWidth, 80); // takes the shown control's size
    // Deleting the shown control must not leave a dangling pointer: the next paint falls back to
    // the background and the reference reads null.
    delete src;
    b = Shot();
    EXPECT_TRUE(Near(b->Pixel(40, 40), Of(0xFF336699)));
    EXPECT_EQ(c->InputCanvasControl.load(), nullptr);

    // A frame whose lease has run out is dropped and the background painted.
    TuFramePoolNew pool;
    SetMainFramePool(&pool);
    TuFrame* f = pool.getNewFrame(nullptr, 8, 8, 600);
    ASSERT_TRUE(f);
    c->InputCanvasControl = f;
    // The time stamp is when the lease ends, so one millisecond in the past makes the frame
    // expired.
    f->TimeStamp = FrameNowMs() - 1;
    EXPECT_TRUE(Near(Shot()->Pixel(40, 40), Of(0xFF336699)));
    EXPECT_EQ(c->InputCanvasControl.load(), nullptr);
    // The pool is a local, so it is taken out of use before it is destroyed.
    SetMainFramePool(nullptr);
}

// A module names its picture on the thread its bitmap inlet arrives on (a
// video job's) while the control paints it on the main thread.
TEST_F(VisualPaint, InputCanvasNamedFromAnotherThreadWhileItIsPainted) {
    TuFramePoolNew pool;
    SetMainFramePool(&pool);
    TuRecControl* c = Add(20, 20, 100, 100, 0xFF336699);
    // The very long lease keeps both frames valid for the whole test, so an expired frame cannot
    // cause a wrong colour.
    TuFrame* frames[2] = {pool.getNewFrame(nullptr, 8, 8, 1e9), pool.getNewFrame(nullptr, 8, 8, 1e9)};
    for (TuFrame* f : frames)
        f->Clear(claLime);
    c->InputCanvasControl = frames[0];
    std::atomic<bool> stop{false};
    std::thread module([&] {
        // k & 1 switches between frames 0 and 1 on each turn, so the reference keeps changing
        // while the main thread paints.
        for (uint32_t k = 0; !stop.load(); ++k)
            c->InputCanvasControl = frames[k & 1];
    });
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(Near(Shot()->Pixel(40, 40), Of(claLime))) << i;
    stop = true;
    // The thread has to end before the pool is withdrawn and destroyed, because it goes on handing
    // out pointers to the pool's frames.
    module.join();
    SetMainFramePool(nullptr);
}

TEST_F(VisualPaint, FramePoolTurnsALiveControlIntoAFrame) {
    TuRecControl* c = Add(20, 20, 30, 20, claBlue);
    TuFramePoolNew pool;
    TuFrame* f = nullptr;
    pool.getFrameFromPointer(nullptr, c, f);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Width(), 30);
    EXPECT_EQ(f->Height(), 20);
    int32_t w = 0, h = 0;
    pool.getFrameSizeFromPointer(c, w, h);
    EXPECT_EQ(w, 30);
    // Kept as a plain address to look up. It must not be dereferenced after the delete.
    const void* gone = c;
    delete c;
    pool.getFrameFromPointer(nullptr, gone, f);
    // The pool has to notice that the address no longer belongs to a live control, and it
    // overwrites f, which still held the earlier frame.
    EXPECT_EQ(f, nullptr);
}

TEST_F(VisualPaint, ScreenshotSizes) {
    struct Case {
        float W, H, MaxW, MinH, MaxH, BW, BH;
    };
    // The width is brought down to MaxW and the height follows: 400 by 100 at most 100 wide gives
    // 25. MinH then raises that to 30. 1000 by 10 would give a height of 1, which is raised to 2.
    // A control narrower than MaxW is not enlarged.
    const Case cases[] = {
        {400, 100, 100, 0, 1000, 100, 25},
        {400, 100, 100, 30, 1000, 100, 30},
        {1000, 10, 100, 0, 1000, 100, 2}, // never below 2
        {80, 60, 100, 0, 1000, 80, 60},
    };
    for (const Case& k : cases) {
        TuRecControl* c = Add(0, 0, k.W, k.H, claBlue);
        float h = 0;
        std::unique_ptr<TuBitMap> b(ControlScreenshot(*c, k.MaxW, h, k.MinH, k.MaxH));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Width(), k.BW) << k.W << "x" << k.H;
        EXPECT_EQ(b->Height(), k.BH) << k.W << "x" << k.H;
        // The height also comes back through the reference parameter and must agree with the
        // picture.
        EXPECT_EQ(h, k.BH);
        delete c;
    }
}

TEST_F(VisualPaint, ThumbnailIsHexadecimalPng) {
    struct Case {
        float W, H;
        int TW, TH;
    };
    // Thumbnails keep the proportions: 400 by 100 is brought to a width of 100 and a height of 25,
    // while 80 by 60 stays as it is.
    for (const Case& k : {Case{80, 60, 80, 60}, Case{400, 100, 100, 25}}) {
        TuRecControl* c = Add(0, 0, k.W, k.H, claBlue);
        const std::string hex = GetThumbnailScreenshotAsString(*c);
        ASSERT_FALSE(hex.empty());
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // The text is turned back into bytes and loaded as a picture, which proves more than its
        // hexadecimal digits do.
        const std::string bytes = HexaStringToBytes(hex);
        TUiBitmap png;
        ASSERT_TRUE(png.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_EQ(png.Width(), k.TW);
        EXPECT_EQ(png.Height(), k.TH);
        EXPECT_TRUE(Near(png.Pixel(k.TW / 2, k.TH / 2), Of(claBlue)));
        // Hiding frees the visual, so there is nothing left to take a picture from.
        c->SetVisible(false);
        EXPECT_EQ(GetThumbnailScreenshotAsString(*c), "");
        delete c;
    }
}

TEST_F(VisualPaint, ScreenshotCommandSavesAPng) {
    TuRecControl* c = Add(10, 10, 40, 30, claBlue);
    const std::string dir = (std::filesystem::temp_directory_path() / "visual_shots").string();
    std::filesystem::create_directories(dir);
    // The responder answers the save dialog in place of a user and deliberately picks a .jpg name.
    UiDialogs::SetResponder([&](const TDialogRequest& R) {
        TDialogAnswer a;
        EXPECT_EQ(R.Kind, TDialogKind::SaveFile);
        a.Result = mrOk;
        a.Files = {dir + "/shot.jpg"};
        return a;
    });
    // The command has finished when CallBack returns, so the file can be checked without draining
    // a queue.
    c->CallBack(c, MsgControl, idScreenShot, 0);
    UiDialogs::SetResponder(nullptr);
    TUiBitmap saved;
    // The chosen extension is replaced, because the picture is written as PNG: shot.jpg becomes
    // shot.png and no .jpg is left behind.
    ASSERT_TRUE(saved.LoadFromFile(dir + "/shot.png"));
    EXPECT_EQ(saved.Width(), 40);
    EXPECT_EQ(saved.Height(), 30);
    EXPECT_FALSE(std::filesystem::exists(dir + "/shot.jpg"));
}

// The size shrinks by box over text: 10 * 45 / 50 = 9. It stops at three quarters of the size
// asked for: 10 * 45 / 120 would be 3.75, so 7.5 is used. The text is then still too wide and is
// aligned to its start. A box of 0 changes nothing.
TEST(FitSingleLine, ALineTooWideShrinksThenShowsItsStart) {
    struct Case {
        float Text, Box;
        float Size;
        TTextAlign Align;
    };
    for (const Case& k : {Case{40, 45, 10, TTextAlign::Center},     // fits: as asked
                          Case{50, 45, 9, TTextAlign::Center},      // a little wide: smaller, still centred
                          Case{120, 45, 7.5f, TTextAlign::Leading}, // far too wide: smallest, from its start
                          Case{120, 0, 10, TTextAlign::Center}}) {  // no box: as asked
        const TFittedLine f = FitSingleLine(k.Text, k.Box, 10, TTextAlign::Center);
        EXPECT_FLOAT_EQ(f.Size, k.Size) << k.Text << " in " << k.Box;
        EXPECT_EQ(f.Align, k.Align) << k.Text << " in " << k.Box;
    }
    // A line that stays too wide is shown from its start whatever alignment was asked for.
    EXPECT_EQ(FitSingleLine(120, 45, 10, TTextAlign::Trailing).Align, TTextAlign::Leading);
}

// A menu row's key gives its place to a caption that would be cut beside it.
TEST(KeyFitsBesideCaption, TheKeyShowsOnlyWhereTheCaptionStaysWhole) {
    struct Case {
        float Caption, Key, Box;
        bool Shows;
    };
    // The caption may shrink to three quarters before it is cut. 88 becomes 66, and with the key's
    // 40 that leaves 4 of the 110, just enough. 89 becomes 66.75 and leaves 3.25, too little. 109
    // becomes 81.75, which with 73 is far beyond 116.
    for (const Case& k : {Case{60, 40, 110, true},    // both fit with room
                          Case{88, 40, 110, true},    // the caption shrunk a quarter: exactly
                          Case{89, 40, 110, false},   // it would be cut: the caption has the row
                          Case{109, 73, 116, false}}) // a long caption and a long key
        EXPECT_EQ(KeyFitsBesideCaption(k.Caption, k.Key, k.Box), k.Shows) << k.Caption << " + " << k.Key;
}

} // namespace
} // namespace tarvo::testing
