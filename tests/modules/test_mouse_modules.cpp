// Mouse modules on the offscreen display: Get Mouse's position in a panel's
// area (held outside it, frozen while the panel is hidden), its buttons with a
// touch's hold, its wheel seen by every module; Set Mouse moving the pointer
// and clicking only while the setup allows it, never in kiosk mode.
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uMousePosition.h"
#include "controls/visual/uVisualForm.h"
#include "core/base/uPolicies.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

// Terminals of Get Mouse and Set Mouse.
enum { gX, gY, gLeft, gRight, gMiddle, gX1, gX2, gWheel, gChanged, gShift, gCtrl, gAlt, gTarget };
enum { sX, sY, sLeft, sTarget };

class MouseModules : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        uitest::EnsureApp();
        InstallControlVisuals();
        SavedW = TarvoSettings.MainScreenWidth;
        SavedH = TarvoSettings.MainScreenHeight;
        TarvoSettings.MainScreenWidth = 800;
        TarvoSettings.MainScreenHeight = 600;
        Window = new TuVisualForm();
        Window->Form().SetClientSize(400, 300);
        Window->Form().Show();
        Panel = new TuTestPanel(Window, 50, 40, 200, 100, "control panel");
        Panel->SetVisible(true);
        Patch->ControlPanel = Panel;
    }
    void TearDown() override {
        TarvoSettings.CptRefreshMax = 20;
        TarvoSettings.CptRefresh = 0;
        Patch->ControlPanel = nullptr;
        delete Window;
        RemoveControlVisuals();
        TarvoSettings.MainScreenWidth = SavedW;
        TarvoSettings.MainScreenHeight = SavedH;
        MousePosition.AllowPatches = LongBoolFalse;
        KioskPolicy.State = LongBoolFalse;
        ModulesTest::TearDown();
    }
    static float V(TuModule* M, int32_t Terminal) { return T(M, Terminal)->EVT->Pvalue[0]; }
    // A user's change of a control, delivered as the main thread delivers it.
    static void Set(TuModule* M, int32_t Terminal, float Value) {
        T(M, Terminal)->SetValue(Value, true);
        Drain(qtMain, 2);
    }
    // One block of each module after a mouse event, then the main thread's turn.
    static void MouseBlock(std::initializer_list<TuModule*> Ms) {
        TarvoSettings.MouseTime = TarvoSettings.MouseTime + 1;
        for (TuModule* m : Ms)
            m->Process();
        Drain(qtMain, 2);
    }
    TRectF PanelRect() const {
        TRectF r;
        EXPECT_TRUE(ControlScreenRect(Panel, r));
        return r;
    }

    TuVisualForm* Window = nullptr;
    TuTestPanel* Panel = nullptr;
    float SavedW = 0, SavedH = 0;
};

TEST_F(MouseModules, ThePanelsAreaIsWhereItIsShownOnScreen) {
    const TPointF origin = Window->Form().ClientToScreen({0, 0});
    const TRectF r = PanelRect();
    EXPECT_FLOAT_EQ(r.Left, origin.X + 50);
    EXPECT_FLOAT_EQ(r.Top, origin.Y + 40);
    EXPECT_FLOAT_EQ(r.Width(), 200);
    EXPECT_FLOAT_EQ(r.Height(), 100);
    Panel->SetVisible(false);
    TRectF none;
    EXPECT_FALSE(ControlScreenRect(Panel, none));
    EXPECT_FALSE(ControlScreenRect(nullptr, none));
}

TEST_F(MouseModules, GetMouseFollowsThePointerInsideATargetPanelOnly) {
    TuModule* g = MakeNum(74);
    Set(g, gTarget, 2); // "control panel"
    const TRectF r = PanelRect();
    struct Case {
        float FX, FY;       // pointer, as fractions of the panel
        float WantX, WantY; // what the outlets show after it
    } cases[] = {
        {0.25f, 0.5f, 0.25f, 0.5f}, {1.0f, 0.0f, 1.0f, 0.0f},
        {1.5f, 0.5f, 1.0f, 0.0f}, // outside: the last values stay
        {0.5f, -0.2f, 1.0f, 0.0f},  {0.75f, 0.25f, 0.75f, 0.25f},
    };
    for (const Case& c : cases) {
        MousePosition.SetCursorPos({r.Left + c.FX * r.Width(), r.Top + c.FY * r.Height()});
        MouseBlock({g});
        EXPECT_NEAR(V(g, gX), c.WantX, 0.02f) << c.FX << "," << c.FY;
        EXPECT_NEAR(V(g, gY), c.WantY, 0.02f) << c.FX << "," << c.FY;
        EXPECT_EQ(V(g, gChanged), 1);
    }
    // No mouse event since, also on a block that refreshes the target (one
    // block in CptRefreshMax, chosen by the module's id).
    TarvoSettings.CptRefreshMax = 1;
    TarvoSettings.CptRefresh = 0;
    g->Process();
    EXPECT_EQ(V(g, gChanged), 0);

    // Hidden, the panel has no area from the next refresh on: the position stops.
    Panel->SetVisible(false);
    for (int i = 0; i < 5; ++i)
        MouseBlock({g});
    MousePosition.SetCursorPos({r.Left + 0.1f * r.Width(), r.Top + 0.1f * r.Height()});
    MouseBlock({g});
    EXPECT_NEAR(V(g, gX), 0.75f, 0.02f);
    EXPECT_NEAR(V(g, gY), 0.25f, 0.02f);
}

TEST_F(MouseModules, GetMouseReadsTheWindowTheScreenTheKeysAndATouch) {
    TuModule* g = MakeNum(74);
    TarvoSettings.MouseXpc = 0.3f;
    TarvoSettings.MouseYpc = 0.6f;
    MouseBlock({g});
    EXPECT_FLOAT_EQ(V(g, gX), 0.3f);
    EXPECT_FLOAT_EQ(V(g, gY), 0.6f);

    Set(g, gTarget, 5); // "main screen"
    MousePosition.SetCursorPos({200, 450});
    MouseBlock({g});
    EXPECT_NEAR(V(g, gX), 0.25f, 0.01f);
    EXPECT_NEAR(V(g, gY), 0.75f, 0.01f);

    TarvoSettings.ShiftPressed = true;
    TarvoSettings.MouseDownRight = true;
    MouseBlock({g});
    EXPECT_EQ(V(g, gShift), 1);
    EXPECT_EQ(V(g, gCtrl), 0);
    EXPECT_EQ(V(g, gRight), 1);
    EXPECT_EQ(V(g, gLeft), 0);
    TarvoSettings.ShiftPressed = false;
    TarvoSettings.MouseDownRight = false;

    // A touch holds "left" for 100 ms.
    const double savedClock = TarvoSettings.TickCountMs;
    TarvoSettings.TouchTime = 1000;
    TarvoSettings.TickCountMs = 1099;
    MouseBlock({g});
    EXPECT_EQ(V(g, gLeft), 1);
    TarvoSettings.TickCountMs = 1101;
    MouseBlock({g});
    EXPECT_EQ(V(g, gLeft), 0);
    TarvoSettings.TickCountMs = savedClock;
    TarvoSettings.TouchTime = 0;
}

TEST_F(MouseModules, EveryGetMouseSeesEveryWheelStepOnce) {
    TuModule* a = MakeNum(74);
    TuModule* b = MakeNum(74);
    MousePosition.AddWheel(120);
    MouseBlock({a, b});
    EXPECT_EQ(V(a, gWheel), 120);
    EXPECT_EQ(V(b, gWheel), 120);
    MouseBlock({a, b});
    EXPECT_EQ(V(a, gWheel), 0);
    // Steps between two blocks of a module add up.
    MousePosition.AddWheel(-120);
    MouseBlock({a});
    MousePosition.AddWheel(-240);
    MouseBlock({a, b});
    EXPECT_EQ(V(a, gWheel), -240);
    EXPECT_EQ(V(b, gWheel), -360);
}

TEST_F(MouseModules, SetMouseMovesThePointerOnlyWhenTheSetupAllowsIt) {
    TuModule* s = MakeNum(869);
    EXPECT_TRUE(s->DontNeedProcess);
    Set(s, sTarget, 5); // "main screen"
    MousePosition.SetCursorPos({10, 10});
    struct Case {
        bool Allowed, Kiosk;
        bool Moves;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    float x = 0.4f;
    for (const Case& c : cases) {
        MousePosition.AllowPatches = c.Allowed;
        KioskPolicy.State = c.Kiosk;
        x += 0.1f; // a new value, so the change is reported
        Set(s, sY, 0.5f);
        Set(s, sX, x);
        const TPointF p = MousePosition.GetCursorPos();
        if (c.Moves) {
            EXPECT_NEAR(p.X, 800 * x, 1); // the centre line of the main screen
            EXPECT_NEAR(p.Y, 300, 1);
        } else {
            EXPECT_EQ(p.X, 10) << c.Allowed << c.Kiosk;
        }
    }
    EXPECT_TRUE(Traced("the setup does not allow patches to move the mouse"));
}

TEST_F(MouseModules, SetMouseClicksInItsPanelAndKeepsTheAreaOfAHiddenOne) {
    MousePosition.AllowPatches = true;
    TuModule* s = MakeNum(869);
    TuModule* g = MakeNum(74);
    Set(s, sTarget, 2);
    Set(g, gTarget, 2);
    const TRectF r = PanelRect();
    Set(s, sX, 0.5f);
    Set(s, sY, 0.5f);
    EXPECT_NEAR(MousePosition.GetCursorPos().X, r.Left + 100, 1);
    EXPECT_NEAR(MousePosition.GetCursorPos().Y, r.Top + 50, 1);

    // The press reaches the panel, and Get Mouse reads it from there.
    Set(s, sLeft, 1);
    MouseBlock({g});
    MouseBlock({g});
    EXPECT_EQ(V(g, gLeft), 1);
    Set(s, sLeft, 0);
    MouseBlock({g});
    MouseBlock({g});
    EXPECT_EQ(V(g, gLeft), 0);

    // Hidden, the panel's last area still places the pointer.
    Panel->SetVisible(false);
    Set(s, sTarget, 3);
    Set(s, sTarget, 2);
    Set(s, sX, 0.25f);
    EXPECT_NEAR(MousePosition.GetCursorPos().X, r.Left + 50, 1);
}

TEST_F(MouseModules, TheModuleFactoryMakesBoth) {
    for (int32_t num : {74, 869}) {
        TuModule* m = MakeNum(num);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Num, num);
    }
    EXPECT_EQ(MakeNum(74)->GetCaption(), "Get Mouse");
    EXPECT_EQ(MakeNum(869)->GetCaption(), "Set Mouse");
}

} // namespace
} // namespace tarvo::testing
