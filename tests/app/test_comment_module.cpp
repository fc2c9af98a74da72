// The patch comment: made by its type number, drawn open (measured lines,
// empty lines keeping their height) and collapsed (a 24 x 24 square whose
// text becomes the description), its font size bounded, and its text saved
// and loaded with the patch, over several lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/panels/pgComment.h"
#include "app/uModuleFamilies.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "primitives/TuBitMap.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class CommentModule : public ModuleTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        uitest::EnsureApp();
        OpenPatch({RegisterCommentModule});
    }
    void TearDown() override {
        ClosePatch();
        ModuleTest::TearDown();
    }
    TpgPatch_Comment* NewComment() {
        return dynamic_cast<TpgPatch_Comment*>(patch->AddModule(CommentModuleNum, 10, 10, "", "", false, -1));
    }
};

TEST_F(CommentModule, TheModuleFactoryKnowsIt) {
    RegisterModuleFamilies();
    EXPECT_TRUE(TModuleTypeTable::Global().Known(CommentModuleNum));
    EXPECT_TRUE(TModuleTypeTable::Global().Known(356)); // the Quantize Panel
    EXPECT_TRUE(TModuleTypeTable::Global().Known(730)); // the global data array
    for (int32_t control : {3, 68, 9, 8}) // fader, combo box, switch, button
        EXPECT_TRUE(TModuleTypeTable::Global().Known(control)) << control;
}

TEST_F(CommentModule, CreatedDrawnAndCollapsed) {
    TpgPatch_Comment* c = NewComment();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Num, CommentModuleNum);
    EXPECT_TRUE(c->DontNeedProcess);
    for (int32_t i = 0; i < c->LengthTabFaders; ++i) // only the hidden settings terminals
        EXPECT_FALSE(c->TabFader(i).VisibleByDefault) << c->TabFader(i).Control->GetCaption();
    EXPECT_EQ(c->FontSize, 12);
    EXPECT_FALSE(c->Text().empty()); // the default text
    EXPECT_EQ(c->GetDescription(), ""); // open: no description

    c->SetText("");
    c->doCreateBitMap();
    EXPECT_FLOAT_EQ(c->CanvasW, 68); // 40 + 28
    EXPECT_FLOAT_EQ(c->CanvasH, 18); // 10 + 8
    EXPECT_EQ(c->Bitmap->Width(), 68);

    c->SetText("one\n\n\nfour");
    c->doCreateBitMap();
    const float h4 = c->CanvasH;
    c->SetText("one\nfour");
    c->doCreateBitMap();
    EXPECT_NEAR(h4 - 8, 2 * (c->CanvasH - 8), 0.5f); // the empty lines keep their height
    EXPECT_GT(c->CanvasW, 68 - 1);
    EXPECT_FLOAT_EQ(c->GetWidth(), c->CanvasW);
    // The box colour fills the bitmap.
    EXPECT_TRUE(uitest::Near(c->BackCommentColor, uitest::At(*c->Bitmap, 30, int(c->CanvasH) - 3)));

    c->ToggleCollapse();
    EXPECT_EQ(c->ExpandState, 2);
    c->doCreateBitMap();
    EXPECT_EQ(c->Bitmap->Width(), 24);
    EXPECT_EQ(c->Bitmap->Height(), 24);
    EXPECT_EQ(c->GetDescription(), "one\nfour");
    c->ToggleCollapse();
    EXPECT_EQ(c->ExpandState, 0);

    // The font size cannot leave 4 .. 500.
    c->FontSize = 900;
    c->EditSettingsCallBackProc();
    EXPECT_EQ(c->FontSize, 500);
}

TEST_F(CommentModule, TextSavedAndLoadedWithThePatch) {
    TpgPatch_Comment* c = NewComment();
    ASSERT_NE(c, nullptr);
    c->SetText("first line\n\nthird = line ; with marks");
    c->FontSize = 20;
    c->ExpandState = 2;
    const std::string file = (std::filesystem::temp_directory_path() / "comment_patch_test.ini").string();
    {
        TuMemIniFile ini(file);
        patch->SavePatchData(ini, "PATCH");
        ini.UpdateFile();
    }
    NewPatch();
    TuMemIniFile ini(file);
    ini.LoadValues();
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    auto* l = dynamic_cast<TpgPatch_Comment*>(patch->findModuleByIndex(0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Text(), "first line\n\nthird = line ; with marks");
    EXPECT_EQ(l->ExpandState, 2);
    std::remove(file.c_str());
}

} // namespace
} // namespace tarvo::testing
