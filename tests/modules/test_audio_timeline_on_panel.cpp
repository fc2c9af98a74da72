// The timeline's panels on an offscreen window, driven by the mouse: the
// comment on an empty timeline, the panel's tool bar, double click, disabled
// look and preset option, clips dragged onto a line and the grid and moved by
// the selector, their edges trimmed, files dropped from the desktop, clicks
// and scrolls on the timeline.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "controls/base/uControlServices.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/audio/pgAudioTimeLine.h"
#include "modules/audio/uTimeLinePanel.h"
#include "primitives/uBlockRoutines.h"
#include "tests/engine/PanelTestSupport.h"
#include "tests/modules/FileListTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

constexpr TAlphaColor Ink = 0xFF00A000;

class TimeLineOnPanel : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        InitVector(false);
        SetEngineFormat(48000.0, 64);
        ASSERT_TRUE(Dir.Made());
        SavedTemp = TarvoSettings.TempPath;
        TarvoSettings.TempPath = Dir.Root + "/";
        SavedServices = ControlServices();
        Patch->ControlPanel = Host;
        std::vector<TModuleKind> kinds;
        TimeLineKinds(kinds);
        M = dynamic_cast<TpgAudio_TimeLine*>(kinds.at(0).Create(Patch, 0, 0, 2, -1));
        ASSERT_NE(M, nullptr);
        M->DurationFader->SetValueNoCallBack(10);
        M->CallBack(M, 0, idTimeLineDuration, 0);
        P = M->Panel();
        ASSERT_NE(P, nullptr);
        // At the window's corner: a working area of 320 x 256 pixels below
        // the header, four lines of 64; 10 s of timeline, 32 pixels a second.
        P->SetLeftTop(0, 0);
        P->SetWidth(320 + 2 * P->GetBorderWidth());
        P->SetHeight(256 + P->GetRealCaptionHeight() + P->GetBorderWidth());
        P->SetLocked(true);
        P->SetEditEnabled(true);
        P->Magnetic = 0;
        P->CommentTextFontColor = Ink;
        P->SetVisible(true);
        Serve();
        F2 = File("two.wav", 96000); // 2 s: 64 pixels
    }
    void TearDown() override {
        ControlServices() = SavedServices;
        VisualServices().SetDragHint = nullptr;
        ExpertPolicy.DisableTips = 0;
        PanelTest::TearDown();
        TarvoSettings.TempPath = SavedTemp;
        SetEngineFormat(44100.0, 128);
    }
    std::string File(const std::string& Name, int32_t Frames) {
        const std::string p = Dir.Docs + "/" + Name;
        WriteWavChannels(p, Frames, 48000, 1, [](int32_t, int32_t) { return int16_t(8000); });
        return p;
    }
    // Serves until ADone holds or AMs have passed (a drop is replayed 250 ms later).
    template <class Pred> static bool ServeUntil(Pred ADone, int AMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
        while (!ADone()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            Serve();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // A clip at the timeline fraction X on line L.
    TpgSampler_TimeLine* Clip(float X, int32_t L) {
        TpgSampler_TimeLine* c = M->CreateAndAddSampler(F2, TPointF{P->PosPCtoX(X), 0}, true);
        EXPECT_NE(c, nullptr);
        if (!c) return nullptr;
        c->ItemPanel()->SetLine(L);
        c->SetXYInfos();
        c->UpdateSizeAndPos();
        Serve();
        return c;
    }
    // The window point at (FX, FY) of a control's width and height.
    static TPointF Inside(TuControlBase* C, float FX, float FY) {
        const TRectF r = C->GetAbsoluteRect();
        return {r.Left + r.Width() * FX, r.Top + r.Height() * FY};
    }
    static TPointF WindowX(TuControlBase* C, float X, float FY) {
        const TRectF r = C->GetAbsoluteRect();
        return {r.Left + X, r.Top + r.Height() * FY};
    }
    // The comment's first row: 40 pixels below the header.
    int CommentInk() {
        auto shot = Shot();
        const int top = int(P->GetRealCaptionHeight() + P->GetBorderWidth()) + 40;
        return uitest::CountNear(*shot, 2, top, 300, top + 13, Ink, 60);
    }

    TTempDocuments Dir{"timeline-panel"};
    std::string SavedTemp, F2;
    TControlServices SavedServices;
    TpgAudio_TimeLine* M = nullptr;
    TuTimeLinePanel* P = nullptr;
};

TEST_F(TimeLineOnPanel, TheCommentShowsWhileTheTimelineIsEmptyAndTipsAreOn) {
    EXPECT_GT(CommentInk(), 10);
    TpgSampler_TimeLine* c = Clip(0.5f, 3); // on the last line, away from the comment
    EXPECT_EQ(CommentInk(), 0);
    M->DeleteItem(c);
    EXPECT_GT(CommentInk(), 10);
    ExpertPolicy.DisableTips = LongBoolTrue;
    P->uFullPaint();
    EXPECT_EQ(CommentInk(), 0);
}

TEST_F(TimeLineOnPanel, ThePanelsToolBarDoubleClickDisabledLookAndPresetOption) {
    // Minimise, lock and enable, nothing else.
    EXPECT_NE(P->TBMinimize, nullptr);
    EXPECT_NE(P->TBLock, nullptr);
    EXPECT_NE(P->TBEnable, nullptr);
    EXPECT_EQ(P->TBClose, nullptr);
    EXPECT_EQ(P->TBReduce, nullptr);
    EXPECT_EQ(P->TBPrevious, nullptr);
    EXPECT_EQ(P->GetHelpKey(), "timeline-panel");

    TuComponent* shown = nullptr;
    ControlServices().ShowPatch = [&](TuComponent* APatch) { shown = APatch; };
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, Inside(P, 0.5f, 0.5f));
    Serve();
    EXPECT_EQ(shown, P->PatchParent);
    EXPECT_NE(shown, nullptr);

    // Disabled, the background loses its colour.
    P->ShowGrid = 0;
    P->SetBackColor(0xFF2060E0);
    const TPointF bg = Inside(P, 0.8f, 0.8f);
    const uitest::Rgba on = At(*Shot(), int(bg.X), int(bg.Y));
    P->SetEnabled(false);
    P->uFullPaint();
    const uitest::Rgba off = At(*Shot(), int(bg.X), int(bg.Y));
    EXPECT_GT(std::abs(on.R - off.R) + std::abs(on.G - off.G) + std::abs(on.B - off.B), 40);

    // Its settings offer the preset option, off: the clips reach presets through the module.
    P->CreateSettings();
    EXPECT_GE(P->GetSettingIndex("saved in preset"), 0);
    EXPECT_FALSE(P->SavedInPreset);
}

TEST_F(TimeLineOnPanel, AClipDraggedWithTheMouseLandsOnALineAndTheGridAndTheSelectorMovesItToo) {
    P->SnaptoGrid = LongBoolTrue;
    TpgSampler_TimeLine* c = Clip(0.25f, 0);
    TuTimeLineWavePanel* w = c->ItemPanel();
    const float step = 320.0f / 64; // 5 pixels
    ASSERT_FLOAT_EQ(w->GetWidth(), 64);
    const TPointF from = Inside(w, 0.5f, 0.5f);
    // Right by 32 + 2 pixels, down by about two lines.
    Drag(from, {{from.X + 10, from.Y + 40}, {from.X + 34, from.Y + 130}});
    Serve();
    const float x0 = P->PosPCtoX(0);
    EXPECT_FLOAT_EQ(w->GetLeft(), x0 + 23 * step); // 80 + 34 pixels: the nearest division
    EXPECT_EQ(w->numLine, 2);
    EXPECT_FLOAT_EQ(w->GetTop(), P->GetRealCaptionHeight() + 2 * 64);
    EXPECT_NEAR(c->XPos, (w->GetLeft() - x0) / 320, 1e-5);
    EXPECT_NEAR(c->YPos, 0.5f, 1e-5);

    // Moved by the group selector or the keys: the clip takes its place, nothing snaps.
    w->SetLeftTopFast(x0 + 161, w->GetTop(), false, true);
    Serve();
    EXPECT_NEAR(c->XPos, 161.0f / 320, 1e-5);
    EXPECT_FLOAT_EQ(w->GetLeft(), x0 + 161);
}

TEST_F(TimeLineOnPanel, TheMouseTrimsAClipAtItsEdges) {
    TpgSampler_TimeLine* c = Clip(0.25f, 1);
    TuTimeLineWavePanel* w = c->ItemPanel();
    const float left = w->GetLeft();
    ASSERT_FLOAT_EQ(c->GetTotalWidth(), 64);
    // Pressed 1 pixel inside the left edge, moved 15 more: 16 pixels, a quarter of the file.
    const TPointF l = WindowX(w, 1, 0.5f);
    Drag(l, {{l.X + 8, l.Y}, {l.X + 15, l.Y}});
    Serve();
    EXPECT_NEAR(w->StartPos, 0.25f, 1e-4);
    EXPECT_FLOAT_EQ(w->GetLeft(), left + 16);
    EXPECT_NEAR(c->XPos, 0.25f + 16.0f / 320, 1e-4);
    EXPECT_EQ(w->numLine, 1);
    // Past the file's start the left edge does not follow.
    const TPointF l2 = WindowX(w, 1, 0.5f);
    Drag(l2, {{l2.X - 40, l2.Y}});
    EXPECT_NEAR(w->StartPos, 0.25f, 1e-4);
    EXPECT_FLOAT_EQ(w->GetLeft(), left + 16);

    // The right edge: the pointer's distance from the left edge, as a part of the file.
    const float start = w->StartPos, X = w->GetWidth() - 1 - 17;
    const TPointF r = WindowX(w, w->GetWidth() - 1, 0.5f);
    Drag(r, {{r.X - 10, r.Y}, {r.X - 17, r.Y}});
    EXPECT_NEAR(w->EndPos, start + X / 64, 1e-3);
}

TEST_F(TimeLineOnPanel, AudioFilesDroppedFromTheDesktopBecomeClipsOthersAreRefused) {
    std::string hint;
    VisualServices().SetDragHint = [&](const std::string& H) {
        if (!H.empty()) hint = H;
    };
    const std::string txt = Dir.Docs + "/notes.txt", flac = Dir.Docs + "/clip.flac";
    std::filesystem::copy_file(F2, flac);
    std::FILE* f = std::fopen(txt.c_str(), "w");
    std::fputs("x", f);
    std::fclose(f);
    const TPointF at = Inside(P, 0.5f, 0.6f);
    auto made = [&] { return !M->Items().empty(); };
    EXPECT_FALSE(UiSynth::FileDrag(F(), at, {txt}, true));
    EXPECT_FALSE(ServeUntil(made, 400));
    EXPECT_TRUE(UiSynth::FileDrag(F(), at, {flac}, true));
    EXPECT_EQ(hint, Translate("draghint_open_file_timeline"));
    ASSERT_TRUE(ServeUntil(made, 3000));
    TpgSampler_TimeLine* c = M->Items()[0];
    EXPECT_NEAR(c->XPos, 0.5f, 0.02f);
    EXPECT_EQ(c->ItemPanel()->numLine, 2);
    // A disabled timeline takes nothing.
    P->SetEnabled(false);
    EXPECT_FALSE(UiSynth::FileDrag(F(), at, {flac}, true));
    EXPECT_FALSE(ServeUntil([&] { return M->Items().size() > 1; }, 400));
}

TEST_F(TimeLineOnPanel, AClickAsksForThePositionAndADragScrollsTheClipsAlong) {
    TpgSampler_TimeLine* c = Clip(0.5f, 3);
    const TPointF click = {P->GetAbsoluteRect().Left + P->PosPCtoX(0.25f), Inside(P, 0, 0.3f).Y};
    Click(click);
    EXPECT_NEAR(M->PosDemande.load(), 0.25f, 0.01f);

    // Zoomed on the middle half: the clip is twice as wide; a drag to the left scrolls right.
    P->setDisplayStartPos(0.25f);
    P->setDisplayEndPos(0.75f);
    P->ZoomChanged();
    TuTimeLineWavePanel* w = c->ItemPanel();
    EXPECT_FLOAT_EQ(w->GetWidth(), 128);
    const float before = w->GetLeft();
    const TPointF from = Inside(P, 0.3f, 0.3f);
    Drag(from, {{from.X - 20, from.Y}, {from.X - 32, from.Y}});
    EXPECT_GT(P->DisplayStartPos, 0.25f);
    EXPECT_NEAR(w->GetLeft(), P->PosPCtoX(0.5f), 0.5f);
    EXPECT_LT(w->GetLeft(), before);
}

} // namespace
} // namespace tarvo::testing
