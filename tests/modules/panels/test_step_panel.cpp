// The step panel: value lookup for every type, the table operations, points,
// the saved form and clipboard, preset fades, a resize while another thread
// reads, and the mouse on an offscreen window (drawing, toggling, resets,
// rotation, scaling, points) with the painted bars, grid and cursor.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "controls/values/uPresetFades.h"
#include "core/ini/uMemIniFile.h"
#include "modules/panels/papgDrawStep.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

// Whether the pixel is (nearly) C.
bool Is(const TUiBitmap& B, int X, int Y, TAlphaColor C) {
    return Near(C, At(B, X, Y));
}

void SetValues(TuStepPanel& P, std::initializer_list<float> Y) {
    P.SetSize(int32_t(Y.size()));
    int32_t i = 0;
    for (float v : Y) P.TabY.Set(i++, v);
}

std::vector<float> Values(const TuStepPanel& P) {
    std::vector<float> v;
    for (int32_t i = 0; i < P.Size(); ++i) v.push_back(P.TabY[i]);
    return v;
}

class StepPanel : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        TarvoSettings.CtrlPressed = false;
    }
    void TearDown() override {
        TarvoSettings.CtrlPressed = false;
        TarvoSettings.ShiftPressed = false;
        PanelTest::TearDown();
    }
    // A panel of the player at (20, 20), 204 x 104 with a 2-pixel border and no
    // caption: its working area is 200 x 100 from (22, 22).
    TuStepPanel* NewPanel(TStepPanelType T, std::initializer_list<float> Y) {
        auto* p = Show<TuStepPanel>();
        p->SetBorderWidth(2);
        p->SetShowCaption(false);
        p->SetStepType(T);
        SetValues(*p, Y);
        Serve();
        return p;
    }
    // The window point at fraction (fx, fy) of the working area, fy up from the bottom.
    static TPointF In(float fx, float fy) { return {22 + 200 * fx, 122 - 100 * fy}; }
    int Changes() const {
        return int(std::count_if(Player->Basic.begin(), Player->Basic.end(),
                                 [](const TReceived& r) { return r.WParam == idStepPanelChanged; }));
    }
    static int FadesOf(const TuStepPanel* P) {
        int n = 0;
        for (PTFadeItem it : *TarvoSettings.PresetFadeList) n += it->Valid && it->Target == P;
        return n;
    }
};

TEST_F(StepPanel, NewPanelDefaults) {
    TuStepPanel p(nullptr, 0, 0, 100, 50);
    EXPECT_EQ(p.Size(), 4);
    EXPECT_EQ(Values(p), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(p.minValue, 0);
    EXPECT_EQ(p.MaxValue, 1);
    EXPECT_EQ(p.StepType(), sptSteps);
    EXPECT_EQ(p.CursorPosition(), -1);
    EXPECT_EQ(p.GetSettingsExtension(), p.ClassName());
}

TEST_F(StepPanel, ValueLookupForEveryType) {
    struct TCase {
        const char* Name;
        TStepPanelType Type;
        std::vector<float> Y, X; // X for points
        float Pos, Expected;
    } cases[] = {
        {"empty", sptSteps, {}, {}, 0, 0},
        {"steps", sptSteps, {1, 2, 3, 4}, {}, 2.9f, 3},
        {"steps -0.5 truncates to the first", sptSteps, {1, 2, 3, 4}, {}, -0.5f, 1},
        {"steps -1.5 gives the last", sptSteps, {1, 2, 3, 4}, {}, -1.5f, 4},
        {"steps past the end", sptSteps, {1, 2, 3, 4}, {}, 9, 4},
        {"lines 0.5", sptLines, {0, 1, 0, 1}, {}, 0.5f, 0.5f},
        {"lines 2.25", sptLines, {0, 1, 0, 1}, {}, 2.25f, 0.25f},
        {"lines last", sptLines, {0, 1, 0, 1}, {}, 3, 1},
        {"lines past", sptLines, {0, 1, 0, 1}, {}, 7, 1},
        {"lines of one value", sptLines, {0.7f}, {}, 5, 0.7f},
        {"switches", sptSwitches, {0, 1, 1, 0}, {}, 1.5f, 1},
        {"triggers", sptTriggers, {1, 0, 0, 1}, {}, 2, 0},
        {"points quarter", sptPoints, {0, 1, 0}, {0, 0.5f, 1}, 0.5f, 0.5f},
        {"points shared x: second segment", sptPoints, {0, 1, 0}, {0, 0.5f, 1}, 1, 1},
        {"points past the end", sptPoints, {0, 1, 0}, {0, 0.5f, 1}, 3, 0},
        {"points same x: the later point", sptPoints, {0, 0.2f, 0.9f, 1}, {0, 0.5f, 0.5f, 1}, 1.5f, 0.9f},
        {"points below 0: the last", sptPoints, {0.3f, 1, 0.6f}, {0, 0.5f, 1}, -1, 0.6f},
    };
    for (const TCase& c : cases) {
        TuStepPanel p(nullptr, 0, 0, 100, 50);
        p.SetStepType(c.Type);
        p.SetSize(int32_t(c.Y.size()));
        for (size_t i = 0; i < c.Y.size(); ++i) p.TabY.Set(int32_t(i), c.Y[i]);
        for (size_t i = 0; i < c.X.size(); ++i) p.TabX.Set(int32_t(i), c.X[i]);
        EXPECT_FLOAT_EQ(p.GetTabValue(c.Pos), c.Expected) << c.Name;
        // A log horizontal scale changes the drawing, never the lookup.
        p.HorizScale = hsLog;
        p.VertScale = vsLog;
        EXPECT_FLOAT_EQ(p.GetTabValue(c.Pos), c.Expected) << c.Name << " (log scales)";
    }
}

TEST_F(StepPanel, TableOperations) {
    TuStepPanel p(nullptr, 0, 0, 100, 50);
    SetValues(p, {1, 2, 3, 4});
    p.SetSize(2);
    p.SetSize(4); // the values beyond the size were kept
    EXPECT_EQ(Values(p), (std::vector<float>{1, 2, 3, 4}));
    p.ShiftValue(1);
    EXPECT_EQ(Values(p), (std::vector<float>{4, 1, 2, 3}));
    SetValues(p, {1, 2, 3, 4});
    p.ShiftValue(-2);
    EXPECT_EQ(Values(p), (std::vector<float>{3, 4, 1, 2}));
    p.ShiftValue(4);
    EXPECT_EQ(Values(p), (std::vector<float>{3, 4, 1, 2}));
    p.ShiftValue(-6);
    EXPECT_EQ(Values(p), (std::vector<float>{1, 2, 3, 4}));

    p.SetTabYValue(1, 0.6f);
    EXPECT_FLOAT_EQ(p.TabY[1], 0.6f);
    p.SetTabYValue(-1, 9);
    p.SetTabYValue(4, 9);
    EXPECT_EQ(Values(p), (std::vector<float>{1, 0.6f, 3, 4}));
    p.AddTabYValue(1, 5); // clamped to the range
    EXPECT_EQ(p.TabY[1], 1);
    p.MultTabYValue(1, -3);
    EXPECT_EQ(p.TabY[1], 0);

    SetValues(p, {2.5f, 3.5f});
    p.SetIsInteger(true); // halves go to the even neighbour
    EXPECT_EQ(Values(p), (std::vector<float>{2, 4}));

    p.SetStepType(sptSwitches);
    p.SetTabYValue(1, 0.6f);
    EXPECT_EQ(p.TabY[1], 1);
    EXPECT_EQ(p.GetSettingsExtension(), p.ClassName() + "_switch");

    p.SetStepType(sptPoints);
    p.SetSize(1);
    EXPECT_EQ(p.Size(), 2);
    EXPECT_EQ(p.TabX[0], 0);
    EXPECT_EQ(p.TabX[1], 1);
    SetValues(p, {1, 2, 3, 4});
    p.ShiftValue(1); // points do not rotate
    EXPECT_EQ(Values(p), (std::vector<float>{1, 2, 3, 4}));

    // The drawn heights of random values are evenly spread: their squares under exp.
    TuStepPanel r(nullptr, 0, 0, 100, 50);
    r.VertScale = vsExp;
    r.SetSize(4000);
    r.Randomize();
    int low = 0;
    for (int32_t i = 0; i < r.Size(); ++i) low += r.TabY[i] * r.TabY[i] < 0.5f;
    EXPECT_NEAR(low, 2000, 150);
}

TEST_F(StepPanel, PointsInsertDeleteAndReorder) {
    auto* p = NewPanel(sptPoints, {0, 1, 0});
    p->TabX.Set(1, 0.5f);
    p->InsertPoint(0.25f, 0.7f);
    EXPECT_EQ(p->Size(), 4);
    EXPECT_EQ(p->TabX[1], 0.25f);
    EXPECT_EQ(p->TabY[1], 0.7f);
    EXPECT_EQ(p->TabX[2], 0.5f);
    EXPECT_EQ(p->TabX[3], 1);
    for (int32_t idx : {0, 3}) {
        p->DeletePoint(idx); // the ends stay
        EXPECT_EQ(p->Size(), 4);
    }
    p->DeletePoint(1);
    EXPECT_EQ(p->Size(), 3);
    EXPECT_EQ(p->TabX[1], 0.5f);
    p->DeletePoint(1);
    p->DeletePoint(1); // two points remain
    EXPECT_EQ(p->Size(), 2);

    SetValues(*p, {0, 0, 0, 0});
    for (int32_t i = 0; float x : {0.2f, 0.7f, 0.4f, 0.9f}) p->TabX.Set(i++, x);
    Serve();
    const int before = Changes();
    p->ReorderXPos();
    EXPECT_EQ(p->TabX.Copy(), (std::vector<float>{0, 0.7f, 0.7f, 1}));
    Serve();
    EXPECT_EQ(Changes(), before + 1);

    EXPECT_EQ(p->CheckXValue(0, 0.3f), 0);
    EXPECT_EQ(p->CheckXValue(3, 0.3f), 1);
    EXPECT_EQ(p->CheckXValue(1, 0.9f), 0.7f);
}

TEST_F(StepPanel, SavedFormAndClipboard) {
    auto* p = NewPanel(sptSteps, {0.1f, 0.2f, 0.3f});
    TuMemIniFile ini("");
    p->SaveDataV2(ini, "S");
    EXPECT_EQ(ini.ReadInteger("S", "TABL", 0), 3);
    EXPECT_FALSE(ini.ReadString("S", "TABV", "").empty());
    EXPECT_EQ(ini.ReadInteger("S", "TABXL", 0), 0);

    auto* q = NewPanel(sptPoints, {0, 1, 0.5f});
    q->TabX.Set(1, 0.25f);
    TuMemIniFile pts("");
    q->SaveDataV2(pts, "P");
    EXPECT_EQ(pts.ReadInteger("P", "TABXL", 0), 3);

    auto* r = NewPanel(sptPoints, {0, 0});
    r->LoadDataV2(pts, "P", 0, 1, true);
    EXPECT_EQ(r->Size(), 3);
    EXPECT_EQ(r->TabX[1], 0.25f);
    EXPECT_EQ(r->TabY[2], 0.5f);

    // A section without values leaves the panel as it is.
    TuMemIniFile none("");
    r->LoadDataV2(none, "P", 0, 1, true);
    EXPECT_EQ(r->Size(), 3);

    // Copy and paste through the clipboard file: values only.
    std::remove(TuStepPanel::ClipboardFile().c_str());
    r->PasteFromClipboard();
    EXPECT_EQ(r->TabY[1], 1);
    p->CopyToClipboard();
    r->PasteFromClipboard();
    EXPECT_EQ(Values(*r), (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST_F(StepPanel, PresetFades) {
    auto* p = NewPanel(sptSteps, {0, 0, 0, 0});
    TuMemIniFile ini("");
    auto* src = NewPanel(sptSteps, {0, 1, 0, 1});
    src->SaveDataV2(ini, "S");
    p->doLoadDataPreset(ini, "S", 0, 1, 500, true);
    EXPECT_EQ(FadesOf(p), 3); // indices 0, 1 and 3
    EXPECT_EQ(Values(*p), (std::vector<float>{0, 0, 0, 0}));
    SetFadeInactiveForTarget(p);
    SetValues(*p, {0, 1, 0, 1});
    p->doLoadDataPreset(ini, "S", 0, 1, 500, true);
    EXPECT_EQ(FadesOf(p), 1); // index 0 only
    p->SetArrayFade(p->FadeTargetY(), 1, 0.5f);
    EXPECT_EQ(p->TabY[1], 0.5f);

    // A faded recall of a preset without values leaves the panel as it is.
    TuMemIniFile none("");
    p->doLoadDataPreset(none, "S", 0, 1, 500, true);
    EXPECT_EQ(p->Size(), 4);
    EXPECT_EQ(p->TabY[1], 0.5f);

    auto* s = NewPanel(sptSwitches, {0, 0, 0, 0});
    s->doLoadDataPreset(ini, "S", 0, 1, 500, true); // switches change at once
    EXPECT_EQ(FadesOf(s), 0);
    EXPECT_EQ(Values(*s), (std::vector<float>{0, 1, 0, 1}));

    // A panel that goes first ends the fades that point into it.
    auto* g = NewPanel(sptSteps, {0, 0, 0, 0});
    g->doLoadDataPreset(ini, "S", 0, 1, 500, true);
    EXPECT_EQ(FadesOf(g), 3);
    g->Free();
    EXPECT_EQ(FadesOf(g), 0);
}

// A module thread reads while the main thread grows, loads and shrinks the
// table: readers never touch freed storage (run under ThreadSanitizer).
TEST_F(StepPanel, ResizeWhileAnotherThreadReads) {
    TuStepPanel p(nullptr, 0, 0, 100, 50);
    p.SetStepType(sptLines);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        float sum = 0;
        while (!stop.load()) {
            const int32_t n = p.Size();
            sum += p.GetTabValue(float(n) / 2);
            for (int32_t i = 0; i < n; i += 7) sum += p.TabY[i];
        }
        EXPECT_TRUE(std::isfinite(sum));
    });
    TuMemIniFile ini("");
    TDataArray big(5000, 0.5f);
    ini.WriteDataArray("S", "TAB", big, 5000);
    for (int round = 0; round < 200; ++round) {
        p.SetSize(4 + round * 20);
        p.TabY.Set(round, 1);
        if (round % 50 == 0) p.LoadDataV2(ini, "S", 0, 1, true);
        if (round % 30 == 0) p.TabY.Resize(3);
    }
    stop = true;
    reader.join();
    EXPECT_GE(p.TabY.Length(), p.Size());
}

// ---- the mouse and the picture ----

TEST_F(StepPanel, DrawingWithTheMouse) {
    auto* p = NewPanel(sptSteps, {0, 0, 0, 0, 0, 0, 0, 0});
    // A fast drag from step 1 to step 5 in one move writes them all.
    Drag(In(1.5f / 8, 0.75f), {In(1.5f / 8, 0.75f), In(5.5f / 8, 0.75f)});
    const std::vector<float> v = Values(*p);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(v[size_t(i)], i >= 1 && i <= 5 ? 0.75f : 0, 0.02f) << i;
    EXPECT_GT(Changes(), 0);
    EXPECT_EQ(p->pointIndex, -1);

    // Ctrl-click resets a step; a right click does nothing without Ctrl.
    p->resetValue = 0.25f;
    TarvoSettings.CtrlPressed = true;
    Click(In(2.5f / 8, 0.9f));
    TarvoSettings.CtrlPressed = false;
    EXPECT_EQ(p->TabY[2], 0.25f);
    UiSynth::MouseDown(F(), TMouseButton::mbRight, In(3.5f / 8, 0.1f));
    UiSynth::MouseUp(F(), TMouseButton::mbRight, In(3.5f / 8, 0.1f));
    Serve();
    EXPECT_NEAR(p->TabY[3], 0.75f, 0.02f);

    // Vertical lock: a drag that leaves its step sideways keeps editing it.
    p->VerticalLock = LongBoolTrue;
    Drag(In(6.5f / 8, 0.5f), {In(7.5f / 8, 0.3f)});
    EXPECT_NEAR(p->TabY[6], 0.3f, 0.02f);
    EXPECT_EQ(p->TabY[7], 0);

    // A locked (not edit-enabled) panel changes nothing.
    p->SetEditEnabled(false);
    Drag(In(0.5f / 8, 0.9f), {In(0.5f / 8, 0.8f)});
    EXPECT_EQ(p->TabY[0], 0);

    // A quick stroke whose first move is already steps away from the press
    // writes every step from the pressed one.
    p->SetEditEnabled(true);
    p->VerticalLock = 0;
    Drag(In(7.5f / 8, 0.25f), {In(4.5f / 8, 0.25f)});
    for (int i = 3; i < 8; ++i) EXPECT_NEAR(p->TabY[i], i >= 4 ? 0.25f : 0.75f, 0.02f) << i;
}

TEST_F(StepPanel, SwitchesToggleAndDrawHalves) {
    auto* p = NewPanel(sptSwitches, {0, 0, 1, 0});
    Click(In(0.1f, 0.2f)); // a click toggles wherever it lands
    Click(In(0.6f, 0.9f));
    EXPECT_EQ(Values(*p), (std::vector<float>{1, 0, 0, 0}));
    // Pressed in the lower half of a step that was 0, then moved: 0 again.
    Drag(In(0.3f, 0.2f), {In(0.3f, 0.25f)});
    EXPECT_EQ(p->TabY[1], 0);
    Drag(In(0.8f, 0.8f), {In(0.8f, 0.85f)}); // toggles to 1, the upper half keeps 1
    EXPECT_EQ(p->TabY[3], 1);
}

TEST_F(StepPanel, RotateAndScaleGestures) {
    auto* p = NewPanel(sptSteps, {0.1f, 0.2f, 0.3f, 0.4f});
    TarvoSettings.ShiftPressed = true;
    // Two step widths right (the count starts past the border width).
    Drag(In(0.05f, 0.5f), {In(0.56f, 0.5f)});
    TarvoSettings.ShiftPressed = false;
    std::vector<float> v = Values(*p);
    EXPECT_EQ(v, (std::vector<float>{0.3f, 0.4f, 0.1f, 0.2f}));

    // Ctrl-Shift to the top edge doubles every value, past the maximum.
    TarvoSettings.CtrlPressed = true;
    TarvoSettings.ShiftPressed = true;
    Drag(In(0.5f, 0.5f), {{122, 20}});
    v = Values(*p);
    EXPECT_NEAR(v[1], 0.8f, 0.02f);
    // A press at the very top cannot divide by zero.
    Drag({122, 0}, {{122, -5}, {122, 60}});
    for (float x : Values(*p)) EXPECT_TRUE(std::isfinite(x));
    TarvoSettings.CtrlPressed = false;
    TarvoSettings.ShiftPressed = false;
}

TEST_F(StepPanel, PointsByDoubleClick) {
    auto* p = NewPanel(sptPoints, {0, 0});
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, In(0.5f, 0.6f));
    Serve();
    ASSERT_EQ(p->Size(), 3);
    EXPECT_NEAR(p->TabX[1], 0.5f, 0.01f);
    EXPECT_NEAR(p->TabY[1], 0.6f, 0.02f);
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, In(0, 0)); // the first point stays
    Serve();
    EXPECT_EQ(p->Size(), 3);
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, In(0.5f, 0.6f));
    Serve();
    EXPECT_EQ(p->Size(), 2);
    EXPECT_EQ(p->TabX[1], 1);
}

TEST_F(StepPanel, PaintsBarsGridCursorAndDisabledOpacity) {
    auto* p = NewPanel(sptSteps, {1, 0.5f, 0, 0});
    p->ShowGrid = 0;
    p->StepColor = claBlack;
    p->CursorColor = 0xFFFF0000;
    p->SetCursorPosition(-1);
    auto img = Shot();
    EXPECT_TRUE(Is(*img, 40, 30, claBlack));    // step 0, full height
    EXPECT_TRUE(Is(*img, 90, 100, claBlack));   // step 1, lower half
    EXPECT_FALSE(Is(*img, 90, 40, claBlack));    // above it
    EXPECT_FALSE(Is(*img, 140, 110, claBlack));  // step 2 is 0
    p->SetCursorPosition(0.5f);
    img = Shot();
    EXPECT_TRUE(Is(*img, 123, 60, 0xFFFF0000u)); // the line cursor at the middle

    // Under a log horizontal scale the first of 8 steps takes about 73 % of the width.
    SetValues(*p, {1, 1, 1, 1, 1, 1, 1, 1});
    p->HorizScale = hsLog;
    p->SetCursorPosition(-1);
    img = Shot();
    EXPECT_TRUE(Is(*img, 22 + 140, 60, claBlack));
    EXPECT_FALSE(Is(*img, 22 + 145, 60, claBlack)); // the gap after the first step

    // Disabled: the values at a quarter of the opacity.
    p->HorizScale = hsNormal;
    p->SetEnabled(false);
    img = Shot();
    EXPECT_FALSE(Is(*img, 40, 60, claBlack));
    EXPECT_GT(At(*img, 40, 60).R, 0x90); // mostly white
}

} // namespace
} // namespace tarvo::testing
