// The sound device chosen from the window: with the first patch playing on
// the journey's JACK server, a person opens the setup's AUDIO tab, picks a
// second JACK server by its name, its 96 kHz rate and a 128-frame buffer,
// and hears the oscillator from there at its own pitch; the program quit and
// started again plays there still.
#include <unistd.h>

#include <cmath>
#include <string>

#include "tests/journeys/JourneyFirstPatch.h"

namespace tarvo::journey {
namespace {

// Where the setup's lines are, in the main window's coordinates, at its
// first size with a workspace open: the left menu's setup button, the AUDIO tab, the arrows of
// the audio device's list lines, and the rows of a list they open.
namespace SetupPlaces {
inline constexpr TPoint SetupButton{19, 595};
inline constexpr TPoint AudioTab{1076, 68};
inline constexpr int ListArrowX = 1204;
inline constexpr int DeviceLine = 214, RateLine = 233, BufferLine = 251;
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

    // A second JACK dummy server of the journey's own, at 96 kHz and
    // 256-frame periods, under a name of its own.
    void StartSecondServer() {
        SecondName = JackName() + "-second";
        ASSERT_TRUE(FSecond.Start({"jackd", "-S", "-t", "10000", "-n", SecondName, "-d", "dummy", "-r",
                                   std::to_string(SecondRate), "-p", "256"},
                                  {"JACK_NO_AUDIO_RESERVATION=1"}, Folder() / "jackd-second-output.txt"));
        const fs::path socket =
            fs::path("/dev/shm") / ("jack_" + SecondName + "_" + std::to_string(::getuid()) + "_0");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket) || !FSecond.Running(); }, "the second server"));
        ASSERT_TRUE(FSecond.Running()) << "the second JACK server ended at its start";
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

    // Listens on the second server until the oscillator sounds at its pitch and level.
    void HearTheOscillatorOnTheSecondServer(const std::string& what) {
        ListenOnServer(SecondName);
        ASSERT_FALSE(HasFatalFailure());
        const TSound heard = ListenUntil(
            [](const TSound& s) {
                return std::fabs(s.Frequency - OscillatorHz) < 2.0 &&
                       std::fabs(Db(s.Rms / ExpectedRms)) < 1.0;
            },
            what);
        EXPECT_EQ(SampleRate(), double(SecondRate)) << "recorded on the second server, at its rate";
        EXPECT_NEAR(heard.Frequency, OscillatorHz, 2.0) << "the pitch follows the new rate";
        EXPECT_NEAR(Db(heard.Rms / ExpectedRms), 0.0, 1.0) << "heard " << heard.Rms << " RMS";
    }

    std::string SecondName;
    TChild FSecond;
};

TEST_F(JourneyAudioDevices, ASecondJackServerChosenInTheAudioTabPlaysThereAtItsRateAndStaysAfterARestart) {
    StartSecondServer();
    ASSERT_FALSE(HasFatalFailure());
    PlaceAndHearTheOscillator();
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();

    Step("close the patch editor with Tab: the setup opens beside the racks");
    Key("Tab");
    WaitForStill(Places::Design(window), "the racks to show");
    Step("open the setup from the left menu and its AUDIO tab");
    TShot before = Grab();
    Click(SetupPlaces::SetupButton.X, SetupPlaces::SetupButton.Y);
    before = WaitForChange(before, {window.W - 260, 0, 260, window.H}, "the setup to open", 200);
    Click(SetupPlaces::AudioTab.X, SetupPlaces::AudioTab.Y);
    WaitForChange(before, SetupPlaces::AudioLines, "the AUDIO tab's lines", 100);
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

} // namespace
} // namespace tarvo::journey
