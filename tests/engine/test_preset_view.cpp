// The preset strip's two layouts, its pop-up list of buttons and the
// command buttons that "show cmd" hides.
#include <gtest/gtest.h>

#include "tests/engine/preset_test_support.h"

namespace tarvo {
namespace {

using PresetView = testing::PresetTest;

TEST_F(PresetView, NarrowStripsTakeTwoRowsAndWideOnesOne) {
    struct Case {
        float width;
        float height, comboWidth, previousLeft, nextLeft, newLeft, writeLeft, listLeft, rowTop;
    };
    for (const Case& c : {Case{259, 33, 259 - 6 - 28, 259 - 2 - 28, 259 - 2 - 14, 2, 34, 66, 18},
                          Case{260, 18, 132, 134, 148, 162, 194, 226, 2},
                          Case{900, 18, 132, 134, 148, 162, 194, 226, 2}}) {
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
    EXPECT_FLOAT_EQ(lp->GetHeight(), std::max(100.0f, 140 + lp->GetCaptionHeight() + 8));
    EXPECT_EQ(Panel->PresetAt(3)->Owner(), lp);
    EXPECT_FLOAT_EQ(Panel->PresetAt(3)->GetWidth(), 104);
}

TEST_F(PresetView, ShowCmdHidesTheCommandButtonsOnly) {
    Panel->CommandShow = 0;
    Panel->DoOnResize();
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{Panel->StoreNewBtn, Panel->RewriteCurrBtn,
                                                                  Panel->StoreNew2Btn, Panel->RewriteCurr2Btn,
                                                                  Panel->RewriteSw})
        EXPECT_FALSE(c->GetCanShow());
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{Panel->ShowPresetListBtn, Panel->NextBtn,
                                                                  Panel->PreviousBtn, Panel->ListPresetCB})
        EXPECT_TRUE(c->GetCanShow());
    // The command buttons reach the panel's dispatch.
    Panel->CallBack(Panel->StoreNewBtn, MsgControl, idPresetStoreNew, 0);
    EXPECT_EQ(Panel->GetNbPresets(), 1);
    Set(50, false, 0, 0, "");
    Panel->CallBack(Panel->RewriteCurrBtn, MsgControl, idPresetRewrite, 0);
    Set(0, false, 0, 0, "");
    Panel->ListPresetCB->ForceItemIndexNoCallBack(0);
    Panel->CallBack(Panel->ListPresetCB, MsgControl, idPresetCombo, 0);
    EXPECT_FLOAT_EQ(Level(), 50);
}

} // namespace
} // namespace tarvo
