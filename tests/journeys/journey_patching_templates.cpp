// Patching by the templates the program ships: Alt + right click on the sine
// oscillator's outlet lists what fits an audio outlet, and "send it to the
// audio output" places the patch's audio output wired to it, heard at once.
// Two step sequencers placed one after the other show their step panels one
// under the other on the rack, both whole.
#include "tests/journeys/JourneyFirstPatch.h"

namespace tarvo::journey {
namespace {

// The templates an audio outlet is offered, in the order they are listed.
constexpr int TemplateSendToOutput = 2;
// In the patch editor, from its top-left corner: the sine oscillator, and
// where the second sequencer is placed.
constexpr TPoint PatchSecondSequencerAt{300, 260};

class JourneyPatchingTemplates : public JourneyFirstPatch {};

TEST_F(JourneyPatchingTemplates, AltRightClickOnAnOutletPlacesTheAudioOutputWiredToIt) {
    Editor = OpenANewPatch();
    ASSERT_FALSE(HasFailure());
    const std::vector<TRect> sine = FindInPatchSearch(InEditor(Places::PatchOscillatorAt), "oscil simple");
    ASSERT_FALSE(sine.empty()) << "the patch's search finds the sine oscillator";
    Oscillator = PickFromPatchSearch(sine.front(), Editor, "pick-the-sine-oscillator");
    ASSERT_FALSE(Oscillator.Empty());
    Deselect();
    const TShot placed = Grab();
    const std::vector<TPoint> outlets = Terminals(placed, Oscillator, true);
    ASSERT_FALSE(outlets.empty()) << "the oscillator shows its outlet";

    Step("Alt + right click on the oscillator's outlet: the templates for an audio outlet are listed");
    const TPoint outlet = InWindow(outlets.front());
    const TRect window = Window();
    ClickWith(outlet.X, outlet.Y, 3, {"Alt_L"});
    WaitForChange(placed, {0, 0, window.W, window.H}, "the templates to be listed", 50);
    const TShot menu = WaitForStill({0, 0, window.W, window.H}, "the templates to be drawn");
    Shot("templates-for-an-audio-outlet");
    const TRect around = OnScreen(TRect{outlet.X - 300, outlet.Y - 300, 620, 620});
    const TRect panel = ColourBounds(menu, around, Places::SearchPanelBack, 100);
    ASSERT_FALSE(panel.Empty()) << "a list shows at the outlet";
    EXPECT_GE(panel.H, 3 * Places::SearchRow) << "three templates fit an audio outlet";
    const std::vector<TRect> rows = TextRows(menu, panel);
    ASSERT_GT(rows.size(), size_t(TemplateSendToOutput)) << "each template is a line of text";

    Step("click \"send it to the audio output\": the output is placed at the outlet and wired to it");
    const TRect entry = rows[size_t(TemplateSendToOutput)];
    const TPoint at = InWindow(TPoint{entry.X + entry.W / 2, entry.Y + entry.H / 2});
    Click(at.X, at.Y);
    WaitForChange(menu, InWindow(Editor), "the output to be placed", 100);
    Deselect();
    const TShot wired = WaitForStill(InWindow(Editor), "the placed output to be drawn", 300ms);
    Shot("output-placed-by-the-template");
    const TRect right{outlets.front().X + 4, outlets.front().Y - 20, 160, 80};
    EXPECT_GT(DifferentPixels(placed, wired, right), 200) << "a module shows right of the outlet";

    Step("press Space: the oscillator is heard through the output the template placed");
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";
    const TSound heard = ListenUntil(
        [](const TSound& s) { return std::fabs(s.Frequency - OscillatorHz) < 2.0 && s.Rms > 0.05; },
        "the oscillator's 200 Hz");
    EXPECT_NEAR(heard.Frequency, OscillatorHz, 2.0);
}

TEST_F(JourneyPatchingTemplates, TwoStepSequencersShowTheirStepPanelsOneUnderTheOther) {
    Editor = OpenANewPatch();
    ASSERT_FALSE(HasFailure());
    const TShot empty = Grab();
    const TRect panelArea = OnScreen(Places::ControlPanelArea);
    for (const TPoint at : {Places::PatchOscillatorAt, PatchSecondSequencerAt}) {
        const std::vector<TRect> found = FindInPatchSearch(InEditor(at), "seq step");
        ASSERT_FALSE(found.empty()) << "the patch's search finds the step sequencer";
        const TRect box = PickFromPatchSearch(found.front(), Editor, "pick-a-step-sequencer");
        ASSERT_FALSE(box.Empty());
        Deselect();
    }
    Step("close the editor with Tab: the rack shows both step panels, one under the other");
    Key("Tab");
    const TRect window = Window();
    const TShot both = WaitForStill(Places::Design(window), "the rack to be drawn", 300ms);
    Shot("two-step-sequencers");
    // Each step panel is a block of steps drawn in the data colour: two
    // blocks, one below the other, not one over the other.
    const TRect first{panelArea.X, panelArea.Y, panelArea.W, 90};
    const TRect second{panelArea.X, panelArea.Y + 90, panelArea.W, 90};
    EXPECT_GT(ColouredPixels(both, first), ColouredPixels(empty, first) + 200) << "the first panel shows";
    EXPECT_GT(ColouredPixels(both, second), ColouredPixels(empty, second) + 200)
        << "the second panel shows below the first, not over it";
}

} // namespace
} // namespace tarvo::journey
