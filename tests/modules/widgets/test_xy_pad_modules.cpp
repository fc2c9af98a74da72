// The XY and XYZ pad modules: the configurations the creation query gives,
// inlets placing the objects and objects moved by the user reaching the
// outlets, symmetry, saving, and presets loaded with and without fades.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/values/uPresetFades.h"
#include "core/ini/uMemIniFile.h"
#include "engine/modules/uModuleServices.h"
#include "modules/widgets/pgXYPad.h"
#include "tests/modules/widgets/WidgetModuleSupport.h"

namespace tarvo::testing {
namespace {

// The time the preset fades read once FakeNow is installed as their clock. It moves when a test
// assigns it, so a fade can be stopped at an exact point. It counts in the same unit as the fade
// time given to LoadPreset.
double gNow = 0;
double FakeNow() {
    return gNow;
}

class XYPadModules : public WidgetModulesTest {
  protected:
    // The clock is put back here and not at the end of the fade test, so it is restored even when
    // an assertion ends that test early.
    void TearDown() override {
        SetPresetFadeClock(nullptr);
        WidgetModulesTest::TearDown();
    }
    // The module of that number with the query answer Q (3: "8 objects").
    TpgXYBase* XY(int32_t Num, int32_t Q) {
        // Modules are made through the registered kinds, as the program's creation list gives
        // them, not by naming a class. A number not in the list records a test failure and gives
        // null; a kind that is not a TpgXYBase gives null as well.
        for (const TModuleKind& k : WidgetModuleKinds())
            if (k.Num == Num) return dynamic_cast<TpgXYBase*>(k.Create(Patch, 0, 0, Q, -1));
        ADD_FAILURE() << Num;
        return nullptr;
    }
    // Handling one message can post another, so both queues are run several times before a test
    // looks at the result.
    static void Serve() {
        for (int i = 0; i < 5; ++i) {
            ProcessMessagesQueue(qtMain);
            ProcessMessagesQueue(qtAsync);
        }
    }
    // The user moves object i of M to the cube point (x, y) in the top view.
    static void Drag(TpgXYBase* M, int32_t i, float x, float y) {
        // The position is set as a fraction of the panel, then ncMoved is sent by hand to report
        // the move. The queues are served before returning, so callers can read the outlets at
        // once.
        TuShapeDrawXYZPanel* s = M->XYPanel()->Shape(i);
        s->SetCenterPosXYpc(x, y);
        s->Notify(ncMoved);
        Serve();
    }
    // Copies the fader's array, so the result can be compared as a whole. A negative length counts
    // as 0 and gives an empty vector.
    static std::vector<float> Values(TuFader* F) {
        return {F->EVT->Pvalue, F->EVT->Pvalue + std::max(F->EVT->Flen, 0)};
    }
};

TEST_F(XYPadModules, KindsAndConfigurations) {
    // A query answer q from 1 to 3 gives a fixed pad of 2 to the power q objects: 1 gives 2, 2
    // gives 4, 3 gives 8. Answer 0 gives array mode with up to 256.
    struct {
        int32_t num, q;
        const char* caption;
        bool array, mode3D, size, types;
        int32_t max;
    } cases[] = {
        {262, 3, "XY pad", false, false, false, false, 8}, {262, 0, "XY pad", true, false, false, true, 256},
        {297, 2, "XY Draw", false, false, true, true, 4},  {718, 1, "XYZ pad", false, true, false, false, 2},
        {719, 0, "XYZ Draw", true, true, true, true, 256},
    };
    for (const auto& c : cases) {
        TpgXYBase* m = XY(c.num, c.q);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetCaption(), c.caption);
        EXPECT_EQ(m->Num, c.num);
        EXPECT_EQ(m->ArrayMode, c.array) << c.num;
        EXPECT_EQ(m->mode3D, c.mode3D) << c.num;
        EXPECT_EQ(m->XYPanel()->mode3D, c.mode3D);
        EXPECT_EQ(m->canChangeSize, c.size) << c.num;
        EXPECT_EQ(m->canChangeTypeIndividualy, c.types) << c.num;
        EXPECT_EQ(m->nbObjectsMax, c.max) << c.num;
        EXPECT_EQ(m->XYPanel()->GetNumObjectsMax(), c.max);
        // The Z inlets and the 3-D view are null in the flat modules, so code shared by the
        // variants has to test them before use.
        EXPECT_EQ(m->Zpos[0] != nullptr, c.mode3D) << c.num;
        EXPECT_EQ(m->View3D != nullptr, c.mode3D) << c.num;
    }
}

// The question a pad asks as it is placed names the variant being placed.
TEST_F(XYPadModules, TheQuestionOfEachVariantIsTitledWithItsCaption) {
    std::vector<std::string> titles;
    // The handler holds a reference to the local titles, so it must be removed before the test
    // returns. It accepts the question without changing the two values passed to it.
    ModuleServices().RunCreationQuery = [&](const TModuleQuery& Q, int32_t&, int32_t&) {
        titles.push_back(Q.Caption);
        return true;
    };
    // An answer of -1 makes the module ask; the other tests pass a fixed answer instead.
    for (int32_t num : {262, 297, 718, 719})
        XY(num, -1);
    ModuleServices().RunCreationQuery = nullptr;
    EXPECT_EQ(titles, (std::vector<std::string>{"XY pad", "XY Draw", "XYZ pad", "XYZ Draw"}));
}

TEST_F(XYPadModules, EightObjectsOnACircleWithOneInletPairEach) {
    TpgXYBase* m = XY(262, 3);
    TuDrawXYZPanel* p = m->XYPanel();
    for (int32_t i = 0; i < 8; ++i) {
        const TPoint3DF q = p->Shape(i)->Position;
        EXPECT_NEAR(std::hypot(q.X - 0.5f, q.Y - 0.5f), 0.42f, 1e-4) << i;
        EXPECT_FLOAT_EQ(m->Xpos[size_t(i)]->EVT->GetValue(), q.X) << "the inlets start at the objects";
    }
    // Captions count from 1 while the arrays count from 0, so index 7 is "X 8". Slots past the
    // configured count stay null.
    EXPECT_EQ(m->Xpos[7]->GetCaption(), "X 8");
    EXPECT_EQ(m->Xpos[8], nullptr);
    EXPECT_EQ(m->ShapeType[0]->GetCaption(), "shape type");
    EXPECT_EQ(m->ShapeType[1], nullptr) << "one list serves all";
    EXPECT_FLOAT_EQ(m->nbObjects->EVT->FMax, 8);
    // SetValueNoLimit lets 16 stand in the fader although its maximum is 8, so the limit has to
    // come from the callback.
    m->nbObjects->SetValueNoLimit(16);
    m->CallBack(m, MsgControl, 3816, 0);
    EXPECT_FLOAT_EQ(m->nbObjects->EVT->GetValue(), 8) << "limited when applied";
    EXPECT_EQ(p->GetNumObjects(), 8);
    // The shared shape-type list reaches every object.
    m->ShapeType[0]->setItemIndex(4);
    Serve();
    m->CallBack(m, MsgControl, 3276, 0);
    EXPECT_EQ(p->Shape(5)->ShapeType, stTriangle);
}

TEST_F(XYPadModules, InletsPlaceObjectsAndDragsReachTheOutlets) {
    TpgXYBase* m = XY(262, 2);
    TuDrawXYZPanel* p = m->XYPanel();
    m->Xpos[1]->SetValue(0.2f, false);
    m->Ypos[1]->SetValue(0.7f, false);
    Serve();
    EXPECT_NEAR(p->Shape(1)->GetCenterPosXpc(), 0.2f, 1e-3);
    EXPECT_NEAR(p->Shape(1)->GetCenterPosYpc(), 0.7f, 1e-3);
    // The other direction: object 2 had nothing set on its inlets, so these values can only come
    // from the drag.
    Drag(m, 2, 0.6f, 0.3f);
    EXPECT_NEAR(m->Xpos[2]->EVT->GetValue(), 0.6f, 1e-3);
    EXPECT_NEAR(m->Ypos[2]->EVT->GetValue(), 0.3f, 1e-3);
    p->Shape(3)->group = 2;
    p->SetLastClickedIndex(p->Shape(0));
    Serve();
    EXPECT_FLOAT_EQ(m->LastClickedObjectIndex->EVT->GetValue(), 1) << "the first object is 1";
    // One value per object, 0 meaning no group: only object 3 was given one.
    EXPECT_EQ(Values(m->groups), (std::vector<float>{0, 0, 0, 2}));
    EXPECT_EQ(Values(m->ObjectsTouch).size(), 4u);
    // Groups from the inlet, cyclic.
    Wire(m, "groups", E{{1, 3}});
    // Two values serve four objects by index modulo 2: object 2 takes 1, and object 3 takes 3 in
    // place of its earlier 2.
    Serve();
    EXPECT_EQ(p->Shape(2)->group, 1);
    EXPECT_EQ(p->Shape(3)->group, 3);
}

TEST_F(XYPadModules, ArrayInputPlacesObjectsCyclically) {
    TpgXYBase* m = XY(297, 0);
    TuDrawXYZPanel* p = m->XYPanel();
    m->nbObjects->SetValue(4, false);
    Serve();
    ASSERT_EQ(p->GetNumObjects(), 4);
    Wire(m, "X", E{{0.1f, 0.9f}});
    Wire(m, "Y", E{{0.5f}});
    Serve();
    // X alternates 0.1, 0.9, 0.1, 0.9, while the single Y value serves all four objects.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(p->Shape(i)->Position.X, i % 2 ? 0.9f : 0.1f, 1e-6) << i;
    // With no items there is nothing to cycle through. Object 1 stood at 0.9 and goes to 0 instead
    // of keeping its place.
    Wire(m, "X", E(std::vector<float>{}));
    Serve();
    EXPECT_FLOAT_EQ(p->Shape(1)->Position.X, 0) << "an empty array gives 0";
    Wire(m, "size", E{{0.3f, 0}});
    Serve();
    EXPECT_FLOAT_EQ(p->Shape(2)->Sizepc, 0.3f);
    EXPECT_FALSE(p->Shape(3)->GetVisible()) << "size 0 hides";
    // The X input is still empty here, so the outlet's length of 4 follows the object count and
    // not the length of the array received.
    Drag(m, 0, 0.4f, 0.6f);
    EXPECT_EQ(m->Xpos[0]->EVT->Flen, 4) << "the outlet has one value per object";
    EXPECT_NEAR(m->Xpos[0]->EVT->Pvalue[0], 0.4f, 1e-3);
}

TEST_F(XYPadModules, ColoursCaptionsAndHints) {
    TpgXYBase* draw = XY(297, 2); // a colour inlet per object
    TuDrawXYZPanel* p = draw->XYPanel();
    Serve(); // the panel's first colour report
    ASSERT_NE(draw->Color[3], nullptr);
    EXPECT_EQ(draw->Colors, nullptr);
    draw->Color[1]->SetColorValue(0xFF00FF00u, 0);
    Serve();
    EXPECT_EQ(p->GetShapeColor(1), 0xFF00FF00u);
    p->SetShapeColor(2, 0xFF123456u);
    // The message makes the module read the panel's colours back into its inlets. All four are
    // compared, so object 1, coloured from its inlet before, must have kept its colour too.
    p->NotifyModule(idXYObjectColorsChanged, 0);
    Serve();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(draw->Color[size_t(i)]->EVT->GetColorValue(), p->GetShapeColor(i)) << "sent back " << i;

    TpgXYBase* pad = XY(262, 2); // one "colors" array, cyclic
    TEVT& c = *pad->Colors->EVT;
    EXPECT_EQ(c.Flen, 4) << "holds the objects' colours";
    // The length is set before the cells are filled, and the callback is then made by hand. With
    // two colours for four objects, object 2 takes cell 0 and object 3 takes cell 1.
    c.setLen(2);
    c.SetRawCell(0, 0xFFFF0000u);
    c.SetRawCell(1, 0xFF0000FFu);
    pad->CallBack(pad, MsgControl, 3549, 0);
    EXPECT_EQ(pad->XYPanel()->GetShapeColor(2), 0xFFFF0000u);
    EXPECT_EQ(pad->XYPanel()->GetShapeColor(3), 0xFF0000FFu);

    // The quotes keep the comma inside the second item, so this is three captions for four
    // objects. Unlike the colours, captions do not cycle: object 3 keeps its default "4".
    WireText(pad, "objects captions", "a,\"b,c\",d");
    WireText(pad, "objects hints", "left,right");
    Serve();
    EXPECT_EQ(pad->XYPanel()->Shape(1)->GetCaption(), "b,c");
    EXPECT_EQ(pad->XYPanel()->Shape(2)->GetCaption(), "d");
    EXPECT_EQ(pad->XYPanel()->Shape(3)->GetCaption(), "4") << "beyond the items: unchanged";
    EXPECT_EQ(pad->XYPanel()->Shape(1)->MouseOverHint, "right");
}

TEST_F(XYPadModules, SymmetryMovesTheOtherObjects) {
    struct {
        int32_t mode; // 0 polar, 1 translation
    } cases[] = {{0}, {1}};
    for (const auto& c : cases) {
        TpgXYBase* m = XY(262, 2);
        TuDrawXYZPanel* p = m->XYPanel();
        m->nbObjects->SetValue(4, false);
        Serve();
        m->SymmetryActive->SetValue(1, false);
        m->Symmetry->setItemIndex(c.mode);
        Serve();
        // Symmetry works from remembered positions, so they are taken after the queues have
        // settled and before the drag.
        m->RememberPositions();
        const TPoint3DF a0 = p->Shape(0)->Position, a2 = p->Shape(2)->Position;
        TPoint3DF to{};
        if (c.mode == 0) {
            // 30 degrees around the middle at the same distance.
            const double t = std::atan2(a0.Y - 0.5, a0.X - 0.5) + M_PI / 6,
                         r = std::hypot(a0.X - 0.5, a0.Y - 0.5);
            to = {float(0.5 + r * std::cos(t)), float(0.5 + r * std::sin(t)), 0.5f};
        } else {
            to = {a0.X + 0.1f, a0.Y + 0.05f, 0.5f};
        }
        Drag(m, 0, to.X, to.Y);
        const TPoint3DF b2 = p->Shape(2)->Position;
        if (c.mode == 0) {
            // The difference of two atan2 angles can jump by a full turn, and std::remainder folds
            // it back: from 170 to -160 degrees gives -330, which becomes 30. Here object 2 goes
            // from 45 to 75 degrees.
            const double turned = std::atan2(b2.Y - 0.5, b2.X - 0.5) - std::atan2(a2.Y - 0.5, a2.X - 0.5);
            EXPECT_NEAR(std::remainder(turned, 2 * M_PI), M_PI / 6, 2e-3);
            EXPECT_NEAR(std::hypot(b2.X - 0.5, b2.Y - 0.5), 0.42f, 2e-3);
        } else {
            EXPECT_NEAR(b2.X - a2.X, 0.1f, 2e-3);
            EXPECT_NEAR(b2.Y - a2.Y, 0.05f, 2e-3);
        }
        EXPECT_NEAR(m->Xpos[2]->EVT->GetValue(), b2.X, 1e-5) << "its inlet follows";
        // The next mode then starts from a new module with its objects back on the circle.
        delete m;
    }
}

TEST_F(XYPadModules, SymmetryLeavesObjectsThePhysicsMoves) {
    TpgXYBase* m = XY(262, 1);
    TuDrawXYZPanel* p = m->XYPanel();
    m->SymmetryActive->SetValue(1, false);
    Serve();
    m->RememberPositions();
    p->PhysicsEnabled = LongBoolTrue;
    const TPoint3DF b = p->Shape(1)->Position;
    Drag(m, 0, 0.3f, 0.3f);
    EXPECT_FLOAT_EQ(p->Shape(1)->Position.X, b.X);
    // Physics stays enabled; exempting this one object from it is enough for symmetry to move it
    // again.
    p->Shape(1)->IgnoredInPhysicalEngine = LongBoolTrue;
    Drag(m, 0, 0.35f, 0.3f);
    // The shift is 0.05, the step from 0.3 to 0.35, and not the distance from where object 0
    // began. The first drag therefore moved the reference even though object 1 did not follow it.
    EXPECT_NEAR(p->Shape(1)->Position.X, b.X + 0.05f, 2e-3);
    p->PhysicsEnabled = 0;
}

TEST_F(XYPadModules, SavedAndLoaded) {
    TpgXYBase* m = XY(297, 2);
    m->Xpos[1]->SetValue(0.25f, false);
    m->size[1]->SetValue(0.2f, false);
    m->nbObjects->SetValue(3, false);
    Serve();
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    // A new module starts with four objects on the default circle, so the values checked below
    // must come from the saved data.
    TpgXYBase* n = XY(297, 2);
    n->LoadData(ini, "M");
    Serve();
    EXPECT_FLOAT_EQ(n->Xpos[1]->EVT->GetValue(), 0.25f);
    EXPECT_NEAR(n->XYPanel()->Shape(1)->Position.X, 0.25f, 1e-6);
    EXPECT_EQ(n->XYPanel()->GetNumObjects(), 3);
    EXPECT_FLOAT_EQ(n->XYPanel()->Shape(1)->Sizepc, 0.2f);
}

TEST_F(XYPadModules, PresetOfFourLoadsTwoIntoASmallerPad) {
    TpgXYBase* big = XY(262, 2);
    big->nbObjects->SetValue(4, false);
    big->Xpos[1]->SetValue(0.3f, false);
    Serve();
    TuMemIniFile ini("");
    big->SavePreset(ini, "P", 0);
    const std::string sec = "P" + big->XYPanel()->PresetUIDStr;
    TpgXYBase* small = XY(262, 1);
    // The preset's section name is the prefix followed by the panel's UID. The small pad has to
    // take over the big one's UID to find that section.
    small->XYPanel()->PresetUIDStr = big->XYPanel()->PresetUIDStr;
    small->LoadPreset(ini, "P", 0, 0, 0);
    Serve();
    EXPECT_EQ(small->XYPanel()->GetNumObjects(), 2);
    EXPECT_FLOAT_EQ(small->nbObjects->EVT->GetValue(), 2);
    EXPECT_NEAR(small->XYPanel()->Shape(1)->Position.X, 0.3f, 1e-6);
    // Loading caps the count at the pad's own maximum of 2 and leaves the stored 4 as it was.
    EXPECT_EQ(ini.ReadInteger(sec, "NB", 0), 4);
}

TEST_F(XYPadModules, ArrayPresetFadesMoveTheObjects) {
    // The clock is installed and set before LoadPreset, so that the fade starts at 1000.
    SetPresetFadeClock(&FakeNow);
    gNow = 1000;
    TpgXYBase* m = XY(262, 0);
    m->nbObjects->SetValue(2, false);
    Wire(m, "X", E{{0.2f, 0.8f}});
    Wire(m, "Y", E{{0.5f, 0.5f}});
    Serve();
    TuMemIniFile ini("");
    m->SavePreset(ini, "P", 0);
    // Object 0 is moved away from its saved 0.2, so the fade has a distance to cover; object 1 is
    // at 0.8 at both ends.
    Wire(m, "X", E{{0.6f, 0.8f}});
    Serve();
    m->LoadPreset(ini, "P", 2000, 0, tfmLinear);
    Serve();
    TuDrawXYZPanel* p = m->XYPanel();
    EXPECT_NEAR(p->Shape(0)->Position.X, 0.6f, 1e-6) << "moves only with the fade";
    // 1000 of the 2000 have passed, so X is 0.6 + (0.2 - 0.6) * 0.5 = 0.4. ProcessPresetFades
    // advances the fade, and Serve then carries the value to the object.
    gNow = 2000;
    ProcessPresetFades();
    Serve();
    EXPECT_NEAR(p->Shape(0)->Position.X, 0.4f, 1e-3) << "half way";
    // Just past the end at 3000, where the saved value must be reached exactly and not merely
    // approached.
    gNow = 3001;
    ProcessPresetFades();
    Serve();
    EXPECT_NEAR(p->Shape(0)->Position.X, 0.2f, 1e-6);
    EXPECT_NEAR(p->Shape(1)->Position.X, 0.8f, 1e-6);
    // Without fading the places are taken at once.
    Wire(m, "X", E{{0.6f, 0.1f}});
    Serve();
    // With a fade time of 0, no ProcessPresetFades call is needed: object 1 goes from 0.1 straight
    // to its saved 0.8.
    m->LoadPreset(ini, "P", 0, 0, tfmLinear);
    Serve();
    EXPECT_NEAR(p->Shape(1)->Position.X, 0.8f, 1e-6);
}

} // namespace
} // namespace tarvo::testing
