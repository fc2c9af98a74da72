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
    const TRect around = OnScreen(TRect{outlet.X - 300, outlet.Y - 300, 620, 620});
    const TShot menu = AltRightClickForSearch(outlet, around, placed, "the templates to be listed");
    Shot("templates-for-an-audio-outlet");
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
    const TRect editor = InWindow(OpenANewPatch());
    ASSERT_FALSE(HasFatalFailure());
    // Each sequencer asks for its separate outputs; its "ok" (the first of
    // the two buttons under the number) takes none. Its step panel then shows
    // on the rack: the bounds of what changed there.
    const auto placeASequencer = [&](TPoint AAt, const TShot& ABefore, const std::string& AShot) -> TRect {
        const std::vector<TRect> found = FindInPatchSearch({editor.X + AAt.X, editor.Y + AAt.Y}, "Seq Step");
        EXPECT_FALSE(found.empty()) << "the patch's search finds the step sequencer";
        if (found.empty()) return {};
        const TPoint pick = InWindow(found.front().Centre());
        Click(pick.X, pick.Y);
        const TRect question = WaitForWindow("Step/Lines/Seq Switches", "the step sequencer's question");
        WaitForStill(InWindow(question), "the question to be drawn", 300ms);
        const TPoint ok = InWindow(TPoint{question.X + 62, question.Y + question.H - 16});
        Click(ok.X, ok.Y);
        WaitForNoWindow("Step/Lines/Seq Switches", "the question to close on the click");
        WaitForChange(ABefore, Places::ControlPanelArea, "the step panel to show on the rack", 200);
        const TShot placed = WaitForStill(Places::FirstRack, "the step panel to be drawn", 300ms);
        Shot(AShot);
        return ChangedBounds(ABefore, placed, OnScreen(Places::ControlPanelArea));
    };
    Step("place a step sequencer: its step panel shows on the rack");
    const TShot empty = Grab();
    const TRect first = placeASequencer({150, 250}, empty, "one-step-panel");
    ASSERT_GT(first.W, 100) << "the first step panel spans the rack's control panel";
    ASSERT_GT(first.H, 40);
    const TShot one = Grab();

    Step("place a second one: its panel shows below the first, which stays whole");
    const TRect second = placeASequencer({300, 400}, one, "two-step-panels");
    ASSERT_GT(second.W, 100) << "the second step panel shows";
    EXPECT_GE(second.Y, first.Y + first.H - 2) << "the second panel lies below the first, not over it";
    const TShot two = Grab();
    EXPECT_LT(DifferentPixels(one, two, first), first.W * first.H / 50) << "the first panel is drawn as before";
}

} // namespace
} // namespace tarvo::journey
