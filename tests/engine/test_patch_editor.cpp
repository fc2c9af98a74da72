// The patch editor, offscreen: boxes and wires painted where they stand, a
// wire drawn by dragging between terminals (and refused between flows that do
// not fit), rubber-band selection and moving, deleting, dropped files, hints,
// and undo of each edit; the editor panel with its password prompt.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <thread>

#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uSplitter.h"
#include "controls/visual/uVisualForm.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/editor/uPatchDebugCommands.h"
#include "engine/editor/uPatchDropTable.h"
#include "engine/editor/uPatchMainPanel.h"
#include "engine/editor/uPatchVisual.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uInvalidModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchPassword.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiSynth.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo {
namespace {

using testing::TpgTestModule;
using uitest::At;
using uitest::Near;

constexpr int32_t TypeData = 600; // data "in" -> "out"
constexpr int32_t TypeText = 601; // text "name" -> "text"
constexpr int32_t TypeLock = 620; // a password module
constexpr TAlphaColor Body = 0xFF2050A0;
constexpr TAlphaColor Header = 0xFF20A050;

TuModule* MakeData(const TModuleCreateArgs& a) {
    return NewModule<TpgTestModule>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
        m.registerControl(TuFader::CreateFloatSlider(&m, "in", 0, 0, "", "%g"), true, false, true);
        m.registerControl(TuFader::CreateFloatSlider(&m, "out", 0, 0, "", "%g"), false, true, true);
        m.FModuleBackColor = Body;
        m.SetBackColor(Header);
    });
}

TuModule* MakeText(const TModuleCreateArgs& a) {
    return NewModule<TpgTestModule>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
        m.registerControl(TuFader::CreateTextField(&m, "name", "", 0, 0), true, false, true);
        m.registerControl(TuFader::CreateTextField(&m, "text", "", 0, 0), false, true, true);
    });
}

// A password module: the patch is locked while it holds a password.
class TpgTestLock : public TpgTestModule, public TPatchPasswordCheck {
  public:
    using TpgTestModule::TpgTestModule;
    bool PasswordValid(const std::string& APwd) const override {
        ++Asked;
        return APwd == Password;
    }
    std::string Password;
    mutable int Asked = 0;
};

TuModule* MakeLock(const TModuleCreateArgs& a) {
    return NewModule<TpgTestLock>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
}

void EditorFamily(TModuleTypeTable& t) {
    t.Register({TypeData, "TpgEditData", MakeData});
    t.Register({TypeText, "TpgEditText", MakeText});
    t.Register({TypeLock, "TpgTestLock", MakeLock});
}

class PatchEditor : public testing::ModuleTest, public testing::TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        root = test::MakeTempFolder("tarvo-editor");
        oldRoot = TarvoSettings.ApplicationPath;
        oldTemp = TarvoSettings.TempPath;
        TarvoSettings.ApplicationPath = root;
        TarvoSettings.TempPath = root + "/Contents/Config/Temp/";
        std::filesystem::create_directories(TarvoSettings.TempPath);
        uitest::EnsureApp();
        InstallControlVisuals();
        for (int i = 0; i < ColorSetCount; ++i)
            oldPalette[size_t(i)] = PaletteColors[size_t(i)];
        PaletteColors[clSelected] = 0xFFFF8000;
        PaletteColors[clDataFlow] = 0xFF0000FF;
        PaletteColors[clTextFlow] = 0xFF00C0C0;
        oldBezier = ExpertPolicy.BezierCurvesInPatches;
        ExpertPolicy.BezierCurvesInPatches = 0;
        Window = new TuVisualForm();
        Window->Form().FillColor = claWhite;
        Window->Form().SetClientSize(600, 400);
        Window->Form().Show();
        Main = new TuPatchMainPanel(Window, 0, 0, 600, 400);
        Main->SetBackColor(claWhite);
        // The editor shows once it is allowed to, as when a patch is opened in it.
        Main->SetCanShow(true);
        Main->SetVisible(true);
        OpenPatch({EditorFamily});
        patch->SetBackColor(claWhite);
        patch->SetCaption("p");
    }
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        TuPatchMainPanel::ForgetLastPassword();
        delete Window; // the panel with it; the patches belong to no window
        ClosePatch();
        delete P2;
        RemoveControlVisuals();
        for (int32_t n : {TypeData, TypeText, TypeLock})
            TModuleTypeTable::Global().Unregister(n);
        for (int i = 0; i < ColorSetCount; ++i)
            PaletteColors[size_t(i)] = oldPalette[size_t(i)];
        ExpertPolicy.BezierCurvesInPatches = oldBezier;
        TarvoSettings.ApplicationPath = oldRoot;
        TarvoSettings.TempPath = oldTemp;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        ModuleTest::TearDown();
    }

    TuPatchVisual& Show() {
        EXPECT_TRUE(Main->ShowItem(patch));
        TuPatchVisual* v = Main->View();
        EXPECT_NE(v, nullptr);
        Shot(); // lays out the boxes
        return *v;
    }
    std::unique_ptr<TUiBitmap> Shot() {
        auto b = std::make_unique<TUiBitmap>(600, 400);
        Window->Form().PaintTo(*b);
        return b;
    }
    // A point of the view in window coordinates.
    TPointF Win(TPointF Local) { return Main->View()->LocalToAbsolute(Local); }
    // Inside the square of a terminal, 3 pixels in from where wires meet it.
    TPointF Term(int32_t M, int32_t T, TTerminalType K) {
        TPointF p;
        EXPECT_TRUE(Main->View()->TerminalPoint(M, T, K, p));
        return Win({p.X + (K == TTout ? -3.0f : 3.0f), p.Y});
    }
    void Drag(TPointF From, TPointF To, TShiftState Shift = 0) {
        TForm& f = Window->Form();
        UiSynth::MouseDown(f, TMouseButton::mbLeft, From, Shift);
        UiSynth::MouseMove(f, {(From.X + To.X) / 2, (From.Y + To.Y) / 2}, Shift | ssLeft);
        UiSynth::MouseMove(f, To, Shift | ssLeft);
        UiSynth::MouseUp(f, TMouseButton::mbLeft, To, Shift);
    }
    void Click(TPointF At) {
        UiSynth::MouseDown(Window->Form(), TMouseButton::mbLeft, At);
        UiSynth::MouseUp(Window->Form(), TMouseButton::mbLeft, At);
    }
    static void Serve(int Ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        do {
            Drain(qtMain);
            Drain(qtGraphic);
            ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
    }
    // Serves until ADone holds, at most ten seconds: a drop is handled on a
    // later pump, which a slow machine (or a sanitizer) reaches late.
    static void ServeUntil(const std::function<bool()>& ADone) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ADone() && std::chrono::steady_clock::now() < end)
            Serve(20);
    }
    TuModule* Add(int32_t Num, float L, float T) { return patch->AddModule(Num, L, T); }
    TPointF Pos(int32_t I) {
        TuModule* m = patch->findModuleByIndex(I);
        return {m->GetLeft(), m->GetTop()};
    }

    std::string root, oldRoot, oldTemp;
    std::array<TAlphaColor, ColorSetCount> oldPalette{};
    TLongBool oldBezier = 0;
    TuVisualForm* Window = nullptr;
    TuPatchMainPanel* Main = nullptr;
    TuPatch* P2 = nullptr;
};

TEST_F(PatchEditor, PaintsBoxesAndWiresWhereTheyStand) {
    TuModule* a = Add(TypeData, 40, 40);
    TuModule* b = Add(TypeData, 300, 120);
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    TuPatchVisual& v = Show();
    auto shot = Shot();

    // Each box at its module's place: the header band, the body at the bottom, white around.
    for (TuModule* m : {a, b}) {
        const TRectF r = v.ModuleRect(*m);
        EXPECT_EQ(r.Left, m->GetLeft());
        EXPECT_EQ(r.Height(), 42.0f); // two rows
        const TPointF h = Win({r.Left + r.Width() - 4, r.Top + 8});
        const TPointF bd = Win({r.Left + r.Width() / 2, r.Bottom - 2});
        const TPointF out = Win({r.Left + r.Width() / 2, r.Bottom + 6});
        EXPECT_TRUE(Near(Header, At(*shot, int(h.X), int(h.Y)), 10));
        EXPECT_TRUE(Near(Body, At(*shot, int(bd.X), int(bd.Y)), 10));
        EXPECT_TRUE(Near(claWhite, At(*shot, int(out.X), int(out.Y)), 10));
    }
    // The wire: a straight line from the outlet to the inlet, in the flow's colour.
    TPointF s, e;
    ASSERT_TRUE(v.TerminalPoint(0, 1, TTout, s));
    ASSERT_TRUE(v.TerminalPoint(1, 0, TTIn, e));
    EXPECT_EQ(s.X, v.ModuleRect(*a).Right - 1);
    EXPECT_EQ(e.X, v.ModuleRect(*b).Left + 1);
    const TAlphaColor flow = 0xFF0000FF; // the data flow's
    ASSERT_EQ(TFlowType(DATA_FLOAT).getFlowColor(), flow);
    for (float t : {0.25f, 0.5f, 0.75f}) {
        const TPointF p = Win({s.X + t * (e.X - s.X), s.Y + t * (e.Y - s.Y)});
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy)
            found = found || Near(flow, At(*shot, int(p.X), int(p.Y) + dy), 40);
        EXPECT_TRUE(found) << t;
    }
    // Far from the line: background.
    const TPointF off = Win({(s.X + e.X) / 2, (s.Y + e.Y) / 2 + 30});
    EXPECT_TRUE(Near(claWhite, At(*shot, int(off.X), int(off.Y)), 10));

    // What lies where.
    const TPatchHit onWire = v.HitTest((s.X + e.X) / 2, (s.Y + e.Y) / 2 + 2);
    EXPECT_EQ(onWire.Kind, TPatchHit::hkWire);
    EXPECT_EQ(v.HitTest(s.X - 3, s.Y).Kind, TPatchHit::hkTerminal);
    EXPECT_EQ(v.HitTest(s.X - 3, s.Y).TerminalKind, TTout);
    EXPECT_EQ(v.HitTest(e.X + 3, e.Y).TerminalKind, TTIn);
    EXPECT_EQ(v.HitTest(60, 45).Kind, TPatchHit::hkModule);
    EXPECT_EQ(v.HitTest(200, 300).Kind, TPatchHit::hkNone);

    // As a curve, the wire leaves and enters horizontally: its middle is still on it.
    ExpertPolicy.BezierCurvesInPatches = LongBoolTrue;
    EXPECT_EQ(v.HitTest((s.X + e.X) / 2, (s.Y + e.Y) / 2).Kind, TPatchHit::hkWire);
    EXPECT_EQ(v.HitTest(s.X + 12, s.Y).Kind, TPatchHit::hkWire);
}

TEST_F(PatchEditor, APatchHeldByAnotherThreadIsPaintedOnceItIsFree) {
    TuModule* m = Add(TypeData, 40, 40);
    TuPatchVisual& v = Show();
    const TRectF r = v.ModuleRect(*m);
    const TPointF body = Win({r.Left + r.Width() / 2, r.Bottom - 2});
    // A block halted at a break point keeps the patch lock.
    std::atomic<bool> held{false}, release{false};
    std::thread block([&] {
        patch->LockPatch();
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        patch->unLockPatch();
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    v.Repaint();
    auto shot = Shot(); // returns at once, without the content
    EXPECT_TRUE(Near(claWhite, At(*shot, int(body.X), int(body.Y)), 10));
    release = true;
    block.join();
    v.Repaint();
    shot = Shot();
    EXPECT_TRUE(Near(Body, At(*shot, int(body.X), int(body.Y)), 10));
}

TEST_F(PatchEditor, DraggingBetweenTerminalsMakesAWireOnlyWhereTheFlowsFit) {
    Add(TypeData, 40, 40);
    Add(TypeData, 300, 60);
    Add(TypeText, 300, 200);
    Show();
    // Out of the first data module into the second: a wire, undoable.
    Drag(Term(0, 1, TTout), Term(1, 0, TTIn));
    ASSERT_EQ(patch->Wires().size(), 1u);
    EXPECT_TRUE(patch->ConnexionExists(0, 1, 1, 0));
    // Started from the inlet end it is the same wire: not made twice.
    Drag(Term(1, 0, TTIn), Term(0, 1, TTout));
    EXPECT_EQ(patch->Wires().size(), 1u);
    // Data into text, an outlet into an outlet, and a drop on nothing: refused,
    // the first two with the reason on the information line.
    std::vector<std::string> said;
    ModuleServices().InfoLine = [&](const std::string& AText, int32_t, int32_t) { said.push_back(AText); };
    Drag(Term(0, 1, TTout), Term(2, 0, TTIn));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(Translate("hint_wire_flows_differ")), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("out"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("name"), std::string::npos) << said[0];
    Drag(Term(0, 1, TTout), Term(1, 1, TTout));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1], Translate("hint_wire_outlet_to_inlet"));
    EXPECT_EQ(Main->View()->LastWireRefusal(), said[1]);
    Drag(Term(0, 1, TTout), Win({200, 350}));
    EXPECT_EQ(said.size(), 2u);
    ModuleServices().InfoLine = nullptr;
    EXPECT_EQ(patch->Wires().size(), 1u);
    EXPECT_EQ(Main->View()->DragMode(), TuPatchVisual::dmNone);

    ASSERT_TRUE(Main->View()->Undo());
    EXPECT_TRUE(patch->Wires().empty());
    ASSERT_TRUE(Main->View()->Redo());
    EXPECT_TRUE(patch->ConnexionExists(0, 1, 1, 0));
}

TEST_F(PatchEditor, RubberBandSelectsAndADragMovesTheSelection) {
    Add(TypeData, 40, 40);
    Add(TypeData, 60, 120);
    Add(TypeData, 400, 200);
    TuPatchVisual& v = Show();
    // A band from the empty corner over the first two boxes.
    Drag(Win({20, 20}), Win({90, 170}));
    std::vector<TuModule*> sel = v.SelectedModules();
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel[0], patch->findModuleByIndex(0));
    EXPECT_EQ(sel[1], patch->findModuleByIndex(1));

    // Dragging one of them moves both, 30 right and 20 down; the third stays.
    Drag(Win({70, 45}), Win({100, 65}));
    EXPECT_EQ(Pos(0), TPointF(70, 60));
    EXPECT_EQ(Pos(1), TPointF(90, 140));
    EXPECT_EQ(Pos(2), TPointF(400, 200));
    auto shot = Shot();
    const TPointF body = Win({70 + v.ModuleRect(*patch->findModuleByIndex(0)).Width() / 2, 60 + 40});
    EXPECT_TRUE(Near(Body, At(*shot, int(body.X), int(body.Y)), 10));

    // The whole drag is one undo step; the selection stays with the modules.
    ASSERT_TRUE(v.Undo());
    EXPECT_EQ(Pos(0), TPointF(40, 40));
    EXPECT_EQ(Pos(1), TPointF(60, 120));
    EXPECT_EQ(v.SelectedModules().size(), 2u);

    // A click on the empty view clears the selection; Shift-click adds one box.
    Click(Win({300, 350}));
    EXPECT_TRUE(v.SelectedModules().empty());
    Click(Win({70, 45}));
    UiSynth::MouseDown(Window->Form(), TMouseButton::mbLeft, Win({420, 205}), ssShift);
    UiSynth::MouseUp(Window->Form(), TMouseButton::mbLeft, Win({420, 205}), ssShift);
    EXPECT_EQ(v.SelectedModules().size(), 2u);
}

TEST_F(PatchEditor, InHelpModeAClickOnABoxAsksForItsModulesHelpAndChangesNothing) {
    Add(TypeData, 40, 40);
    TuPatchVisual& v = Show();
    std::vector<TuControlBase*> asked;
    TControlServices& svc = ControlServices();
    const auto saved = svc.ShowControlHelp;
    svc.ShowControlHelp = [&](TuControlBase* C, bool ACheckOnly) {
        if (!ACheckOnly) asked.push_back(C);
        return true;
    };
    TarvoSettings.HelpModeActivated = -1;
    Click(Win({70, 45}));
    Click(Term(0, 0, TTIn));
    Click(Win({300, 350})); // the empty view asks for nothing here
    TarvoSettings.HelpModeActivated = 0;
    svc.ShowControlHelp = saved;
    EXPECT_EQ(asked, (std::vector<TuControlBase*>{patch->findModuleByIndex(0), patch->findModuleByIndex(0)}));
    EXPECT_TRUE(v.SelectedModules().empty()) << "a help click selects nothing";
    EXPECT_EQ(Pos(0), TPointF(40, 40));
    // Out of help mode the same click selects the box again.
    Click(Win({70, 45}));
    EXPECT_EQ(v.SelectedModules().size(), 1u);
}

TEST_F(PatchEditor, TheWheelAndTheMiddleButtonScrollToModulesBeyondTheView) {
    Add(TypeData, 40, 40);
    TuModule* far = Add(TypeData, 800, 600);
    TuPatchVisual& v = Show();
    TForm& f = Window->Form();
    UiSynth::Wheel(f, Win({300, 200}), -360); // three steps down
    EXPECT_EQ(v.Scroll(), TPointF(0, 120));
    UiSynth::Wheel(f, Win({300, 200}), -120, ssShift); // one step right
    EXPECT_EQ(v.Scroll(), TPointF(40, 120));
    // Never past the last module (20 pixels beyond it), nor before the origin.
    UiSynth::Wheel(f, Win({300, 200}), -12000);
    const TRectF r = v.ModuleRect(*far);
    EXPECT_EQ(v.Scroll().Y, r.Bottom + 20 - v.Height());
    UiSynth::Wheel(f, Win({300, 200}), 12000);
    EXPECT_EQ(v.Scroll().Y, 0.0f);
    // Dragged with the middle button to show the far module, which is then
    // painted and clicked where it now shows.
    UiSynth::MouseDown(f, TMouseButton::mbMiddle, Win({400, 350}));
    UiSynth::MouseMove(f, Win({190, 80}), ssMiddle); // 40 to the right already
    UiSynth::MouseUp(f, TMouseButton::mbMiddle, Win({190, 80}));
    ASSERT_EQ(v.Scroll(), TPointF(250, 270));
    auto shot = Shot();
    const TPointF body = Win({r.Left - 250 + r.Width() / 2, r.Bottom - 270 - 2});
    EXPECT_TRUE(Near(Body, At(*shot, int(body.X), int(body.Y)), 10));
    Click(Win({r.Left - 250 + 30, r.Top - 270 + 5}));
    ASSERT_EQ(v.SelectedModules().size(), 1u);
    EXPECT_EQ(v.SelectedModules()[0], far);
}

TEST_F(PatchEditor, TheHeaderIconsOpenABoxAndEditItsSearchFilter) {
    TuModule* m = Add(TypeData, 40, 40);
    TuPatchVisual& v = Show();
    auto shot = Shot();
    const TPointF icon = Win({40 + 8, 40 + 5});
    EXPECT_TRUE(Near(claWhite, At(*shot, int(icon.X), int(icon.Y)), 30)); // the expand triangle
    Click(Win({40 + 8, 40 + 6}));
    EXPECT_EQ(m->ExpandState, 2);
    EXPECT_GT(v.ModuleRect(*m).Height(), 42.0f); // every row with a terminal
    EXPECT_TRUE(v.SelectedModules().empty());    // a click on an icon selects nothing

    Click(Win({v.ModuleRect(*m).Right - 6, 40 + 6}));
    TMemo* ed = SharedCaptionEditor();
    ASSERT_NE(ed, nullptr);
    UiSynth::MemoKey(*ed, 'I', U'I');
    UiSynth::MemoKey(*ed, 'N', U'N');
    UiSynth::MemoKey(*ed, vkReturn, 0);
    EXPECT_EQ(m->FSearchFilter, "in");

    ASSERT_TRUE(v.Undo()); // the box closed again
    EXPECT_EQ(patch->findModuleByIndex(0)->ExpandState, 0);
}

TEST_F(PatchEditor, DeletingAWireOrAModuleIsUndoable) {
    Add(TypeData, 40, 40);
    Add(TypeData, 300, 60);
    Add(TypeData, 300, 200);
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 2, 0, TTIn));
    TuPatchVisual& v = Show();
    TWireShape w;
    ASSERT_TRUE(v.WireShape(patch->Wires()[1], w));
    Click(Win({(w.A.X + w.B.X) / 2, (w.A.Y + w.B.Y) / 2}));
    ASSERT_EQ(v.SelectedWire(), 1);
    TWireItem item;
    ASSERT_TRUE(v.GetWireMonitorItem(item));
    EXPECT_EQ(item.Caption, "test-out");
    EXPECT_EQ(item.EVT, patch->findModuleByIndex(0)->TabFaders[1].Control->EVT);

    UiSynth::Key(Window->Form(), vkDelete, 0);
    ASSERT_EQ(patch->Wires().size(), 1u);
    EXPECT_TRUE(patch->ConnexionExists(0, 1, 1, 0));
    EXPECT_FALSE(patch->findModuleByIndex(2)->TabFaders[0].connected);
    UiSynth::Key(Window->Form(), 'Z', 0, ssCtrl);
    EXPECT_EQ(patch->Wires().size(), 2u);

    // A module goes with its wires, and comes back with them.
    Click(Win({320, 65}));
    UiSynth::Key(Window->Form(), vkDelete, 0);
    EXPECT_EQ(patch->TabModulesLength(), 2);
    EXPECT_EQ(patch->Wires().size(), 1u);
    EXPECT_TRUE(patch->ConnexionExists(0, 1, 1, 0)); // the third module is the second now
    UiSynth::Key(Window->Form(), 'Z', 0, ssCtrl);
    EXPECT_EQ(patch->TabModulesLength(), 3);
    EXPECT_EQ(patch->Wires().size(), 2u);
}

TEST_F(PatchEditor, SelectedModulesAreCopiedPastedAndDuplicatedWithTheirWires) {
    Add(TypeData, 40, 40);
    Add(TypeData, 300, 60);
    Add(TypeData, 300, 200);
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    ASSERT_TRUE(patch->addConnexion(1, 1, TTout, 2, 0, TTIn));
    TuPatchVisual& v = Show();
    Click(Win({60, 45}));
    UiSynth::MouseDown(Window->Form(), TMouseButton::mbLeft, Win({320, 65}), ssShift);
    UiSynth::MouseUp(Window->Form(), TMouseButton::mbLeft, Win({320, 65}), ssShift);
    ASSERT_EQ(v.SelectedModules().size(), 2u);
    UiSynth::Key(Window->Form(), 'D', 0, ssCtrl);
    ASSERT_EQ(patch->TabModulesLength(), 5);
    EXPECT_TRUE(patch->ConnexionExists(3, 1, 4, 0)); // the copies' own wire, not the one leaving
    EXPECT_EQ(patch->Wires().size(), 3u);
    EXPECT_EQ(Pos(3).X, 40 + TuPatchVisual::DuplicateOffset);
    EXPECT_NE(patch->findModuleByIndex(3)->UID(), patch->findModuleByIndex(0)->UID());
    ASSERT_EQ(v.SelectedModules().size(), 2u); // the copies
    EXPECT_EQ(v.SelectedModules()[0], patch->findModuleByIndex(3));

    UiSynth::Key(Window->Form(), 'C', 0, ssCtrl);
    UiSynth::MouseMove(Window->Form(), Win({100, 300}), 0); // where the paste goes
    UiSynth::Key(Window->Form(), 'V', 0, ssCtrl);
    ASSERT_EQ(patch->TabModulesLength(), 7);
    EXPECT_TRUE(patch->ConnexionExists(5, 1, 6, 0));
    EXPECT_NEAR(Pos(5).X, 100 + v.Scroll().X, 1);
    UiSynth::Key(Window->Form(), 'Z', 0, ssCtrl);
    EXPECT_EQ(patch->TabModulesLength(), 5);
}

TEST_F(PatchEditor, DroppedFilesBecomeModulesAndPatchFilesJoinAsAGroup) {
    Add(TypeData, 40, 40);
    // A patch file of two wired modules, its top-left module at (100, 50).
    {
        TuPatch src(nullptr);
        src.AddModule(TypeData, 100, 50);
        src.AddModule(TypeData, 250, 80);
        ASSERT_TRUE(src.addConnexion(0, 1, TTout, 1, 0, TTIn));
        ASSERT_TRUE(src.SavePatch(root + "/group.pat"));
    }
    Show();
    // An audio file: the sample player, kept as a placeholder with the file
    // name until its family exists. Names are data: this one is never opened.
    const std::string audio = root + "/take; rm -rf x.wav";
    ASSERT_TRUE(UiSynth::FileDrag(Window->Form(), Win({200, 250}), {audio}, true));
    ServeUntil([&] { return patch->TabModulesLength() >= 2; });
    ASSERT_EQ(patch->TabModulesLength(), 2);
    auto* player = dynamic_cast<TpgInvalid_Module*>(patch->findModuleByIndex(1));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Num, 347);
    EXPECT_EQ(player->GetCaption(), "take; rm -rf x.wav");
    EXPECT_EQ(Pos(1), TPointF(200, 250));

    // The patch file: its modules and wire, moved so that its corner is the drop point.
    ASSERT_TRUE(UiSynth::FileDrag(Window->Form(), Win({300, 150}), {root + "/group.pat"}, true));
    ServeUntil([&] { return patch->TabModulesLength() >= 4; });
    ASSERT_EQ(patch->TabModulesLength(), 4);
    EXPECT_EQ(Pos(2), TPointF(300, 150));
    EXPECT_EQ(Pos(3), TPointF(450, 180));
    EXPECT_TRUE(patch->ConnexionExists(2, 1, 3, 0));
    EXPECT_NE(patch->findModuleByIndex(2)->UID(), patch->findModuleByIndex(0)->UID());

    // A file of no known kind is refused and changes nothing.
    EXPECT_FALSE(UiSynth::FileDrag(Window->Form(), Win({100, 300}), {root + "/notes.txt"}, true));
    Serve(400);
    EXPECT_EQ(patch->TabModulesLength(), 4);

    // Each drop is one undo step.
    ASSERT_TRUE(Main->View()->Undo());
    EXPECT_EQ(patch->TabModulesLength(), 2);
    EXPECT_TRUE(patch->Wires().empty());
    ASSERT_TRUE(Main->View()->Undo());
    EXPECT_EQ(patch->TabModulesLength(), 1);
}

TEST_F(PatchEditor, DropTableMapsEachKindOfFile) {
    const struct {
        const char* file;
        const char* kind; // null: refused
        int32_t type;
    } cases[] = {
        {"a.wav", "audio", 347}, {"b.FLAC", "audio", 347},  {"kit.samplerbank", "samplerbank", 406},
        {"c.mp4", "video", 871}, {"d.gif", "video", 871},   {"e.png", "image", 555},
        {"f.fs", "shader", 687}, {"g.plugin", "plugin", 7}, {"h.mid", "midi", 275},
        {"i.pat", "patch", 0},   {"j.txt", nullptr, 0},     {"k.wkp", nullptr, 0},
        {"l.plg", "module", 0}, // the type is the one the description names
    };
    for (const auto& c : cases) {
        const TPatchDropRule* r = FindPatchDropRule(c.file);
        if (!c.kind) {
            EXPECT_EQ(r, nullptr) << c.file;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.file;
        EXPECT_STREQ(r->Kind, c.kind) << c.file;
        EXPECT_EQ(r->ModuleType, c.type) << c.file;
    }
}

TEST_F(PatchEditor, HintsComeFromTheHintsFileByClassAndTerminalName) {
    std::filesystem::create_directories(root + "/Contents/Resources/Help");
    std::ofstream(root + "/Contents/Resources/Help/hints-modules.txt")
        << "[tpgeditdata]\nin=the value that comes in\nmodule description=passes a value on\n";
    TuModule* m = Add(TypeData, 40, 40);
    TuPatchVisual& v = Show();
    EXPECT_EQ(v.GetHintModule(*m, -1), "passes a value on");
    EXPECT_EQ(v.GetHintModule(*m, 0), "the value that comes in");
    EXPECT_EQ(v.GetHintModule(*m, 1), ""); // "out" has none
    static_cast<TuFader*>(m->TabFaders[0].Control)->SetCaption("in_2 ");
    EXPECT_EQ(v.GetHintModule(*m, 0), "the value that comes in");
}

// While templates are learned, a wire the user draws tells what was attached
// to the terminal it was started from; refused wires and the switch off tell nothing.
TEST_F(PatchEditor, AWireDrawnWhileLearningTellsWhatWasAttachedToWhichTerminal) {
    Add(TypeData, 40, 40);
    Add(TypeData, 300, 60);
    Add(TypeText, 300, 200);
    Show();
    struct Learned {
        int32_t Num, StartIO;
        std::string Name, TermName;
        uint32_t Flow;
        int32_t Other;
    };
    std::vector<Learned> got;
    PatchEditorServices().LearnAttachment = [&](int32_t Num, const std::string& Name, int32_t IO,
                                                uint32_t Flow, const std::string& Term, int32_t Other) {
        got.push_back({Num, IO, Name, Term, Flow, Other});
    };
    TarvoSettings.CreateAITemplatesMode = LongBoolTrue;
    Drag(Term(1, 0, TTIn), Term(0, 1, TTout)); // started from the second module's inlet
    Drag(Term(0, 1, TTout), Term(2, 0, TTIn)); // refused: data into text
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Num, TypeData);
    EXPECT_EQ(got[0].Name, patch->findModuleByIndex(0)->GetCaption());
    EXPECT_EQ(got[0].StartIO, int32_t(TTIn));
    EXPECT_EQ(got[0].TermName, "in");
    EXPECT_EQ(got[0].Flow, uint32_t(DATA_FLOAT));
    EXPECT_EQ(got[0].Other, 1) << "the first module's outlet";
    ASSERT_TRUE(Main->View()->Undo());
    TarvoSettings.CreateAITemplatesMode = 0;
    Drag(Term(0, 1, TTout), Term(1, 0, TTIn));
    EXPECT_EQ(patch->Wires().size(), 1u);
    EXPECT_EQ(got.size(), 1u) << "not learning";
    PatchEditorServices() = TPatchEditorServices{};
}

// Where a person looks for a module's values: a right click or a double
// click on its box or on one of its terminals shows its settings.
TEST_F(PatchEditor, ARightOrDoubleClickOnAModuleOrItsTerminalsShowsItsValues) {
    TuModule* m = Add(TypeData, 40, 40);
    TuPatchVisual& v = Show();
    TControlServices& svc = ControlServices();
    const TControlServices saved = svc;
    std::vector<TuControlBase*> shown;
    svc.SettingsPanelVisible = [] { return true; };
    svc.ExecuteSettingsPanel = [&](TuControlBase* C, const std::string&, bool, bool) { shown.push_back(C); };
    TPointF in;
    ASSERT_TRUE(v.TerminalPoint(0, 0, TTIn, in));
    const TRectF box = v.ModuleRect(*m);
    struct Case {
        const char* What;
        TPointF At;
        bool Double;
    };
    for (const Case& k : {Case{"right click on the body", Win({box.Left + box.Width() / 2, box.Bottom - 4}), false},
                          Case{"right click on the inlet", Term(0, 0, TTIn), false},
                          Case{"right click on the outlet", Term(0, 1, TTout), false},
                          Case{"double click on the body", Win({box.Left + box.Width() / 2, box.Bottom - 4}), true},
                          Case{"double click on the inlet", Term(0, 0, TTIn), true}}) {
        shown.clear();
        if (k.Double) {
            UiSynth::DoubleClick(Window->Form(), TMouseButton::mbLeft, k.At);
        } else {
            UiSynth::MouseDown(Window->Form(), TMouseButton::mbRight, k.At);
            UiSynth::MouseUp(Window->Form(), TMouseButton::mbRight, k.At);
        }
        Serve(20);
        ASSERT_FALSE(shown.empty()) << k.What;
        EXPECT_EQ(shown.back(), m) << k.What;
    }
    shown.clear();
    UiSynth::DoubleClick(Window->Form(), TMouseButton::mbLeft, Win({400, 300}));
    Serve(20);
    EXPECT_TRUE(shown.empty()) << "an empty place shows nothing";
    svc = saved;
}

TEST_F(PatchEditor, TheRightButtonSetsTheTemplateVariablesForWhatWasClicked) {
    Add(TypeData, 40, 40);
    Add(TypeData, 300, 60);
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    TuPatchVisual& v = Show();
    std::map<std::string, int64_t> ints;
    std::map<std::string, std::string> texts;
    int lists = 0;
    PatchEditorServices().SetIntegerVar = [&](const std::string& n, int64_t x) { ints[n] = x; };
    PatchEditorServices().SetStringVar = [&](const std::string& n, const std::string& x) { texts[n] = x; };
    PatchEditorServices().CreateTemplateList = [&](TuPatch* p, float, float, bool, int64_t uid) {
        EXPECT_EQ(p, patch);
        EXPECT_EQ(uid, patch->UID());
        ++lists;
    };
    TWireShape w;
    ASSERT_TRUE(v.WireShape(patch->Wires()[0], w));
    const TPointF mid = Win({(w.A.X + w.B.X) / 2, (w.A.Y + w.B.Y) / 2});
    UiSynth::MouseDown(Window->Form(), TMouseButton::mbRight, mid);
    UiSynth::MouseUp(Window->Form(), TMouseButton::mbRight, mid);
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(ints["ON_WIRE"], 1);
    EXPECT_EQ(ints["EMPTY_ZONE"], 0);
    EXPECT_EQ(ints["SRC_MODULE_ID"], TypeData);
    EXPECT_EQ(ints["SRC_TERM_NUM"], 1);
    EXPECT_EQ(texts["SRC_TERM_NAME"], "out");
    EXPECT_EQ(ints["SRC_TERM_FLOW_TYPE"], int64_t(DATA_FLOAT));

    // Alt held on a terminal asks for the templates that fit it (without Alt
    // it shows the module's values).
    ints.clear();
    const TPointF out = Term(0, 1, TTout);
    UiSynth::MouseDown(Window->Form(), TMouseButton::mbRight, out, ssAlt);
    UiSynth::MouseUp(Window->Form(), TMouseButton::mbRight, out, ssAlt);
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(ints["ON_WIRE"], 0);
    EXPECT_EQ(ints["SRC_TERM_NUM"], 1);

    // A dropped file of no known kind goes to the templates, named in the drop variables.
    ASSERT_TRUE(UiSynth::FileDrag(Window->Form(), Win({200, 300}), {root + "/notes.TXT"}, true));
    ServeUntil([&] { return lists >= 3; });
    PatchEditorServices() = TPatchEditorServices{};
    EXPECT_EQ(lists, 3);
    EXPECT_EQ(texts["DROP_FILENAME"], root + "/notes.TXT");
    EXPECT_EQ(texts["DROP_FILEEXT"], "txt");
    EXPECT_EQ(ints["EMPTY_ZONE"], 1);
    EXPECT_EQ(ints["MOUSE_X"], 200);
    EXPECT_EQ(patch->TabModulesLength(), 2);
}

TEST_F(PatchEditor, IntelligentWireJoinsTheSelectionToTheFreeInletsOfAModule) {
    Add(TypeData, 40, 40);
    Add(TypeData, 40, 140);
    Add(TypeData, 300, 80);
    TuPatchVisual& v = Show();
    v.SelectModule(patch->findModuleByIndex(0), false);
    v.SelectModule(patch->findModuleByIndex(1), true);
    ASSERT_EQ(v.IntelligentWire(2), 2);
    EXPECT_TRUE(patch->ConnexionExists(0, 1, 2, 0)); // the first takes "in"
    for (const TPatchWire& w : patch->Wires())
        if (w.SrcModule == 1) {
            EXPECT_EQ(w.SrcTerm, 1); // its first outlet
            EXPECT_NE(w.DstTerm, 0); // "in" was taken
        }
    ASSERT_TRUE(v.Undo()); // one step for all
    EXPECT_TRUE(patch->Wires().empty());
}

TEST_F(PatchEditor, CatalogueCommandsMakeEveryKnownTypeAndWireAtRandomWhereFlowsFit) {
    int32_t known = 0;
    for (int32_t n : TModuleTypeTable::Global().Numbers())
        known += n >= 0 && n <= DebugLastModuleType ? 1 : 0;
    EXPECT_EQ(DebugCreateAllModules(*patch, false), known);
    EXPECT_EQ(patch->TabModulesLength(), known);
    EXPECT_EQ(DebugCreateAllDesignModules(*patch), 0); // no test module shows a control
    EXPECT_EQ(patch->TabModulesLength(), known);
    patch->ClearPatch();

    Add(TypeData, 40, 40);
    Add(TypeText, 40, 200);
    for (uint32_t seed : {1u, 2u, 3u}) {
        TuModule* m = DebugCreateOneModuleAndConnectRandom(*patch, TypeData, 300, 40, seed);
        ASSERT_NE(m, nullptr);
        const int32_t k = patch->findModuleIndexByModule(m);
        // One wire out of it and one into it, each between flows that fit.
        int32_t outs = 0, ins = 0;
        const TPatchModel& model = *patch;
        for (const TPatchWire& w : patch->Wires()) {
            EXPECT_TRUE(
                FlowTypesCompatible(model.findModuleByIndex(w.SrcModule)->NodeTerminal(w.SrcTerm).Flow,
                                    model.findModuleByIndex(w.DstModule)->NodeTerminal(w.DstTerm).Flow));
            outs += w.SrcModule == k ? 1 : 0;
            ins += w.DstModule == k ? 1 : 0;
        }
        EXPECT_EQ(outs, 1) << seed;
        EXPECT_EQ(ins, 1) << seed;
    }
    EXPECT_EQ(DebugCreateOneModuleAndConnectRandom(*patch, 9999, 0, 0), nullptr);
}

// ---- The editor panel ----

TEST_F(PatchEditor, ShowingAPatchHidesThePreviousAndTheStateShowsItAgain) {
    P2 = new TuPatch(nullptr);
    ASSERT_TRUE(Main->ShowItem(patch));
    TuPatchVisual* first = Main->View();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Main->ShowItem(P2));
    EXPECT_EQ(Main->CurrentPatch(), P2);
    EXPECT_FALSE(patch->GetVisible()); // its view went with it
    EXPECT_TRUE(P2->GetVisible());
    delete std::exchange(P2, nullptr);
    EXPECT_EQ(Main->CurrentPatch(), nullptr);

    // The panel's state in its own section: hidden, the editor lets its patch
    // go; shown again by the state, it shows the patch it followed.
    ASSERT_TRUE(Main->ShowItem(patch));
    TuMemIniFile ini(root + "/state.ini");
    Main->SaveState(ini);
    EXPECT_TRUE(ini.SectionExists(PatchMainSection));
    Main->SetVisible(false);
    EXPECT_FALSE(patch->GetVisible());
    Main->LoadState(ini);
    EXPECT_TRUE(Main->GetVisible());
    EXPECT_TRUE(patch->GetVisible());
    EXPECT_NE(Main->View(), nullptr);
}

// The editor is a panel of the window beside the racks: aligned to the right,
// its header carries the shown patch's name and a close, and the patch's view
// fills the panel below the header. The close hides it until it is opened again.
TEST_F(PatchEditor, TheEditorPanelNamesItsPatchInItsHeaderAndClosesFromIt) {
    EXPECT_EQ(Main->GetAlign(), TAlignLayout::Right);
    EXPECT_EQ(Main->GetCaption(), Translate("caption_patch_editor"));
    Show();
    EXPECT_EQ(Main->GetCaption(), "p");
    patch->SetCaption("lead voice");
    EXPECT_EQ(Main->GetCaption(), "lead voice");
    Serve(50);
    const TuPatchVisual* v = Main->View();
    ASSERT_NE(v, nullptr);
    const float header = Main->GetRealCaptionHeight();
    ASSERT_GT(header, 0);
    EXPECT_FLOAT_EQ(v->Position().Y, header);
    EXPECT_FLOAT_EQ(v->Position().Y + v->Height(), Main->GetHeight() - Main->GetBorderWidth());
    EXPECT_FLOAT_EQ(v->Width(), Main->GetWidth() - 2 * Main->GetBorderWidth());
    // A patch never named goes by its address name.
    patch->SetCaption("");
    EXPECT_EQ(Main->GetCaption(), patch->GetTarvoObjectCaption());

    // The bar at its left edge changes its width, and shows with it.
    TuSplitter* bar = Main->Splitter();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->FTargetControl, Main);
    EXPECT_TRUE(bar->Visible());
    EXPECT_EQ(bar->Index(), VisualOf(Main)->Index() + 1);

    ASSERT_NE(Main->TBClose, nullptr);
    ASSERT_TRUE(Main->TBClose->GetVisible());
    const TPointF close = Main->TBClose->ControlVisual()->Position();
    const TPointF at = VisualOf(Main)->LocalToAbsolute({close.X + 3, close.Y + 3});
    Click(at);
    Serve(50);
    EXPECT_FALSE(Main->GetVisible());
    EXPECT_FALSE(patch->GetVisible());
    EXPECT_FALSE(bar->Visible());
    EXPECT_EQ(Main->CurrentPatch(), patch); // opened again, it shows the same patch
}

TEST_F(PatchEditor, AProtectedPatchShowsOnlyWithItsPassword) {
    auto* lock = static_cast<TpgTestLock*>(Add(TypeLock, 10, 10));
    lock->Password = "s3cret";
    patch->PasswordModule = lock;
    patch->PatchProtected = true;
    std::vector<TDialogRequest> asked;
    std::string answer;
    TModalResult result = mrCancel;
    UiDialogs::SetResponder([&](const TDialogRequest& r) {
        asked.push_back(r);
        return TDialogAnswer{result, answer, {}, {}};
    });
    // Cancelled: nothing shown.
    EXPECT_FALSE(Main->ShowItem(patch));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].Masked);
    EXPECT_EQ(asked[0].Value, "");
    EXPECT_EQ(Main->CurrentPatch(), nullptr);
    // Wrong: refused with an error, still locked.
    result = mrOk;
    answer = "S3cret";
    EXPECT_FALSE(Main->ShowItem(patch));
    EXPECT_TRUE(Traced("error_invalid_password"));
    EXPECT_TRUE(patch->PatchProtected);
    // Right: shown and unlocked; no trace ever holds a password.
    answer = "s3cret";
    EXPECT_TRUE(Main->ShowItem(patch));
    EXPECT_EQ(Main->CurrentPatch(), patch);
    EXPECT_FALSE(patch->PatchProtected);
    for (const std::string& l : testing::TracedLines())
        EXPECT_EQ(l.find("3cret"), std::string::npos) << l;

    // Another patch locked with the same password opens without asking;
    // one with another password asks.
    P2 = new TuPatch(nullptr);
    auto* lock2 = static_cast<TpgTestLock*>(P2->AddModule(TypeLock, 10, 10));
    lock2->Password = "s3cret";
    P2->PasswordModule = lock2;
    P2->PatchProtected = true;
    const size_t before = asked.size();
    EXPECT_TRUE(Main->ShowItem(P2));
    EXPECT_EQ(asked.size(), before);
    lock2->Password = "other";
    P2->PatchProtected = true;
    result = mrCancel;
    EXPECT_FALSE(Main->ShowItem(P2));
    EXPECT_EQ(asked.size(), before + 1);

    // Clearing a patch lifts its lock.
    P2->ClearPatch();
    EXPECT_FALSE(P2->PatchProtected);
    EXPECT_EQ(P2->PasswordModule, nullptr);
}

} // namespace
} // namespace tarvo
