// The sound device chosen from the window: with the first patch playing on
// the journey's JACK server, a person opens the setup's AUDIO tab, picks a
// second JACK server by its name, its 96 kHz rate and a 128-frame buffer,
// and hears the oscillator from there at its own pitch; the program quit and
// started again plays there still. On a machine whose only JACK server is
// named "stage" (and nothing tells the program its name) the program starts
// on its null back end, says nothing is heard, and the person chooses JACK
// and "stage" in the AUDIO tab. A JACK server that dies while the sine plays
// is said lost in the window, and the sine comes back by itself when the
// server does.
#include <unistd.h>

#include <cmath>
#include <string>
#include <thread>

#include "tests/journeys/JourneyFirstPatch.h"
#include "tests/support/private_shm.h"

namespace tarvo::journey {
namespace {

// Where the setup's lines are, in the main window's coordinates, at its
// first size with a workspace open: the left menu's setup button, the AUDIO tab, the arrows of
// the audio device's list lines, and the rows of a list they open.
namespace SetupPlaces {
inline constexpr TPoint SetupButton{19, 595};
inline constexpr TPoint AudioTab{1076, 68};
inline constexpr int ListArrowX = 1204;
inline constexpr int BackEndLine = 196, DeviceLine = 214, RateLine = 233, BufferLine = 251;
// A list opens below its line, one row every RowHeight pixels.
inline constexpr int ListRowX = 1006, FirstRowBelow = 14;
inline constexpr double RowHeight = 14.5;
inline constexpr TRect AudioLines{990, 200, 240, 60};
} // namespace SetupPlaces

constexpr int SecondRate = 96000;

class JourneyAudioDevices : public JourneyFirstPatch {
  protected:
    void TearDown() override {
        // The second server goes first, as the harness's own does: a
        // synchronous server waits long for the program killed in its cycle,
        // and the listener's close on it waits with it (minutes).
        FSecond.Kill();
        JourneyFirstPatch::TearDown();
    }

    // A JACK dummy server of the journey's own, at 256-frame periods, under the name given.
    void StartServer(TChild& server, const std::string& name, int rate) {
        ASSERT_TRUE(server.Start({"jackd", "-S", "-t", "10000", "-n", name, "-d", "dummy", "-r",
                                  std::to_string(rate), "-p", "256"},
                                 {"JACK_NO_AUDIO_RESERVATION=1"}, Folder() / ("jackd-" + name + "-output.txt")));
        const fs::path socket = fs::path("/dev/shm") / ("jack_" + name + "_" + std::to_string(::getuid()) + "_0");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket) || !server.Running(); }, "the server " + name));
        ASSERT_TRUE(server.Running()) << "the JACK server " << name << " ended at its start";
    }
    // A second server at 96 kHz.
    void StartSecondServer() {
        SecondName = JackName() + "-second";
        StartServer(FSecond, SecondName, SecondRate);
    }

    // Opens a list line of the AUDIO tab and clicks its row-th item.
    void ChooseFromList(int line, int row, const std::string& what) {
        Step("open the " + what + " list and pick its item " + std::to_string(row + 1));
        TShot before = Grab();
        Click(SetupPlaces::ListArrowX, line);
        const TRect rows{SetupPlaces::ListRowX - 16, line + 6, 220, 110};
        before = WaitForChange(before, rows, "the " + what + " list to open", 30, "the-" + what + "-list");
        Click(SetupPlaces::ListRowX + 10,
              line + SetupPlaces::FirstRowBelow + int(std::lround(SetupPlaces::RowHeight * row)));
        WaitForChange(before, rows, "the " + what + " list to close", 30);
    }

    // How often the log has said this so far.
    size_t LogCount(const std::string& text) const {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    bool WaitForLogCount(const std::string& text, size_t count) {
        return WaitUntil([&] { return LogCount(text) >= count; }, "the log line \"" + text + "\" once more");
    }

    // Listens on the named server until the oscillator sounds at its pitch and level.
    void HearTheOscillatorOn(const std::string& server, const std::string& what) {
        ListenOnServer(server);
        ASSERT_FALSE(HasFatalFailure());
        HearTheOscillator(what);
    }
    void HearTheOscillatorOnTheSecondServer(const std::string& what) {
        HearTheOscillatorOn(SecondName, what);
        EXPECT_EQ(SampleRate(), double(SecondRate)) << "recorded on the second server, at its rate";
    }

    // Tab closes the patch editor; the setup opens from the left menu at its AUDIO tab.
    void OpenTheAudioTab() {
        Step("close the patch editor with Tab: the setup opens beside the racks");
        ClosePatchEditorWithTab();
        Step("open the setup from the left menu and its AUDIO tab");
        TShot before = OpenSetup(SetupPlaces::SetupButton);
        Click(SetupPlaces::AudioTab.X, SetupPlaces::AudioTab.Y);
        WaitForChange(before, SetupPlaces::AudioLines, "the AUDIO tab's lines", 100);
    }

    // Text in the info line now, where the window says what the sound device does.
    int InfoText() { return TextPixels(Grab(), OnScreen(Places::HeaderInfoLine(Window()))); }

    std::string SecondName;
    TChild FSecond;
};

// A person's machine whose JACK server is called "stage": nothing tells the
// program so, yet the server is found and chosen in the AUDIO tab with the
// mouse, and the choice is kept for the next start.
class JourneyStageServer : public JourneyAudioDevices {
  protected:
    void TearDown() override {
        FStage.Kill();
        JourneyAudioDevices::TearDown();
    }
    void StartStage() { StartServer(FStage, "stage", 48000); }
    TChild FStage;
};

TEST_F(JourneyAudioDevices, ASecondJackServerChosenInTheAudioTabPlaysThereAtItsRateAndStaysAfterARestart) {
    StartSecondServer();
    ASSERT_FALSE(HasFatalFailure());
    PlaceAndHearTheOscillator();
    ASSERT_FALSE(HasFailure());
    OpenTheAudioTab();
    Shot("audio-tab");

    // The journey's own server is listed first (the one the program started on), the second after it.
    const std::string opened = "audio device: JACK " + SecondName + ", 2 in, 2 out, ";
    ChooseFromList(SetupPlaces::DeviceLine, 1, "device");
    ASSERT_TRUE(WaitForLog(opened + "256 frames at 96000 Hz")) << "the stream moved to the second server";
    Shot("second-server-chosen");
    ChooseFromList(SetupPlaces::RateLine, 0, "sample rate");
    ChooseFromList(SetupPlaces::BufferLine, 1, "buffer size");
    ASSERT_TRUE(WaitForLog(opened + "128 frames at 96000 Hz")) << "the buffer chosen is the server's period";
    Shot("128-frames-at-96-kHz");
    HearTheOscillatorOnTheSecondServer("the oscillator from the second server");
    ASSERT_FALSE(HasFailure());

    Step("save the workspace with Ctrl+S and quit");
    const fs::path file = Documents() / "second server.wkp";
    ASSERT_TRUE(SaveWorkspaceAs(file));
    const size_t opens = LogCount(opened + "128 frames at 96000 Hz");
    const size_t switchedOn = LogCount("main switch on");
    ASSERT_TRUE(CloseProgram()) << "the program quits when its window is closed";

    Step("start again with the saved file: the second server plays at the chosen buffer");
    StartProgram({file.string()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    ASSERT_TRUE(WaitForLogCount(opened + "128 frames at 96000 Hz", opens + 1))
        << "the choice survived the restart";
    Shot("restarted");
    Step("press Space: the main switch runs the engine");
    Key("space");
    ASSERT_TRUE(WaitForLogCount("main switch on", switchedOn + 1)) << "the main switch went on";
    HearTheOscillatorOnTheSecondServer("the reopened patch from the second server");
}

TEST_F(JourneyStageServer, AServerNamedStageIsFoundAndChosenInTheAudioTabWithNoVariableTellingItsName) {
    if (!test::PrivateSoundServerNamespace()) GTEST_SKIP() << "no private /dev/shm here for a server named stage";
    Step("the machine's one JACK server is called stage; nothing tells the program its name");
    StopJackServer();
    StartStage();
    ASSERT_FALSE(HasFatalFailure());
    SetProgramEnvironment({"JACK_DEFAULT_SERVER="});
    PlaceAndWireTheOscillator();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitForLog("audio device: null")) << "no server named default: the null back end plays";

    Step("press Space: the window says no sound device plays and where to choose one");
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on"));
    EXPECT_TRUE(WaitUntil([&] { return InfoText() > 30; }, "the info line to say nothing is heard"));
    Shot("no-sound-device-plays");

    OpenTheAudioTab();
    Shot("audio-tab-on-the-null-back-end");
    ChooseFromList(SetupPlaces::BackEndLine, 0, "back end");
    ASSERT_TRUE(WaitForLog("audio device: JACK stage, 2 in, 2 out, ")) << "JACK chosen: the server that runs";
    Shot("jack-chosen");
    Step("open the device list: the server is listed by its name, and Escape closes the list");
    TShot before = Grab();
    Click(SetupPlaces::ListArrowX, SetupPlaces::DeviceLine);
    const TRect rows{SetupPlaces::ListRowX - 16, SetupPlaces::DeviceLine + 6, 220, 110};
    before = WaitForChange(before, rows, "the device list to open", 30, "the-device-list");
    Key("Escape");
    WaitForChange(before, rows, "the device list to close on Escape", 30);
    Shot("the-device-list-closed-by-escape");
    // The next click on the same arrow comes later than a double click's second.
    std::this_thread::sleep_for(600ms);
    const size_t opens = Log().size();
    ChooseFromList(SetupPlaces::DeviceLine, 0, "device");
    EXPECT_TRUE(WaitUntil([&] { return Log().find("audio device: JACK stage, 2 in", opens) != std::string::npos; },
                          "the server chosen again to open again"));
    HearTheOscillatorOn("stage", "the oscillator from the stage server");
    ASSERT_FALSE(HasFailure());
    Shot("playing-on-stage");

    Step("save the workspace with Ctrl+S and quit");
    const fs::path file = Documents() / "stage.wkp";
    ASSERT_TRUE(SaveWorkspaceAs(file));
    ASSERT_TRUE(CloseProgram()) << "the program quits when its window is closed";
    Step("start again: the stage server plays without being chosen again");
    StartProgram({file.string()});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForReady());
    Key("space");
    HearTheOscillatorOn("stage", "the reopened patch from the stage server");
    Shot("restarted-on-stage");
}

TEST_F(JourneyAudioDevices, AJackServerThatDiesWhileTheSinePlaysIsSaidLostAndPlaysAgainWhenItReturns) {
    PlaceAndHearTheOscillator();
    ASSERT_FALSE(HasFailure());
    const int quiet = InfoText();

    Step("the JACK server dies while the sine plays");
    KillJackServer();
    ASSERT_TRUE(WaitForLog("stopped playing, tried again")) << "the device's loss is noticed";
    EXPECT_TRUE(WaitUntil([&] { return InfoText() > quiet + 30; }, "the window to say the device stopped"));
    Shot("the-sound-device-stopped");

    Step("the server comes back under its name: the sine plays again by itself within 5 s");
    StartJackServerAgain();
    ASSERT_FALSE(HasFatalFailure());
    const auto back = std::chrono::steady_clock::now();
    HearTheOscillator("the oscillator again", 5s);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count();
    EXPECT_LE(took, 5.5) << "recorded again " << took << " s after the server's return";
    EXPECT_NE(Log().find("plays again"), std::string::npos);
    Shot("playing-again");
}

} // namespace
} // namespace tarvo::journey
