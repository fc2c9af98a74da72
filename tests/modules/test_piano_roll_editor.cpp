// The piano-roll pattern panel on an offscreen window: keys, notes, the
// selected note, velocity bars and the cursor where the view puts them, and
// the mouse: create and delete by double click, move with snap, transpose,
// resize, velocities, controller-lane points, rubber-band selection and undo.
#include <array>
#include <fstream>

#include "controls/standard/uListbox.h"
#include "controls/visual/uHintManager.h"
#include "core/model/uColors.h"
#include "core/model/uMIDIText.h"
#include "modules/midi/pgMIDIOperators.h"
#include "modules/midi/pgPianoRoll.h"
#include "modules/midi/uPianoRollMainPanel.h"
#include "modules/midi/uPianoRollPanel.h"
#include "tests/engine/PanelTestSupport.h"
#include "tests/modules/MIDITestSupport.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

constexpr TAlphaColor Notes = 0xFF2060E0, Selected = 0xFFE02020, Cursor = 0xFF00C000, White = 0xFFFFFFFF,
                      Black = 0xFF000000, Data = 0xFFFF8800;

class PianoRollEditor : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        for (size_t i = 0; i < Saved.size(); ++i)
            Saved[i] = PaletteColors[i].load();
        for (auto [c, v] : std::initializer_list<std::pair<TColorSet, TAlphaColor>>{{clMIDIFlow, Notes},
                                                                                    {clSelected, Selected},
                                                                                    {clCursor, Cursor},
                                                                                    {clWhite, White},
                                                                                    {clg0, Black},
                                                                                    {clDataFlow, Data},
                                                                                    {clg3, 0xFF303030}})
            PaletteColors[c] = v;
        for (const TModuleKind& k : MIDIOperatorKinds())
            if (k.Num == 275) M = dynamic_cast<TpgMIDI_Piano_Roll*>(k.Create(Patch, 0, 0, 2, -1));
        ASSERT_NE(M, nullptr);
        // The pattern shown over the whole window: 8 beats of 43.5 pixels from x 50,
        // rows of 14 pixels from note 36 upwards above y 238, the lane below.
        P = new TuPianoRollPanel(Host, 0, 0, 400, 300);
        P->Editor = M->Editor;
        P->FModuleParent = M;
        P->SetNbDisplayedBeat(8);
        P->SetVisible(true);
        P->SetEditEnabled(true);
        L(M->Editor->Quantize)->setItemIndex(5); // 1/16
        Serve();
    }
    void TearDown() override {
        PanelTest::TearDown();
        for (size_t i = 0; i < Saved.size(); ++i)
            PaletteColors[i] = Saved[i];
    }
    static TuListBox* L(TuListBox* B) { return B; }
    static float X(float Beat) { return 50 + Beat * 43.5f; }
    static float Y(int Note) { return 238 - 14.0f * float(Note - 36) - 7; }
    void Add(float Beat, float Dur, int Note, int Velo = 100, bool Sel = false) {
        P->MIDIfile.addEventDS(Beat, Dur, 0x90, uint8_t(Note), uint8_t(Velo), 1, Sel);
        P->MIDIfile.DS2RT(true);
        P->RetreiveSelection();
        P->uFullPaint();
    }
    const TEventTokenDS& Ev(size_t i) const { return P->MIDIfile.EventsDS.at(i); }
    void Hover(float Xp, float Yp) {
        UiSynth::MouseMove(F(), {Xp, Yp});
        Serve();
    }

    std::array<TAlphaColor, ColorSetCount> Saved{};
    TpgMIDI_Piano_Roll* M = nullptr;
    TuPianoRollPanel* P = nullptr;
};

TEST_F(PianoRollEditor, PaintsKeysNotesVelocitiesAndTheCursor) {
    EXPECT_EQ(P->PianoRollBottom, 238);
    EXPECT_EQ(P->NbDisplayedNote, 15);
    Add(1, 2, 40, 100);
    Add(4, 1, 44, 64, true);
    P->setCursorPos(6);
    const auto b = Shot();
    EXPECT_TRUE(Near(White, At(*b, 10, int(Y(36)))));            // C: a white key
    EXPECT_TRUE(Near(Black, At(*b, 10, int(Y(37)))));            // C#: a black key
    EXPECT_TRUE(Near(Notes, At(*b, int(X(2)), int(Y(40)))));     // inside the note
    EXPECT_FALSE(Near(Notes, At(*b, int(X(3.5f)), int(Y(40))))); // after its end
    EXPECT_FALSE(Near(Notes, At(*b, int(X(2)), int(Y(41)))));    // the row above
    EXPECT_TRUE(Near(Selected, At(*b, int(X(4.5f)), int(Y(44)))));
    EXPECT_TRUE(Near(Notes, At(*b, int(X(1)) + 2, 290)));  // velocity 100 of 127: a tall bar
    EXPECT_FALSE(Near(Notes, At(*b, int(X(1)) + 2, 245))); // above its top
    EXPECT_TRUE(Near(Cursor, At(*b, int(X(6)), 150)));
}

TEST_F(PianoRollEditor, DoubleClicksCreateOnTheGridAndDelete) {
    Hover(X(3.3f), Y(38));
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, {X(3.3f), Y(38)});
    Serve();
    ASSERT_EQ(P->MIDIfile.EventsDS.size(), 1u);
    EXPECT_FLOAT_EQ(Ev(0).beat, 3.25f); // snapped to sixteenths
    EXPECT_FLOAT_EQ(Ev(0).duration, 1);
    EXPECT_EQ(Ev(0).midi.Data1, 38);
    EXPECT_TRUE(Ev(0).selected);
    Hover(X(3.75f), Y(38));
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, {X(3.75f), Y(38)});
    Serve();
    EXPECT_TRUE(P->MIDIfile.EventsDS.empty());
}

TEST_F(PianoRollEditor, DragsMoveWithSnapTransposeAndResize) {
    Add(1.1f, 1, 50);
    Add(3, 1, 52);
    P->SelectAll();
    // 0.1 beat right: the earliest note lands on 1.25, both move by 0.15.
    Drag({X(1.5f), Y(50)}, {{X(1.5f) + 4.35f, Y(50)}});
    EXPECT_NEAR(Ev(0).beat, 1.25f, 1e-5);
    EXPECT_NEAR(Ev(1).beat, 3.15f, 1e-5);
    // 2.5 rows down: two semitones lower.
    Drag({X(1.6f), Y(50)}, {{X(1.6f), Y(50) + 35}});
    EXPECT_EQ(Ev(0).midi.Data1, 48);
    EXPECT_EQ(Ev(1).midi.Data1, 50);
    // A single note stretched at its right end by one beat.
    P->ClearSelectedNotes(false);
    const float right = X(Ev(1).beat + 1);
    Hover(right, Y(50));
    Drag({right, Y(50)}, {{right + 43.5f, Y(50)}});
    EXPECT_NEAR(Ev(1).duration, 2, 1e-5);
    EXPECT_NEAR(Ev(1).beat, 3.15f, 1e-5);
    // Undo puts the last gesture back.
    Serve();
    P->Undo();
    EXPECT_NEAR(Ev(1).duration, 1, 1e-5);
}

TEST_F(PianoRollEditor, ANoteNearTheBottomCannotMoveBelowNoteZero) {
    P->setNoteBase(0);
    Add(1, 1, 1);
    P->SelectAll();
    const float y = 238 - 14.0f * 1 - 7;
    Drag({X(1.5f), y}, {{X(1.5f), y + 28}});
    EXPECT_EQ(Ev(0).midi.Data1, 1);
}

TEST_F(PianoRollEditor, TheLowerLaneSetsVelocitiesAndPaintsControllerPoints) {
    Add(1, 1, 40, 100);
    Add(2, 1, 41, 100);
    // Mode 0: the drag crosses the first note's bar at a quarter of the lane's height.
    Drag({X(1) + 1, 285}, {{X(1) + 2, 285}});
    EXPECT_EQ(Ev(0).midi.Data2, 31);
    EXPECT_EQ(Ev(1).midi.Data2, 100);
    // "CC curve 2": points of status 3 at the pointer's height.
    L(M->Editor->CCMode)->setItemIndex(3);
    Serve();
    Drag({X(5), 270}, {{X(5.5f), 270}, {X(6), 255}});
    int points = 0;
    for (const TEventTokenDS& e : P->MIDIfile.EventsDS)
        if (e.status == 3) {
            ++points;
            EXPECT_EQ(e.midi.Msg, 0xB0);
            EXPECT_GE(e.midi.Data2, 60);
        }
    EXPECT_GE(points, 2);
}

TEST_F(PianoRollEditor, AShiftDragSelectsWhatTheRubberBandTouches) {
    Add(1, 0.5f, 40);
    Add(2, 0.5f, 42);
    Add(6, 0.5f, 41);
    Hover(X(0.5f), Y(43));
    TarvoSettings.ShiftPressed = true;
    Drag({X(0.5f), Y(43)}, {{X(3), Y(39)}}, ssShift);
    TarvoSettings.ShiftPressed = false;
    EXPECT_EQ(P->SelectedEvents.size(), 2u);
    EXPECT_TRUE(Ev(0).selected);
    EXPECT_TRUE(Ev(1).selected);
    EXPECT_FALSE(Ev(2).selected);
}

TEST_F(PianoRollEditor, TheNoteUnderThePointerAndAMovedNoteShowTheirNames) {
    Add(1, 2, 40);
    Hover(X(2), Y(40));
    EXPECT_EQ(DragHintText(), NoteNumberToText(40));
    Hover(X(5), Y(40)); // beside the note
    EXPECT_EQ(DragHintText(), "");
    P->SelectAll();
    Drag({X(2), Y(40)}, {{X(2), Y(40) - 28}});
    EXPECT_EQ(Ev(0).midi.Data1, 42);
    EXPECT_EQ(DragHintText(), NoteNumberToText(42));
}

TEST_F(PianoRollEditor, AMIDIFileDroppedOnThePatternLoadsIntoAPattern) {
    TTempDocuments docs("pianoroll-editor-drop");
    ASSERT_TRUE(docs.Made());
    const std::string fn = docs.Docs + "/song.mid", txt = docs.Docs + "/song.txt";
    ASSERT_TRUE(WriteOneNoteMIDIFile(fn));
    std::ofstream(txt) << "not midi";
    TuPianoRollMainPanel& ed = *M->Editor;
    ASSERT_GE(ed.NbMIDIFiles, 2);
    UiSynth::FileDrag(F(), {X(2), Y(40)}, {txt}, true);
    Serve();
    EXPECT_TRUE(ed.IsEmptyFile(1));
    // The empty selected pattern takes the first drop, the next one the second.
    for (int32_t into : {1, 2}) {
        EXPECT_TRUE(UiSynth::FileDrag(F(), {X(2), Y(40)}, {fn}, true));
        Serve();
        EXPECT_EQ(ed.SelectedFile, into);
        EXPECT_EQ(ed.PianoRollPanel[size_t(into)]->MIDIfile.EventsDS.size(), 1u);
    }
}

} // namespace
} // namespace tarvo::testing
