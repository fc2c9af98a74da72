#pragma once
// Test support of the control visuals: the offscreen application, a window
// holding a panel, the visual factory installed, and helpers to paint the
// window into an image and to drain the message queues.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../ui/UiTestSupport.h"
#include "ControlTestSupport.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uSelection.h"
#include "controls/visual/uVisualForm.h"
#include "controls/visual/uVisualServices.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiSynth.h"

namespace tarvo::testing {

// A colour as the pixel comparisons take it.
inline uitest::Rgba Of(TAlphaColor C) {
    return {RedOf(C), GreenOf(C), BlueOf(C), AlphaOf(C)};
}

// A panel that may snap its children to a grid.
class TuGridPanel : public TuTestPanel {
  public:
    using TuTestPanel::TuTestPanel;
    float GetGridPosition(float P) override {
        return Grid > 0 ? std::nearbyint(P / float(Grid)) * float(Grid) : P;
    }
    void Reorganize() override { ++Reorganized; }
    int32_t Grid = 0;
    int Reorganized = 0;
};

// Serves the queues for Ms of wall time and at least as many passes as Ms
// gives an idle machine: a message posted while one is delivered arrives on
// the next pass, and a delayed one counts down by passes, so a loaded machine
// that stretches each pass still delivers all that those passes bring.
inline void ServeUiQueues(int Ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    const int passes = std::max(1, Ms / 2);
    int pass = 0;
    do {
        ProcessMessagesQueue(qtMain);
        ProcessMessagesQueue(qtAsync);
        ProcessMessagesQueue(qtGraphic);
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (++pass < passes || std::chrono::steady_clock::now() < end);
}

class VisualTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        uitest::EnsureApp();
        InstallControlVisuals();
        // A trace panel, so that warnings reach the trace ring.
        SavedHooks = GetTraceHooks();
        TTraceHooks h = SavedHooks;
        h.TracePanelExists = [] { return true; };
        h.PostToPanel = [](int32_t) {};
        h.PostShowTraceOnError = [](int32_t) {};
        SetTraceHooks(h);
        for (int i = 0; i < ColorSetCount; ++i)
            SavedPalette[size_t(i)] = PaletteColors[size_t(i)];
        // Distinct colours for the contours the tests look for.
        PaletteColors[clSelected] = 0xFFFF8000;
        PaletteColors[clMouseOver] = 0xFF808080;
        PaletteColors[clMIDIlearning] = 0xFFFF00FF;
        PaletteColors[clMIDILearnedIcon] = 0xFF00FFFF;
        PaletteColors[clWhite] = 0xFFFFFFFF;
        Window = new TuVisualForm();
        Window->Form().FillColor = claWhite;
        Window->Form().SetClientSize(400, 300);
        Window->Form().Show();
        Panel = new TuGridPanel(Window, 0, 0, 400, 300, "panel");
        Panel->SetBackColor(claWhite);
        Panel->CanDropSwap = LongBoolTrue;
        Panel->SetVisible(true);
        Module = new TuRecControl(nullptr, 0, 0, 10, 10, "module");
    }
    void TearDown() override {
        delete Window;
        delete Module;
        RemoveControlVisuals();
        VisualServices() = TVisualServices{};
        TarvoSettings.LastClickedControl = nullptr;
        SetVisualClock(nullptr);
        SetTraceHooks(SavedHooks);
        for (int i = 0; i < ColorSetCount; ++i)
            PaletteColors[size_t(i)] = SavedPalette[size_t(i)];
        ControlTest::TearDown();
    }
    // A shown control in the panel, reporting to the panel and to Module.
    TuRecControl* Add(float L, float T, float W, float H, TAlphaColor Back, const std::string& Capt = "ctl") {
        auto* c = new TuRecControl(Panel, L, T, W, H, Capt);
        c->SetBackColor(Back);
        c->FModuleParent = Module;
        c->SetVisible(true);
        return c;
    }
    std::unique_ptr<TUiBitmap> Shot() {
        auto b = std::make_unique<TUiBitmap>(400, 300);
        Window->Form().PaintTo(*b);
        return b;
    }
    TForm& F() { return Window->Form(); }
    // Interaction codes that reached a control's CallBack (LParam of CallBackID reports).
    static std::vector<intptr_t> Codes(TuRecControl& C, TuComponent* From) {
        std::vector<intptr_t> out;
        for (const TReceived& r : C.Got())
            if (r.Sender == From && r.Msg == MsgControl && r.WParam < 0xFABD000) out.push_back(r.LParam);
        return out;
    }
    static void Serve(int Ms) { ServeUiQueues(Ms); }
    // Serves until ADone holds, at most AMaxMs: what a delayed message brings
    // arrives later on a slow machine (or under a sanitizer).
    template <class Pred> static bool ServeUntil(Pred ADone, int AMaxMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMaxMs);
        while (!ADone()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            Serve(5);
        }
        return true;
    }

    TuVisualForm* Window = nullptr;
    TuGridPanel* Panel = nullptr;
    TuRecControl* Module = nullptr;
    std::array<TAlphaColor, ColorSetCount> SavedPalette{};
    TTraceHooks SavedHooks;
};

} // namespace tarvo::testing
