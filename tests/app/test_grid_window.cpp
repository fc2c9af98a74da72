// The grid in the real main window, headless: each workspace has its own,
// and it travels with the workspace file.
#include <gtest/gtest.h>

#include <memory>

#include "RackContainerTestSupport.h"
#include "app/grid/pgGridModules.h"
#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanelVisual.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uDesignViews.h"
#include "app/mainform/uNetworkManager.h"
#include "app/mainform/uRemoteSocket.h"
#include "controls/base/uControlMessages.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uSplitter.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/midi/pgPianoRoll.h"
#include "modules/midi/uPianoRollPanel.h"
#include "platform/ui/uUiBitmap.h"
#include "tests/core/WebSocketClient.h"

namespace tarvo {
namespace {

// The rack container tests' main window, reused.
class GridWindowTest : public test::RackContainer {};

TEST_F(GridWindowTest, EveryWorkspaceHasAGridThatItsFileCarries) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    ASSERT_NE(ws, nullptr);
    auto* grid = dynamic_cast<TuGridPanel*>(ws->GridPanel);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Workspace(), ws);
    if (TuWorkspace_panel* other = form->additionalWorkspace()) {
        EXPECT_NE(other->GridPanel, nullptr);
        EXPECT_NE(other->GridPanel, ws->GridPanel);
    }
    EXPECT_TRUE(ws->IsEmpty());
    grid->AddElement(1, 0.5, 2)->SetAbstract("cue", "stage");
    EXPECT_FALSE(ws->IsEmpty()) << "a grid with an element is content";
    const std::string file = folder.Root + "/show.wkp";
    ASSERT_TRUE(ws->SaveName(file, false, false));
    ws->ClearAll(true, false);
    EXPECT_TRUE(grid->IsEmpty());
    ASSERT_TRUE(ws->OpenName(file, false, false, true, -1));
    ASSERT_EQ(grid->ElementsList.size(), 1u);
    EXPECT_TRUE(grid->ElementsList[0]->IsAbstract());
    EXPECT_DOUBLE_EQ(grid->ElementsList[0]->FStartSection, 0.5);
}

// The remote page jumps the current workspace's grid: the jump is a request
// that the grid's next block takes, and the status reports the section the
// cursor is in and the sections list; without the identifier nothing moves.
TEST_F(GridWindowTest, TheRemotePageJumpsTheGridAndReportsItsSection) {
    form->ModeNoAudioThreader.reset(); // the blocks run here: the grid moves only as the test drives it
    TuWorkspace_panel* ws = form->currentWorkspace();
    ASSERT_NE(ws, nullptr);
    auto* grid = dynamic_cast<TuGridPanel*>(ws->GridPanel);
    ASSERT_NE(grid, nullptr);
    SetEngineFormat(48000.0, TarvoSettings.BLOC);
    grid->SetNbSections(6);
    for (TuGridSection* s : grid->Sections)
        s->SetDuration(1);
    grid->Section(4)->SetCaption("chorus");
    grid->CreateCommaTextSections();
    grid->RecalcSectionsSamplePos();
    {
        // The form's engine plays the grid meanwhile: its blocks read the hook.
        TLockedScope main(Lockers.MainAudioLock);
        grid->MainIsOn = [] { return true; };
    }
    grid->OnOffSwitch->SetValueNoCallBack(1);

    const std::string savedId = NetworkPolicy.InternetRemoteID;
    NetworkPolicy.InternetRemoteID = "QZ7XK2PW";
    NetworkPolicy.InternetRemotePort = 0;
    NetworkPolicy.InternetRemoteActive = LongBoolTrue;
    form->ReCreateRemoteSocket();
    ASSERT_NE(form->RemoteSocket, nullptr);
    testing::TWebSocketReader page;
    ASSERT_TRUE(page.Connect(form->RemoteSocket->LocalPort()));
    ASSERT_TRUE(test::PumpUntil([&] { return page.Count() >= 1; }));
    EXPECT_NE(page.Last().find(R"("grid":{"current":"0","sections":")"), std::string::npos) << page.Last();
    EXPECT_NE(page.Last().find("4 chorus"), std::string::npos) << page.Last();

    page.Write(R"({"id":"QZ7XK2PX","section":2})");
    page.Write(R"({"id":"QZ7XK2PW","section":"4"})");
    ASSERT_TRUE(test::PumpUntil([&] { return page.Count() >= 2; }));
    grid->ProcessGrid();
    EXPECT_EQ(grid->cursor.CurrentSectionNum, 4);
    // The next status tells where the cursor is.
    page.Write(R"({"id":"QZ7XK2PW"})");
    ASSERT_TRUE(test::PumpUntil([&] { return page.Count() >= 3; }));
    EXPECT_NE(page.Last().find(R"("current":"4")"), std::string::npos) << page.Last();
    page.Close();

    NetworkPolicy.InternetRemoteActive = 0;
    form->ReCreateRemoteSocket();
    NetworkPolicy.InternetRemoteID = savedId;
}

// What another computer sends about its sections reaches the main
// workspace's grid through the network's parser: a list renames the sections
// it has captions for, and the renamed list is not sent back; an equal list
// changes nothing; a section index jumps the grid without being echoed.
TEST_F(GridWindowTest, SectionsFromAnotherComputerRenameAndJumpTheMainGrid) {
    form->ModeNoAudioThreader.reset(); // the blocks run here: the grid moves only as the test drives it
    auto* grid = dynamic_cast<TuGridPanel*>(form->mainWorkspace()->GridPanel);
    ASSERT_NE(grid, nullptr);
    SetEngineFormat(48000.0, TarvoSettings.BLOC);
    grid->SetNbSections(4);
    for (TuGridSection* s : grid->Sections)
        s->SetDuration(1);
    grid->Section(3)->SetCaption("coda");
    grid->RecalcSectionsSamplePos();
    {
        // The form's engine plays the grid meanwhile: its blocks read the hook.
        TLockedScope main(Lockers.MainAudioLock);
        grid->MainIsOn = [] { return true; };
    }
    grid->OnOffSwitch->SetValueNoCallBack(1);

    auto savedSender = GridSectionsInfoSender();
    std::vector<std::pair<int32_t, std::string>> sent;
    GridSectionsInfoSender() = [&](int32_t ACurrent, const std::string& AList) {
        sent.emplace_back(ACurrent, AList);
    };
    const bool savedDone = TarvoSettings.StartupLoadingDone.IsOn();
    TarvoSettings.StartupLoadingDone = true;
    TuNetworkManager manager(TuNetworkManager::HostOf(*form));
    const TUdpPeer peer{"127.0.0.1", 0x7F000001u, 50000};
    const auto receive = [&](const std::string& AText) {
        manager.ParseCommand(reinterpret_cast<const uint8_t*>(AText.data()), AText.size(), peer, 0);
        Serve();
    };

    receive(R"(USECTIONS-LIST$"0 intro","1 verse")");
    EXPECT_EQ(grid->Section(0)->SectionCaption(), "intro");
    EXPECT_EQ(grid->Section(1)->SectionCaption(), "verse");
    EXPECT_EQ(grid->Section(3)->SectionCaption(), "coda")
        << "a section the list has no caption for keeps its own";
    EXPECT_NE(grid->CommaTextSectionsList.find("1 verse"), std::string::npos);
    EXPECT_NE(grid->CommaTextSectionsList.find("3 coda"), std::string::npos);
    EXPECT_TRUE(sent.empty()) << "a renamed list is not sent back";
    receive("USECTIONS-LIST$" + grid->CommaTextSectionsList);
    EXPECT_TRUE(sent.empty());

    receive("UCURRENT-SECTION$2");
    grid->ProcessGrid();
    Serve();
    EXPECT_EQ(grid->cursor.CurrentSectionNum, 2);
    EXPECT_TRUE(sent.empty()) << "a section from another computer is not echoed";
    // A rename of its own goes out again.
    grid->Section(2)->SetCaption("bridge");
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().second.find("2 bridge"), std::string::npos);

    GridSectionsInfoSender() = savedSender;
    TarvoSettings.StartupLoadingDone = savedDone;
}

// Show-control commands reach the main workspace's grid: STOP and RESUME
// switch it, GO moves it to its next section and switches it on; ALL_OFF
// with the transport stopped changes nothing.
TEST_F(GridWindowTest, ShowControlCommandsSwitchAndMoveTheMainGrid) {
    form->ModeNoAudioThreader.reset(); // the blocks run here: the grid moves only as the test drives it
    auto* grid = dynamic_cast<TuGridPanel*>(form->mainWorkspace()->GridPanel);
    ASSERT_NE(grid, nullptr);
    SetEngineFormat(48000.0, TarvoSettings.BLOC);
    grid->SetNbSections(3);
    for (TuGridSection* s : grid->Sections)
        s->SetDuration(1);
    grid->RecalcSectionsSamplePos();
    grid->MainIsOn = [] { return true; };
    form->ShowControlCommand(3);
    EXPECT_TRUE(grid->OnOffIsOn());
    form->ShowControlCommand(2);
    EXPECT_FALSE(grid->OnOffIsOn());
    form->ShowControlCommand(8);
    EXPECT_FALSE(form->OnOff.IsOn());
    grid->ProcessGrid();
    const int32_t before = grid->cursor.CurrentSectionNum;
    form->ShowControlCommand(1);
    EXPECT_TRUE(grid->OnOffIsOn());
    grid->ProcessGrid();
    EXPECT_EQ(grid->cursor.CurrentSectionNum, before + 1);
    Serve();
}

// The Workspace Settings module's "grid visible" line shows and hides the
// workspace's grid.
TEST_F(GridWindowTest, TheWorkspaceSettingsShowAndHideTheGrid) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    auto* grid = dynamic_cast<TuGridPanel*>(ws->GridPanel);
    ASSERT_NE(grid, nullptr);
    TuModule* m = ws->AddEmptyRack()->Patches[0]->AddModule(359, 10, 10);
    ASSERT_NE(m, nullptr);
    m->CreateSettingsIfNeeded();
    ASSERT_GE(m->GetSettingIndex("grid visible"), 0);
    grid->SetCanShow(true);
    m->CallBack(m, MsgControl, 0xFFFA3, 0);
    EXPECT_TRUE(grid->GetVisible());
    grid->SetCanShow(false);
    m->CallBack(m, MsgControl, 0xFFFA3, 0);
    EXPECT_FALSE(grid->GetVisible());
    Serve();
}

// An edit in a piano roll of the workspace realigns the grid, only while the
// grid is shown.
TEST_F(GridWindowTest, AnEditInAPianoRollRealignsTheShownGrid) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    auto* grid = dynamic_cast<TuGridPanel*>(ws->GridPanel);
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(grid->Sections.size(), 2u);
    auto* roll = dynamic_cast<TpgMIDI_Piano_Roll*>(
        ws->AddEmptyRack()->Patches[0]->AddModule(275, 0, 0, "", "", false, 2, -1));
    ASSERT_TRUE(roll && roll->Current());
    Serve();
    TuGridSection* second = grid->Sections[1];
    const auto moveSecond = [&] {
        second->SetBoundsFast(900, second->GetTop(), second->GetWidth(), second->GetHeight());
    };
    const auto edit = [&] {
        roll->Current()->NotifyChanged();
        Serve();
    };
    moveSecond();
    edit();
    EXPECT_EQ(second->GetLeft(), 900) << "a hidden grid stays as it is";
    form->CallBack(form->Command("ShowGridNew"), MsgControl, 0xFF14, 0); // "show grid", as the menu sends it
    Serve();
    ASSERT_TRUE(grid->GetVisible());
    moveSecond();
    Serve();
    ASSERT_EQ(second->GetLeft(), 900);
    edit();
    EXPECT_EQ(second->GetLeft(), grid->Sections[0]->GetLeft() + grid->Sections[0]->GetWidth());
}

// The shown grid has a bar under it, above the racks: dragging it down makes
// the grid taller, never shorter than its least height; the bar goes with the grid.
TEST_F(GridWindowTest, TheBarUnderTheShownGridChangesItsHeight) {
    auto* grid = dynamic_cast<TuGridPanel*>(form->mainWorkspace()->GridPanel);
    ASSERT_NE(grid, nullptr);
    form->CallBack(form->Command("ShowGridNew"), MsgControl, 0xFF14, 0);
    Serve();
    ASSERT_TRUE(grid->GetVisible());
    TuSplitter* bar = grid->Splitter();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->Visible());
    EXPECT_EQ(bar->Align(), TAlignLayout::Top);
    EXPECT_EQ(bar->Parent(), VisualOf(grid)->Parent());
    EXPECT_EQ(bar->Index(), VisualOf(grid)->Index() + 1);
    EXPECT_FLOAT_EQ(bar->Position().Y, VisualOf(grid)->Position().Y + VisualOf(grid)->Height());
    const float before = grid->GetHeight();
    // One move: the bar follows the grid's edge, so a second one would be
    // taken from where the bar then is.
    const auto drag = [&](float dy) {
        bar->MouseDown(TMouseButton::mbLeft, 0, 50, 2);
        bar->MouseMove(0, 50, 2 + dy);
        bar->MouseUp(TMouseButton::mbLeft, 0, 50, 2 + dy);
        Serve();
    };
    drag(60);
    EXPECT_FLOAT_EQ(grid->GetHeight(), before + 60);
    EXPECT_FLOAT_EQ(bar->Position().Y, VisualOf(grid)->Position().Y + VisualOf(grid)->Height());
    drag(-1000);
    EXPECT_FLOAT_EQ(grid->GetHeight(), 130);
    form->CallBack(form->Command("ShowGridNew"), MsgControl, 0xFF14, 0);
    Serve();
    EXPECT_FALSE(grid->GetVisible());
    EXPECT_FALSE(bar->Visible());
}

// A line's header dragged by its bottom edge makes the line taller and keeps
// that height for the line to get back once folded; by its right edge it
// widens the column of headers.
TEST_F(GridWindowTest, ALineHeadersEdgesDraggedSizeTheLineAndTheHeaders) {
    auto* grid = dynamic_cast<TuGridPanel*>(form->mainWorkspace()->GridPanel);
    ASSERT_NE(grid, nullptr);
    form->CallBack(form->Command("ShowGridNew"), MsgControl, 0xFF14, 0);
    Serve();
    TuLineHeader* h = grid->LineHeader(0);
    ASSERT_NE(h, nullptr);
    auto* v = dynamic_cast<TuLineHeaderVisual*>(h->ControlVisual());
    ASSERT_NE(v, nullptr);
    const auto drag = [&](float AX, float AY, float DX, float DY) {
        v->MouseMove(0, AX, AY);
        v->MouseDown(TMouseButton::mbLeft, 0, AX, AY);
        v->MouseMove(ssLeft, AX + DX, AY + DY);
        v->MouseUp(TMouseButton::mbLeft, 0, AX + DX, AY + DY);
        Serve();
    };
    const float height = h->GetHeight(), width = h->GetWidth(), next = grid->LineHeader(1)->GetTop();
    // The pointer's pixels are the grid's, which its zoom may scale.
    drag(10, height - 2, 0, 30);
    EXPECT_GT(h->GetHeight(), height + 20);
    EXPECT_NEAR(grid->LineHeader(1)->GetTop() - next, h->GetHeight() - height, 0.5f) << "the next line moves down";
    EXPECT_FLOAT_EQ(h->MemoLineHeight, h->GetHeight());
    drag(width - 2, 10, 40, 0);
    EXPECT_GT(h->GetWidth(), width + 30);
    form->CallBack(form->Command("ShowGridNew"), MsgControl, 0xFF14, 0);
    Serve();
}

// The grid shown by its command in the window, pictured at three zooms and
// scrolled: the element, the section boundaries and the play cursor are
// where the grid's coordinates say.
TEST_F(GridWindowTest, TheGridIsDrawnAtThreeZoomsAndScrolled) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    auto* grid = dynamic_cast<TuGridPanel*>(ws->GridPanel);
    ASSERT_NE(grid, nullptr);
    SetEngineFormat(48000.0, TarvoSettings.BLOC);
    for (TuGridSection* s : grid->Sections) {
        s->SetDuration(1);
        s->SetWidth(100);
    }
    grid->RecalcSectionsSamplePos();
    constexpr TAlphaColor ElementColor = 0xFF20C040;
    TuGridElement* e = grid->AddElement(1, 1, 1);
    e->SetAbstract("cue", "stage");
    e->SetBackColor(ElementColor); // no target: its own colour
    // The play cursor in the middle of section 3.
    grid->cursor.CurrentSectionNum = 3;
    grid->cursor.GlobalSamplePos = grid->PosToSample(3.5);
    auto* views = dynamic_cast<TuDesignViews*>(form->currentViews());
    ASSERT_NE(views, nullptr);
    ASSERT_FALSE(views->GridPanel->GetVisible());
    form->CallBack(form->Command("ShowGridNew"), MsgControl, 0xFF14, 0); // "show grid", as the menu sends it
    Serve();
    ASSERT_TRUE(grid->GetVisible());
    ASSERT_NE(grid->ControlVisual(), nullptr);
    grid->RealignAll();
    Serve();
    const TRectF g = grid->GetAbsoluteRect();
    const TAlphaColor cursorColor = Palette(clCursor);
    struct Step {
        const char* Name;
        float Zoom, Scroll;
    };
    for (const Step& st : {Step{"a", 1, 0}, Step{"b", 2.5f, 120}, Step{"c", 6, 500}}) {
        SCOPED_TRACE(st.Name);
        for (TuGridSection* s : grid->Sections)
            s->SetWidth(100);
        grid->Sections.front()->SetLeft(grid->LineHeaderWidth);
        grid->ZoomIn(st.Zoom, grid->LineHeaderWidth);
        grid->ScrollBy(st.Scroll);
        Serve();
        TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
        form->Form().PaintTo(shot);
        if (const char* keep = getenv("TARVO_KEEP_SHOT"))
            shot.SaveToFile(std::string(keep) + st.Name + ".png");
        const float w = grid->Sections[1]->GetWidth();
        ASSERT_NEAR(w, 100 * st.Zoom, 0.5);
        const float left = grid->SectionToX(1);
        EXPECT_NEAR(left, grid->LineHeaderWidth + 100 * st.Zoom - st.Scroll, 0.5);
        // The element covers section 1 of line 1, and nothing of line 0 or section 0.
        const float top = grid->GetLineTop(1), h = grid->GetLineHeight(1);
        const float ax = g.Left, ay = g.Top;
        const TRectF inside(ax + left + 4, ay + top + 4, ax + std::min(left + w, grid->GetWidth()) - 4,
                            ay + top + h - 4);
        EXPECT_GT(test::Near(shot, inside, ElementColor), int(0.8 * inside.Width() * inside.Height()));
        const TRectF above(inside.Left, ay + grid->GetLineTop(0) + 4, inside.Right, ay + top - 4);
        EXPECT_EQ(test::Near(shot, above, ElementColor), 0);
        if (left > grid->LineHeaderWidth + 8) {
            const TRectF before(ax + std::max(left - 40, grid->LineHeaderWidth), inside.Top, ax + left - 4,
                                inside.Bottom);
            EXPECT_EQ(test::Near(shot, before, ElementColor), 0);
        }
        // Nothing scrolled out is drawn left of the grid.
        const TAlphaColor outside = shot.Pixel(int(g.Left) - 20, int(g.Bottom) + 100);
        const TRectF leftOfGrid(g.Left - 30, g.Top + 25, g.Left - 1, g.Bottom);
        EXPECT_EQ(test::Near(shot, leftOfGrid, outside, 4),
                  int(leftOfGrid.Width()) * int(leftOfGrid.Height()));
        // The cursor: a line in its colour at its x down the empty lines.
        const float cx = grid->SampleToX(grid->cursor.GlobalSamplePos);
        EXPECT_NEAR(cx, grid->SectionToX(3.5), 0.5);
        const TRectF cursorLine(ax + cx - 1, ay + grid->GetLineTop(2), ax + cx + 2, ay + grid->GetLineTop(4));
        const TRectF besideCursor(ax + cx + 6, cursorLine.Top, ax + cx + 9, cursorLine.Bottom);
        if (cx > grid->LineHeaderWidth && cx + 10 < grid->GetWidth()) {
            EXPECT_GT(test::Near(shot, cursorLine, cursorColor, 30), int(cursorLine.Height()));
            EXPECT_EQ(test::Near(shot, besideCursor, cursorColor, 30), 0);
        } else {
            EXPECT_EQ(test::Near(shot,
                                 TRectF(ax + grid->LineHeaderWidth, cursorLine.Top, ax + grid->GetWidth(),
                                        cursorLine.Bottom),
                                 cursorColor, 30),
                      0)
                << "scrolled out of sight";
        }
    }
    // By mouse: a click remembers its cell, a drag scrolls, a double click
    // zooms on the section under the pointer and the next one zooms back.
    TuControlBaseVisual* v = VisualOf(grid);
    ASSERT_NE(v, nullptr);
    const float y = grid->GetLineTop(2) + 5, x = grid->SectionToX(2.25);
    ws->HasChanged = false;
    v->MouseDown(TMouseButton::mbLeft, ssLeft, x, y);
    EXPECT_TRUE(ws->HasChanged);
    EXPECT_NEAR(grid->LatestClickedSectionPos, 2.25, 1e-4);
    EXPECT_EQ(grid->LatestClickedLine, 2);
    const float before = grid->SectionMostLeft();
    v->MouseMove(ssLeft, x - 30, y);
    v->MouseMove(ssLeft, x - 50, y);
    v->MouseUp(TMouseButton::mbLeft, ssLeft, x - 50, y);
    EXPECT_FLOAT_EQ(grid->SectionMostLeft(), before - 50);
    v->MouseMove(0, x, y);
    EXPECT_FLOAT_EQ(grid->SectionMostLeft(), before - 50) << "no button, no scroll";
    const float unzoomed = grid->Sections[3]->GetWidth();
    v->MouseDown(TMouseButton::mbLeft, ssLeft | ssDouble, grid->SectionToX(3.5), y);
    v->MouseUp(TMouseButton::mbLeft, ssLeft, grid->SectionToX(3.5), y);
    EXPECT_TRUE(grid->SectionZoomed);
    EXPECT_NEAR(grid->Sections[3]->GetWidth(), 0.8f * (grid->GetWidth() - 4), 0.5);
    v->MouseDown(TMouseButton::mbLeft, ssLeft | ssDouble, 300, y);
    v->MouseUp(TMouseButton::mbLeft, ssLeft, 300, y);
    EXPECT_FALSE(grid->SectionZoomed);
    EXPECT_NEAR(grid->Sections[3]->GetWidth(), unzoomed, 1) << "the widths from before the zoom";
}

// A rack that the grid minimizes or restores takes its width in the rack
// container at once: the racks after it move up to it.
TEST_F(GridWindowTest, RacksTheGridMinimizesAreLaidOutAgain) {
    form->ShowDesignPanel();
    Serve();
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    TuRack* shown = ws->AddEmptyRack();
    TuRack* next = ws->AddEmptyRack();
    Serve();
    c->doFullReorganize();
    ASSERT_EQ(shown->Owner(), c);
    auto* grid = dynamic_cast<TuGridPanel*>(ws->GridPanel);
    ASSERT_NE(grid, nullptr);
    shown->ShowWhenActiveOnGrid = LongBoolTrue;
    grid->AddElement(0, 1, 1)->SetTargetObject(shown);
    const float open = next->GetLeft();
    shown->SetEnabled(false); // as the grid leaves it off
    grid->UpdateMinimizedElements();
    Serve();
    ASSERT_TRUE(shown->GetMinimizedProp());
    EXPECT_LT(next->GetLeft(), open);
    shown->SetEnabled(true); // as the grid plays it
    grid->UpdateMinimizedElements();
    Serve();
    EXPECT_FALSE(shown->GetMinimizedProp());
    EXPECT_NEAR(next->GetLeft(), open, 1);
}

// A grid module's grid shows in its own window on a double click or its
// "show hide grid" button, and hides on the next.
TEST_F(GridWindowTest, AGridModuleShowsItsGridOnADoubleClick) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuModule* m = ws->AddEmptyRack()->Patches[0]->AddModule(779, 0, 0);
    ASSERT_NE(m, nullptr);
    TuGridPanel* own = OwnGridOf(m);
    ASSERT_NE(own, nullptr);
    Serve();
    ASSERT_FALSE(own->GetVisible());
    m->doDblClick();
    Serve();
    EXPECT_TRUE(own->GetVisible());
    EXPECT_TRUE(own->GetFloatingWindow());
    m->doDblClick();
    Serve();
    EXPECT_FALSE(own->GetVisible());
}

// A grid module's grid is its panel: "bitmap in" becomes the grid's
// background, and each picture of the grid goes to "bitmap out".
TEST_F(GridWindowTest, AGridModulesBitmapTerminalsReachItsGrid) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuModule* m = ws->AddEmptyRack()->Patches[0]->AddModule(779, 0, 0);
    ASSERT_NE(m, nullptr);
    TuGridPanel* own = OwnGridOf(m);
    auto* panelModule = dynamic_cast<TuModuleWithCtrl*>(m);
    ASSERT_NE(panelModule, nullptr);
    TuFader *in = panelModule->BitMapPointerIn, *out = panelModule->BitMapPointerOut;
    ASSERT_TRUE(in && out);
    auto* picture = dynamic_cast<TuGridPanel*>(ws->GridPanel);
    in->EVT->SetPointer(picture);
    m->CallBack(in, MsgControl, idBitmapInChanged, 0);
    EXPECT_EQ(own->InputCanvasControl.load(), picture);
    in->EVT->setLen(0);
    m->CallBack(in, MsgControl, idBitmapInChanged, 0);
    EXPECT_EQ(own->InputCanvasControl.load(), nullptr);

    EXPECT_EQ(out->EVT->Flen, 0);
    m->doDblClick();
    Serve();
    ASSERT_TRUE(own->GetVisible());
    TEVT expected(nullptr, 3);
    expected.SetBitmapPointer(own);
    ASSERT_EQ(out->EVT->Flen, 3) << "the shown grid was painted";
    EXPECT_EQ(out->EVT->RawCell(0), expected.RawCell(0));
    EXPECT_EQ(out->EVT->RawCell(1), expected.RawCell(1));
}

} // namespace
} // namespace tarvo
