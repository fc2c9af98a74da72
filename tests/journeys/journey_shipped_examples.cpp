// A new user opens the examples the program ships, from the start page: a
// tutorial plays as soon as it is open, at the program's JACK outputs. On the
// way, no caption shows a key in place of its English text: the setup asks
// the program to log every key it looks up without a translation.
#include <fstream>
#include <regex>
#include <set>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

class JourneyShippedExamples : public TPersonJourney {
  protected:
    void SetUp() override {
        TPersonJourney::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::ofstream(Contents() / "Config" / "Default-setup.ini")
            << "[VERSION]\nsave version=124\ntarvo version=VA6\ndate tarvo=240701\n\n[SETUP]\ngod mode=1\n";
    }
    // The keys the program logged as looked up without a translation.
    std::set<std::string> UntranslatedKeys() const {
        static const std::regex line("missing Translator ID \\([a-z]*\\): ([^\\r\\n]*)");
        static const std::regex key("[a-z][a-z0-9]*(_[a-z0-9]+)+");
        std::set<std::string> keys;
        const std::string log = Log();
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
            if (std::regex_match((*it)[1].str(), key)) keys.insert((*it)[1].str());
        return keys;
    }
};

// The start page's tiles below its two fixed entries: the tutorials in
// the order of their names, a tile apart.
inline constexpr int StartPageFirstTutorialY = 145;
inline constexpr int StartPageTileStep = 39;

struct TTutorial {
    const char* Name;
    int Row;      // among the tutorials
    double Hz;    // what is heard, 0 when no single tone
    double MinDb; // at least this loud (dB full scale)
};

class JourneyTutorials : public JourneyShippedExamples {
  protected:
    void OpenFromTheStartPageAndPlay(const TTutorial& t);
};

void JourneyTutorials::OpenFromTheStartPageAndPlay(const TTutorial& t) {
    const TShot start = StartOnTheStartPage();
    if (HasFatalFailure()) return;

    Step(std::string("click the start page's tutorial \"") + t.Name + "\": its workspace opens");
    const TRect window = Window();
    Click(Places::StartPageNewWorkspace.X, StartPageFirstTutorialY + t.Row * StartPageTileStep);
    WaitForChange(start, Places::Header(window), "the top header to show", 200);
    WaitForStill(Places::FirstRack, "the rack to be drawn");
    const TShot open = Shot("tutorial-open");
    EXPECT_GT(ColouredPixels(open, OnScreen(Places::FirstRack)), 200) << "the tutorial's rack shows";
    if (!WaitForLog(t.Name)) return ADD_FAILURE() << "the log names the workspace opened";

    Step("press Space: the main switch runs the engine");
    Key("space");
    if (!WaitForLog("main switch on")) return ADD_FAILURE() << "the main switch went on";

    Step("listen: the tutorial plays at the program's first output");
    const TSound heard = ListenUntil(
        [&](const TSound& s) { return Db(s.Rms) > t.MinDb && (t.Hz == 0 || std::fabs(s.Frequency - t.Hz) < 3.0); },
        "the tutorial to be heard");
    EXPECT_GT(Db(heard.Rms), t.MinDb) << "heard " << heard.Rms << " RMS";
    EXPECT_LT(heard.Peak, 1.0) << "without clipping";
    if (t.Hz > 0) EXPECT_NEAR(heard.Frequency, t.Hz, 3.0);
    Shot("tutorial-playing");

    Step("look back at what was shown: no caption was a key without its English text");
    ASSERT_NE(Log().find("missing Translator ID"), std::string::npos)
        << "the program logs what it looks up without a translation (the setup's god mode)";
    const std::set<std::string> keys = UntranslatedKeys();
    std::string listed;
    for (const std::string& k : keys)
        listed += " " + k;
    EXPECT_TRUE(keys.empty()) << "shown as keys:" << listed;
}

TEST_F(JourneyTutorials, FilteredTonePlaysFromTheStartPage) {
    OpenFromTheStartPageAndPlay({"Filtered Tone", 0, 0, -50});
}

TEST_F(JourneyTutorials, FirstSoundPlaysFromTheStartPage) {
    OpenFromTheStartPageAndPlay({"First Sound", 1, 200, -20});
}

TEST_F(JourneyTutorials, SamplerLoopPlaysTheShippedBellFromTheStartPage) {
    OpenFromTheStartPageAndPlay({"Sampler Loop", 2, 0, -40});
}

TEST_F(JourneyTutorials, VolumeFaderPlaysFromTheStartPage) {
    OpenFromTheStartPageAndPlay({"Volume Fader", 3, 330, -30});
}

} // namespace
} // namespace tarvo::journey
