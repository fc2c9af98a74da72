// OSC learned with one click: a person reads in the setup's NETWORK tab on
// which port OSC listens, switches the network on, arms a fader of the rack's
// control panel with the learn switch, and a peer on loopback (liblo's
// oscsend) sends to that port: the fader takes the address and the value at
// once, follows the next message, and the saved workspace keeps it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"

namespace tarvo::journey {
namespace {

// In the main window's coordinates at its first size with a workspace open:
// the setup's NETWORK tab, its "network active" switch and the lines at the
// top of the tab (the "OSC in" line among them).
namespace OscPlaces {
inline constexpr TPoint NetworkTab{1023, 122};
inline constexpr TPoint NetworkActiveSwitch{1208, 196};
inline constexpr TRect NetworkLines{990, 140, 240, 100};
inline constexpr TPoint EmptyDesign{700, 500};
} // namespace OscPlaces

// A UDP port of loopback that nothing uses now.
int FreeUdpPort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

std::string FileText(const fs::path& AFile) {
    std::ifstream in(AFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class JourneyOscLearn : public TPersonJourney {
  protected:
    void SetUp() override {
        TPersonJourney::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Port = FreeUdpPort();
        ASSERT_GT(Port, 1024) << "a free UDP port on loopback";
        // The port OSC opens, as a person sets it in the NETWORK tab; the
        // network itself is off, as in a new setup.
        WriteGodModeSetup("disable show trace on error=1\nnetwork opened ports=" + std::to_string(Port) + "\n");
    }
    // The peer: one message of one float to the program's port on loopback.
    bool Send(const std::string& AAddress, double AValue) {
        TChild p;
        if (!p.Start({"oscsend", "127.0.0.1", std::to_string(Port), AAddress, "f", std::to_string(AValue)}, {},
                     Folder() / "oscsend-output.txt"))
            return false;
        return p.Wait(HangBound) == 0;
    }
    TRect FaderGroove(const TShot& AShot) {
        return ColourBounds(AShot, OnScreen(Places::ControlPanelArea), Places::ControlFaderGroove, 30);
    }
    int Port = 0;
};

TEST_F(JourneyOscLearn, OneClickInLearnModeAndAMessageFromAPeerTeachAFaderItsAddress) {
    const TRect editor = OpenANewPatch();
    ASSERT_FALSE(HasFailure());
    const TRect e = InWindow(editor);
    const std::vector<TRect> found =
        FindInPatchSearch({e.X + Places::PatchFaderAt.X, e.Y + Places::PatchFaderAt.Y}, "fader vert");
    ASSERT_GT(found.size(), size_t(Places::SearchVerticalFaderRow)) << "the patch's search finds the faders";
    const TRect fader = PickFromPatchSearch(found[size_t(Places::SearchVerticalFaderRow)], editor,
                                            "pick-the-vertical-fader: it shows on the rack's control panel");
    ASSERT_FALSE(fader.Empty());
    Step("open the setup and its NETWORK tab: it says OSC listens on the port once the network is active");
    ClosePatchEditorWithTab();
    TShot before = OpenSetup(Places::SetupButton);
    Click(OscPlaces::NetworkTab.X, OscPlaces::NetworkTab.Y);
    before = WaitForChange(before, OscPlaces::NetworkLines, "the NETWORK tab's lines", 50, "network-tab");

    Step("switch \"network active\" on: the program listens on the port");
    Click(OscPlaces::NetworkActiveSwitch.X, OscPlaces::NetworkActiveSwitch.Y);
    WaitForChange(before, OscPlaces::NetworkLines, "the switch and the OSC line to change", 20);
    Shot("network-active");

    Step("switch learning on (Ctrl+M) and click the fader once");
    const TShot plain = WaitForStill(Places::ControlPanelArea, "the control panel");
    const TRect groove = FaderGroove(plain);
    ASSERT_FALSE(groove.Empty()) << "the rack's control panel shows the fader";
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";
    Key("m", {"Control_L"});
    const TRect g = InWindow(groove);
    WaitForChange(plain, Places::ControlPanelArea, "the learnable controls to be marked", 20);
    Click(g.X + g.W / 2, g.Y + g.H / 2);
    MoveTo(OscPlaces::EmptyDesign.X, OscPlaces::EmptyDesign.Y);
    WaitForStill(Places::ControlPanelArea, "the armed fader", 300ms);
    Shot("fader-armed");

    Step("the peer sends /stage/level 0.5: the fader learns the address and goes to half at once");
    // Sent again until learned: the first may come before the listener is up.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Send("/stage/level", 0.5);
            return Log().find("osc learn : /stage/level") != std::string::npos;
        },
        "the fader to learn /stage/level"));
    Key("m", {"Control_L"});
    ASSERT_TRUE(WaitUntil(
        [&] {
            const TRect now = FaderGroove(Grab());
            return !now.Empty() && std::abs(now.H - groove.H / 2) < groove.H / 8;
        },
        "the fader to stand at half from the teaching message"));
    Shot("learned-at-half");

    Step("learning off, the peer sends 0.25: the fader follows");
    ASSERT_TRUE(WaitUntil(
        [&] {
            Send("/stage/level", 0.25);
            const TRect now = FaderGroove(Grab());
            return !now.Empty() && std::abs(now.H - groove.H * 3 / 4) < groove.H / 8;
        },
        "the fader to follow the peer to a quarter"));
    Shot("fader-at-a-quarter-from-the-peer");

    Step("save the workspace with Ctrl+S: the fader's address and value are in the file");
    const fs::path file = Documents() / "osc-learned.wkp";
    ASSERT_TRUE(SaveWorkspaceAs(file));
    const std::string saved = FileText(file);
    const size_t learned = saved.find("osc message=/stage/level\n");
    ASSERT_NE(learned, std::string::npos) << "the fader keeps its OSC address";
    const size_t value = saved.find("Vfader=", learned);
    ASSERT_NE(value, std::string::npos);
    EXPECT_NEAR(std::stod(saved.substr(value + 7, 20)), 0.25, 1e-3) << "the value the peer sent";
}

} // namespace
} // namespace tarvo::journey
