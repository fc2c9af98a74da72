// The pen tablet module: its values scaled by the largest seen, the tilt and
// rotation mapping, pen events of a real window through the event layer, and
// the newest of two modules receiving until it goes.
#include "modules/hid/pgHid.h"
#include "platform/ui/uUiSynth.h"
#include "platform/ui/uUiTablet.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

class PenTablet : public ModulesTest {
  protected:
    TuModule* MakeTablet() {
        std::vector<TModuleKind> k;
        PenTabletKinds(k);
        return k[0].Create(Patch, 0, 0, -1, -1);
    }
    static float V(TuModule* M, const char* ACaption) { return ByCaption(M, ACaption)->EVT->GetValue(); }
    static void Pen(double X, double Y, double Pressure, double TiltX, double TiltY, double RotationDeg) {
        DeliverTabletPoint(
            TabletPointOf(X, Y, 0, Pressure, 0, RotationDeg, TiltX, TiltY, true, false, false));
    }
};

TEST_F(PenTablet, ValuesAreFractionsOfTheLargestSeen) {
    TuModule* m = MakeTablet();
    EXPECT_TRUE(m->DontNeedProcess);
    Pen(10000, 5000, 0.3, -60, 0, -90);
    EXPECT_FLOAT_EQ(V(m, "X"), 1.0f);
    EXPECT_FLOAT_EQ(V(m, "Y"), 1.0f);
    EXPECT_FLOAT_EQ(V(m, "pressure"), 0.3f); // below the starting maximum of 1
    EXPECT_FLOAT_EQ(V(m, "tilt X"), 0.0f);   // -60 degrees is the far end
    EXPECT_FLOAT_EQ(V(m, "tilt Y"), 0.5f);
    EXPECT_FLOAT_EQ(V(m, "rotation"), -0.5f);
    EXPECT_FLOAT_EQ(V(m, "twist"), 0.0f);
    EXPECT_FLOAT_EQ(V(m, "contact"), 1.0f);
    Pen(5000, 5000, 0.3, 60, 30, -180);
    EXPECT_FLOAT_EQ(V(m, "X"), 0.5f);
    EXPECT_FLOAT_EQ(V(m, "tilt X"), 1.0f);
    EXPECT_FLOAT_EQ(V(m, "tilt Y"), 0.75f);
    EXPECT_FLOAT_EQ(V(m, "rotation"), -1.0f);
    delete m;
}

TEST_F(PenTablet, WindowPenEventsReachTheNewestModuleAndOnlyItsOwnRegistrationGoes) {
    auto form = uitest::NewForm();
    form->Show();
    EXPECT_FALSE(UiSynth::Tablet(*form, TTouchAction::Down, {50, 50}, 0.5, 0, 0, 0)); // no receiver: a mouse
    TuModule* first = MakeTablet();
    TuModule* second = MakeTablet();
    EXPECT_TRUE(UiSynth::Tablet(*form, TTouchAction::Down, {50, 50}, 0.25, 30, -30, 0, true, false));
    EXPECT_FLOAT_EQ(V(second, "pressure"), 0.25f);
    EXPECT_FLOAT_EQ(V(second, "tilt X"), 0.75f);
    EXPECT_FLOAT_EQ(V(second, "tilt Y"), 0.25f);
    EXPECT_FLOAT_EQ(V(second, "contact"), 1.0f);
    EXPECT_FLOAT_EQ(V(second, "button 1"), 1.0f);
    EXPECT_FLOAT_EQ(V(second, "button 2"), 0.0f);
    EXPECT_FLOAT_EQ(V(first, "pressure"), 0.0f);
    EXPECT_TRUE(UiSynth::Tablet(*form, TTouchAction::Up, {50, 50}, 0, 0, 0, 0));
    EXPECT_FLOAT_EQ(V(second, "contact"), 0.0f);
    delete first; // the older one goes: the newer keeps receiving
    EXPECT_TRUE(UiSynth::Tablet(*form, TTouchAction::Move, {60, 50}, 0.5, 0, 0, 0));
    EXPECT_FLOAT_EQ(V(second, "pressure"), 0.5f);
    delete second;
    EXPECT_FALSE(IsTabletActive());
    EXPECT_FALSE(UiSynth::Tablet(*form, TTouchAction::Down, {50, 50}, 0.5, 0, 0, 0));
}

} // namespace
} // namespace tarvo::testing
