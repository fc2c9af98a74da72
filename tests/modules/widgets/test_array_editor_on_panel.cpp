// The array editors on a shown control panel, driven by the mouse and the
// keyboard: number cells edited in place with Tab, integer precision, colours
// by cell, the string editor's texts with commas through a file, the matrix's
// switches and faders dragged, and what the grid paints.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "controls/standard/uListbox.h"
#include "platform/ui/uUiDialogs.h"
#include "tests/modules/widgets/ArrayEditorTestSupport.h"

namespace tarvo::testing {
namespace {

TMemo& Editor() {
    TMemo* m = TuControlBaseVisual::LocalEditor();
    EXPECT_NE(m, nullptr);
    return *m;
}

TEST_F(ArrayEditorTest, NumberCellsAreEditedInPlaceAndTabMovesTheEditor) {
    auto* m = Make<TpgPanel_Array_Editor_Data>(746, 2, 3);
    TuArrayEditorPanel* g = m->Grid();
    ASSERT_EQ(g->nbLines(), 2);
    ASSERT_EQ(g->nbColumns(), 3);

    Click(ArrayEditorTest::At(g, 0, 0));
    ASSERT_EQ(g->CurrentEditedItem, g->Cell(0, 0));
    Editor().SetText("1,5"); // either decimal separator
    UiSynth::MemoKey(Editor(), vkTab, 0);
    Serve(10);
    EXPECT_FLOAT_EQ(g->Cell(0, 0)->value, 1.5f);
    EXPECT_EQ(g->Cell(0, 0)->caption, "1.50");
    EXPECT_TRUE(Equal(Array(m), E{{1.5f, 0, 0, 0, 0, 0}})) << Show(Array(m));
    EXPECT_EQ(g->CurrentEditedItem, g->Cell(0, 1));
    // Text that is no number leaves the value.
    Editor().SetText("abc");
    UiSynth::MemoKey(Editor(), vkTab, 0);
    Serve(10);
    EXPECT_FLOAT_EQ(g->Cell(0, 1)->value, 0);
    EXPECT_EQ(g->CurrentEditedItem, g->Cell(0, 2));
    // The last cell of a line goes on to the next line's first ...
    UiSynth::MemoKey(Editor(), vkTab, 0);
    Serve(10);
    EXPECT_EQ(g->CurrentEditedItem, g->Cell(1, 0));
    // ... Shift+Tab goes back, the very last and the very first cells stay.
    UiSynth::MemoKey(Editor(), vkTab, 0, ssShift);
    Serve(10);
    EXPECT_EQ(g->CurrentEditedItem, g->Cell(0, 2));
    Click(ArrayEditorTest::At(g, 1, 2));
    UiSynth::MemoKey(Editor(), vkTab, 0);
    Serve(10);
    EXPECT_EQ(g->CurrentEditedItem, g->Cell(1, 2));
    Click(ArrayEditorTest::At(g, 0, 0));
    UiSynth::MemoKey(Editor(), vkTab, 0, ssShift);
    Serve(10);
    EXPECT_EQ(g->CurrentEditedItem, g->Cell(0, 0));
    UiSynth::MemoKey(Editor(), vkEscape, 0);

    // Ctrl+click clears the cell.
    Click(ArrayEditorTest::At(g, 0, 0), ssCtrl);
    EXPECT_FLOAT_EQ(g->Cell(0, 0)->value, 0);
    EXPECT_FLOAT_EQ(Array(m).V[0], 0);

    // Clicked indexes: a line header is its line and column 0; nothing is -1, -1.
    const TItem& head = g->Items[2][0];
    Click({head.left + head.width / 2, head.top + head.height / 2});
    EXPECT_FLOAT_EQ(In(m, "clicked line")->EVT->GetValue(), 2);
    EXPECT_FLOAT_EQ(In(m, "clicked column")->EVT->GetValue(), 0);
    Click(ArrayEditorTest::At(g, 1, 2));
    EXPECT_FLOAT_EQ(In(m, "clicked index")->EVT->GetValue(), 5);
    UiSynth::MemoKey(Editor(), vkEscape, 0);
    Click({390, 290});
    EXPECT_FLOAT_EQ(In(m, "clicked line")->EVT->GetValue(), -1);
    EXPECT_FLOAT_EQ(In(m, "clicked column")->EVT->GetValue(), -1);
    EXPECT_FLOAT_EQ(In(m, "clicked index")->EVT->GetValue(), -1);
}

TEST_F(ArrayEditorTest, IntegerPrecisionAndColoursByCell) {
    auto* m = Make<TpgPanel_Array_Editor_Data>(746, 2, 3);
    TuArrayEditorPanel* g = m->Grid();
    Wire(m, "array", {{2.5f, 3.5f, 7.25f, 1, 0, 9}});
    Wire(m, "precision", {0}); // "integer"
    Serve(10);
    EXPECT_EQ(g->Cell(0, 0)->caption, "2"); // half to even
    EXPECT_EQ(g->Cell(0, 2)->caption, "7");
    EXPECT_FLOAT_EQ(g->Cell(0, 2)->value, 7.25f); // the value keeps its decimals

    // "by cell": the cell of line 1, column 0 takes colour element 3.
    TEVT colors(nullptr, 6);
    const TAlphaColor palette[6] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF0000F0, 0xFF500000, 0xFF600000};
    for (int32_t k = 0; k < 6; ++k)
        colors.SetColorArrayValue(k, palette[k]);
    In(m, "cells color")->SetEVTValue(&colors);
    Wire(m, "cells mode", {3});
    Serve(10);
    EXPECT_EQ(g->Cell(1, 0)->GetBackColor(), 0xFF0000F0u);
    const auto shot = Shot();
    const TPointF p = ArrayEditorTest::At(g, 1, 0, 0.05f, 0.2f);
    EXPECT_TRUE(uitest::Near(0xFF0000F0, uitest::At(*shot, int(p.X), int(p.Y))));
    // A short colour array repeats.
    colors.setLen(2);
    In(m, "cells color")->SetEVTValue(&colors);
    Serve(10);
    EXPECT_EQ(g->Cell(1, 2)->GetBackColor(), palette[1]); // element 5 of 2
}

TEST_F(ArrayEditorTest, StringCellsWithCommasSurviveTheFile) {
    auto* m = Make<TpgPanel_Array_Editor_String>(768, 2, 2);
    TuArrayEditorPanel* g = m->Grid();
    EXPECT_EQ(Text(m), ",,,");
    Click(ArrayEditorTest::At(g, 0, 0));
    Editor().SetText("a,b");
    UiSynth::MemoKey(Editor(), vkTab, 0);
    Serve(10);
    Editor().SetText("say \"hi\"");
    UiSynth::MemoKey(Editor(), vkReturn, 0);
    Serve(10);
    EXPECT_EQ(Text(m), "\"a,b\",\"say \"\"hi\"\"\",,");

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarvo_array_editor_test";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "cells.editor").string();
    UiDialogs::SetResponder([&](const TDialogRequest&) {
        TDialogAnswer a;
        a.Result = mrOk;
        a.Files = {file};
        return a;
    });
    Press(m, "save to file");
    Serve(10);
    m->doReset();
    EXPECT_EQ(g->Cell(0, 0)->caption, "");
    Press(m, "load from file");
    Serve(10);
    EXPECT_EQ(g->Cell(0, 0)->caption, "a,b");
    EXPECT_EQ(g->Cell(0, 1)->caption, "say \"hi\"");
    EXPECT_EQ(Text(m), "\"a,b\",\"say \"\"hi\"\"\",,");

    // A file written without quotes reads as before: a comma separates.
    std::ofstream(file) << "x,y\nz,w\n";
    Press(m, "load from file");
    Serve(10);
    EXPECT_EQ(Text(m), "x,y,z,w");
    EXPECT_EQ(g->Cell(1, 0)->caption, "z");
    std::filesystem::remove_all(dir);

    // A file dropped on a cell becomes its text.
    auto* v = dynamic_cast<TuArrayEditorPanelVisual*>(g->ControlVisual());
    ASSERT_NE(v, nullptr);
    g->CanDrop = LongBoolTrue;
    TDragObject drop;
    drop.Files = {"/tmp/dropped.wav"};
    const TItem& target = *g->Cell(1, 1);
    const TPointF p{target.left + target.width / 2, target.top + target.height / 2};
    EXPECT_TRUE(v->doAcceptDragOver(nullptr, drop, p));
    EXPECT_EQ(v->CurrDragOverItem, g->Cell(1, 1));
    v->doOnDragDrop(nullptr, drop, p);
    Serve(10);
    EXPECT_EQ(v->CurrDragOverItem, nullptr);
    EXPECT_EQ(Text(m), "x,y,z,/tmp/dropped.wav");
}

TEST_F(ArrayEditorTest, SwitchMatrixToggledByDragAndExclusivePerColumn) {
    auto* m = Make<TpgPanel_Matrix>(773, 3, 4);
    TuArrayEditorPanel* g = m->Grid();
    ASSERT_EQ(g->Cell(0, 0)->typ, itSwitch);
    // Across a row: each cell once, moves inside a cell or back into the
    // first one toggle nothing again.
    Drag(ArrayEditorTest::At(g, 0, 0),
         {ArrayEditorTest::At(g, 0, 0, 0.6f), ArrayEditorTest::At(g, 0, 1),
          ArrayEditorTest::At(g, 0, 1, 0.7f), ArrayEditorTest::At(g, 0, 2), ArrayEditorTest::At(g, 0, 3)});
    EXPECT_TRUE(Equal(Array(m), E{{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}})) << Show(Array(m));

    Wire(m, "exclusive mode", {2}); // per column
    Serve(10);
    Click(ArrayEditorTest::At(g, 1, 0));
    EXPECT_TRUE(Equal(Array(m), E{{0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}})) << Show(Array(m));
    Click(ArrayEditorTest::At(g, 1, 0)); // off, the others stay
    EXPECT_TRUE(Equal(Array(m), E{{0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}})) << Show(Array(m));
}

TEST_F(ArrayEditorTest, FaderCellsFollowTheMouseWithinTheirRange) {
    auto* m = Make<TpgPanel_Matrix>(773, 2, 2);
    TuArrayEditorPanel* g = m->Grid();
    Wire(m, "matrix type", {1});
    Serve(10);
    ASSERT_EQ(g->Cell(1, 0)->typ, itFader);
    const TPointF p = ArrayEditorTest::At(g, 1, 0);
    Drag(p, {{p.X, p.Y - 4}, {p.X, p.Y - 10}});
    EXPECT_NEAR(g->Cell(1, 0)->value, 0.1f, 1e-5);
    Serve(10);
    EXPECT_NEAR(Array(m).V[2], 0.1f, 1e-5);
    Drag(p, {{p.X, p.Y - 10}}, ssShift);
    EXPECT_NEAR(g->Cell(1, 0)->value, 0.11f, 1e-5);
    Drag(p, {{p.X, p.Y - 200}});
    EXPECT_FLOAT_EQ(g->Cell(1, 0)->value, 1);
    Drag(p, {{p.X, p.Y + 250}});
    EXPECT_FLOAT_EQ(g->Cell(1, 0)->value, 0);
}

TEST_F(ArrayEditorTest, CellsPaintedWholeOrNotAtAll) {
    auto* m = Make<TpgPanel_Matrix>(773, 20, 2);
    TuArrayEditorPanel* g = m->Grid();
    g->ItemsBackColor = 0xFF000000;
    g->ItemsForeColor = 0xFFFFFFFF;
    Wire(m, "matrix type", {1});
    Wire(m, "array", {{0.5f, 1}});
    Serve(10);
    auto shot = Shot();
    // Half the opacity of white over black.
    const TPointF half = ArrayEditorTest::At(g, 0, 0, 0.2f, 0.2f),
                  full = ArrayEditorTest::At(g, 0, 1, 0.2f, 0.2f);
    EXPECT_NEAR(uitest::At(*shot, int(half.X), int(half.Y)).R, 128, 3);
    EXPECT_EQ(uitest::At(*shot, int(full.X), int(full.Y)).R, 255);

    // 20 lines do not fit in 300 pixels: the one across the bottom edge is
    // left out, and shown again once it fits.
    const float bottom = g->GetRealCaptionHeight() + g->GetWorkingHeight() - g->GetBorderWidth() -
                         (g->HScrollerPanel && g->GetShowScroller() ? g->HScrollerPanel->GetHeight() : 0);
    int32_t cut = -1;
    for (int32_t i = 0; i < 20 && cut < 0; ++i)
        if (g->Cell(i, 0)->top < bottom && g->Cell(i, 0)->top + g->Cell(i, 0)->height > bottom) cut = i;
    ASSERT_GE(cut, 0);
    EXPECT_FALSE(g->Cell(cut, 0)->visible);
    EXPECT_TRUE(g->Cell(cut - 1, 0)->visible);
    // Where it would be shows what the gap above it shows.
    const TPointF p = ArrayEditorTest::At(g, cut, 0, 0.5f, 0.1f);
    const uitest::Rgba gap =
        uitest::At(*shot, int(p.X), int(g->GetTop() + g->Cell(cut, 0)->top - g->Margin / 2));
    const uitest::Rgba there = uitest::At(*shot, int(p.X), int(p.Y));
    EXPECT_EQ(std::tie(there.R, there.G, there.B), std::tie(gap.R, gap.G, gap.B));
    const TPointF above = ArrayEditorTest::At(g, cut - 1, 0, 0.5f, 0.1f);
    EXPECT_EQ(uitest::At(*shot, int(above.X), int(above.Y)).R, 0); // the whole cell above, at 0
    EXPECT_NE(gap.R, 0);
    g->SetHeight(600);
    EXPECT_TRUE(g->Cell(cut, 0)->visible);
}

TEST_F(ArrayEditorTest, TheWheelAndTheLineCursorScrollTheGrid) {
    auto* m = Make<TpgPanel_Array_Editor_Data>(746, 40, 2);
    TuArrayEditorPanel* g = m->Grid();
    ASSERT_TRUE(g->VScrollerEnabled);
    const int32_t shown = g->GetNblinVisible();
    ASSERT_GT(shown, 2);
    EXPECT_EQ(g->currentScrollerLine, 1);
    // One line past the last shown line scrolls by exactly one line.
    Wire(m, "cursor position", {float(shown + 1)});
    Serve(10);
    EXPECT_EQ(g->currentScrollerLine, 2);
    EXPECT_FALSE(g->Cell(0, 0)->visible);
    EXPECT_GT(In(m, "scroller pos V")->EVT->GetValue(), 0);
    // The wheel scrolls back up, through the posted scroller message.
    UiSynth::Wheel(F(), ArrayEditorTest::At(g, 3, 0), 480);
    Serve(10);
    EXPECT_EQ(g->currentScrollerLine, 1);
    EXPECT_TRUE(g->Cell(0, 0)->visible);
    // The scroller inlet at its end shows the last line.
    Wire(m, "scroller pos V", {1});
    Serve(10);
    EXPECT_TRUE(g->Cell(39, 0)->visible);
    // At every size, also where every line just fits, the scroller lands on
    // a line and a position it can show.
    for (int32_t n = 1; n <= 40; ++n) {
        Wire(m, "nb lines", {float(n)});
        Serve(2);
        Wire(m, "scroller pos V", {1});
        Serve(2);
        EXPECT_GE(g->currentScrollerLine, 1) << n;
        EXPECT_LE(g->currentScrollerLine, std::max(1, n)) << n;
        EXPECT_TRUE(std::isfinite(g->VScrollerPosPc)) << n;
        EXPECT_TRUE(g->Cell(n - 1, 0)->visible) << n;
    }
}

TEST_F(ArrayEditorTest, ResetToDefaultGivesTheCreationLook) {
    auto* m = Make<TpgPanel_Array_Editor_Data>(746, 2, 2);
    TuArrayEditorPanel* g = m->Grid();
    g->Margin = 9; // changed before the lines are made
    g->CreateSettingsIfNeeded();
    const std::pair<const char*, float> lines[] = {{"items margin", 4},
                                                   {"items font size factor", 0.82f},
                                                   {"line headers font size factor", 0.82f},
                                                   {"column headers font size factor", 0.82f},
                                                   {"items width", 50},
                                                   {"column headers height", 14}};
    for (const auto& [line, creation] : lines) {
        PTSettingsType s = g->GetSetting(line);
        ASSERT_NE(s, nullptr) << line;
        EXPECT_FLOAT_EQ(s->DefaultValue, creation) << line;
    }
}

} // namespace
} // namespace tarvo::testing
