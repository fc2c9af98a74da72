// The colour chooser: its buttons, what each field writes to the target, the
// spectrum's mapping, cancel and close, the last colours and their saving.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "AppTestSupport.h"
#include "app/mainform/fColors.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uImagePool.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlVisuals.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/services/uIDList.h"
#include "platform/ui/uUiBitmap.h"

namespace tarvo {
namespace {

// Drives two colour forms without a user: a test sets a field silently, reports the change through
// CallBack as the field would, then reads the colour back from the target fader or panel, the
// buttons or the last colours. SetUp swaps process-wide state (control registry, image pool,
// palette entries, control visuals) for its own and TearDown puts it back, so whatever a new test
// changes there has to be restored too. Several expected values are worked out from the target's
// opening colour 0xFF336699 and from the palette filled in here.
class ColorChooser : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        // As in the program: a control asked about after it went is looked up, not read.
        PreviousRegistry = GetGlobalIDList();
        SetGlobalIDList(&Registry);
        InstallControlVisuals();
        // The spectrum's pictures are drawn into the program's image pool.
        PreviousPool = ImagePool();
        Pool = std::make_unique<TuImagePool>();
        // Has to come before the forms are built: the spectrum test finds the pictures in this
        // pool without opening a form.
        SetImagePool(Pool.get());
        // Distinct colours in every entry the buttons show.
        for (int32_t i = 0; i < ColorSetCount; ++i)
            Saved[size_t(i)] = PaletteColors[size_t(i)].load();
        // Hues 1/24 apart at saturation 0.8, so pure colours from the picker, such as cyan, do not
        // match one of these entries.
        for (int32_t i = 0; i < 24; ++i)
            PaletteColors[size_t(cl0 + i)] = HSLToColor(float(i) / 24, 0.8f, 0.5f);
        // Greys 10, 30, ... 230: the last is 10 + 20 * 11, which stays inside a byte and apart
        // from the white entry.
        for (int32_t i = 0; i < 12; ++i)
            PaletteColors[size_t(clg0 + i)] = MakeColorARGB(255, 10 + 20 * i, 10 + 20 * i, 10 + 20 * i);
        PaletteColors[clWhite] = 0xFFFFFFFF;
        PaletteColors[clRed] = 0xFFFF0000;
        PaletteColors[clVuMeterMIDI] = 0xFF2040E0;
        PaletteColors[clAudioFlow] = 0xFFE0A020;
        Full = std::make_unique<TColorsForm>(nullptr, true, 1);
        Small = std::make_unique<TColorsForm>(nullptr, false, 1);
        Target.reset(TuFader::CreateColorFader(nullptr, "stroke", 0, 0));
        Target->SetColorValue(0xFF336699, -1);
    }
    // The controls go first, while the registry and the pool they were built with are still
    // installed. The pool is freed only after the global pointer has left it, otherwise
    // ImagePool() would dangle for whatever runs next.
    void TearDown() override {
        Full.reset();
        Small.reset();
        Target.reset();
        SetImagePool(PreviousPool);
        Pool.reset();
        SetGlobalIDList(PreviousRegistry);
        RemoveControlVisuals();
        for (int32_t i = 0; i < ColorSetCount; ++i)
            PaletteColors[size_t(i)] = Saved[size_t(i)];
    }
    // Reads the fader's stored cell directly, so a test sees what the form wrote, alpha included.
    TAlphaColor TargetColor() const { return Target->EVT->RawCell(0); }
    // A change of the field with callback id AId, as the field reports it.
    void Changed(TColorsForm& F, intptr_t AId) { F.CallBack(nullptr, MsgControl, AId, 0); }
    // Buttons share one run of ids starting at idColorButton0, in the order of BtnArray; the last
    // argument is 1 here and 0 for a changed field.
    void Pressed(TColorsForm& F, int32_t AButton) {
        F.CallBack(nullptr, MsgControl, idColorButton0 + AButton, 1);
    }
    // Ignores alpha, so a test that cares about opacity has to check it separately.
    bool Grey(TAlphaColor C) { return ColorRed(C) == ColorGreen(C) && ColorGreen(C) == ColorBlue(C); }

    std::unique_ptr<TColorsForm> Full, Small;
    std::unique_ptr<TuFader> Target;
    std::array<TAlphaColor, ColorSetCount> Saved{};
    std::unique_ptr<TuImagePool> Pool;
    TuImagePool* PreviousPool = nullptr;
    // Members are destroyed in reverse order, so this one would go before the forms and the
    // target; the resets in TearDown are what end the controls while it still exists.
    TuIDList Registry;
    TuIDList* PreviousRegistry = nullptr;
};

TEST_F(ColorChooser, ButtonsHoldThePaletteTheFixedColoursAndTheLastColoursInRowsOfEight) {
    ASSERT_EQ(Full->BtnArray.size(), 48u);
    ASSERT_EQ(Small->BtnArray.size(), 16u);
    // Columns are 22 apart from x = 4 and rows 20 apart from y = 10. Button 9 is column 1 of row
    // 1: 4 + 22 = 26 and 10 + 20 = 30. Button 47 is in row 5: 10 + 100 = 110.
    EXPECT_FLOAT_EQ(Full->BtnArray[9]->GetLeft(), 26);
    EXPECT_FLOAT_EQ(Full->BtnArray[9]->GetTop(), 30);
    EXPECT_FLOAT_EQ(Full->BtnArray[47]->GetTop(), 110);
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_EQ(Full->ButtonColor(i), Palette(TColorSet(cl0 + i))) << i;
    const TColorSet fixed[] = {clg0, clg1, clg2,  clg3,  clg4,    clg5,  clg6,          clg7,
                               clg8, clg9, clg10, clg11, clWhite, clRed, clVuMeterMIDI, clAudioFlow};
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(Full->ButtonColor(24 + i), Palette(fixed[i])) << i;
    // Unused last-colour slots show opaque black, the value that loading also treats as an empty
    // slot.
    for (int32_t i = 40; i < 48; ++i)
        EXPECT_EQ(Full->ButtonColor(i), 0xFF000000u);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(Small->ButtonColor(i), Palette(TColorSet(cl0 + i)));
    EXPECT_EQ(Full->Form().ClientWidth(), 182);
    EXPECT_EQ(Full->Form().Caption(), "-");
}

TEST_F(ColorChooser, SaturationZeroGreysThePaletteRowsAndTheTargetButNotTheFixedRows) {
    Full->Execute(Target.get());
    const TAlphaColor fixedBefore = Full->ButtonColor(30);
    // The slider is moved without reporting, so the form reacts just once, to the explicit call
    // that follows.
    Full->Satu->SetValueNoCallBack(0);
    Changed(*Full, idColorSaturation);
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_TRUE(Grey(Full->ButtonColor(i))) << i;
    EXPECT_EQ(Full->ButtonColor(30), fixedBefore);
    EXPECT_TRUE(Grey(TargetColor()));
    EXPECT_EQ(ColorAlpha(TargetColor()), 0xFF);
    EXPECT_FLOAT_EQ(Full->palette->GetOpacity(), 0);
    // A hexadecimal entry is written as typed, without the factor.
    Full->Hexa->SetColorValue(0xFF20C040, -1);
    Changed(*Full, idColorHexa);
    EXPECT_EQ(TargetColor(), 0xFF20C040u);
}

TEST_F(ColorChooser, ThePickerMapsHueLeftToRightAndLightnessTopToBottom) {
    Full->Execute(Target.get());
    struct Case {
        float FX, FY;
        TAlphaColor Written;
    } cases[] = {
        {0, 0, 0xFFFFFFFF},    // top-left: white
        {0.3f, 1, 0xFF000000}, // bottom edge: black
        {0, 0.5f, 0xFFFF0000}, // middle of the left edge: red
        {1, 0.5f, 0xFFFF0000}, // the right edge comes back to red
    };
    // The horizontal position is the hue and one minus the vertical position is the lightness. At
    // the bottom edge lightness is 0, so the hue of 0.3 no longer matters; hue 1 wraps round to
    // hue 0.
    for (const Case& c : cases) {
        Full->palette->MovePicker(c.FX, c.FY);
        EXPECT_EQ(TargetColor(), c.Written) << c.FX << "," << c.FY;
    }
    // Hue 1/3 is pure green. A third is not exact in a float, so red may come out as 1 instead of
    // 0.
    Full->palette->MovePicker(1.0f / 3, 0.5f);
    EXPECT_EQ(ColorGreen(TargetColor()), 255);
    EXPECT_LE(ColorRed(TargetColor()), 1);
    // SetColor puts the picker back where the colour lies.
    Full->palette->SetColor(0xFF0000FF);
    // Blue lies at 240 of 360 degrees, hence 2/3, and a pure colour has lightness 0.5.
    EXPECT_NEAR(Full->palette->X, 2.0f / 3, 0.01f);
    EXPECT_NEAR(Full->palette->Y, 0.5f, 0.01f);
}

// Hue from left to right, lightness from white at the top to black at the bottom; the grey one
// without saturation.
TEST_F(ColorChooser, TheSpectrumPicturesHoldTheirColourAtEveryPixel) {
    struct Case {
        const char* Name;
        float Saturation;
    } cases[] = {{"color palette 2.png", 1}, {"color palette grayscale.png", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Pool->IsInPool(c.Name)) << c.Name;
        const TuBitMap* b = Pool->ImagePoolDictionary.at(c.Name);
        ASSERT_EQ(b->Width(), 178);
        ASSERT_EQ(b->Height(), 178);
        // Mismatches are counted so that a broken picture gives one failure, not up to 31684.
        // Columns divide by 178, so the last one stops just short of the red that begins the next
        // turn; rows divide by 177, so the last one reaches lightness 0 exactly.
        int32_t wrong = 0;
        for (int32_t y = 0; y < 178; ++y)
            for (int32_t x = 0; x < 178; ++x)
                wrong += b->Pixel(x, y) !=
                         (HSLToColor(float(x) / 178, c.Saturation, 1 - float(y) / 177) | 0xFF000000u);
        EXPECT_EQ(wrong, 0) << c.Name;
    }
}

TEST_F(ColorChooser, OpacityGreyAndComplementaryWriteTheirBytes) {
    Full->Execute(Target.get());
    // 128 is 0x80 and replaces only the alpha byte. The grey step below builds on this: 200 is
    // 0xC8 in the three colour bytes, while the alpha of 0x80 stays.
    Full->Opac->SetValueNoCallBack(128);
    Changed(*Full, idColorOpacity);
    EXPECT_EQ(TargetColor(), 0x80336699u);
    Full->gray->SetValueNoCallBack(200);
    Changed(*Full, idColorGray);
    EXPECT_EQ(TargetColor(), 0x80C8C8C8u);
    // The grey slider is a cursor over its ramp: black at 0, white at 255.
    EXPECT_FALSE(Full->gray->ShowFader);
    EXPECT_TRUE(Full->gray->ShowCursor);
    EXPECT_EQ(Full->gray->GetUserBackGroundBitmapName1(), "grayscale.png");
    const TuBitMap* ramp = Full->gray->UserBackGroundBitmap1;
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->Pixel(0, 7), 0xFF000000u);
    EXPECT_EQ(ramp->Pixel(200, 7), 0xFFC8C8C8u) << "column v is grey v, as the slider's value";
    EXPECT_EQ(ramp->Pixel(255, 7), 0xFFFFFFFFu);
    // Starts again from an opaque colour. The complement is 255 minus each colour byte with alpha
    // kept: 33 becomes CC, 66 becomes 99 and 99 becomes 66.
    Full->CurrentColor = 0xFF336699;
    Changed(*Full, idColorComplementary);
    EXPECT_EQ(TargetColor(), 0xFFCC9966u);
}

TEST_F(ColorChooser, CancelRestoresTheOpeningColourAndCloseKeepsTheLastOne) {
    Full->Execute(Target.get());
    EXPECT_EQ(Full->Form().Caption(), "stroke");
    EXPECT_TRUE(Full->Form().Visible());
    // Two writes come before the cancel, so restoring merely the colour before the last change
    // would not pass.
    Full->palette->MovePicker(0, 0);
    Changed(*Full, idColorComplementary);
    Changed(*Full, idColorCancel);
    EXPECT_EQ(TargetColor(), 0xFF336699u);
    EXPECT_FALSE(Full->Form().Visible());

    Full->Execute(Target.get());
    // It must not match a button, because such a colour is left out of the last colours and slot 0
    // would stay black.
    Full->palette->MovePicker(0, 0.25f); // light red, no button's colour
    const TAlphaColor written = TargetColor();
    EXPECT_NE(written, 0xFF336699u);
    Changed(*Full, idColorClose);
    EXPECT_EQ(TargetColor(), written);
    EXPECT_EQ(Full->LastColors[0], written);
    EXPECT_FALSE(Full->Form().Visible());
}

TEST_F(ColorChooser, LastColorsTakeEachColourOnceNeverAButtonsAndOverwriteTheOldest) {
    Full->addToLastColors(0xFF010203);
    Full->addToLastColors(0xFF010203);
    Full->addToLastColors(Palette(cl5)); // a button's colour
    EXPECT_EQ(Full->LastColorsIndex, 1);
    // Adds 0xFF020200 to 0xFF090200. The first seven fill slots 1 to 7; the eighth wraps round to
    // slot 0, replaces 0xFF010203 and leaves the index at 1.
    for (uint32_t i = 1; i < 9; ++i)
        Full->addToLastColors(0xFF010200 + i * 0x10000);
    EXPECT_EQ(Full->LastColors[0], 0xFF090200u); // the ninth distinct colour
    EXPECT_EQ(Full->LastColorsIndex, 1);
    EXPECT_EQ(Full->ButtonColor(40), 0xFF090200u);
    Small->addToLastColors(0xFF445566); // the small form keeps none
    EXPECT_EQ(Small->LastColors[0], 0xFF000000u);
}

TEST_F(ColorChooser, OpeningTheVisibleFormForAnotherTargetKeepsThePreviousColour) {
    // Destroyed when the test body ends, before TearDown frees the form that is still open on it.
    std::unique_ptr<TuFader> second(TuFader::CreateColorFader(nullptr, "fill", 0, 0));
    Full->Execute(Target.get());
    Full->palette->MovePicker(0.5f, 0.5f); // cyan
    const TAlphaColor written = TargetColor();
    // No close was reported in between, so switching targets must itself store the colour chosen
    // for the first one.
    Full->Execute(second.get());
    EXPECT_EQ(Full->LastColors[0], written);
    EXPECT_EQ(Full->Form().Caption(), "fill");
}

TEST_F(ColorChooser, PickingAButtonWritesItUnchangedAndHidesUnlessAutoCloseIsOff) {
    Full->Execute(Target.get());
    Full->AutoClose->SetOFFValue();
    Pressed(*Full, 3);
    EXPECT_EQ(TargetColor(), Palette(cl3));
    EXPECT_TRUE(Full->Form().Visible());
    Full->AutoClose->SetONValue();
    Pressed(*Full, 4);
    EXPECT_FALSE(Full->Form().Visible());

    Small->ExecuteSmall(Target.get(), 0.5f);
    // The small form's buttons already show the reduced colour, and pressing one writes that
    // colour as shown; applying the factor a second time would give a different value.
    EXPECT_EQ(Small->ButtonColor(2), ApplySaturation(Palette(cl2), 0.5f));
    Pressed(*Small, 2);
    EXPECT_EQ(TargetColor(), ApplySaturation(Palette(cl2), 0.5f));
    EXPECT_FALSE(Small->Form().Visible());
}

TEST_F(ColorChooser, QuickColourModeWritesTheControlsQuickColourAndADestroyedTargetNothing) {
    auto panel = std::make_unique<TuPanel>(nullptr, 0, 0, 100, 100);
    Full->doExecuteQuickColor(panel.get(), 0xFF102030);
    Changed(*Full, idColorComplementary);
    EXPECT_EQ(panel->GetQuickColor(), 0xFFEFDFCFu);
    panel.reset();
    Changed(*Full, idColorComplementary); // the target is gone
    // The form still computes with its target gone: the complement of 0xFFEFDFCF is 0xFF102030
    // again. Closing then keeps that colour.
    EXPECT_EQ(Full->newColor, 0xFF102030u);
    Changed(*Full, idColorClose);
    EXPECT_EQ(Full->LastColors[0], 0xFF102030u);
}

TEST_F(ColorChooser, SavedLastColoursComeBackAndOnlyRealColoursMoveTheNextSlot) {
    Full->addToLastColors(0xFF111111);
    Full->addToLastColors(0xFF222222);
    Full->addToLastColors(0xFF333333);
    Full->AutoClose->SetOFFValue();
    Full->Satu->SetValueNoCallBack(0.4f);
    Changed(*Full, idColorSaturation);
    TuMemIniFile ini("");
    Full->SaveData(ini, "COLORS");
    // Keys end in the slot number counted from 0, so the third colour is under 2.
    EXPECT_EQ(ini.ReadColor("COLORS", "LastColor-2", 0), 0xFF333333u);

    TColorsForm again(nullptr, true, 1);
    again.LoadData(ini, "COLORS");
    EXPECT_EQ(again.LastColors[1], 0xFF222222u);
    EXPECT_EQ(again.LastColorsIndex, 3);
    EXPECT_FALSE(again.AutoClose->IsOn());
    EXPECT_NEAR(again.GlobalSaturation, 0.4f, 1e-6);
    // The buttons are read after the form is shown; slot 2 appears on button 40 + 2.
    again.SetVisible();
    EXPECT_EQ(again.ButtonColor(42), 0xFF333333u);

    TuMemIniFile black("");
    black.WriteColor("COLORS", "LastColor-0", 0xFF000000);
    black.WriteColor("COLORS", "LastColor-1", 0xFF445566);
    black.WriteColor("COLORS", "LastColor-5", 0xFF000000);
    TColorsForm third(nullptr, true, 1);
    third.LoadData(black, "COLORS");
    // Black in slots 0 and 5 counts as empty, so the last real colour is in slot 1 and the next
    // free slot is 2. Counting black would give 6.
    EXPECT_EQ(third.LastColorsIndex, 2);
}

TEST_F(ColorChooser, ScreenshotShowsTheButtonColours) {
    Full->Execute(Target.get());
    TUiBitmap shot(Full->Form().ClientWidth(), Full->Form().ClientHeight());
    Full->Form().PaintTo(shot);
    // The middle of button 1 (row 0) and of button 36 (white, row 4).
    EXPECT_EQ(shot.Pixel(26 + 10, 10 + 9), Palette(cl1));
    // Button 36 is column 4 of row 4; the added 10 and 9 move from its corner to about its middle.
    EXPECT_EQ(shot.Pixel(4 + 22 * 4 + 10, 10 + 20 * 4 + 9), Palette(clWhite));
    // The spectrum below the buttons: red at the middle of its left edge, white at its top.
    const int32_t top = 10 + 20 * 5 + 18 + 10;
    // Three pixels in, the hue is 3/178, about 6 degrees, which already adds some green (around
    // 26), so the limits are loose instead of exact.
    const TAlphaColor red = shot.Pixel(2 + 3, top + 89);
    EXPECT_GT(ColorRed(red), 200);
    EXPECT_LT(ColorGreen(red), 60);
    EXPECT_GT(ColorGreen(shot.Pixel(2 + 89, top + 3)), 200);
}

} // namespace
} // namespace tarvo
