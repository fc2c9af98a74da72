// The preset strip's two layouts, its pop-up list of buttons, the command
// buttons that "show cmd" hides, the strip drawn offscreen and clicked with
// the mouse, and the panel's commands.
#include <gtest/gtest.h>

#include "tests/controls/VisualTestSupport.h"
#include "tests/engine/preset_test_support.h"

namespace tarvo {
namespace {

using PresetView = testing::PresetTest;

// Widths 259 and 260 lie on either side of the layout switch. At 259 the arrows hang from the
// right edge (259 - 2 - 28 = 229, then 14 further at 243), the combo box fills the rest of that
// row, and the command buttons drop to a second row at top 18. At 260 the positions are fixed
// figures, and 900 expects the same ones, so extra width moves nothing.
TEST_F(PresetView, NarrowStripsTakeTwoRowsAndWideOnesOne) {
    struct Case {
        float width;
        float height, comboWidth, previousLeft, nextLeft, newLeft, writeLeft, listLeft, rowTop;
    };
    for (const Case& c :
         {Case{259, 33, 259 - 6 - 28, 259 - 2 - 28, 259 - 2 - 14, 2, 34, 66, 18},
          Case{260, 18, 132, 134, 148, 162, 194, 226, 2}, Case{900, 18, 132, 134, 148, 162, 194, 226, 2}}) {
        Panel->SetWidth(c.width);
        Panel->DoOnResize();
        SCOPED_TRACE(c.width);
        EXPECT_FLOAT_EQ(Panel->GetHeight(), c.height);
        EXPECT_FLOAT_EQ(Panel->ListPresetCB->GetWidth(), c.comboWidth);
        EXPECT_FLOAT_EQ(Panel->PreviousBtn->FLeft, c.previousLeft);
        EXPECT_FLOAT_EQ(Panel->NextBtn->FLeft, c.nextLeft);
        EXPECT_FLOAT_EQ(Panel->StoreNewBtn->FLeft, c.newLeft);
        EXPECT_FLOAT_EQ(Panel->RewriteCurrBtn->FLeft, c.writeLeft);
        EXPECT_FLOAT_EQ(Panel->ShowPresetListBtn->FLeft, c.listLeft);
        EXPECT_FLOAT_EQ(Panel->StoreNewBtn->FTop, c.rowTop);
    }
}

// The list is toggled three times: open, shut, open again. The 16 presets are created while it is
// hidden, so its new height is read after the last toggle. 16 has a whole square root, 4, which
// keeps rounding out of the expected size.
TEST_F(PresetView, ThePopUpListGrowsWithTheSquareRootOfTheCount) {
    TuPresetListPanel* lp = Panel->PresetListPanel;
    Panel->ShowHidePopupList();
    EXPECT_TRUE(lp->GetCanShow());
    EXPECT_FLOAT_EQ(lp->GetWidth(), 200);
    EXPECT_FLOAT_EQ(lp->GetHeight(), 100);
    EXPECT_EQ(lp->FCaption, "pat");
    Panel->ShowHidePopupList();
    EXPECT_FALSE(lp->GetCanShow());
    for (int i = 0; i < 16; ++i)
        Panel->CreateNewPreset();
    Panel->ShowHidePopupList();
    // The max keeps the 100 of the empty list as a floor. A caption 14 high, for instance, would
    // give 140 + 14 + 8 = 162.
    EXPECT_FLOAT_EQ(lp->GetHeight(), std::max(100.0f, 140 + lp->GetCaptionHeight() + 8));
    EXPECT_EQ(Panel->PresetAt(3)->Owner(), lp);
    EXPECT_FLOAT_EQ(Panel->PresetAt(3)->GetWidth(), 104);
}

TEST_F(PresetView, ShowCmdHidesTheCommandButtonsOnly) {
    // The layout pass on the next line must follow the change, since visibility is checked as that
    // pass leaves it.
    Panel->CommandShow = 0;
    Panel->DoOnResize();
    for (TuControlBase* c :
         std::initializer_list<TuControlBase*>{Panel->StoreNewBtn, Panel->RewriteCurrBtn, Panel->StoreNew2Btn,
                                               Panel->RewriteCurr2Btn, Panel->RewriteSw})
        EXPECT_FALSE(c->GetCanShow());
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{Panel->ShowPresetListBtn, Panel->NextBtn,
                                                                  Panel->PreviousBtn, Panel->ListPresetCB})
        EXPECT_TRUE(c->GetCanShow());
    // The command buttons reach the panel's dispatch.
    Panel->CallBack(Panel->StoreNewBtn, MsgControl, idPresetStoreNew, 0);
    // The "new" button is hidden at this point, so storing depends on the message id and not on
    // the button being shown.
    EXPECT_EQ(Panel->GetNbPresets(), 1);
    Set(50, false, 0, 0, "");
    Panel->CallBack(Panel->RewriteCurrBtn, MsgControl, idPresetRewrite, 0);
    // Moves the level away from the 50 just written, so that reading 50 at the end can only come
    // from recalling preset 0.
    Set(0, false, 0, 0, "");
    Panel->ListPresetCB->ForceItemIndexNoCallBack(0);
    Panel->CallBack(Panel->ListPresetCB, MsgControl, idPresetCombo, 0);
    EXPECT_FLOAT_EQ(Level(), 50);
}

// The patch's strip in a shown window: drawn, and driven by mouse clicks on
// its "new", "write" and arrow buttons.
class PresetStrip : public testing::PresetTest {
  protected:
    void SetUp() override {
        // The test's colour set is empty (transparent): opaque colours, a different one for each entry.
        for (int i = 0; i < ColorSetCount; ++i) {
            // The palette is shared by the whole program, so each entry is saved here, before it
            // may be changed, and put back in TearDown.
            SavedPalette[size_t(i)] = PaletteColors[size_t(i)];
            // Entries that already have a colour are kept. For the others the odd multiplier gives
            // a different low 24 bits for each index, and the top byte makes them opaque: index 0
            // becomes 0xFF3B1D47, index 1 0xFF763A8E.
            if (PaletteColors[size_t(i)] == 0)
                PaletteColors[size_t(i)] = 0xFF000000u | (uint32_t(i + 1) * 0x3B1D47u & 0xFFFFFFu);
        }
        PresetTest::SetUp();
        uitest::EnsureApp();
        InstallControlVisuals();
        Window = new TuVisualForm();
        Window->Form().FillColor = claWhite;
        // The same 300 by 40 as the bitmap in Shot, so a control's absolute rectangle can be used
        // directly as pixel coordinates.
        Window->Form().SetClientSize(300, 40);
        Window->Form().Show();
        Host = new testing::TuTestPanel(Window, 0, 0, 300, 40, "host");
        Host->SetBackColor(claWhite);
        Host->SetVisible(true);
        Panel->SetParent(Host);
        Panel->SetLeft(0);
        Panel->SetTop(0);
        // 260 is the narrowest width that still gives the one-row layout, which fits the host's
        // height of 40.
        Panel->SetWidth(260);
        Panel->SetCanShow(true);
        Panel->SetVisible(true);
        Panel->DoOnResize();
    }
    void TearDown() override {
        // The strip is parented inside Window, so the patch goes first, while that parent still
        // exists. The exchange also leaves the pointer null for the base TearDown, which would
        // otherwise meet a deleted patch.
        delete std::exchange(patch, nullptr); // the strip goes with its patch
        delete Window;
        RemoveControlVisuals();
        for (int i = 0; i < ColorSetCount; ++i)
            PaletteColors[size_t(i)] = SavedPalette[size_t(i)];
        PresetTest::TearDown();
    }
    // Presses and releases at the centre of the control, then serves the queues so that the
    // click's effects are in place before the caller checks them.
    void Click(TuControlBase* C) {
        const TRectF r = C->GetAbsoluteRect();
        const TPointF at{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        UiSynth::MouseMove(Window->Form(), at);
        UiSynth::MouseDown(Window->Form(), TMouseButton::mbLeft, at);
        UiSynth::MouseUp(Window->Form(), TMouseButton::mbLeft, at);
        Serve(10);
    }
    static void Serve(int Ms) { testing::ServeUiQueues(Ms); }
    // Pixels of the combo box that differ from the same pixels of B.
    int ComboChanged(const TUiBitmap& A, const TUiBitmap& B) {
        // The rectangle is the combo box's present one, so both pictures must have been taken with
        // the box in this same place.
        const TRectF r = Panel->ListPresetCB->GetAbsoluteRect();
        int n = 0;
        for (int y = int(r.Top); y < int(r.Bottom); ++y)
            for (int x = int(r.Left); x < int(r.Right); ++x) {
                const uitest::Rgba a = uitest::At(A, x, y), b = uitest::At(B, x, y);
                n += a.R != b.R || a.G != b.G || a.B != b.B;
            }
        return n;
    }
    // Each call paints into a new bitmap owned by the caller, so earlier pictures stay unchanged
    // for comparison.
    std::unique_ptr<TUiBitmap> Shot() {
        auto b = std::make_unique<TUiBitmap>(300, 40);
        Window->Form().PaintTo(*b);
        return b;
    }
    TuVisualForm* Window = nullptr;
    testing::TuTestPanel* Host = nullptr;
    std::array<TAlphaColor, ColorSetCount> SavedPalette{};
};

TEST_F(PresetStrip, DrawnAndClicked) {
    Serve(10);
    auto empty = Shot();
    // Every control of the strip is drawn on the white window.
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{
             Panel->ListPresetCB, Panel->PreviousBtn, Panel->NextBtn, Panel->StoreNewBtn,
             Panel->RewriteCurrBtn, Panel->ShowPresetListBtn}) {
        const TRectF r = c->GetAbsoluteRect();
        int inked = 0;
        for (int y = int(r.Top); y < int(r.Bottom); ++y)
            for (int x = int(r.Left); x < int(r.Right); ++x) {
                const uitest::Rgba p = uitest::At(*empty, x, y);
                inked += p.R != 255 || p.G != 255 || p.B != 255;
            }
        // More than a quarter of the rectangle must be non-white: a 14 by 14 control has 196
        // pixels and needs at least 50. A stray line or a lone glyph would not be enough.
        EXPECT_GT(inked, int(r.Width() * r.Height() / 4)) << c->GetCaption();
    }
    Set(10, false, 0, 0, "");
    Click(Panel->StoreNewBtn);
    ASSERT_EQ(Panel->GetNbPresets(), 1);
    auto one = Shot();
    EXPECT_GT(ComboChanged(*empty, *one), 0); // the combo box shows the new preset
    Set(20, false, 0, 0, "");
    Click(Panel->StoreNewBtn);
    ASSERT_EQ(Panel->GetNbPresets(), 2);
    // 25 differs from the 20 stored when preset 1 was created, so the level read after "next"
    // tells a rewritten preset from an untouched one.
    Set(25, false, 0, 0, "");
    Click(Panel->RewriteCurrBtn); // preset 1 now holds 25
    Click(Panel->PreviousBtn);
    EXPECT_EQ(Panel->FCurrentPreset, 0);
    EXPECT_FLOAT_EQ(Level(), 10);
    Click(Panel->NextBtn);
    EXPECT_EQ(Panel->FCurrentPreset, 1);
    EXPECT_FLOAT_EQ(Level(), 25);
    auto two = Shot();
    // Setting the variable only saves the picture for viewing; the checks do not depend on it.
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) two->SaveToFile(keep);
    EXPECT_GT(ComboChanged(*one, *two), 0); // "1-no name" in place of "0-no name"
}

// The panel's command list: clear all (asked first), clear the remotes, and
// the preset files through their dialogs.
TEST_F(PresetView, CommandsAskClearAndGoThroughTheFileDialogs) {
    Set(40, false, 0, 0, "");
    Panel->AddNewPreset();
    Panel->AddNewPreset();
    int asked = 0;
    bool answer = false;
    // The lambda holds both locals by reference, so changing answer later in the test changes the
    // reply without installing it again.
    PresetServices().Confirm = [&](const std::string& AText) {
        ++asked;
        EXPECT_NE(AText.find(" ?"), std::string::npos);
        return answer;
    };
    Panel->CallBack(Panel, MsgControl, idPresetClearAll, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Panel->GetNbPresets(), 2); // "no"
    Panel->PresetAt(0)->EditRemoteLine().keyString = "k";
    Panel->CallBack(Panel, MsgControl, idPresetClearRemotes, 0);
    EXPECT_EQ(Panel->PresetAt(0)->RemoteLine().keyString, "");

    // Save through the dialog: the chosen name in the chosen folder, the patch's extension.
    std::string filter, ext;
    // Stands in for the user's choice: name and folder go back through the references, true means
    // accepted, and the filter and extension offered are kept for the checks below.
    PresetServices().SaveFile = [&](std::string& AName, std::string& AFolder, const std::string& AFilter,
                                    const std::string& ADefaultExt) {
        filter = AFilter;
        ext = ADefaultExt;
        AFolder = Dir;
        AName = Dir + "/verse.patchpreset";
        return true;
    };
    Panel->FCurrentPreset = 1;
    Panel->CallBack(Panel, MsgControl, idPresetSaveFile, 0);
    EXPECT_EQ(ext, "patchpreset");
    EXPECT_EQ(filter, "Patch preset (*.patchpreset)| *.patchpreset");
    ASSERT_TRUE(uFileExists(Dir + "/verse.patchpreset"));
    // Saving also renames the current preset after the file, without folder or extension.
    EXPECT_EQ(Panel->PresetAt(1)->FCaption, "verse");
    // Open it into preset 0 through the open dialog.
    PresetServices().OpenFile = [&](std::string& AName, std::string& AFolder, const std::string&) {
        AFolder = Dir;
        AName = Dir + "/verse.patchpreset";
        return true;
    };
    // Preset 0 already held 40 as well, so the caption proves that the file was read, while the
    // level moving from 0 to 40 proves that the opened preset was applied.
    Set(0, false, 0, 0, "");
    Panel->FCurrentPreset = 0;
    Panel->CallBack(Panel, MsgControl, idPresetOpenFile, 0);
    EXPECT_EQ(Panel->PresetAt(0)->FCaption, "verse");
    EXPECT_FLOAT_EQ(Level(), 40);

    answer = true;
    Panel->CallBack(Panel, MsgControl, idPresetClearAll, 0);
    // Two in total means that clearing the remotes, saving and opening asked nothing in between.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Panel->GetNbPresets(), 0);
}

} // namespace
} // namespace tarvo
