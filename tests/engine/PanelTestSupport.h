#pragma once
// Test support of the module panels that show a position axis: an offscreen
// window with a white host panel, and a player module that records the play
// positions its panel asks for and counts the panel's change reports.
#include <algorithm>

#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uVisualForm.h"
#include "engine/modules/uCursorPanel.h"
#include "platform/ui/uUiSynth.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {

class TpgTestPlayer : public TpgTestModule, public TuPlayPositionOwner {
  public:
    using TpgTestModule::TpgTestModule;
    void RequestPlayPosition(float APos) override { Requests.push_back(APos); }
    // The panel change reports received so far.
    int Changes() const {
        return int(std::count_if(Basic.begin(), Basic.end(),
                                 [](const TReceived& r) { return r.WParam == idCursorPanelChanged; }));
    }
    std::vector<float> Requests;
};

class PanelTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        uitest::EnsureApp();
        InstallControlVisuals();
        TarvoSettings.ShiftPressed = false;
        TarvoSettings.LastClickedControl = nullptr;
        Window = new TuVisualForm();
        Window->Form().FillColor = claWhite;
        Window->Form().SetClientSize(400, 300);
        Window->Form().Show();
        Host = new TuTestPanel(Window, 0, 0, 400, 300, "host");
        Host->SetBackColor(claWhite);
        Host->SetVisible(true);
        Player = NewModule<TpgTestPlayer>(Patch, 10, 20, -1, -1, false);
    }
    void TearDown() override {
        delete Window;
        RemoveControlVisuals();
        TarvoSettings.LastClickedControl = nullptr;
        ModuleTest::TearDown();
    }
    // A panel of the player, shown at (Left, Top) with a working area of
    // 200 x 100 pixels inside its 2-pixel border (no header), locked and
    // edit-enabled.
    template <class P> P* Show(float Left = 20, float Top = 20) {
        auto* p = new P(Host, Left, Top, 204, 104);
        p->FModuleParent = Player;
        p->SetShowHeader(false);
        p->SetBackColor(claWhite);
        p->SetEditEnabled(true);
        p->SetVisible(true);
        return p;
    }
    static void Serve() {
        for (int i = 0; i < 3; ++i) {
            Drain(qtMain);
            Drain(qtGraphic);
            ProcessMessages();
        }
    }
    std::unique_ptr<TUiBitmap> Shot() {
        Serve();
        auto b = std::make_unique<TUiBitmap>(400, 300);
        Window->Form().PaintTo(*b);
        return b;
    }
    TForm& F() { return Window->Form(); }
    // A press at From, moves along Path, release at the last point.
    void Drag(const TPointF& From, std::initializer_list<TPointF> Path, TShiftState S = 0) {
        UiSynth::MouseMove(F(), From);
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, From, S);
        TPointF last = From;
        for (const TPointF& p : Path) {
            UiSynth::MouseMove(F(), p, S);
            last = p;
        }
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, last, S);
        Serve();
    }
    void Click(const TPointF& At, TShiftState S = 0) { Drag(At, {}, S); }

    TuVisualForm* Window = nullptr;
    TuTestPanel* Host = nullptr;
    TpgTestPlayer* Player = nullptr;
};

} // namespace tarvo::testing
