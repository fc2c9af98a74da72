// The main window follows its size at once: maximised, and made smaller
// again, its header and racks are drawn over the whole window in the first
// picture after the change, with no black band left.
#include <thread>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

class JourneyWindowSize : public TPersonJourney {
  protected:
    // The window takes ABounds; the header is drawn across its new width and
    // the left menu down its new height.
    void Resize(const TRect& ABounds, const std::string& AStep) {
        Step(AStep);
        PlaceMainWindow(ABounds);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const TRect w = Window();
                return w.W == ABounds.W && w.H == ABounds.H;
            },
            "the window to take its new size"));
        const TRect w = Window();
        const TShot s = WaitForStill({0, 0, w.W, w.H}, "the window to be drawn at its new size", 300ms);
        Shot(AStep.substr(0, AStep.find(':')));
        // The header's right end, drawn: the header's grey, not black.
        const TRect headerEnd = OnScreen(TRect{w.W - 40, 2, 38, 30});
        EXPECT_EQ(CountPixels(s, headerEnd, [](uint32_t c) { return c == 0; }), 0)
            << "the header reaches the window's right edge";
        // The racks run down to the window's bottom, where the lane of the
        // racks' scroller stays free below them (18 pixels with its margin).
        const TRect rackEnd = OnScreen(TRect{Places::FirstRack.X + 40, w.H - 32, 100, 10});
        EXPECT_EQ(CountPixels(s, rackEnd, [](uint32_t c) { return c == 0; }), 0)
            << "the rack reaches the window's bottom";
    }
};

TEST_F(JourneyWindowSize, MaximisedAndMadeSmallerTheWindowIsDrawnWholeAtOnce) {
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect first = Window();
    Resize(Screen(), "maximise the window: it is drawn over the whole screen");
    ASSERT_FALSE(HasFatalFailure());
    Resize(first, "make it its first size again: drawn whole at that size");
    ASSERT_FALSE(HasFatalFailure());
    Resize({100, 80, 1100, 640}, "make it smaller still: drawn whole");
}

} // namespace
} // namespace tarvo::journey
