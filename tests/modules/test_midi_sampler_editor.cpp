// The MIDI sampler's range-map editor offscreen: note 60 on top with its
// label, files dropped in a layer of a row, velocity snapping to layers,
// a double click, edge drags and a body move stopped at 0, the delete
// command, and edits racing a playing bank.
#include <atomic>
#include <thread>

#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/audio/papgDrawMidiSampler.h"
#include "modules/audio/pgMIDISampler.h"
#include "platform/ui/uUiCanvas.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/FileListTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

// Layers are 16 velocities wide, and a lower edge goes to the nearest layer start with halves
// going to the even layer: 24 is 1.5 layers and becomes 32, 40 is 2.5 and also becomes 32. At
// least one layer remains: 0..5 grows to 0..15, the reversed 100..20 becomes 96..111, and 125 is
// held at the last start, 112.
TEST(MIDISamplerMap, VelocitiesSnapToWholeLayers) {
    struct TCase {
        uint8_t Min, Max, WantMin, WantMax;
    };
    for (const TCase& c :
         {TCase{0, 5, 0, 15}, TCase{125, 127, 112, 127}, TCase{24, 127, 32, 127}, TCase{40, 127, 32, 127},
          TCase{20, 127, 16, 127}, TCase{100, 20, 96, 111}, TCase{0, 127, 0, 127}}) {
        // VerifVeloRange changes its arguments in place, so it works on copies and the case stays
        // intact for the failure text.
        uint8_t lo = c.Min, hi = c.Max;
        VerifVeloRange(lo, hi);
        EXPECT_EQ(int(lo), c.WantMin) << int(c.Min) << ".." << int(c.Max);
        EXPECT_EQ(int(hi), c.WantMax) << int(c.Min) << ".." << int(c.Max);
    }
    EXPECT_EQ(MapNoteLabel(60), "c3 (60)");
    EXPECT_EQ(MapNoteLabel(0), "c-2 (0)");
}

// Fixture for the range-map panel without a window. Tests build the Visual object of a panel or
// rectangle, call its mouse and drop handlers directly, and then read the resulting ranges from
// the sampler's elements. RowY and LayerX turn a note and a layer into pixels inside the panel.
class MIDISamplerEditor : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        uitest::EnsureApp();
        InitVector(false);
        SetEngineFormat(48000.0, 64);
        ASSERT_TRUE(Dir.Made());
        S = dynamic_cast<TpgAudio_Sampler_MIDI*>(MakeNum(406, 2));
        ASSERT_NE(S, nullptr);
        Ed = S->MIDISamplerPanel;
        ASSERT_NE(Ed, nullptr);
        // The width is a 50 pixel label column plus eight layers of 50. The height leaves 550
        // pixels for rows of 14 below the first 150. The pixel numbers in the tests depend on
        // these bounds.
        Ed->SetBoundsFast(0, 0, 450, 700); // layers of 50 pixels from x = 50
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    std::string File(const std::string& Name) {
        const std::string p = Dir.Docs + "/" + Name;
        WriteWav(p, 4800, 48000, 1, 8000);
        return p;
    }
    // Gives the range as a vector of ints, so one comparison covers all four limits and a failure
    // prints them as numbers.
    static std::vector<int> R(TMIDI_Sampler_Element* e) {
        const TRangeBytes r = e->Range();
        return {r.NoteMin, r.NoteMax, r.VeloMin, r.VeloMax};
    }
    // Aims at the middle of a 14 pixel row, so rounding at a row border cannot pick the neighbour.
    // LayerX does the same across a layer: layer 3 gives 50 + 150 + 25 = 225.
    float RowY(int32_t Note) const { return Ed->NoteToY(Note) + 7; }
    static float LayerX(int32_t Layer) { return 50 + 50 * Layer + 25; }
    static void Serve() {
        for (int i = 0; i < 3; ++i)
            ProcessMessagesQueue(qtMain);
    }

    TTempDocuments Dir{"midisamplermap"};
    TpgAudio_Sampler_MIDI* S = nullptr;
    TuMIDISamplerPanel* Ed = nullptr;
};

TEST_F(MIDISamplerEditor, ShowsNote60OnTopAndScrollsNoFurtherThanTheEnds) {
    EXPECT_FALSE(Ed->FVisible.IsOn());
    S->CallBack(nullptr, 0, idMSShowHide, 0);
    EXPECT_TRUE(Ed->FVisible.IsOn());
    EXPECT_EQ(Ed->startDisplayNote, 60);
    // The first row starts at y = 150 and notes descend downwards, one per 14 pixels.
    EXPECT_EQ(Ed->YtoNote(150), 60);
    EXPECT_EQ(Ed->YtoNote(150 + 14), 59);
    TuMIDISamplerPanelVisual v(*Ed);
    Ed->FCurrentOpacity = 1; // as its painting sets it
    // The palette is global. Two known greys replace the key colours for this drawing, so the
    // comparison does not depend on the current theme, and the old ones are put back afterwards.
    const TAlphaColor w = PaletteColors[size_t(clg6)], b = PaletteColors[size_t(clg3)];
    PaletteColors[size_t(clg6)] = 0xFFE0E0E0;
    PaletteColors[size_t(clg3)] = 0xFF303030;
    TUiBitmap bmp(450, 700);
    bmp.Clear(claBlack);
    TCanvas& c = bmp.Canvas();
    ASSERT_TRUE(c.BeginScene());
    v.DrawBasics(c);
    c.EndScene();
    PaletteColors[size_t(clg6)] = w;
    PaletteColors[size_t(clg3)] = b;
    // The labels column: note 59 (white) below the top row, 58 (black) below it.
    const uitest::Rgba white = uitest::At(bmp, 45, 150 + 14 + 6), black = uitest::At(bmp, 45, 150 + 28 + 6);
    // Plain fills of the two greys would sum to 672 and 144, so a margin of 60 leaves ample room
    // for blending.
    EXPECT_GT(white.R + white.G + white.B, black.R + black.G + black.B + 60);
    // A range wholly above the top row is hidden.
    S->addSample("", 70, 70, 0, 127);
    EXPECT_FALSE(Ed->Rectangles().back()->FVisible.IsOn());
    Ed->ScrollTo(75);
    EXPECT_TRUE(Ed->Rectangles().back()->FVisible.IsOn());
    // With 75 on top, note 70 is five rows down: 150 + 70 = 220.
    EXPECT_EQ(Ed->Rectangles().back()->FTop, 150 + 14 * 5);
    Ed->ScrollTo(500);
    EXPECT_EQ(Ed->startDisplayNote, 127);
    Ed->ScrollTo(-50);
    EXPECT_EQ(Ed->startDisplayNote, Ed->getMinStartDisplayNote());
    EXPECT_EQ(Ed->startDisplayNote, 38); // (700 - 150) / 14 rounds to 39 rows
}

TEST_F(MIDISamplerEditor, DropsAndDoubleClicksMakeElementsInTheirLayer) {
    TuMIDISamplerPanelVisual v(*Ed);
    TDragObject drop;
    // This file is never created: the refusal has to come from its name alone.
    drop.Files = {Dir.Docs + "/notes.txt"};
    EXPECT_FALSE(v.doAcceptDragOver(nullptr, drop, {}));
    drop.Files = {File("kick.wav")};
    EXPECT_TRUE(v.doAcceptDragOver(nullptr, drop, {}));
    v.doOnDragDrop(nullptr, drop, TPointF(LayerX(3), RowY(48)));
    ASSERT_EQ(S->ElementCount(), 1);
    // A first sound plays on every key and velocity, rooted where it was dropped.
    EXPECT_EQ(R(S->Element(0)), std::vector<int>({0, 127, 0, 127}));
    EXPECT_EQ(S->Element(0)->RootKey(), 48);
    EXPECT_EQ(S->Element(0)->FilesList->Count(), 1);

    // A double click makes an element with no sound on the clicked key. Layer 1 starts at velocity
    // 16, and the range runs from there to the top.
    v.MouseDown(TMouseButton::mbLeft, ssDouble, LayerX(1), RowY(50));
    ASSERT_EQ(S->ElementCount(), 2);
    EXPECT_EQ(R(S->Element(1)), std::vector<int>({50, 50, 16, 127}));
    EXPECT_EQ(S->Element(1)->FilesList->Count(), 0);

    // The display panel in the patch takes sounds, rooted on c3, and banks.
    auto* display = dynamic_cast<TuMIDISamplerDisplayPanel*>(S->DisplayPanel());
    ASSERT_NE(display, nullptr);
    auto* target = dynamic_cast<TuBankDropTarget*>(display->DropTarget);
    ASSERT_NE(target, nullptr);
    TuBankDropTargetVisual dv(*target);
    drop.Files = {Dir.Docs + "/notes.txt"};
    EXPECT_FALSE(dv.doAcceptDragOver(nullptr, drop, {}));
    drop.Files = {File("kick.wav")};
    EXPECT_TRUE(dv.doAcceptDragOver(nullptr, drop, {}));
    // The display panel has no map to aim at, so the position is ignored and key 60 at full
    // velocity is used. The bank already holds elements, so the sound gets a single key and not
    // the whole keyboard.
    dv.doOnDragDrop(nullptr, drop, {});
    ASSERT_EQ(S->ElementCount(), 3);
    EXPECT_EQ(R(S->Element(2)), std::vector<int>({60, 60, 0, 127}));
    EXPECT_EQ(S->Element(2)->RootKey(), 60);
    // A dropped bank replaces the bank.
    const std::string bank = Dir.Docs + "/two.samplerbank";
    ASSERT_TRUE(S->SaveName(bank));
    // A fourth element is added after saving, so a count of 3 after the drop shows replacement and
    // not appending.
    S->addSample("", 60, 60, 0, 127);
    drop.Files = {bank};
    EXPECT_TRUE(v.doAcceptDragOver(nullptr, drop, {}));
    v.doOnDragDrop(nullptr, drop, {});
    EXPECT_EQ(S->ElementCount(), 3);
    EXPECT_EQ(Ed->Rectangles().size(), 3u);
    S->addSample("", 60, 60, 0, 127);
    EXPECT_TRUE(dv.doAcceptDragOver(nullptr, drop, {}));
    dv.doOnDragDrop(nullptr, drop, {});
    EXPECT_EQ(S->ElementCount(), 3);
}

TEST_F(MIDISamplerEditor, EdgeDragsSnapOnReleaseAndABodyMoveStopsAt0) {
    TMIDI_Sampler_Element* e = S->addSample("", 40, 44, 0, 127);
    TuRangeElement* r = Ed->Rectangles().back();
    TuRangeElementVisual v(*r);
    // The right edge dragged to velocity 5: one layer.
    const float mid = r->GetHeight() / 2;
    // Two pixels inside the right border is within the grip zone of that edge.
    v.MouseDown(TMouseButton::mbLeft, 0, r->FWidth - 2, mid);
    EXPECT_EQ(r->SelectionState, TRangeGrip::Right);
    // Mouse positions are relative to the rectangle, so its left side is subtracted. While
    // dragging, the raw velocity 5 is stored; MouseUp snaps it to the layer end 15.
    v.MouseMove(ssLeft, Ed->VelotoX(5) + 1 - r->FLeft, mid);
    EXPECT_EQ(e->Range().VeloMax, 5);
    v.MouseUp(TMouseButton::mbLeft, 0, 0, mid);
    EXPECT_EQ(R(e), std::vector<int>({40, 44, 0, 15}));
    // The left edge dragged to 125: the top layer.
    e->SetRange(40, 44, 0, 127);
    // SetRange changes the element but the rectangle must be laid out again, or the next press
    // would be tested against its old edges.
    Ed->UpdateElementPosition();
    v.MouseDown(TMouseButton::mbLeft, 0, 2, mid);
    EXPECT_EQ(r->SelectionState, TRangeGrip::Left);
    v.MouseMove(ssLeft, Ed->VelotoX(125) + 1 - r->FLeft, mid);
    v.MouseUp(TMouseButton::mbLeft, 0, 0, mid);
    EXPECT_EQ(R(e), std::vector<int>({40, 44, 112, 127}));
    // The top edge up by two rows.
    v.MouseDown(TMouseButton::mbLeft, 0, r->FWidth / 2, 1);
    EXPECT_EQ(r->SelectionState, TRangeGrip::Top);
    // Rows are 14 pixels high, so 28 pixels up raise the top note by two, from 44 to 46.
    v.MouseMove(ssLeft, r->FWidth / 2, 1 - 28);
    v.MouseUp(TMouseButton::mbLeft, 0, 0, 0);
    EXPECT_EQ(R(e), std::vector<int>({40, 46, 112, 127}));
    // The body dragged far down and left: stopped at note 0, its size kept.
    e->SetRange(40, 44, 32, 63);
    Ed->ScrollTo(44);
    v.MouseDown(TMouseButton::mbLeft, 0, r->FWidth / 2, mid);
    EXPECT_EQ(r->SelectionState, TRangeGrip::Body);
    // The move goes far past both ends. It is limited as a whole, not edge by edge: five notes and
    // 32 velocities before, 0..4 and 0..31 after. The release then has nothing left to snap.
    v.MouseMove(ssLeft, r->FWidth / 2 - 1000, mid + 14 * 100);
    EXPECT_EQ(R(e), std::vector<int>({0, 4, 0, 31}));
    v.MouseUp(TMouseButton::mbLeft, 0, 0, 0);
    EXPECT_EQ(R(e), std::vector<int>({0, 4, 0, 31}));
}

TEST_F(MIDISamplerEditor, TheDeleteCommandRemovesTheElementAndItsVoices) {
    S->addSample(File("a.wav"), 60, 60, 0, 127);
    TMIDI_Sampler_Element* b = S->addSample(File("b.wav"), 62, 62, 0, 127);
    TEVT& midi = *S->MIDIIn->EVT;
    midi.setLen(1);
    // Note 62 starts a voice on the element about to be deleted; the check for one such voice
    // makes sure the test really covers that case.
    midi.SetMIDIArrayValue(0, TMIDI{0, 0x90, 62, 100});
    S->Process();
    midi.setLen(0);
    int32_t playing = 0;
    for (int32_t i = 0; i < S->VoiceCount(); ++i)
        playing += S->Voice(i)->source == b ? 1 : 0;
    ASSERT_EQ(playing, 1);
    Ed->Rectangles().back()->CallBack(nullptr, 0, idRangeDelete, 0);
    // The counts are read after the main queue has run, so that removal work posted by the command
    // is finished.
    Serve();
    ASSERT_EQ(S->ElementCount(), 1);
    EXPECT_EQ(Ed->Rectangles().size(), 1u);
    // A voice that kept its source would point at a deleted element, and the Process call below
    // would read it.
    for (int32_t i = 0; i < S->VoiceCount(); ++i)
        EXPECT_EQ(S->Voice(i)->source, nullptr);
    S->Process();
    // Clearing takes every rectangle.
    EXPECT_TRUE(S->ClearBank(true));
    EXPECT_TRUE(Ed->Rectangles().empty());
}

TEST_F(MIDISamplerEditor, EditsRaceAPlayingBank) {
    for (int32_t k = 0; k < 4; ++k)
        S->addSample(File("k" + std::to_string(k) + ".wav"), uint8_t(40 + 4 * k), uint8_t(43 + 4 * k), 0,
                     127);
    std::atomic<bool> done{false};
    // This thread alone writes the MIDI input and calls Process while the main thread edits
    // ranges, so the bank is what the two share.
    std::thread audio([&] {
        TEVT& midi = *S->MIDIIn->EVT;
        for (int b = 0; b < 400; ++b) {
            midi.setLen(2);
            midi.SetMIDIArrayValue(0, TMIDI{0, 0x90, uint8_t(40 + b % 16), 100});
            // The note off trails by eight blocks: at b = 8 it ends note 40, started at b = 0.
            // Notes 40 to 55 keep several voices busy across all four zones.
            midi.SetMIDIArrayValue(1, TMIDI{0, 0x80, uint8_t(40 + (b + 8) % 16), 0});
            S->Process();
        }
        done = true;
    });
    TuRangeElement* r = Ed->Rectangles().front();
    TuRangeElementVisual v(*r);
    // Stops when the audio thread is done or after 2000 edits, whichever comes first.
    for (int i = 0; !done && i < 2000; ++i) {
        v.MouseDown(TMouseButton::mbLeft, 0, r->FWidth / 2, r->GetHeight() / 2);
        v.MouseMove(ssLeft, r->FWidth / 2 + float(i % 7) * 10, r->GetHeight() / 2 + float(i % 5) * 14);
        v.MouseUp(TMouseButton::mbLeft, 0, 0, 0);
    }
    audio.join();
    // Read after the join. Where the range ends up depends on how many edits ran, so only its
    // limits can be checked.
    const TRangeBytes g = S->Element(0)->Range();
    EXPECT_LE(g.NoteMax, 127);
    EXPECT_LE(g.VeloMax, 127);
}

} // namespace
} // namespace tarvo::testing
