// An XY pad placed in a new patch shows on the rack's control panel as a pad
// of its own: a square face that stands out from the panel, its objects on
// it; an object dragged with the mouse goes where it was dropped. Judged by
// screenshot; the program runs in god mode, so that the log names every key
// it showed without its English text, and none may be named.
#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// The colour the pad draws its objects in.
constexpr uint32_t ObjectColour = 0xD7428C;
// The face a pad shows at its first size is 200 pixels square.
constexpr int PadMinSide = 150;

class JourneyXYPad : public TPersonJourney {
  protected:
    void SetUp() override {
        TPersonJourney::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteGodModeSetup("disable show trace on error=1\n");
    }
    // The bounds (screen) of the object drawn inside r (screen), empty when none.
    static TRect ObjectIn(const TShot& s, const TRect& r) { return ColourBounds(s, r, ObjectColour, 12); }
};

TEST_F(JourneyXYPad, APlacedPadShowsOnTheRackAndItsObjectsAreDraggedWithTheMouse) {
    const TRect editor = InWindow(OpenANewPatch());
    ASSERT_FALSE(HasFatalFailure());
    const TShot empty = FLastShot;
    const std::vector<TRect> found = FindInPatchSearch({editor.X + 150, editor.Y + 250}, "XY pad");
    ASSERT_FALSE(found.empty()) << "the patch's search finds the XY pad";

    Step("pick \"XY pad\": it asks for its number of objects; a click on its \"ok\" takes two");
    const TShot placed = PickAndTakeTheQuestion(found.front(), "XY pad", empty, "xy-pad-on-the-rack");

    // The face differs from the panel's grey only a little: a small tolerance.
    const TRect area = OnScreen(Places::ControlPanelArea);
    const TRect face = ChangedBounds(empty, placed, area, 8);
    ASSERT_GE(face.W, PadMinSide) << "the pad spans the rack's control panel, not a mark at its corner";
    ASSERT_GE(face.H, PadMinSide);
    EXPECT_GT(DifferentPixels(empty, placed, face, 8), face.W * face.H * 3 / 4)
        << "the pad's face stands out from the panel all over, not only where its objects are";

    Step("drag the pad's first object, on its left, up to the middle of its top");
    const TRect left{face.X, face.Y + 20, face.W / 2, face.H - 20};
    const TRect object = ObjectIn(placed, left);
    ASSERT_FALSE(object.Empty()) << "the first object shows on the pad's left";
    const TPoint from = InWindow(object.Centre());
    const TPoint to = InWindow(TPoint{face.X + face.W / 2, face.Y + 60});
    Drag(from, to);
    MoveTo(editor.X + Places::PatchEmptyCorner.X, editor.Y + Places::PatchEmptyCorner.Y);
    WaitForChange(placed, InWindow(face), "the object to move", 100);
    const TShot dragged = WaitForStill(Places::FirstRack, "the moved object to be drawn", 300ms);
    Shot("xy-object-dragged");

    const TPoint at = OnScreen(to.X, to.Y);
    const TRect moved = ObjectIn(dragged, {at.X - 30, at.Y - 30, 60, 60});
    ASSERT_FALSE(moved.Empty()) << "the object shows where it was dropped";
    EXPECT_NEAR(moved.Centre().X, at.X, 6);
    EXPECT_NEAR(moved.Centre().Y, at.Y, 6);
    EXPECT_TRUE(ObjectIn(dragged, object).Empty()) << "and no longer where it was";

    ExpectNoUntranslatedKey();
}

} // namespace
} // namespace tarvo::journey
