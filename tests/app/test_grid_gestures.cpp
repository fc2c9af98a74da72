// Grid elements edited with the mouse in the real main window, headless:
// moved, resized at their edges and faded by their grips, each gesture one
// undo step; and their fades drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <thread>
#include <typeinfo>

#include "RackContainerTestSupport.h"
#include "app/grid/uGridElement.h"
#include "app/grid/uGridFadeOutZone.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridPanelVisual.h"
#include "app/grid/uGridSection.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uTemplatesPanel.h"
#include "app/panels/pgComment.h"
#include "audio/files/uAudioFile.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/commands/uInternalVars.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackStripItem.h"
#include "engine/structure/uWorkspace.h"
#include "modules/filelists/uAudioStretchPanel.h"
#include "platform/ui/uUiBitmap.h"
#include "tests/audio/AudioTestSupport.h"

namespace tarvo {
namespace {

class GridGestureTest : public test::RackContainer {
  protected:
    void SetUp() override {
        test::RackContainer::SetUp();
        if (HasFatalFailure()) return;
        grid = dynamic_cast<TuGridPanel*>(form->mainWorkspace()->GridPanel);
        ASSERT_NE(grid, nullptr);
        SetEngineFormat(48000.0, TarvoSettings.BLOC);
        form->CallBack(form->Command("ShowGridNew"), MsgControl, 0xFF14, 0); // "show grid", as the menu sends it
        Serve();
        ASSERT_TRUE(grid->GetVisible());
        Reset();
    }
    // An empty grid of five sections of one second, 100 pixels each.
    void Reset() {
        grid->Clear(true, true);
        for (TuGridSection* s : grid->Sections) {
            s->SetDuration(1);
            s->SetWidth(100);
        }
        grid->RecalcSectionsSamplePos();
        grid->Sections.front()->SetLeft(grid->LineHeaderWidth);
        grid->RealignAll();
        Serve(); // painted: the ticks every 25 px are the snap positions
        ASSERT_FALSE(grid->GridSnap.empty());
    }
    TuGridElement* Add(int32_t ALine, double AStart, double ADuration) {
        TuGridElement* e = grid->AddElement(ALine, AStart, ADuration);
        e->SetAbstract("cue", "stage");
        grid->RealignAll();
        Serve();
        return e;
    }
    // Hover at (X, Y) of the element, press, drag by (DX, DY) in two steps
    // and release; the element moves under the pointer, so the later
    // points are taken from its place at each step.
    void Gesture(TuGridElement* E, float X, float Y, float DX, float DY, TShiftState AShift = ssShift) {
        TuControlBaseVisual* v = VisualOf(E);
        ASSERT_NE(dynamic_cast<TuGridElementVisual*>(v), nullptr) << (v ? typeid(*v).name() : "none");
        v->MouseMove(0, X, Y);
        v->MouseDown(TMouseButton::mbLeft, ssLeft | AShift, X, Y);
        const float gx = E->GetLeft() + X, gy = E->GetTop() + Y;
        for (float f : {0.5f, 1.0f})
            v->MouseMove(ssLeft | AShift, gx + f * DX - E->GetLeft(), gy + f * DY - E->GetTop());
        v->MouseUp(TMouseButton::mbLeft, AShift, gx + DX - E->GetLeft(), gy + DY - E->GetTop());
    }
    struct TPlace {
        double Start, Duration;
        int32_t Line;
        float Top, Height;
    };
    static TPlace PlaceOf(const TuGridElement* E) {
        return {E->FStartSection, E->FDuration, E->FLine, E->FLocalToppc, E->FLocalHeightpc};
    }
    static void ExpectPlace(const TuGridElement* E, const TPlace& P) {
        EXPECT_NEAR(E->FStartSection, P.Start, 1e-6);
        EXPECT_NEAR(E->FDuration, P.Duration, 1e-6);
        EXPECT_EQ(E->FLine, P.Line);
        EXPECT_NEAR(E->FLocalToppc, P.Top, 1e-6);
        EXPECT_NEAR(E->FLocalHeightpc, P.Height, 1e-6);
    }
    TuGridPanel* grid = nullptr;
};

// Each gesture by where it grabs the element (one section long, half a line
// high, in the middle of line 1) and how far it drags; then one undo puts
// the element back, one redo brings the gesture back.
TEST_F(GridGestureTest, GesturesMoveAndResizeAndUndoAsOneStep) {
    struct TCase {
        const char* Name;
        float X, YH, Ypx; // the press: X, and YH x the element's height + Ypx
        float DX, DYL;    // the drag: DX pixels, DYL line heights
        TShiftState Shift;
        TPlace After; // a negative height: what 6 pixels are in tenths of the line
    };
    constexpr float Mid = 50;
    const TCase cases[] = {
        {"move right", Mid, 0.5f, 0, 50, 0, ssShift, {1.5, 1, 1, 0.2f, 0.5f}},
        {"move snaps to a tick", Mid, 0.5f, 0, 47, 0, 0, {1.5, 1, 1, 0.2f, 0.5f}},
        {"move within the line", Mid, 0.5f, 0, 0, 0.2f, ssShift, {1, 1, 1, 0.4f, 0.5f}},
        {"move down a line enters at its top", Mid, 0.5f, 0, 0, 1, ssShift, {1, 1, 2, 0, 0.5f}},
        {"move up a line enters at its bottom", Mid, 0.5f, 0, 0, -0.6f, ssShift, {1, 1, 0, 0.5f, 0.5f}},
        {"right edge, unsnapped: 1e-7 short", 98, 0.5f, 0, 50, 0, ssShift, {1, 1.48 - 1e-7, 1, 0.2f, 0.5f}},
        {"right edge never under 8 px", 98, 0.5f, 0, -99, 0, ssShift, {1, 0.08 - 1e-7, 1, 0.2f, 0.5f}},
        {"left edge keeps the end", 2, 0.5f, 0, -50, 0, ssShift, {0.52, 1.48, 1, 0.2f, 0.5f}},
        {"left edge never under 8 px", 2, 0.5f, 0, 99, 0, ssShift, {1.92, 0.08, 1, 0.2f, 0.5f}},
        {"top edge keeps the bottom", Mid, 0, 1, 0, -0.1f, ssShift, {1, 1, 1, 0.1f, 0.6f}},
        {"top edge stops at the line top", Mid, 0, 1, 0, -1, ssShift, {1, 1, 1, 0, 0.7f}},
        {"bottom edge", Mid, 1, -1, 0, 0.2f, ssShift, {1, 1, 1, 0.2f, 0.7f}},
        {"bottom edge keeps to its line", Mid, 1, -1, 0, 2, ssShift, {1, 1, 1, 0.2f, 0.8f}},
        {"bottom edge never under 6 px", Mid, 1, -1, 0, -1, ssShift, {1, 1, 1, 0.2f, -1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TuGridElement* e = Add(1, 1, 1);
        e->FLocalToppc = 0.2f;
        e->FLocalHeightpc = 0.5f;
        grid->RealignAll();
        Serve();
        const float lh = grid->GetLineHeight(1);
        ASSERT_GT(lh, 20);
        const TPlace before = PlaceOf(e);
        TPlace after = c.After;
        if (after.Height < 0) after.Height = std::max(0.1f, std::nearbyint(60 / lh) / 10);
        Gesture(e, c.X, c.YH * e->GetHeight() + c.Ypx, c.DX, c.DYL * lh, c.Shift);
        ExpectPlace(e, after);
        EXPECT_NEAR(e->GetLeft(), grid->SectionToX(e->FStartSection), 0.01) << "laid out again";
        grid->Undo();
        ASSERT_EQ(grid->ElementsList.size(), 1u);
        e = grid->ElementsList[0];
        ExpectPlace(e, before);
        grid->Redo();
        ASSERT_EQ(grid->ElementsList.size(), 1u);
        ExpectPlace(grid->ElementsList[0], after);
        Reset();
    }
}

// A drag moves every selected element by the same amount; a locked
// element or grid does not move at all and takes no undo point; a move
// that leaves the grid on the left hands the element to drag and drop.
TEST_F(GridGestureTest, SelectionLocksAndLeavingTheGrid) {
    TuGridElement* a = Add(1, 1, 1);
    TuGridElement* b = Add(3, 2.5, 0.5);
    TarvoSettings.ShiftPressed = true; // adds to the selection
    a->SetSelected(true);
    b->SetSelected(true);
    TarvoSettings.ShiftPressed = false;
    Gesture(a, 50, 10, 25, grid->GetLineHeight(1), ssShift);
    EXPECT_NEAR(a->FStartSection, 1.25, 1e-6);
    EXPECT_EQ(a->FLine, 2);
    EXPECT_NEAR(b->FStartSection, 2.75, 1e-6);
    EXPECT_EQ(b->FLine, 4);
    grid->Undo();
    ASSERT_EQ(grid->ElementsList.size(), 2u);
    EXPECT_NEAR(grid->ElementsList[0]->FStartSection, 1, 1e-6);
    EXPECT_NEAR(grid->ElementsList[1]->FStartSection, 2.5, 1e-6);
    EXPECT_EQ(grid->ElementsList[1]->FLine, 3);
    grid->Clear(true, true);
    Serve();

    TuGridElement* e = Add(1, 1, 1);
    e->Locked = LongBoolTrue;
    Gesture(e, 50, 10, 60, 0, ssShift);
    Gesture(e, 98, 10, 60, 0, ssShift);
    EXPECT_NEAR(e->FStartSection, 1, 1e-9);
    EXPECT_NEAR(e->FDuration, 1, 1e-9);
    grid->Undo();
    EXPECT_EQ(grid->ElementsList.size(), 1u) << "no undo point was taken";

    e = grid->ElementsList[0];
    e->Locked = 0;
    ASSERT_FALSE(form->Form().IsDragging());
    // 26 px left of the grid's left edge.
    Gesture(e, 50, 10, -(e->GetLeft() + 50) - 26, 0, ssShift);
    EXPECT_TRUE(form->Form().IsDragging());
    form->Form().CancelDrag();
}

// A fade grip (shown on a selected element) sets the fade length in its
// unit; dragged before the element's start it gives no fade. The fade is
// drawn as a darkened wedge over the element, its grip as a white square.
TEST_F(GridGestureTest, FadeGripsSetTheFadeAndAreDrawn) {
    constexpr TAlphaColor ElementColor = 0xFF20C040;
    TuGridElement* e = Add(1, 1, 2);
    e->SetBackColor(ElementColor);
    e->SetSelected(true);
    Serve();
    TuControlBaseVisual* v = VisualOf(e);
    ASSERT_NE(v, nullptr);
    // No fade: the grip sits at the element's left top.
    Gesture(e, 3, 3, 47, 20, ssShift);
    EXPECT_NEAR(e->FadeInDuration, 0.5f, 1e-4) << "50 px is half a second";
    EXPECT_NEAR(e->FStartSection, 1, 1e-9) << "the grip does not move the element";
    EXPECT_EQ(e->FadeInDurationSample, 24000);
    e->FadeInDurationFormat = 2; // milliseconds
    Gesture(e, 50, 3, 25, 0, ssShift);
    EXPECT_NEAR(e->FadeInDuration, 750, 0.1);
    Gesture(e, 75, 3, -150, 0, ssShift);
    EXPECT_EQ(e->FadeInDuration, 0) << "before the start: no fade";
    e->FadeInDurationFormat = 0;
    Gesture(e, 3, 3, 97, 0, ssShift);
    ASSERT_NEAR(e->FadeInDuration, 1, 1e-4);
    grid->RealignAll();
    Serve();

    TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(std::string(keep) + "fade.png");
    const TRectF r = e->GetAbsoluteRect();
    const float h = r.Height();
    // Near the start the fade darkens almost the whole height; past its end
    // (100 px) nothing is darkened.
    const TRectF darkened(r.Left + 6, r.Top + 4, r.Left + 14, r.Top + 0.5f * h);
    const TRectF clear(r.Left + 120, r.Top + 8, r.Left + 180, r.Bottom - 4);
    const TRectF belowCurve(r.Left + 80, r.Top + 0.5f * h, r.Left + 95, r.Bottom - 4);
    const int area = int(darkened.Width() * darkened.Height());
    EXPECT_EQ(test::Near(shot, darkened, ElementColor, 20), 0);
    EXPECT_GT(test::Near(shot, darkened, 0xFF137326 /* 60 % of the colour */, 20), area * 6 / 10);
    EXPECT_GT(test::Near(shot, clear, ElementColor, 20), int(clear.Width() * clear.Height()) * 9 / 10);
    EXPECT_GT(test::Near(shot, belowCurve, ElementColor, 20),
              int(belowCurve.Width() * belowCurve.Height()) / 2);
    // The grip: white at the fade's end, at the top.
    const TRectF grip(r.Left + 98, r.Top + 1, r.Left + 102, r.Top + 5);
    EXPECT_GT(test::Near(shot, grip, claWhite, 30), 8);
    // Unselected: no grip.
    e->SetSelected(false);
    Serve();
    TUiBitmap plain(form->Form().ClientWidth(), form->Form().ClientHeight());
    form->Form().PaintTo(plain);
    EXPECT_EQ(test::Near(plain, grip, claWhite, 30), 0);
}

// An element's icon sits in a 14 px square at its left edge, centred in
// its height, and the caption starts after it; an element playing a patch
// comment shows the comment's note instead (a short one only its colour).
TEST_F(GridGestureTest, AnElementDrawsItsIconBeforeItsCaptionAndACommentItsNote) {
    constexpr TAlphaColor ElementColor = 0xFF20C040, IconColor = 0xFF2040FF, NoteColor = 0xFFC02020;
    TuGridElement* e = Add(1, 1, 2);
    e->SetBackColor(ElementColor);
    e->SetCaption("WWWWWWWW");
    e->FLocalHeightpc = 1;
    grid->RealignAll();
    Serve();
    auto shot = [&] {
        auto b = std::make_unique<TUiBitmap>(form->Form().ClientWidth(), form->Form().ClientHeight());
        form->Form().PaintTo(*b);
        return b;
    };
    // Everything in the band but the element's colour (and its border).
    auto ink = [&](const TUiBitmap& B, const TRectF& R) {
        return int(R.Width() * R.Height()) - test::Near(B, R, ElementColor, 30);
    };
    TRectF r = e->GetAbsoluteRect();
    ASSERT_GT(r.Height(), 20);
    const float mid = r.Top + r.Height() / 2;
    auto plain = shot();
    EXPECT_EQ(ink(*plain, TRectF(r.Left + 3, mid - 4, r.Left + 15, mid + 4)), 0) << "room left for the icon";
    EXPECT_GT(ink(*plain, TRectF(r.Left + 16, mid - 6, r.Left + 80, mid + 6)), 20) << "the caption";

    const std::string png = folder.Root + "/icon.png";
    TUiBitmap icon(20, 20);
    icon.Clear(IconColor);
    ASSERT_TRUE(icon.SaveToFile(png));
    e->SetUserBackGroundBitmapName2(png);
    ASSERT_NE(e->UserBackGroundBitmap2, nullptr);
    e->uInvalidate();
    Serve();
    auto withIcon = shot();
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) withIcon->SaveToFile(std::string(keep) + "icon.png");
    const float top = r.Top + (r.Height() - 14) / 2;
    EXPECT_GT(test::Near(*withIcon, TRectF(r.Left, top, r.Left + 14, top + 14), IconColor, 30),
              14 * 14 * 8 / 10);
    EXPECT_EQ(test::Near(*withIcon, TRectF(r.Left, r.Top, r.Left + 14, top - 1), IconColor, 30), 0);
    EXPECT_EQ(test::Near(*withIcon, TRectF(r.Left + 15, r.Top, r.Right, r.Bottom), IconColor, 30), 0);

    // A comment: its note from the element's top left, over its colour.
    TuModule* m = form->mainWorkspace()->AddEmptyRack()->Patches[0]->AddModule(CommentModuleNum, 10, 10, "",
                                                                               "", false, -1);
    auto* c = dynamic_cast<TpgPatch_Comment*>(m);
    ASSERT_NE(c, nullptr);
    c->SetText("stage left");
    c->BackCommentColor = NoteColor;
    c->FontColor = claWhite;
    TuGridElement* n = Add(3, 0, 3);
    n->SetTargetObject(c);
    n->FLocalHeightpc = 1;
    grid->RealignAll();
    Serve();
    r = n->GetAbsoluteRect();
    auto note = shot();
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) note->SaveToFile(std::string(keep) + "note.png");
    const TRectF inside(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
    const int area = int(inside.Width() * inside.Height());
    EXPECT_GT(test::Near(*note, inside, NoteColor, 30), area / 2);
    EXPECT_GT(test::Near(*note, TRectF(r.Left + 24, r.Top + 2, r.Left + 100, r.Bottom - 2), claWhite, 60), 10)
        << "the note's text";
    EXPECT_EQ(test::Near(*note, inside, n->GetBackColor(), 10), 0);
    n->FLocalHeightpc = 0.3f;
    grid->RealignAll();
    Serve();
    r = n->GetAbsoluteRect();
    ASSERT_LE(r.Height(), 14);
    auto low = shot();
    const TRectF band(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
    EXPECT_GT(test::Near(*low, band, NoteColor, 30), int(band.Width() * band.Height()) * 9 / 10);
    EXPECT_EQ(test::Near(*low, band, claWhite, 60), 0) << "too low for the text";
}

// An audio element draws the waveform of its file window, each point in
// the pixel column of its time; its edges never reach past the file.
TEST_F(GridGestureTest, AnAudioElementDrawsItsWaveformAndKeepsToItsFile) {
    // One second: loud for the first half, silent for the second.
    const std::string wav = folder.Root + "/half.wav";
    test::WriteFileBytes(wav, test::MakeWav16(48000, 1, 48000, [](int64_t i, int32_t) {
                             return i < 24000 ? int16_t(i % 2 ? 20000 : -20000) : int16_t(0);
                         }));
    TuGridElement* e = Add(1, 1, 1);
    ASSERT_TRUE(e->setAudioFile(wav));
    e->WaveColor = 0xFFFF2020;
    grid->RealignAll();
    Serve();
    ASSERT_NEAR(e->FDuration, 1, 1e-3);
    EXPECT_EQ(e->WaveFormNbPoints, 100) << "one point a pixel: 100 px";
    ASSERT_EQ(e->WaveFormPoints.Count(), 100);
    EXPECT_NEAR(e->WaveFormPoints[99].X, 99, 0.5f);
    TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(std::string(keep) + "wave.png");
    const TRectF r = e->GetAbsoluteRect();
    const TRectF loud(r.Left + 5, r.Top + 2, r.Left + 45, r.Top + r.Height() / 3);
    const TRectF quiet(r.Left + 55, r.Top + 2, r.Left + 95, r.Top + r.Height() / 3);
    EXPECT_GT(test::Near(shot, loud, 0xFFFF2020, 60), 20);
    EXPECT_EQ(test::Near(shot, quiet, 0xFFFF2020, 60), 0);

    // The file window starts at its first sample: the left edge cannot
    // grow; the file ends with the element: the right edge cannot either.
    Gesture(e, 2, 10, -30, 0, ssShift);
    Gesture(e, 98, 10, 50, 0, ssShift);
    EXPECT_NEAR(e->FStartSection, 1, 1e-6);
    EXPECT_NEAR(e->FDuration, 1, 1e-3);
    // Shortened from the left, the window starts later and the waveform
    // is rebuilt for it.
    Gesture(e, 2, 10, 48, 0, ssShift);
    EXPECT_NEAR(e->FStartSection, 1.5, 1e-6);
    EXPECT_NEAR(e->FWaveStartPos, 0.5, 1e-3);
    EXPECT_NEAR(e->FDuration, 0.5, 1e-3);
    EXPECT_EQ(e->WaveFormNbPoints, 50);
}

// Dropped on the grid, an audio file becomes an element playing it in the
// cell under the pointer (snapped), one undo step; an unreadable or foreign
// file makes nothing; a ".grid" file opens as the grid once confirmed.
TEST_F(GridGestureTest, DroppedFilesMakeElementsOrOpenTheGrid) {
    auto* v = dynamic_cast<TuGridPanelVisual*>(VisualOf(grid));
    ASSERT_NE(v, nullptr);
    const std::string wav = folder.Root + "/hit.wav";
    test::WriteFileBytes(wav,
                         test::MakeWav16(12000, 2, 48000, [](int64_t, int32_t) { return int16_t(8000); }));
    const std::string bad = folder.Root + "/bad.wav", text = folder.Root + "/notes.txt";
    test::WriteFileBytes(bad, "RIFF not a wave");
    test::WriteFileBytes(text, "hello");
    auto drop = [&](const std::string& AFile, double APos, int32_t ALine) {
        TDragObject d;
        d.Files = {AFile};
        const TPointF p(grid->SectionToX(APos), grid->GetLineTop(ALine) + 3);
        const bool accepted = v->doAcceptDragOver(nullptr, d, p);
        if (accepted) v->doOnDragDrop(nullptr, d, p);
        Serve();
        return accepted;
    };
    ASSERT_TRUE(drop(wav, 2.47, 3));
    ASSERT_EQ(grid->ElementsList.size(), 1u);
    TuGridElement* e = grid->ElementsList[0];
    EXPECT_NEAR(e->FStartSection, 2.5, 1e-6) << "snapped to the tick";
    EXPECT_EQ(e->FLine, 3);
    ASSERT_NE(e->Wave, nullptr);
    EXPECT_NEAR(e->FDuration, 0.25, 1e-3) << "as long as the file";
    EXPECT_NE(VisualOf(e), nullptr) << "shown with the grid";
    grid->Undo();
    EXPECT_TRUE(grid->ElementsList.empty());

    EXPECT_TRUE(drop(bad, 1, 1));
    EXPECT_TRUE(grid->ElementsList.empty()) << "an unreadable file leaves no element";
    EXPECT_FALSE(drop(text, 1, 1));
    EXPECT_TRUE(grid->ElementsList.empty());

    // A saved grid dropped back: opened only once confirmed.
    Add(2, 0.5, 2)->SetAbstract("cue", "stage");
    const std::string saved = folder.Root + "/show.grid";
    ASSERT_TRUE(grid->SaveName(saved));
    Reset();
    const auto savedConfirm = DocumentServices().Confirm;
    std::vector<std::string> asked;
    bool answer = false;
    DocumentServices().Confirm = [&](const std::string& t) {
        asked.push_back(t);
        return answer;
    };
    EXPECT_TRUE(drop(saved, 1, 1));
    EXPECT_TRUE(grid->ElementsList.empty()) << "refused";
    answer = true;
    EXPECT_TRUE(drop(saved, 1, 1));
    DocumentServices().Confirm = savedConfirm;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("show.grid"), std::string::npos) << asked[0];
    ASSERT_EQ(grid->ElementsList.size(), 1u);
    EXPECT_NEAR(grid->ElementsList[0]->FStartSection, 0.5, 1e-6);
    EXPECT_EQ(grid->ElementsList[0]->FLine, 2);

    // A locked grid takes nothing.
    ASSERT_NE(grid->LockSwitch, nullptr);
    grid->LockSwitch->SetValueNoCallBack(1);
    EXPECT_FALSE(drop(wav, 3, 1));
    grid->LockSwitch->SetValueNoCallBack(0);
    EXPECT_EQ(grid->ElementsList.size(), 1u);
}

// A new element in a cell goes below those already there, in tenths of
// the line; once the cell is full it starts at the top again. Only the
// elements of that line that reach into that section count.
TEST_F(GridGestureTest, DroppedElementsStackInTheirCell) {
    auto place = [&](int32_t ALine, double AStart, double ADuration, float ATop, float AHeight) {
        TuGridElement* e = grid->AddElement(ALine, AStart, ADuration);
        e->FLocalToppc = ATop;
        e->FLocalHeightpc = AHeight;
    };
    place(1, 2, 0.5, 0, 0.3);
    place(1, 2.5, 0.25, 0.3f, 0.24f); // bottom 0.54
    place(1, 0.5, 3, 0.1f, 0.2f);     // reaches over section 2
    place(1, 1, 0.5, 0.6f, 0.3f);     // in section 1 only
    place(2, 2, 1, 0, 0.8f);          // another line
    place(3, 4, 0.5, 0.2f, 0.8f);     // full
    place(0, 4, 0.5, 0.2f, 0.75f);    // 0.95: not full, the last tenth left
    struct TCase {
        int32_t Line, Section;
        float Top, Height;
    } const cases[] = {{1, 2, 0.5f, 0.5f}, {1, 1, 0.9f, 0.1f}, {2, 2, 0.8f, 0.2f},
                       {3, 4, 0, 1},       {0, 4, 0.9f, 0.1f}, {4, 0, 0, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.Line << " section " << c.Section);
        const auto [top, height] = grid->GetBestBoundsPC(c.Line, c.Section);
        EXPECT_NEAR(top, c.Top, 1e-6);
        EXPECT_NEAR(height, c.Height, 1e-6);
    }

    // Dropped files take that place.
    Reset();
    place(1, 2, 1, 0, 0.4f);
    auto* v = dynamic_cast<TuGridPanelVisual*>(VisualOf(grid));
    ASSERT_NE(v, nullptr);
    const std::string wav = folder.Root + "/hit.wav";
    test::WriteFileBytes(wav,
                         test::MakeWav16(12000, 1, 48000, [](int64_t, int32_t) { return int16_t(8000); }));
    TDragObject d;
    d.Files = {wav};
    const TPointF p(grid->SectionToX(2.5), grid->GetLineTop(1) + 3);
    for (float top : {0.4f, 0.0f}) {
        ASSERT_TRUE(v->doAcceptDragOver(nullptr, d, p));
        v->doOnDragDrop(nullptr, d, p);
        Serve();
        const TuGridElement* e = grid->ElementsList.back();
        EXPECT_NEAR(e->FLocalToppc, top, 1e-6);
        EXPECT_NEAR(e->FLocalHeightpc, 1 - top, 1e-6);
    }
    EXPECT_EQ(grid->ElementsList.size(), 3u);
}

// While an accepted drag is over the grid, the cell it would drop into is
// highlighted (not the whole grid); a refused drag or one that left shows
// nothing.
TEST_F(GridGestureTest, TheCellUnderADragIsHighlighted) {
    auto* v = dynamic_cast<TuGridPanelVisual*>(VisualOf(grid));
    ASSERT_NE(v, nullptr);
    const TAlphaColor over = Palette(clDragOver);
    const std::string wav = folder.Root + "/hit.wav", text = folder.Root + "/notes.txt";
    test::WriteFileBytes(wav, test::MakeWav16(4800, 1, 48000, [](int64_t, int32_t) { return int16_t(0); }));
    test::WriteFileBytes(text, "hello");
    const TRectF gridRect = grid->GetAbsoluteRect();
    const TPointF gridAt(gridRect.Left, gridRect.Top);
    const float x = grid->SectionToX(1.5);
    TRectF cell = grid->GetSectionRect(1, 2, x);
    cell.Offset(gridAt.X, gridAt.Y);
    TRectF above = cell;
    above.Offset(0, grid->GetLineTop(0) - grid->GetLineTop(2));
    const TRectF inner(cell.Left + 3, cell.Top + 3, cell.Right - 3, cell.Bottom - 3);
    const int area = int(inner.Width() * inner.Height());
    auto lit = [&](const TRectF& R) {
        Serve();
        TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
        form->Form().PaintTo(shot);
        return test::Near(shot, R, over, 12);
    };
    TDragObject d;
    d.Files = {wav};
    EXPECT_TRUE(v->doOnDragOver(nullptr, d, {x, grid->GetLineTop(2) + 5}));
    EXPECT_GT(lit(inner), area * 9 / 10);
    EXPECT_EQ(lit(TRectF(above.Left + 3, above.Top + 3, above.Right - 3, above.Bottom - 3)), 0);
    v->doOnDragLeave(nullptr);
    EXPECT_EQ(lit(inner), 0);
    d.Files = {text};
    EXPECT_FALSE(v->doOnDragOver(nullptr, d, {x, grid->GetLineTop(2) + 5}));
    EXPECT_EQ(lit(inner), 0);
}

// A section header dropped on another moves its section in front of that
// one, with its elements; a line header dropped on another moves its line.
// A header dropped on itself, or on a locked grid, moves nothing.
// A section header: its bottom-right box cycles the loop mode unless the
// grid is locked, its right edge
// resizes it (never under 4 pixels, without pressing it), and a click in
// the current section moves the play cursor there.
TEST_F(GridGestureTest, SectionHeadersCycleTheirLoopResizeAndMoveTheCursor) {
    TuGridSection* s = grid->Section(2);
    TuControlBaseVisual* v = VisualOf(s);
    ASSERT_NE(v, nullptr);
    const float h = s->GetHeight();
    auto click = [&](float X, float Y) {
        v->MouseMove(0, X, Y);
        v->MouseDown(TMouseButton::mbLeft, ssLeft, X, Y);
        v->MouseUp(TMouseButton::mbLeft, 0, X, Y);
        Serve();
    };
    ASSERT_EQ(s->LoopMode, glmLoop);
    for (int32_t mode : {glmPause, glmNext, glmLoop}) {
        click(90, h - 5);
        EXPECT_EQ(s->LoopMode, mode);
    }
    s->LoopMode = glmNext;
    s->NumberOfRepeat = 3;
    EXPECT_EQ(s->LoopMarkText(), "x3");
    s->NumberOfRepeat = 1;
    EXPECT_EQ(s->LoopMarkText(), "");
    s->LoopMode = glmLoop;
    EXPECT_EQ(grid->cursor.CurrentSectionNum, 0) << "the box does not press the section";
    grid->LockSwitch->SetValueNoCallBack(1);
    click(90, h - 5);
    EXPECT_EQ(s->LoopMode, glmLoop) << "not on a locked grid";
    grid->LockSwitch->SetValueNoCallBack(0);

    // In the current section, a click moves the cursor to its place.
    grid->OnOffSwitch->SetValueNoCallBack(1);
    grid->RequestGotoSection(2, true);
    grid->ProcessGrid();
    ASSERT_EQ(grid->cursor.CurrentSectionNum, 2);
    click(25, 5);
    EXPECT_EQ(grid->cursor.GlobalSamplePos, s->PosStartSample + s->PosDurationSample / 4);

    // The right edge: resized, never under 4 pixels, the section not pressed.
    TuGridSection* t = grid->Section(3);
    TuControlBaseVisual* tv = VisualOf(t);
    tv->MouseMove(0, 98, 5);
    tv->MouseDown(TMouseButton::mbLeft, ssLeft, 98, 5);
    tv->MouseMove(ssLeft, 160, 5);
    EXPECT_FLOAT_EQ(t->GetWidth(), 160);
    EXPECT_FLOAT_EQ(grid->Section(4)->GetLeft(), t->GetLeft() + 160);
    tv->MouseMove(ssLeft, 1, 5);
    EXPECT_FLOAT_EQ(t->GetWidth(), 4);
    tv->MouseUp(TMouseButton::mbLeft, 0, 1, 5);
    Serve();
    grid->ProcessGrid();
    EXPECT_EQ(grid->cursor.CurrentSectionNum, 2);
}

// A section's header: its caption in the top half, its duration under it
// at the bottom, with blank rows between them; a section of whole seconds
// reads them without milliseconds.
TEST_F(GridGestureTest, ASectionHeaderDrawsItsCaptionAboveItsDuration) {
    constexpr TAlphaColor Back = 0xFF203040;
    TuGridSection* s = grid->Section(1);
    s->SetCaption("MMMM");
    s->SetDuration(4);
    EXPECT_EQ(s->DurationAsString, "04s ");
    s->SetBackColor(Back);
    s->uFullPaint();
    Serve();
    TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(std::string(keep) + "header.png");
    const TRectF r = s->GetAbsoluteRect();
    ASSERT_GT(r.Width(), 80) << "wide enough to show the duration";
    // Rows holding text, left of the loop box at the bottom right.
    std::vector<int> inked;
    for (int y = int(r.Top) + 1; y < int(r.Bottom) - 1; ++y) {
        const TRectF row(r.Left + 4, float(y), r.Right - 24, float(y + 1));
        if (int(row.Width()) - test::Near(shot, row, Back, 30) > 0) inked.push_back(y - int(r.Top));
    }
    ASSERT_FALSE(inked.empty());
    // Two bands of rows: the caption's from the top, the duration's at the bottom.
    size_t split = 1;
    while (split < inked.size() && inked[split] == inked[split - 1] + 1)
        ++split;
    ASSERT_LT(split, inked.size()) << "the caption and the duration are drawn apart";
    EXPECT_LT(inked.front(), int(r.Height()) / 4) << "the caption at the top";
    EXPECT_LE(inked[split - 1] - inked.front() + 1, int(r.Height()) / 2) << "the caption at most half as high";
    EXPECT_GT(inked[split], int(r.Height()) / 2) << "the duration at the bottom";
}

TEST_F(GridGestureTest, HeadersDraggedOntoOthersMoveTheirSectionOrLine) {
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int32_t i = 0; i < grid->NbSections(); ++i)
        grid->Section(i)->SetCaption(names[i]);
    TuGridElement* e = Add(0, 3.5, 0.25);
    auto captions = [&] {
        std::string c;
        for (const TuGridSection* s : grid->Sections)
            c += s->SectionCaption();
        return c;
    };
    auto dropOn = [&](TuControlBase* AOnto, TuControlBase* ADragged) {
        TuControlBaseVisual* onto = VisualOf(AOnto);
        EXPECT_NE(onto, nullptr);
        if (!onto) return false;
        TDragObject d;
        d.Source = VisualOf(ADragged);
        if (!onto->doAcceptDragOver(nullptr, d, {5, 5})) return false;
        onto->doOnDragDrop(nullptr, d, {5, 5});
        Serve();
        return true;
    };
    EXPECT_FALSE(dropOn(grid->Section(2), grid->Section(2)));
    ASSERT_TRUE(dropOn(grid->Section(1), grid->Section(3)));
    EXPECT_EQ(captions(), "adbce");
    EXPECT_NEAR(e->FStartSection, 1.5, 1e-9) << "the element went with its section";
    grid->Undo();
    EXPECT_EQ(captions(), "abcde");

    e = grid->ElementsList[0];
    ASSERT_TRUE(dropOn(grid->LineHeader(3), grid->LineHeader(0)));
    EXPECT_EQ(grid->ElementsList[0]->FLine, 3);
    EXPECT_FALSE(dropOn(grid->LineHeader(1), grid->LineHeader(1)));

    grid->LockSwitch->SetValueNoCallBack(1);
    EXPECT_FALSE(dropOn(grid->Section(0), grid->Section(4)));
    EXPECT_FALSE(dropOn(grid->LineHeader(0), grid->LineHeader(4)));
    grid->LockSwitch->SetValueNoCallBack(0);
    EXPECT_EQ(captions(), "abcde");
}

// What a drop makes, by what is dragged: a rack, a patch, a preset, a
// control or a list item becomes the target of a new element in the cell
// (a preset half a section long), one undo step each. A plain fader asks
// the "GRIDFADER" template: 1 a curve element, 2 a goal-value element half a
// section long, anything else nothing (no undo step either); a colour fader
// is a goal-value element without asking.
TEST_F(GridGestureTest, DroppedControlsRacksPatchesAndPresetsBecomeTargets) {
    auto* v = dynamic_cast<TuGridPanelVisual*>(VisualOf(grid));
    ASSERT_NE(v, nullptr);
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuRack* rack = ws->AddEmptyRack();
    rack->SetCaption("drums");
    TuPatch* patch = rack->Patches[0];
    TuPanel* host = form->backPanel;
    auto* sw = TuSwitch::CreateSwitch(host, "lights", 0, 0);
    auto* level = TuFader::CreateFloatSlider(host, "level", 0, 20, "", "%.2f");
    auto* tint = TuFader::CreateColorFader(host, "tint", 0, 40);
    auto* preset = new TuPresetButton(host, "verse", 0, 60);
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{patch, sw, level, tint, preset})
        c->SetVisible(true);
    Serve();

    // The fader's template: the one answer it gives.
    const std::string templates = uFileGetConfigPath() + "/Templates/";
    std::filesystem::create_directories(templates);
    ASSERT_NE(TemplatesPanel(), nullptr);
    auto answer = [&](int64_t AResult) {
        test::WriteFileBytes(templates + "grid.tarvo-template",
                             "[TEMPLATE]\nNAME=grid fader\nUSER-STRING=GRIDFADER\n[COMMANDS]\n"
                             "SET_VAR TEMPLATE_RESULT " +
                                 std::to_string(AResult) + "\n");
        TemplatesPanel()->ScanTemplates();
    };

    auto drop = [&](TDragObject d, double APos, int32_t ALine) {
        const TPointF p(grid->SectionToX(APos), grid->GetLineTop(ALine) + 3);
        if (!v->doAcceptDragOver(nullptr, d, p)) return false;
        v->doOnDragDrop(nullptr, d, p);
        Serve();
        return true;
    };
    auto dragOf = [](TuControlBase* C) {
        TDragObject d;
        d.Source = VisualOf(C);
        return d;
    };
    struct TCase {
        const char* Name;
        TuControlBase* Dragged;
        int64_t TemplateResult; // 0: no template asked
        TuComponent* Target;    // null: none made
        double Length;
        bool Simple;
    } const cases[] = {
        {"rack", rack, 0, rack, 1, false},
        {"patch", patch, 0, patch, 1, false},
        {"preset", preset, 0, preset, 0.5, false},
        {"switch", sw, 0, sw, 1, false},
        {"fader following a curve", level, 1, level, 1, false},
        {"fader fading to a value", level, 2, level, 0.5, true},
        {"fader, cancelled", level, 3, nullptr, 0, false},
        {"colour fader", tint, 0, tint, 0.5, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NE(VisualOf(c.Dragged), nullptr);
        answer(c.TemplateResult);
        SetIntegerVar("TEMPLATE_RESULT", -7);
        ASSERT_TRUE(drop(dragOf(c.Dragged), 2.47, 3));
        EXPECT_EQ(GetIntegerVar("TEMPLATE_RESULT"), c.TemplateResult ? c.TemplateResult : -7)
            << "asked for a plain fader only";
        if (!c.Target) {
            EXPECT_TRUE(grid->ElementsList.empty());
            grid->Undo();
            EXPECT_TRUE(grid->ElementsList.empty()) << "no undo step was taken";
            continue;
        }
        ASSERT_EQ(grid->ElementsList.size(), 1u);
        TuGridElement* e = grid->ElementsList[0];
        EXPECT_EQ(e->Target(), c.Target);
        EXPECT_NEAR(e->FStartSection, 2.5, 1e-6) << "snapped";
        EXPECT_NEAR(e->FDuration, c.Length, 1e-6);
        EXPECT_EQ(e->FLine, 3);
        EXPECT_EQ(e->FaderSimpleMode, c.Simple);
        EXPECT_EQ(e->FaderSimpleObject != nullptr, c.Simple);
        if (TuFader* v = e->FaderSimpleObject) {
            // Its value fader spans the element, its value at the element's
            // right edge, and takes the place of the element's caption.
            grid->RealignAll();
            EXPECT_FLOAT_EQ(v->GetLeft() + v->GetWidth(), e->GetWidth() - e->FBorderWidth);
            EXPECT_FALSE(e->GetShowCaption());
        }
        EXPECT_NE(VisualOf(e), nullptr);
        grid->Undo();
        EXPECT_TRUE(grid->ElementsList.empty()) << "one undo step";
    }

    // An item dragged out of a list box: an element carrying its text.
    auto* list = new TuListBox(host, 0, 80, 100, 14, "scenes");
    TuItemListBoxObject item(nullptr);
    item.ListBoxParent = list;
    item.stringValue = "finale";
    TDragObject d;
    d.Payload = &item;
    ASSERT_TRUE(drop(d, 1, 0));
    ASSERT_EQ(grid->ElementsList.size(), 1u);
    EXPECT_TRUE(grid->ElementsList[0]->IsAbstract());
    EXPECT_EQ(grid->ElementsList[0]->FAbstractCaption, "finale");
    EXPECT_EQ(grid->ElementsList[0]->FAbstractSourceCaption, "scenes");

    // The grid's own visual, nothing at all and a control of an editor (a
    // settings panel's copy) are refused.
    EXPECT_FALSE(drop(dragOf(grid), 1, 1));
    EXPECT_FALSE(drop(TDragObject{}, 1, 1));
    auto& editor = ControlServices().IsEditorPanel;
    const auto savedEditor = editor;
    editor = [&](const TuComponent* AOwner) { return AOwner == host; };
    EXPECT_FALSE(drop(dragOf(sw), 1, 1));
    editor = savedEditor;
    EXPECT_EQ(grid->ElementsList.size(), 1u);
}

// A module file made for the grid and a script file become modules in the
// grid's hidden patch; a module file not made for the grid is refused.
TEST_F(GridGestureTest, DroppedModuleAndScriptFilesRunInTheGrid) {
    auto* v = dynamic_cast<TuGridPanelVisual*>(VisualOf(grid));
    ASSERT_NE(v, nullptr);
    const std::string inGrid = folder.Root + "/fade.plg", notInGrid = folder.Root + "/other.plg",
                      script = folder.Root + "/cue.fastscript";
    test::WriteFileBytes(inGrid, "[MODULE]\ncaption=fade\nID=38\nin grid=1\n");
    test::WriteFileBytes(notInGrid, "[MODULE]\ncaption=other\nID=38\n");
    test::WriteFileBytes(script, "begin\nend.\n");
    auto drop = [&](const std::string& AFile) {
        TDragObject d;
        d.Files = {AFile};
        const TPointF p(grid->SectionToX(1), grid->GetLineTop(1) + 3);
        if (!v->doAcceptDragOver(nullptr, d, p)) return false;
        v->doOnDragDrop(nullptr, d, p);
        Serve();
        return true;
    };
    EXPECT_FALSE(drop(notInGrid));
    ASSERT_TRUE(drop(inGrid));
    ASSERT_TRUE(drop(script));
    ASSERT_EQ(grid->ElementsList.size(), 2u);
    auto* m = dynamic_cast<TuModule*>(grid->ElementsList[0]->Target());
    auto* s = dynamic_cast<TuModule*>(grid->ElementsList[1]->Target());
    ASSERT_NE(m, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(m->Num, 38);
    EXPECT_EQ(s->Num, GridScriptModuleNum);
    EXPECT_EQ(m->Owner(), grid->DummyPatch);
    EXPECT_EQ(s->Owner(), grid->DummyPatch);
    EXPECT_EQ(m->GridElementParent, grid->ElementsList[0]);
    EXPECT_EQ(s->GridElementParent, nullptr);
    grid->Undo();
    EXPECT_EQ(grid->ElementsList.size(), 1u);
}

// An element that fades out after its end shows the fade in a zone right
// of it, as long as the fade (at most the grid's width), filled below the
// fade curve; its grip, shown while selected, drags the fade-out length
// from the element's end, one undo step.
TEST_F(GridGestureTest, AFadeOutPastTheEndIsDrawnAndDraggedInItsZone) {
    constexpr TAlphaColor ElementColor = 0xFFFF2020;
    TuGridElement* e = Add(1, 1, 1);
    EXPECT_EQ(e->FadeOutZone, nullptr) << "a caption does not fade out";
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    rack->SetQuickColor(ElementColor);
    e->isAbstract = false;
    e->SetTargetObject(rack);
    e->CreateSettings();
    e->FadeOutDuration = 0.5f; // seconds: 50 px
    grid->RealignAll();
    Serve();
    TuFadeOutZonePanel* z = e->FadeOutZone;
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Owner(), e);
    EXPECT_NEAR(z->GetLeft(), e->GetWidth(), 0.01);
    EXPECT_NEAR(z->GetWidth(), 50, 0.5);
    EXPECT_NEAR(z->GetHeight(), e->GetHeight(), 0.01);
    const float H = e->GetHeight();
    EXPECT_EQ(z->SplineFadeOutZone[1], TPointF(0, H));
    EXPECT_NEAR(z->SplineFadeOutZone[4].X, 25, 0.5);
    EXPECT_NEAR(z->SplineFadeOutZone[4].Y, (1 - FadeShapeValue(e->FadeOutShape, 0.5f)) * H, 0.01);

    e->SetSelected(true);
    Serve();
    TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(std::string(keep) + "fadeout.png");
    const TRectF r = z->GetAbsoluteRect();
    auto red = [&](float X, float Y) { return int((shot.Pixel(int(X), int(Y)) >> 16) & 0xFF); };
    auto green = [&](float X, float Y) { return int((shot.Pixel(int(X), int(Y)) >> 8) & 0xFF); };
    const float lowY = r.Top + H * 0.8f;
    EXPECT_GT(red(r.Left + 3, lowY) - green(r.Left + 3, lowY), 25) << "filled below the curve";
    EXPECT_LT(std::abs(red(r.Right - 10, r.Top + H * 0.3f) - red(r.Right + 10, r.Top + H * 0.3f)), 8)
        << "nothing above the curve";
    EXPECT_EQ(shot.Pixel(int(r.Right - 3), int(r.Top + 3)), claWhite) << "the grip";

    auto* v = dynamic_cast<TuFadeOutZoneVisual*>(VisualOf(z));
    ASSERT_NE(v, nullptr);
    v->MouseMove(0, 47, 3);
    EXPECT_EQ(v->ResizeState, trsFadeOut);
    v->MouseDown(TMouseButton::mbLeft, ssLeft, 47, 3);
    v->MouseMove(ssLeft, 60, 3);
    v->MouseMove(ssLeft, 75, 3);
    v->MouseUp(TMouseButton::mbLeft, 0, 75, 3);
    EXPECT_NEAR(e->FadeOutDuration, 0.75f, 1e-3);
    EXPECT_NEAR(z->GetWidth(), 75, 0.5);
    grid->Undo();
    ASSERT_EQ(grid->ElementsList.size(), 1u);
    EXPECT_NEAR(grid->ElementsList[0]->FadeOutDuration, 0.5f, 1e-6) << "one undo step";

    // A fade past the grid's end is as wide as the grid.
    e = grid->ElementsList[0];
    e->FadeOutDuration = 100;
    e->CalcFadesSplines();
    ASSERT_NE(e->FadeOutZone, nullptr);
    EXPECT_NEAR(e->FadeOutZone->GetWidth(), grid->GetWidth(), 0.01);
}

// The section an audio element starts in takes the file's length in
// seconds and the element fills it, one undo step; the stretch panel opens
// on the file, the section's length and the element's share of the file,
// and its result becomes the element's file.
TEST_F(GridGestureTest, AnAudioElementFitsItsSectionAndIsStretched) {
    const std::string wav = folder.Root + "/quarter.wav";
    test::WriteFileBytes(
        wav, test::MakeWav16(12000, 1, 48000, [](int64_t i, int32_t) { return int16_t(i % 100 * 200); }));
    TuGridElement* e = Add(1, 2.3, 0.2);
    ASSERT_TRUE(e->setAudioFile(wav));
    grid->RealignAll();
    ASSERT_TRUE(e->AdaptSectionDuration());
    TuGridSection* s = grid->Section(2);
    EXPECT_EQ(s->DurationFormat, 0);
    EXPECT_NEAR(s->Duration(), 0.25, 1e-6);
    EXPECT_EQ(s->PosDurationSample, 12000);
    EXPECT_EQ(grid->Section(3)->PosStartSample, 2 * 48000 + 12000) << "the later sections follow";
    EXPECT_NEAR(e->FStartSection, 2, 1e-9);
    EXPECT_NEAR(e->FDuration, 1, 1e-6) << "the whole file, the whole section";
    EXPECT_NEAR(e->FWaveStartPos, 0, 1e-9);
    EXPECT_NEAR(e->FWaveEndPos, 1, 1e-3);
    EXPECT_EQ(e->FStartPosSample, 2 * 48000);
    grid->Undo();
    ASSERT_EQ(grid->ElementsList.size(), 1u);
    EXPECT_NEAR(grid->Section(2)->Duration(), 1, 1e-6);
    EXPECT_NEAR(grid->ElementsList[0]->FStartSection, 2.3, 1e-9);
    Reset();

    TuGridElement* a = Add(1, 1, 0.25);
    ASSERT_TRUE(a->setAudioFile(wav));
    a->SetWaveStartPos(0.5);
    KioskPolicy.ModeNoAudio = true;
    a->Stretch();
    KioskPolicy.ModeNoAudio = false;
    EXPECT_EQ(a->AudioStretchPanel, nullptr) << "no stretching without audio";
    a->Stretch();
    TuAudioStretchPanel* p = a->AudioStretchPanel;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->filename, wav);
    EXPECT_NEAR(p->Duration, 1, 1e-6) << "the section's length";
    EXPECT_NEAR(p->AudioFileLength, 0.125, 1e-3) << "the element's half of the file";
    if (RubberBandProgramPath().empty()) GTEST_SKIP() << "no stretching program";
    p->Speed = 0.5f;
    p->Stretch();
    for (int i = 0; i < 6000 && (p->Busy() || a->WaveFileName == wav); ++i) {
        Serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(a->WaveFileName, wav);
    EXPECT_TRUE(uFileExists(a->WaveFileName));
    ASSERT_NE(a->Wave, nullptr);
    EXPECT_NEAR(double(a->Wave->NumSamplesSampleRateCorrected()), 24000, 600) << "twice as long";
    EXPECT_EQ(p->filename, a->WaveFileName) << "the panel shows the new file";
}

// An audio file dropped on a line gives the line a rack, named after it,
// whose input takes the line's channels; a line that has its rack gets no
// second one. The strip keeps the line through a save and a load, and an
// item that lost its line finds it again by its id.
TEST_F(GridGestureTest, ALineGetsARackThatTakesItsAudio) {
    auto* v = dynamic_cast<TuGridPanelVisual*>(VisualOf(grid));
    ASSERT_NE(v, nullptr);
    TuWorkspace_panel* ws = form->mainWorkspace();
    const std::string wav = folder.Root + "/pair.wav";
    test::WriteFileBytes(wav,
                         test::MakeWav16(12000, 2, 48000, [](int64_t, int32_t) { return int16_t(8000); }));
    auto drop = [&](double APos, int32_t ALine) {
        TDragObject d;
        d.Files = {wav};
        const TPointF p(grid->SectionToX(APos), grid->GetLineTop(ALine) + 3);
        ASSERT_TRUE(v->doAcceptDragOver(nullptr, d, p));
        v->doOnDragDrop(nullptr, d, p);
        Serve();
    };
    const size_t racks = ws->Racks().size();
    drop(1, 2);
    ASSERT_EQ(ws->Racks().size(), racks + 1);
    TuRack* r = ws->Racks().back();
    EXPECT_EQ(r->GetCaption(), "grid line 3");
    auto* in = dynamic_cast<TuRackInOutPanel*>(r->FirstIn());
    ASSERT_NE(in, nullptr);
    TuLineHeader* h = grid->LineHeader(2);
    ASSERT_EQ(in->Devices.size(), 1u);
    EXPECT_EQ(in->Devices[0]->srcGridHeader, h);
    EXPECT_TRUE(r->DevicesExistsByUID(h->UID()));
    EXPECT_EQ(in->GetNbVuMetersForDevices(), 2) << "the line's two channels";
    drop(3, 2);
    EXPECT_EQ(ws->Racks().size(), racks + 1) << "the line has its rack";

    // The rack template by the line's channel count: three channels ask for four.
    const std::string wav3 = folder.Root + "/three.wav";
    test::WriteFileBytes(wav3, test::MakeWav16(4800, 3, 48000, [](int64_t, int32_t) { return int16_t(0); }));
    auto& rackTemplate = GridRackTemplate();
    const auto savedTemplate = rackTemplate;
    std::vector<std::string> asked;
    rackTemplate = [&](TuGridPanel&, const std::string& AName) {
        asked.push_back(AName);
        return false;
    };
    {
        TDragObject d;
        d.Files = {wav3};
        const TPointF p(grid->SectionToX(1), grid->GetLineTop(4) + 3);
        ASSERT_TRUE(v->doAcceptDragOver(nullptr, d, p));
        v->doOnDragDrop(nullptr, d, p);
        Serve();
    }
    rackTemplate = savedTemplate;
    EXPECT_EQ(asked, std::vector<std::string>{"GRIDRACK4"});
    ASSERT_EQ(ws->Racks().size(), racks + 2) << "an empty rack without the template";
    EXPECT_EQ(ws->Racks().back()->GetCaption(), "grid line 5");

    // One block of the line reaches the strip's buses.
    ASSERT_EQ(h->NbChannels(), 2);
    for (int32_t c = 0; c < 2; ++c) {
        TEVT& e = *h->AudioOut[size_t(c)];
        e.setLen(TarvoSettings.BLOC);
        for (int32_t i = 0; i < e.Flen; ++i)
            e.Pvalue[i] = c == 0 ? 0.25f : -0.5f;
    }
    {
        // A block of the strip, kept apart from the form's engine as every block is.
        TLockedScope main(Lockers.MainAudioLock);
        in->ClearVuMeters();
        in->Process();
    }
    ASSERT_GE(in->BusCount(), 2);
    EXPECT_NEAR(in->VuMeters[0]->EVT->Pvalue[0], 0.25f, 1e-6);
    EXPECT_NEAR(in->VuMeters[1]->EVT->Pvalue[0], -0.5f, 1e-6);

    // Saved and loaded, the item takes the same line; unbound, it waits for it by id.
    TuMemIniFile ini("");
    in->SaveData(ini, "S");
    EXPECT_EQ(ini.ReadInteger("S", "SLH0", -9), 2);
    in->ClearDevices();
    ASSERT_TRUE(in->LoadStrip(ini, "S"));
    ASSERT_EQ(in->Devices.size(), 1u);
    EXPECT_EQ(in->Devices[0]->srcGridHeader, h);
    r->CleanGridLineHeader(h);
    EXPECT_EQ(in->Devices[0]->srcGridHeader, nullptr);
    in->SaveData(ini, "S");
    EXPECT_EQ(ini.ReadInteger("S", "SLHID0", 0), h->UID()) << "still the line's item";
    grid->doUpdateRackIO();
    EXPECT_EQ(in->Devices[0]->srcGridHeader, h);

    // A line that goes leaves no item pointing at it.
    ASSERT_TRUE(grid->DeleteLine(2, true, false));
    Serve();
    EXPECT_EQ(in->Devices[0]->srcGridHeader, nullptr);
}

} // namespace
} // namespace tarvo
