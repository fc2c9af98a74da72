// A MIDI controller on JACK learned from the window: a small JACK MIDI client
// of the journey stands for the controller; a person switches its port on in
// the setup's MIDI tab, arms a fader of the rack's control panel with the
// learn switch, moves the controller, and the fader follows it.
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/journeys/JourneyJackMidi.h"
#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

namespace MidiPlaces {
using namespace MidiTabPlaces;
// Nothing there: the pointer rests here.
inline constexpr TPoint EmptyDesign{700, 500};
} // namespace MidiPlaces

std::string LearnedWorkspaceText(const fs::path& AFile) {
    std::ifstream in(AFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class JourneyMidiLearn : public TPersonJourney {
  protected:
    // The empty part of the control panel's fader groove, above its value
    // (screen coordinates): its height tells the fader's value.
    TRect FaderGroove(const TShot& AShot) {
        return ColourBounds(AShot, OnScreen(Places::ControlPanelArea), Places::ControlFaderGroove, 30);
    }
    TJackMidiSender Controller;
};

TEST_F(JourneyMidiLearn, AFaderLearnsAControllerOnJackMidiAndFollowsIt) {
    std::string error;
    ASSERT_TRUE(Controller.Open("journey-controller", error)) << error;
    const TRect editor = OpenANewPatch();
    ASSERT_FALSE(HasFailure());
    const TRect fader = PlaceAVerticalFader(editor);
    ASSERT_FALSE(fader.Empty());
    Step("open the setup from the left menu and its MIDI tab: the controller's port is listed with a switch");
    ClosePatchEditorWithTab();
    TShot before = OpenSetup(Places::SetupButton);
    Click(Places::SetupMidiTab.X, Places::SetupMidiTab.Y);
    before = WaitForChange(before, MidiPlaces::PortLines, "the MIDI tab's lines", 50, "midi-tab");

    Step("choose JACK as the MIDI back end: its ports are listed first");
    Click(MidiPlaces::JackBackEnd.X, MidiPlaces::JackBackEnd.Y);
    ASSERT_TRUE(WaitForLog("MIDI back end: JACK")) << "the MIDI device follows the choice";
    WaitForStill(MidiPlaces::PortLines, "the MIDI tab's lines again", 300ms);

    Step("switch the controller's port on: the program connects to it");
    Click(MidiPlaces::SecondPortSwitch.X, MidiPlaces::SecondPortSwitch.Y);
    ASSERT_TRUE(WaitUntil([&] { return Controller.Connected(); }, "the program to connect to the controller's port"));
    // Nothing more is pressed: the switch alone brings the port to the workspace.
    Shot("port-switched-on");

    Step("switch learning on (Ctrl+M) and click the fader: it waits for a controller");
    const TShot plain = WaitForStill(Places::ControlPanelArea, "the control panel");
    const TRect groove = FaderGroove(plain);
    ASSERT_FALSE(groove.Empty()) << "the rack's control panel shows the fader";
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";
    Key("m", {"Control_L"});
    const TRect g = InWindow(groove);
    before = WaitForChange(plain, Places::ControlPanelArea, "the learnable controls to be marked", 20);
    Click(g.X + g.W / 2, g.Y + g.H / 2);
    // The pointer leaves the fader: it is drawn without its hover.
    MoveTo(MidiPlaces::EmptyDesign.X, MidiPlaces::EmptyDesign.Y);
    WaitForStill(Places::ControlPanelArea, "the armed fader", 300ms);
    Shot("fader-armed");

    Step("move the controller: the fader learns it; learning off, the controller at half: the fader follows");
    // Sent again until learned: what the program's port got before its device
    // was ready is gone, as from a real controller.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Controller.Send(0xB0, 7, 127);
            return Log().find("midi learn : 176 7") != std::string::npos;
        },
        "the fader to learn control change 7"));
    Shot("learned");
    Key("m", {"Control_L"});
    WaitForStill(Places::ControlPanelArea, "learning to end", 300ms);
    Controller.Send(0xB0, 7, 64);
    ASSERT_TRUE(WaitUntil(
        [&] {
            Controller.Send(0xB0, 7, 64);
            const TRect now = FaderGroove(Grab());
            return !now.Empty() && std::abs(now.H - groove.H / 2) < groove.H / 8;
        },
        "the fader to follow the controller to half"));
    Shot("fader-at-half-from-the-controller");

    Step("save the workspace with Ctrl+S: the fader's value and its controller are in the file");
    const fs::path file = Documents() / "learned.wkp";
    ASSERT_TRUE(SaveWorkspaceAs(file));
    const std::string saved = LearnedWorkspaceText(file);
    // The fader's own section: its remote line, then its value.
    const size_t learned = saved.find("control type=176\ncontrol num=7\n");
    ASSERT_NE(learned, std::string::npos) << "the fader keeps control change 7 as its controller";
    EXPECT_NE(saved.rfind("device name=IN JOURNEY-CONTROLLER OUT\n", learned), std::string::npos)
        << "from the controller's port";
    const size_t value = saved.find("Vfader=", learned);
    ASSERT_NE(value, std::string::npos);
    EXPECT_NEAR(std::stod(saved.substr(value + 7, 20)), 64.0 / 127.0, 1e-3) << "the value the controller sent";
}

} // namespace
} // namespace tarvo::journey
