// The oscilloscope trace panel: queueing and counts, the ring hand-over
// between the main thread and the queueing thread, the selection and marker
// rules, saved markers, quick colours and settings lines; the offscreen
// picture of traces, fill, loop section, markers and readouts; the mouse
// (selection drag and its vertical zoom, cursor click, marker double clicks).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

class OscilloscopePanel : public PanelTest {
  protected:
    // A panel of the player at (20, 20): 200 x 100 working pixels inside a
    // 2-pixel border, no header, white, locked and edit-enabled.
    TuOscilloscopePanel* Scope(int32_t N = 1) {
        auto* p = new TuOscilloscopePanel(Host, 20, 20, 204, 104, N);
        p->FModuleParent = Player;
        p->SetShowHeader(false);
        p->SetBorderWidth(2);
        p->SetBackColor(claWhite);
        p->SetEditEnabled(true);
        p->SetVisible(true);
        p->ShowCursor = 0;
        return p;
    }
    static TPointF In(float x, float y) { return {20 + x, 20 + y}; }
    int Changes() const { return Player->Changes(); }
    // Pixels of window region [x0, x1) x [y0, y1) darker than light grey
    // (antialiased one-pixel lines included).
    static int Dark(const TUiBitmap& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(b, x, y).R < 200 && At(b, x, y).G < 200 && At(b, x, y).B < 200;
        return n;
    }
};

TEST_F(OscilloscopePanel, QueueingCountsFromMinusOneAndDropsEqualBounds) {
    TuOscilloscopePanel* p = Scope(2);
    EXPECT_EQ(p->GetQueueCount(1), -1);
    for (float v : {0.0f, 1.0f, -1.0f})
        p->QueueBuffer(1, v, -1, 1);
    EXPECT_EQ(p->GetQueueCount(1), 2);
    TScopeBuffer* b = p->Buffer(1);
    // 1 at the bottom, max at the top; the newest entry just before the write position.
    EXPECT_FLOAT_EQ(b->GetDataAtPos(b->WritePos() - 1), 1.0f);
    EXPECT_FLOAT_EQ(b->GetDataAtPos(b->WritePos() - 2), 0.0f);
    EXPECT_FLOAT_EQ(b->GetDataAtPos(b->WritePos() - 3), 0.5f);
    const int32_t w = b->WritePos();
    p->QueueBuffer(1, 5, 5, 5);
    EXPECT_EQ(p->GetQueueCount(1), 2);
    EXPECT_EQ(b->WritePos(), w);
    // Values outside the range are kept as they are (the painting clamps).
    p->QueueBuffer(2, 3, -1, 1);
    EXPECT_FLOAT_EQ(p->Buffer(2)->GetDataAtPos(p->Buffer(2)->WritePos() - 1), -1.0f);
    // A channel the panel does not have is ignored.
    p->QueueBuffer(3, 0, -1, 1);
    p->QueueBuffer(0, 0, -1, 1);
}

TEST_F(OscilloscopePanel, NewRingsAreTakenOverByTheQueueingSideAndFreedOnTheMainThread) {
    TuOscilloscopePanel* p = Scope(1);
    TScopeBuffer* old = p->Buffer(1);
    EXPECT_EQ(old->Size(), OscilloscopeInitialBufferSize);
    p->SetBuffersSize(1, 375);
    EXPECT_EQ(p->Buffer(1), old); // nothing changes before the next block
    // While the painting holds the lock the ring stays; the next try takes it.
    std::atomic<bool> held{false}, release{false};
    std::thread painter([&] {
        Lock(p->theLock, p);
        held = true;
        while (!release)
            std::this_thread::yield();
        UnLock(p->theLock);
    });
    while (!held)
        std::this_thread::yield();
    EXPECT_FALSE(p->ApplyBuffersSize());
    EXPECT_FALSE(p->ResizeBufferFromQueue(1, 10));
    release = true;
    painter.join();
    EXPECT_TRUE(p->ApplyBuffersSize());
    EXPECT_EQ(p->Buffer(1)->Size(), 375);
    // A ring resized in place keeps within its room.
    p->SetBuffersSize(1, 100, 1000);
    Serve(); // frees the ring given back
    EXPECT_TRUE(p->ApplyBuffersSize());
    EXPECT_TRUE(p->ResizeBufferFromQueue(1, 1000));
    EXPECT_EQ(p->Buffer(1)->Size(), 1000);
    EXPECT_FALSE(p->ResizeBufferFromQueue(1, 1001));
    EXPECT_EQ(p->Buffer(1)->Size(), 1000);
    // Entries older than a short ring read its first entry.
    p->ResizeBufferFromQueue(1, 4);
    for (float v : {0.0f, 0.5f})
        p->QueueBuffer(1, v, 0, 1);
    EXPECT_FLOAT_EQ(p->Buffer(1)->GetDataAtPos(-10), 1.0f);
}

// A main-thread resize racing audio-rate queueing (run under TSan in the sanitizer series).
TEST_F(OscilloscopePanel, ResizesRaceAudioRateQueueingSafely) {
    TuOscilloscopePanel* p = Scope(2);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        int32_t n = 0;
        while (!stop) {
            p->ApplyBuffersSize();
            for (int32_t j = 0; j < 64; ++j, ++n)
                for (int32_t c = 1; c <= 2; ++c) {
                    p->QueueBuffer(c, float(n % 100) / 100, 0, 1);
                    p->CapQueueCount(c, 300);
                }
        }
    });
    for (int32_t i = 0; i < 200; ++i) {
        p->SetBuffersSize(1 + i % 2, 50 + (i * 37) % 400);
        if (i % 40 == 0) Shot(); // paints while the rings change
        Drain(qtMain);
    }
    stop = true;
    audio.join();
    p->ApplyBuffersSize();
    Serve();
    EXPECT_LE(p->GetQueueCount(1), 300);
}

TEST_F(OscilloscopePanel, SelectionAndMarkerRules) {
    TuOscilloscopePanel* p = Scope();
    p->setEndPos(0.5f, false, false);
    Serve();
    int before = Changes();
    p->setStartPos(0.8f, true, false); // not below the end
    EXPECT_EQ(p->StartPos, 0.0f);
    p->setEndPos(-3, true, false); // clamped to 0, not above the start
    EXPECT_EQ(p->EndPos, 0.5f);
    Serve();
    EXPECT_EQ(Changes(), before);
    p->setStartPos(0.25f, true, false);
    Serve();
    EXPECT_EQ(Changes(), before + 1);
    // Automation playback sets both ends.
    p->SetRecordedValue(0.1f, 0.9f, 0);
    EXPECT_EQ(p->StartPos, 0.1f);
    EXPECT_EQ(p->EndPos, 0.9f);

    // Markers: at most 511; an insert stays last until the next sorting.
    p->SetNumMarkers(510);
    p->InsertNewMarker(0.3f);
    EXPECT_EQ(p->LengthMarkers, 511);
    p->InsertNewMarker(0.4f);
    EXPECT_EQ(p->LengthMarkers, 511);
    p->SetNumMarkers(2);
    p->SetMarkerPos(0, 0.6f, false);
    p->SetMarkerPos(1, 2, false); // clamped
    p->SetMarkerPos(7, 0.1f, false);
    p->InsertNewMarker(0.2f);
    EXPECT_EQ((std::vector<float>(p->Markers.begin(), p->Markers.end())),
              (std::vector<float>{0.6f, 1, 0.2f}));
    p->SortMarkers();
    EXPECT_EQ((std::vector<float>(p->Markers.begin(), p->Markers.end())),
              (std::vector<float>{0.2f, 0.6f, 1}));
    p->DeleteMarker(3);
    p->DeleteMarker(-1);
    p->DeleteMarker(0);
    EXPECT_EQ((std::vector<float>(p->Markers.begin(), p->Markers.end())), (std::vector<float>{0.6f, 1}));

    // Saved and loaded into a fresh panel, exactly, with a report.
    TuMemIniFile ini("");
    p->SaveData(ini, "S");
    EXPECT_EQ(ini.ReadInteger("S", "MARKERL", -1), 2);
    TuOscilloscopePanel* q = Scope();
    Serve();
    before = Changes();
    q->LoadData(ini, "S");
    Serve();
    EXPECT_EQ(q->LengthMarkers, 2);
    EXPECT_EQ(q->Markers, p->Markers);
    EXPECT_GT(Changes(), before);
}

TEST_F(OscilloscopePanel, QuickColoursSettingsAndTheRangeFaderForm) {
    TuOscilloscopePanel* p = Scope(3);
    const TAlphaColor c = 0xFF2060A0;
    p->SetQuickColor(c);
    EXPECT_EQ(p->PixelColor[0], c);
    EXPECT_EQ(p->PixelColor[1], ShiftColorHue(c, 1.0f / 8));
    EXPECT_EQ(p->PixelColor[2], ShiftColorHue(c, 2.0f / 8));
    EXPECT_LE(p->LoopColor >> 24, 0x66u);
    EXPECT_EQ(p->CursorColor, LighterColor(c));
    EXPECT_EQ(p->GetSettingsExtension(), "tuoscilloscopepanel");

    auto lines = [](TuOscilloscopePanel* q) {
        q->ClearSettings();
        q->CreateSettings();
        std::vector<std::string> v;
        for (const TSettingsType& s : q->Settings)
            v.push_back(s.SavedName);
        return v;
    };
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    auto pos = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) - v.begin();
    };
    std::vector<std::string> v = lines(p);
    EXPECT_TRUE(has(v, "pixel color 3"));
    EXPECT_TRUE(has(v, "mode fill 3"));
    EXPECT_FALSE(has(v, "show loop"));
    EXPECT_FALSE(has(v, "show markers"));

    TuOscilloscopePanel* f = Scope(1);
    f->IsRangeFader = LongBoolTrue;
    const TAlphaColor before = f->PixelColor[0];
    f->SetQuickColor(c);
    EXPECT_EQ(f->PixelColor[0], before);
    EXPECT_LE(f->LoopColor >> 24, 0x88u);
    EXPECT_EQ(f->GetSettingsExtension(), "turangefader");
    v = lines(f);
    EXPECT_FALSE(has(v, "pixel color 1"));
    EXPECT_FALSE(has(v, "pixel size"));
    EXPECT_FALSE(has(v, "loop selector"));
    f->CanShowLoop = f->AllowMarkers = LongBoolTrue;
    v = lines(f);
    EXPECT_LT(pos(v, "loop selector"), pos(v, "markers"));
    EXPECT_LT(pos(v, "markers"), pos(v, "grid"));
    EXPECT_LT(pos(v, "grid"), pos(v, "cursor"));
    f->IsRangeFader = 0;
    f->IsWaveDisplay = LongBoolTrue;
    EXPECT_EQ(f->GetSettingsExtension(), "tuwavedisplay");
}

TEST_F(OscilloscopePanel, PaintsTracesFillLoopSectionAndMarkers) {
    TuOscilloscopePanel* p = Scope(2);
    p->PixelColor[0] = 0xFFFF0000; // red line on top
    p->PixelColor[1] = 0xFF0000FF; // blue fill below it
    p->PixelSize = 2;
    p->FillMode[1] = LongBoolTrue;
    p->FillOpacity = 1;
    for (int i = 0; i < 11; ++i) {
        p->QueueBuffer(1, 0.5f, -1, 1); // 0.25 down the trace area
        p->QueueBuffer(2, 1.0f, 0, 2);  // half way down
    }
    auto b = Shot();
    // y = top + border + entry × working height (panel pixels).
    const int red = 20 + 2 + 2 + 25, half = 20 + 2 + 2 + 50;
    EXPECT_GT(At(*b, 100, red).R, 200);
    EXPECT_LT(At(*b, 100, red).B, 100);
    EXPECT_GT(At(*b, 100, half + 20).B, 200); // filled down to the bottom
    EXPECT_LT(At(*b, 100, half + 20).R, 60);
    EXPECT_GT(At(*b, 100, half - 15).R, 200); // white above the fill
    EXPECT_GT(At(*b, 100, half - 15).B, 200);
    // The newest entry is one step left of the right edge: the area past it stays empty.
    EXPECT_GT(At(*b, 20 + 2 + 199, red).G, 200);

    // Loop section: the outside shaded, the inside not.
    p->ShowLoop = LongBoolTrue;
    p->LoopColor = 0xFF00C000;
    p->setStartPos(0.5f, false, false);
    p->setEndPos(0.75f, false, false);
    b = Shot();
    EXPECT_GT(At(*b, 20 + 2 + 30, 40).G, 150);
    EXPECT_LT(At(*b, 20 + 2 + 30, 40).R, 100);
    EXPECT_GT(At(*b, 20 + 2 + 125, 40).R, 200); // inside: white
    EXPECT_GT(At(*b, 20 + 2 + 180, 40).G, 150);
    EXPECT_LT(At(*b, 20 + 2 + 180, 40).R, 100);
    p->DrawInvertedSelection = LongBoolTrue;
    b = Shot();
    EXPECT_GT(At(*b, 20 + 2 + 30, 40).R, 200);
    EXPECT_LT(At(*b, 20 + 2 + 125, 40).R, 100);

    // Markers: a line and its number in the bottom strip.
    p->ShowLoop = 0;
    p->AllowMarkers = p->ShowMarkers = LongBoolTrue;
    p->MarkerColor = claBlack;
    p->InsertNewMarker(0.25f);
    b = Shot();
    EXPECT_GT(Dark(*b, 20 + 2 + 49, 40, 20 + 2 + 52, 45), 0);
    EXPECT_EQ(Dark(*b, 20 + 2 + 60, 40, 20 + 2 + 80, 45), 0);
    EXPECT_GT(Dark(*b, 20 + 2 + 51, 122 - int(p->MarkerHeight), 20 + 2 + 51 + int(p->MarkerWidth), 122), 0);
}

TEST_F(OscilloscopePanel, CursorLayerAndReadoutsWhileDragging) {
    TuOscilloscopePanel* p = Scope();
    p->ShowCursor = LongBoolTrue;
    p->CursorColor = claBlack;
    p->CursorWidth = 2;
    p->setCursorPos(0.5f, false);
    auto b = Shot();
    EXPECT_GT(Dark(*b, 20 + 2 + 99, 60, 20 + 2 + 101, 62), 0);
    EXPECT_EQ(Dark(*b, 20 + 1, 60, 20 + 3, 62), 0);
    // With an empty selection the cursor sits at the left edge.
    p->StartPos = p->EndPos = 0.5f;
    b = Shot();
    EXPECT_EQ(Dark(*b, 20 + 2 + 99, 60, 20 + 2 + 101, 62), 0);
    EXPECT_GT(Dark(*b, 20 + 1, 60, 20 + 3, 62), 0);
    p->StartPos = 0;
    p->EndPos = 1;

    // A press on the cursor band moves it and tells the module.
    Serve();
    int before = Changes();
    Click(In(52, 10));
    EXPECT_NEAR(p->FCursorPos, 0.25f, 0.01);
    EXPECT_NEAR(p->RequestCursorPos, 0.25f, 0.01);
    EXPECT_GT(Changes(), before);

    // The start and end readouts show while a loop edge is dragged, and only then.
    p->ShowCursor = 0;
    p->ShowLoop = p->CanShowLoop = LongBoolTrue;
    p->ValueFontColor = claBlack;
    p->LoopColor = 0x10000000;
    p->setStartPos(0.25f, false, false);
    Shot();
    UiSynth::MouseMove(F(), In(52, 60));
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, In(52, 60));
    UiSynth::MouseMove(F(), In(42, 60));
    b = Shot();
    EXPECT_NEAR(p->StartPos, 0.2f, 0.01);
    EXPECT_EQ(p->LoopStartPosDispVal, p->PosReadout(p->StartPos));
    EXPECT_GT(Dark(*b, 20 + 4, 22, 20 + 50, 36), 0);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, In(42, 60));
    b = Shot();
    EXPECT_EQ(Dark(*b, 20 + 4, 22, 20 + 30, 36), 0);
}

TEST_F(OscilloscopePanel, SelectionDragMovesAndZoomsVertically) {
    TuOscilloscopePanel* p = Scope();
    p->setStartPos(0.2f, false, false);
    p->setEndPos(0.6f, false, false);
    Shot();
    // Below the top third a press drags the selection, even with no loop shown.
    Drag(In(100, 60), {In(120, 60), In(140, 60)});
    EXPECT_NEAR(p->StartPos, 0.4f, 1e-3);
    EXPECT_NEAR(p->EndPos, 0.8f, 1e-3);
    // From the left edge a drag to the left does not move it, but a drag down
    // narrows it by a fifth of the vertical distance on each side.
    p->setStartPos(0, false, false);
    p->setEndPos(0.5f, false, false);
    Drag(In(100, 50), {In(80, 70)});
    EXPECT_NEAR(p->StartPos, 0.04f, 1e-3);
    EXPECT_NEAR(p->EndPos, 0.46f, 1e-3);
    // An upward drag widens it.
    Drag(In(100, 70), {In(100, 50)});
    EXPECT_NEAR(p->StartPos, 0.0f, 1e-3);
    EXPECT_NEAR(p->EndPos, 0.5f, 1e-3);
    // The release is reported to the module.
    EXPECT_TRUE(std::any_of(Player->Own.begin(), Player->Own.end(),
                            [](const TReceived& r) { return r.WParam == idOscilloscopeMouseUp; }));
}

TEST_F(OscilloscopePanel, DoubleClicksAddAndDeleteMarkersInTheStrip) {
    TuOscilloscopePanel* p = Scope();
    p->AllowMarkers = p->ShowMarkers = LongBoolTrue;
    p->MarkerColor = claBlack;
    Shot();
    const float y = 104 - 4;
    auto dbl = [&](float x) {
        UiSynth::MouseMove(F(), In(x, y));
        UiSynth::DoubleClick(F(), TMouseButton::mbLeft, In(x, y));
        Shot();
    };
    dbl(102);
    ASSERT_EQ(p->LengthMarkers, 1);
    EXPECT_NEAR(p->Markers[0], 0.5f, 0.01);
    dbl(52);
    ASSERT_EQ(p->LengthMarkers, 2);
    dbl(p->Markers[0] * 200 + 2 + 2); // on the label of marker 0
    ASSERT_EQ(p->LengthMarkers, 1);
    EXPECT_NEAR(p->Markers[0], 0.25f, 0.01);
    // A drag of a label moves the marker; the release sorts.
    p->InsertNewMarker(0.75f);
    Shot();
    Drag(In(p->Markers[0] * 200 + 4, y), {In(150, y), In(190, y)});
    ASSERT_EQ(p->LengthMarkers, 2);
    EXPECT_NEAR(p->Markers[1], 0.94f, 0.01);
    EXPECT_NEAR(p->Markers[0], 0.75f, 0.01);
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

using uitest::At;

// ---- the XY display ----

class OscilloscopeXYPanel : public PanelTest {
  protected:
    // An XY panel at (20, 20), 100 x 50 pixels, no header, white, red points.
    TuOscilloscopeXYPanel* XY() {
        auto* p = new TuOscilloscopeXYPanel(Host, 20, 20, 100, 50);
        p->FModuleParent = Player;
        p->SetShowHeader(false);
        p->SetBackColor(claWhite);
        p->PixelColor = 0xFFFF0000;
        p->PPixels = &Points;
        Points.reserve(OscilloscopeXYMaxPoints);
        p->SetVisible(true);
        return p;
    }
    // The window painted exactly once (Shot may paint several times).
    std::unique_ptr<TUiBitmap> PaintOnce() {
        auto b = std::make_unique<TUiBitmap>(400, 300);
        Window->Form().PaintTo(*b);
        return b;
    }
    TOsciloXYTokenList Points;
};

TEST_F(OscilloscopeXYPanel, PointsAreDrawnOnceAndFadeByTheAlphaMask) {
    TuOscilloscopeXYPanel* p = XY();
    p->AlphaMask = 26;
    // The newest point is never drawn; points outside the bitmap are skipped.
    Points = {{10, 10}, {100, 5}, {-1, 5}, {20, 20}, {30, 30}};
    auto b = Shot();
    EXPECT_TRUE(Points.empty());
    for (int xy : {30, 40}) {
        EXPECT_EQ(At(*b, xy, xy).R, 255) << xy;
        EXPECT_LT(At(*b, xy, xy).G, 60) << xy;
    }
    EXPECT_EQ(At(*b, 50, 50).G, 255); // the newest point
    EXPECT_EQ(At(*b, 20, 25).G, 255);
    // One more painting without points: 26/255 of the way back to white.
    const int g0 = At(*b, 30, 30).G;
    b = PaintOnce();
    EXPECT_NEAR(At(*b, 30, 30).G, g0 + (255 - g0) * 26.0 / 255, 2);
    // With the full mask the picture is replaced at once.
    p->AlphaMask = 255;
    b = PaintOnce();
    EXPECT_GT(At(*b, 30, 30).G, 250);

    // A single pending point draws nothing and is taken.
    Points = {{10, 10}};
    b = Shot();
    EXPECT_TRUE(Points.empty());
    EXPECT_GT(At(*b, 30, 30).G, 250);

    // Lines mode joins the points; a resize starts the picture again.
    p->AlphaMask = 1;
    p->DrawMode = 1;
    Points = {{10, 20}, {90, 20}, {95, 45}};
    b = Shot();
    EXPECT_GT(At(*b, 20 + 50, 40).R, 200);
    EXPECT_LT(At(*b, 20 + 50, 40).G, 150);
    p->SetWidth(90);
    b = Shot();
    EXPECT_GT(At(*b, 20 + 50, 40).G, 250);
}

// ---- the colour-array display ----

class TpgFakeColorDisplay : public TpgTestModule, public TuColorArraySource {
  public:
    using TpgTestModule::TpgTestModule;
    int32_t ColorArrayRows() const override { return Rows; }
    int32_t ColorArrayLines() const override { return Lines; }
    int32_t ColorArrayDirection() const override { return Direction; }
    TAlphaColor ColorArrayColor(int32_t k) const override {
        return Colors.empty() ? 0 : Colors[size_t(k) % Colors.size()];
    }
    int32_t Rows = 8, Lines = 2, Direction = 1;
    std::vector<TAlphaColor> Colors;
};

TEST_F(OscilloscopeXYPanel, ColorArrayCellsFollowTheScanDirection) {
    auto* owner = NewModule<TpgFakeColorDisplay>(Patch, 10, 60, -1, -1, false);
    for (uint32_t k = 0; k < 16; ++k)
        owner->Colors.push_back(0xFF000000u | ((k * 15) << 16) | 0x80);
    auto* p = new TuDisplayColorArrayPanel(Host, 20, 20, 160, 40);
    p->FModuleParent = owner;
    p->SetShowHeader(false);
    p->SetBackColor(claWhite);
    p->SetVisible(true);
    // Cells of 20 x 20 pixels; the centre of cell (column c, line l).
    auto cell = [&](const TUiBitmap& b, int c, int l) { return At(b, 20 + 20 * c + 10, 20 + 20 * l + 10).R; };
    auto b = Shot();
    EXPECT_EQ(cell(*b, 0, 0), 0);
    EXPECT_EQ(cell(*b, 0, 1), 15); // colour 1 below colour 0
    EXPECT_EQ(cell(*b, 1, 0), 30); // colour 2 at the top of the second column
    EXPECT_EQ(cell(*b, 7, 1), 225);
    owner->Direction = 0;
    owner->Colors.resize(3); // repeats from its start
    b = Shot();
    EXPECT_EQ(cell(*b, 1, 0), 15);
    EXPECT_EQ(cell(*b, 3, 0), 0);
    EXPECT_EQ(cell(*b, 0, 1), 30); // index 8 modulo 3
    owner->Colors.clear();         // transparent: the background shows
    b = Shot();
    EXPECT_EQ(cell(*b, 2, 1), 255);
}

} // namespace
} // namespace tarvo::testing
