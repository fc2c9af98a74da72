// Background images of the standard controls as painted: a fader's frame
// strip follows its position, a switch shows its ON image when lit, an image
// button its foreground and mouse-over looks; and faders bound to each other
// by dragging one onto another with Ctrl and Shift held.
#include <gtest/gtest.h>

#include <filesystem>

#include "VisualTestSupport.h"
#include "controls/base/uImagePool.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uFaderVisual.h"
#include "primitives/TuBitMap.h"

namespace fs = std::filesystem;

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

// Pool is a member, so each test starts with an empty one, and it is installed globally for the
// controls to find. A test can therefore count on a look not having been drawn by an earlier test.
class ImageVisual : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        // The process id in the name keeps test programs running side by side out of each other's
        // folder.
        Dir = fs::temp_directory_path() / ("tarvo-images-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        SetImagePool(&Pool);
    }
    void TearDown() override {
        // The key flags are global settings. The binding test sets them and leaves them set, so
        // they are put back here for whatever test comes next.
        TarvoSettings.CtrlPressed = false;
        TarvoSettings.ShiftPressed = false;
        VisualTest::TearDown();
        SetImagePool(nullptr);
        // Emptied only after the base teardown, so the picture pointers held by controls stay
        // valid until then.
        Pool.Clear();
        fs::remove_all(Dir);
    }
    // A picture of stacked bands of colour, one band a frame, saved as PNG.
    std::string Strip(const std::string& AName, std::initializer_list<TAlphaColor> ABands, int W = 8,
                      int H = 8) {
        // Bands run from top to bottom: three bands at the default size give an 8 × 24 picture,
        // the second filling rows 8 to 15. A single band gives a plain picture of one colour.
        TUiBitmap b(W, H * static_cast<int>(ABands.size()));
        int y0 = 0;
        for (TAlphaColor c : ABands) {
            for (int y = y0; y < y0 + H; ++y)
                for (int x = 0; x < W; ++x)
                    b.SetPixel(x, y, c);
            y0 += H;
        }
        const std::string f = (Dir / AName).string();
        EXPECT_TRUE(b.SaveToFile(f));
        return f;
    }
    // Reads the painted pixel in the middle of a control, away from its edges. FLeft and FTop
    // serve directly as picture coordinates, with no parent offset added, so the control must sit
    // directly on the panel. One at 40, 40 that is 100 × 30 is read at 90, 55.
    TAlphaColor Centre(const TuControlBase& C) {
        Serve(5);
        auto shot = Shot();
        return shot->Pixel(int(C.FLeft + C.FWidth / 2), int(C.FTop + C.GetHeight() / 2));
    }

    fs::path Dir;
    TuImagePool Pool;
};

TEST_F(ImageVisual, AFaderShowsTheFrameOfItsPosition) {
    TuFader* f = TuFader::CreateFloatSlider(Panel, "f", 40, 40, "", "%.2f");
    f->SetWidth(100);
    f->SetHeight(30);
    f->SetBorderWidth(0);
    f->SetShowCaption(false);
    // The value text, the fader and the cursor are turned off so that the sampled pixel shows the
    // strip alone.
    f->ShowValue = f->ShowFader = f->ShowCursor = 0;
    f->BackGroundBitmapFramesCount = 3;
    f->BackGroundBitmapFitSize = 1; // stretched over the control
    f->SetUserBackGroundBitmapName1(Strip("strip.png", {claRed, 0xFF00C000, claBlue}));
    f->SetVisible(true);
    const struct {
        float Value;
        TAlphaColor Expected;
    } cases[] = {{0, claRed}, {0.5f, 0xFF00C000}, {1, claBlue}, {0.2f, claRed}};
    for (const auto& c : cases) {
        f->SetValue(c.Value, false);
        EXPECT_TRUE(Near(c.Expected, Of(Centre(*f)), 10)) << c.Value;
    }
}

TEST_F(ImageVisual, ASwitchShowsItsOnImageWhenLit) {
    TuSwitch* s = TuSwitch::CreateSwitch(Panel, "sw", 40, 40);
    s->SetWidth(40);
    s->SetHeight(20);
    s->SetBorderWidth(0);
    s->SetShowCaption(false);
    s->BackGroundBitmapFitSize = 1;
    s->SetUserBackGroundBitmapName1(Strip("off.png", {claRed}));
    s->SetUserBackGroundBitmapName2(Strip("on.png", {claBlue}));
    s->SetVisible(true);
    // Sampled before any value is set, which proves that image 1 stands for the unlit state.
    EXPECT_TRUE(Near(claRed, Of(Centre(*s)), 10));
    s->SetValue(1, false);
    EXPECT_TRUE(Near(claBlue, Of(Centre(*s)), 10));
}

// The tinted looks are drawn when first painted: the mouse-over look at the
// first hover.
TEST_F(ImageVisual, AnImageButtonAndSwitchShowTheirForegroundThenTheirMouseOverLook) {
    // White takes on the tint's own colour, so the looks can be told from the untinted picture.
    const std::string white = Strip("white.png", {0xFFFFFFFF});
    TuButton* b = TuButton::CreateSmallMenuButton(Panel, "b", 40, 40, white, true);
    TuSwitch* s = TuSwitch::CreateBitMapSwitch(Panel, "s", 80, 40, white, true);
    s->SetWidth(b->GetWidth());
    s->SetHeight(b->GetHeight());
    // The element type is spelled out because the button and switch pointers differ in type and a
    // bare list would not deduce one.
    for (TuFader* c : std::initializer_list<TuFader*>{b, s}) {
        SCOPED_TRACE(c == b ? "button" : "switch");
        c->BackGroundBitmapFitSize = 1;
        c->SetVisible(true);
        // Centre has to come before the look is checked, as painting is what fills
        // UserBackGroundBitmap3.
        const auto shown = Of(Centre(*c));
        ASSERT_TRUE(c->UserBackGroundBitmap3);
        EXPECT_TRUE(Near(c->UserBackGroundBitmap3->Pixel(2, 2), shown, 10));
        // This holds for the switch too, although the button has by then had the mouse-over look
        // of the same picture drawn: a control takes up that look only when it is itself painted
        // hovered.
        EXPECT_EQ(c->UserBackGroundBitmap4, nullptr);
        c->FMouseOver = LongBoolTrue;
        const auto over = Of(Centre(*c));
        ASSERT_TRUE(c->UserBackGroundBitmap4);
        EXPECT_TRUE(Near(c->UserBackGroundBitmap4->Pixel(2, 2), over, 10));
    }
}

TEST_F(ImageVisual, CtrlShiftDroppingAFaderOnAnotherBindsIt) {
    // Every fader made here may both bind and be bound to, so a refusal below comes from the keys
    // or the flow types.
    auto make = [&](float L, uint32_t AFlow) {
        TuFader* f = TuFader::CreateFloatSlider(Panel, "f", L, 40, "", "%.2f");
        f->SetFlowType(AFlow);
        f->CanBind = f->CanRemote = LongBoolTrue;
        f->SetVisible(true);
        return f;
    };
    TuFader* source = make(10, DATA_FLOAT);
    TuFader* target = make(200, DATA_FLOAT);
    // It shares its place with the source, which does not matter: the drag methods are called
    // directly on the target's visual, with no hit testing.
    TuFader* text = make(10, TEXT);
    auto* tv = dynamic_cast<TuFaderVisual*>(VisualOf(target));
    ASSERT_TRUE(tv);
    TDragObject drag;
    drag.Source = VisualOf(source);

    EXPECT_FALSE(tv->doAcceptDragOver(tv, drag, {5, 5})); // the keys are not held
    TarvoSettings.CtrlPressed = true;
    TarvoSettings.ShiftPressed = true;
    EXPECT_TRUE(tv->doAcceptDragOver(tv, drag, {5, 5}));
    TDragObject fromText;
    fromText.Source = VisualOf(text);
    // The keys are still held here, so only the text flow against the float flow can cause the
    // refusal.
    EXPECT_FALSE(tv->doAcceptDragOver(tv, fromText, {5, 5})); // flows that do not meet

    tv->doOnDragDrop(tv, drag, {5, 5});
    // The link is one way: the fader dropped on stores the id of the dragged one, whose own line
    // stays empty.
    EXPECT_EQ(target->RemoteLine().BindCtrlID, source->UIDStr());
    EXPECT_TRUE(source->RemoteLine().BindCtrlID.empty());
}

} // namespace
} // namespace tarvo::testing
