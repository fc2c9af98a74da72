// The grid's coordinate model: positions, samples and pixels converted into
// each other, tick spacing, zoom around the pointer, fitting, centring and
// scrolling by drag, with their limits.
#include <gtest/gtest.h>

#include <array>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "controls/base/uImagePool.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/synchro/uDurationUnits.h"
#include "primitives/TuBitMap.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class GridGeometryTest : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        if (HasFatalFailure()) return;
        testing::KeepEngineFormat(Kept);
        SetEngineFormat(48000.0, 128);
        Grid = new TuGridPanel(nullptr, &Main(), false, 0, 0, 1100, 300);
        // Five sections of one second, 100 pixels each, from the header column.
        for (TuGridSection* s : Grid->Sections) {
            s->SetDuration(1);
            s->SetWidth(100);
        }
        Grid->RecalcSectionsSamplePos();
        Grid->RealignAll();
    }
    void TearDown() override {
        if (Grid) Grid->Free();
        DocumentTest::TearDown();
    }
    std::vector<float> Lefts() const {
        std::vector<float> v;
        for (const TuGridSection* s : Grid->Sections)
            v.push_back(s->GetLeft());
        return v;
    }
    TuGridPanel* Grid = nullptr;
};

TEST_F(GridGeometryTest, PositionsSamplesAndPixelsConvert) {
    ASSERT_EQ(Grid->NbSections(), 5);
    EXPECT_EQ(Lefts(), (std::vector<float>{40, 140, 240, 340, 440}));
    EXPECT_FLOAT_EQ(Grid->SectionMostRight(), 540);
    EXPECT_FLOAT_EQ(Grid->TotalSectionsWidth(), 500);
    struct XCase {
        float X;
        int32_t Section;
        double Pos;
    };
    for (const XCase& c : {XCase{40, 0, 0}, XCase{90, 0, 0.5}, XCase{315, 2, 2.75}, XCase{540, 4, 4.9999999},
                           XCase{900, 4, 4.9999999}, XCase{0, 0, -0.4}}) {
        EXPECT_EQ(Grid->GetSection(c.X), c.Section) << c.X;
        EXPECT_NEAR(Grid->XToSection(c.X), c.Pos, 1e-9) << c.X;
    }
    EXPECT_LT(Grid->XToSection(5000), 5.0) << "never the number of sections itself";
    EXPECT_FLOAT_EQ(Grid->SectionToX(2.25), 265);
    EXPECT_FLOAT_EQ(Grid->SectionToX(5), 540) << "the grid's end is the last right edge";
    EXPECT_FLOAT_EQ(Grid->SectionToX(7.5), 540);
    // One second = 48000 samples = 100 pixels.
    EXPECT_FLOAT_EQ(Grid->SampleToX(24000), 90);
    EXPECT_FLOAT_EQ(Grid->SampleToX(48000 * 2 + 12000), 265);
    EXPECT_NEAR(Grid->SampleToX(48000 * 6), 640, 0.01) << "after the end: the last section's scale";
    EXPECT_EQ(Grid->XToSample(90), 24000);
    EXPECT_EQ(Grid->XToSample(265), 48000 * 2 + 12000);
    EXPECT_EQ(Grid->XToSample(20), 0) << "the header column";
    EXPECT_EQ(Grid->XToSample(540), 0) << "past the end";
    // Lines: five of 40 from y 53.
    EXPECT_EQ(Grid->GetLine(53), 0);
    EXPECT_EQ(Grid->GetLine(134), 2);
    EXPECT_EQ(Grid->GetLine(1000), 4);
    EXPECT_FLOAT_EQ(Grid->GetLineTop(3), 173);
    EXPECT_FLOAT_EQ(Grid->GetTotalLineHeight(), 253);
    // An element lies over its positions and inside its line.
    TuGridElement* e = Grid->AddElement(2, 1.5, 2);
    e->FLocalToppc = 0.25f;
    e->FLocalHeightpc = 0.5f;
    Grid->RealignAll();
    EXPECT_FLOAT_EQ(e->GetLeft(), 190);
    EXPECT_FLOAT_EQ(e->GetWidth(), 200);
    EXPECT_FLOAT_EQ(e->GetTop(), 143);
    EXPECT_FLOAT_EQ(e->GetHeight(), 20);
    // Snapping: ticks of the last painting first, then element edges.
    Grid->GridSnap = {140, 165};
    EXPECT_FLOAT_EQ(Grid->doSnapToGrid(true, nullptr, 161), 165);
    EXPECT_FLOAT_EQ(Grid->doSnapToGrid(true, nullptr, 387), 390) << "the element's right edge";
    EXPECT_FLOAT_EQ(Grid->doSnapToGrid(true, e, 387), 387);
    EXPECT_FLOAT_EQ(Grid->doSnapToGrid(false, nullptr, 161), 161);
    // The place inside the line travels with the grid file.
    e->SetAbstract("cue", "stage");
    const std::string file = Dir + "/place.grid";
    ASSERT_TRUE(Grid->SaveName(file));
    Grid->Clear(true, true);
    ASSERT_TRUE(Grid->OpenNameAll(file));
    ASSERT_EQ(Grid->ElementsList.size(), 1u);
    const TuGridElement* back = Grid->ElementsList[0];
    EXPECT_FLOAT_EQ(back->FLocalToppc, 0.25f);
    EXPECT_FLOAT_EQ(back->FLocalHeightpc, 0.5f);
    EXPECT_FLOAT_EQ(back->GetTop(), 143);
}

TEST_F(GridGeometryTest, TicksAreFifteenToThirtyFivePixelsApart) {
    struct Case {
        int32_t Unit;
        float Duration, Width;
        int32_t Ticks;
    };
    for (const Case& c :
         {Case{duSeconds, 10, 132, 5}, Case{duSeconds, 10, 300, 10}, Case{duSeconds, 4, 1000, 32},
          Case{duMs, 500, 100, 6}, Case{duSeconds, 0, 100, 4}, Case{duSeconds, 10, 4, 1}}) {
        TuGridSection* s = Grid->Sections[0];
        s->DurationFormat = c.Unit;
        s->SetDuration(c.Duration);
        s->SetWidth(c.Width);
        EXPECT_EQ(s->GetTickDivision(), c.Ticks) << c.Unit << " " << c.Duration << " " << c.Width;
    }
}

TEST_F(GridGeometryTest, ZoomKeepsThePointerPlaceAndStopsAtItsLimits) {
    // Zoom in around x 315 (position 2.75): the same position stays there.
    Grid->ZoomIn(4, 315);
    EXPECT_FLOAT_EQ(Grid->Sections[1]->GetWidth(), 400);
    EXPECT_NEAR(Grid->SectionToX(2.75), 315, 0.01);
    EXPECT_NEAR(Grid->XToSection(315), 2.75, 1e-5);
    // Zoom out back: the grid fits again, placed at the header edge.
    Grid->ZoomOut(4, 315);
    EXPECT_NEAR(Grid->TotalSectionsWidth(), 500, 0.01);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40);
    // Everything fits: zooming out scales nothing.
    Grid->Sections[0]->SetLeft(-30);
    Grid->ZoomOut(1.05f, 300);
    EXPECT_FLOAT_EQ(Grid->TotalSectionsWidth(), 500);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40);
    // Zooming far in at the right end never leaves a gap after the last
    // section; zooming from a tiny factor never goes under 4 pixels.
    Grid->ZoomIn(8, 1000);
    EXPECT_GE(Grid->SectionMostRight(), Grid->GetWidth() - 2 - 0.01);
    EXPECT_LE(Grid->SectionMostLeft(), 40);
    Grid->doZoom(0.0001f, 500);
    for (const TuGridSection* s : Grid->Sections)
        EXPECT_GE(s->GetWidth(), 4);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40);
}

TEST_F(GridGeometryTest, FitRangeZoomsOnASectionAndBack) {
    Grid->ZoomOnSectionAt(265, false); // section 2
    EXPECT_TRUE(Grid->SectionZoomed);
    const float room = Grid->GetWidth() - 4;
    EXPECT_NEAR(Grid->Sections[2]->GetWidth(), 0.8 * room, 0.01) << "the section fills 80 %";
    EXPECT_NEAR(Grid->Sections[2]->GetLeft(), 40 + 0.1 * room, 0.01);
    EXPECT_NEAR(Grid->Sections[1]->GetLeft() + Grid->Sections[1]->GetWidth(), Grid->Sections[2]->GetLeft(),
                0.01);
    EXPECT_FLOAT_EQ(Grid->LastZoomWidth, 500);
    // The second double click returns the widths and centres the section under the pointer.
    Grid->ZoomOnSectionAt(600, false);
    EXPECT_FALSE(Grid->SectionZoomed);
    EXPECT_NEAR(Grid->TotalSectionsWidth(), 496, 0.01) << "the width before the zoom, less the margin";
    EXPECT_LE(Grid->SectionMostLeft(), 40);
    // The first section zoomed on starts at the header edge.
    Grid->fitSectionRange(0, 0);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40);
    // Fit all by the panel's width.
    Grid->FitAllSize(true);
    EXPECT_NEAR(Grid->TotalSectionsWidth(), Grid->GetWidth(), 0.01);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40);
}

TEST_F(GridGeometryTest, ScrollingAndHeightsKeepTheirLimits) {
    Grid->ZoomIn(4, 40); // 2000 pixels of sections
    ASSERT_FLOAT_EQ(Grid->SectionMostLeft(), 40);
    Grid->ScrollBy(-50);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40) << "never right of the header column";
    Grid->ScrollBy(300);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), -260);
    EXPECT_FLOAT_EQ(Grid->Sections[1]->GetLeft(), 140);
    // Up to the right end, then one pixel, then nothing.
    Grid->ScrollBy(2000);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), -261);
    Grid->Sections[0]->SetLeft(-1000 + 40 + 2);
    Grid->RealignAll();
    ASSERT_LE(Grid->SectionMostRight(), Grid->GetWidth() - 2);
    const float stopped = Grid->SectionMostLeft();
    Grid->ScrollBy(10);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), stopped);
    // Heights: never under 6; the lines share what the window gives.
    Grid->SetLineHeight(1, 2);
    EXPECT_FLOAT_EQ(Grid->GetLineHeight(1), 6);
    EXPECT_FLOAT_EQ(Grid->GetLineTop(2), 53 + 40 + 6);
    Grid->AdaptTotalHeight(10);
    for (int32_t i = 0; i < Grid->NbLines(); ++i)
        EXPECT_FLOAT_EQ(Grid->GetLineHeight(i), 6);
    Grid->SetLineHeaderWidth(80);
    EXPECT_FLOAT_EQ(Grid->LineHeaders[0]->GetWidth(), 78);
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), stopped) << "a scrolled grid stays where it is";
}

// A hidden grid's transport buttons and sections wait for their pictures and
// its hidden patch's control panel for its tool bar; shown, the grid gives
// each button its pictures and keeps the bar's places, and each section its
// loop marks, as a section made later gets at once.
TEST_F(GridGeometryTest, TheToolBarAndSectionsTakeTheirPicturesWhenTheGridFirstShows) {
    struct Pictured {
        TuControlBase* Control;
        const char *Off, *On;
    };
    const Pictured bar[] = {{Grid->RestartBtn, "restart grid.png", nullptr},
                            {Grid->NextBtn, "next grid.png", nullptr},
                            {Grid->FitSizeBtn, "reset size grid.png", nullptr},
                            {Grid->ContinueSwitch, "continue grid.png", "continue grid color.png"},
                            {Grid->LockSwitch, "lock grid.png", "lock grid on.png"}};
    std::vector<std::array<float, 4>> places;
    auto place = [](const TuControlBase* C) {
        return std::array<float, 4>{C->GetLeft(), C->GetTop(), C->GetWidth(), C->GetHeight()};
    };
    for (const Pictured& p : bar) {
        ASSERT_NE(p.Control, nullptr);
        EXPECT_EQ(p.Control->GetUserBackGroundBitmapName1(), "") << p.Off;
        places.push_back(place(p.Control));
    }
    // The loop marks come from the pool, whose pictures stand in for the files.
    TuImagePool pool;
    const char* marks[] = {"continue grid color.png", "loop grid color.png", "pause grid color.png"};
    std::vector<const TuBitMap*> pooled;
    for (const char* m : marks) {
        auto* b = new TuBitMap(2, 2);
        ASSERT_TRUE(pool.AddBitMapInThePool(b, m));
        pooled.push_back(b);
    }
    TuImagePool* previousPool = ImagePool();
    SetImagePool(&pool);
    TuGridSection* first = Grid->Section(0);
    EXPECT_EQ(first->GetUserBackGroundBitmapName3(), "loop grid color.png") << "the names read as before";
    EXPECT_EQ(first->UserBackGroundBitmap3, nullptr);
    TuControlPanel* hiddenPanel = Grid->DummyPatch->ControlPanel();
    ASSERT_NE(hiddenPanel, nullptr);
    EXPECT_FALSE(hiddenPanel->GetVisible());
    EXPECT_EQ(hiddenPanel->ToolBarMember(tbsEnable), nullptr);

    Grid->SetVisible(true);
    for (size_t i = 0; i < std::size(bar); ++i) {
        const Pictured& p = bar[i];
        EXPECT_EQ(p.Control->GetUserBackGroundBitmapName1(), p.Off);
        EXPECT_EQ(p.Control->GetUserBackGroundBitmapName2(), p.On ? p.On : "") << p.Off;
        EXPECT_EQ(place(p.Control), places[i]) << p.Off;
    }
    EXPECT_FLOAT_EQ(places[0][2], 20);
    const int32_t shownCount = Grid->NbSections();
    Grid->SetNbSections(shownCount + 1);
    for (int32_t i : {0, shownCount}) {
        TuGridSection* s = Grid->Section(i);
        for (int32_t mode : {glmNext, glmLoop, glmPause}) {
            s->LoopMode = mode;
            EXPECT_EQ(s->LoopMarkPicture(), pooled[size_t(mode)]) << "section " << i << " mode " << mode;
        }
    }
    Grid->SetNbSections(shownCount);
    SetImagePool(previousPool);
    Grid->SetVisible(false);
    Grid->SetVisible(true);
    EXPECT_EQ(Grid->RestartBtn->GetUserBackGroundBitmapName1(), "restart grid.png");
}

// The view follows the play cursor: inside a section wider than the view,
// and to bring a section entered whole into view; never while the mouse is down.
TEST_F(GridGeometryTest, TheViewFollowsThePlayCursorOnlyWhenItLeavesTheView) {
    for (TuGridSection* s : Grid->Sections)
        s->SetWidth(1500);
    Grid->RealignAll();
    Grid->cursor.CurrentSectionNum = 0;
    Grid->Section(0)->CursorPos = 0.5; // at x 790: in view
    Grid->doScrollAtCursorPos();
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40);
    Grid->Section(0)->CursorPos = 0.8; // at x 1240: out of the view on the right
    TarvoSettings.MouseDownLeft = true;
    Grid->doScrollAtCursorPos();
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40) << "not under the user's drag";
    TarvoSettings.MouseDownLeft = false;
    Grid->doScrollAtCursorPos();
    EXPECT_FLOAT_EQ(Grid->SectionToX(0.8), 100);
    // Back left of the header column: shown again just right of it, the
    // first section never past its own place.
    Grid->Section(0)->CursorPos = 0.1;
    Grid->doScrollAtCursorPos();
    EXPECT_FLOAT_EQ(Grid->SectionToX(0.1), 60);
    Grid->Section(0)->CursorPos = 0;
    Grid->doScrollAtCursorPos();
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40);

    // Sections narrower than the view: only a section change scrolls, to show it whole.
    for (TuGridSection* s : Grid->Sections)
        s->SetWidth(400);
    Grid->RealignAll();
    Grid->cursor.CurrentSectionNum = 3;
    Grid->Section(3)->CursorPos = 0.9;
    Grid->doScrollAtCursorPos();
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40);
    Grid->doScrollSection();
    EXPECT_FLOAT_EQ(Grid->Section(3)->GetLeft() + 400, Grid->GetWidth() - 20);
    Grid->cursor.CurrentSectionNum = 0;
    Grid->doScrollSection();
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40);
    Grid->cursor.CurrentSectionNum = 1;
    Grid->doScrollSection();
    EXPECT_FLOAT_EQ(Grid->SectionMostLeft(), 40) << "a section in view stays where it is";
}

} // namespace
} // namespace tarvo::test
