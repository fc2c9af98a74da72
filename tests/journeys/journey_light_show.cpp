// A lighting operator's first show: Art-Net switched on in the setup, the
// plot's node address set, a dimmer and an RGBW par dragged from the
// browser's fixtures onto the plot, patched at channels 1 and 10 of universe
// 0 and given a colour in the inspector; what reaches the node is heard by
// an Art-Net listener of the journey on the loopback, on a port of its own.
// Two plot presets are stored, one recalled with a 2 s fade that the node
// hears move frame by frame; the workspace is saved and opened again with
// Ctrl+O, by a drop of its file from outside the program, from the start
// page's recent list and from the command line, and each time the node hears
// the same rig at the plot's own address (not the default one) and the plot
// shows its fixtures where they were saved.
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/journeys/JourneyPlaces.h"
#include "tests/journeys/JourneySteps.h"
#include "tests/journeys/JourneyXdnd.h"

namespace tarvo::journey {
namespace {

// Where things are for the light rig, in the main window's coordinates at its
// first size (or in the named window's own).
namespace LightPlaces {
// The left menu's setup button; the setup's LIGHT tab and its Art-Net lines (below the
// DMX USB device lines of the bundle's device library).
constexpr TPoint SetupButton{18, 595};
constexpr TPoint SetupLightTab{1187, 68};
constexpr TPoint ArtNetActive{1208, 448};
constexpr TPoint ArtNetPortOut{1200, 466};
constexpr TPoint ArtNetPortIn{1200, 485};
// Where the wheel scrolls the setup's lines, and the light bind address six wheel steps down.
constexpr TPoint SetupLines{1100, 500};
constexpr TPoint BindAddress{1180, 549};
// The light row's first show button (once Art-Net is on).
constexpr TPoint ShowPlot1{243, 45};
// The plot's page in the inspector: its Art-Net address.
constexpr TPoint PlotArtNetAddress{1163, 323};
// In the browser's window: the fixtures tab, the shipped "Generic" folder and two of its rows.
constexpr TPoint BrowserFixturesTab{30, 39};
constexpr TPoint BrowserGenericFolder{57, 92};
constexpr TPoint BrowserDimmer{72, 107};
constexpr TPoint BrowserRgbwPar{80, 187};
// In the plot's window: where the two fixtures are dropped.
constexpr TPoint PlotDimmerAt{10, 40};
constexpr TPoint PlotParAt{100, 40};
// The middle of the light zone of a fixture dropped at PlotDimmerAt: its brightness is its level.
constexpr TPoint PlotDimmerLight{53, 112};
// A right click on the plot shows its commands in the column beside the left menu: making a group.
constexpr TPoint PlotMakeGroup{140, 177 + Places::GodModeMenuShift};
// The header of a group made by that command, at the plot's top left.
constexpr TPoint PlotGroupHeader{55, 9};
// In the patch editor (window coordinates), clear of the plot's window: where the step
// sequencer, Set Val and the group's module are placed, and an empty spot.
constexpr TPoint PatchStepAt{260, 90};
constexpr TPoint PatchSetValAt{680, 90};
constexpr TPoint PatchGroupAt{850, 120};
constexpr TPoint EmptyPatch{900, 600};
// The module settings column of a step sequencer: its max and its values; of Set Val: its array in and values.
constexpr TPoint StepMax{456, 249};
constexpr TPoint StepValues{352, 482};
constexpr TPoint SetValArrayIn{456, 150};
constexpr TPoint SetValValues{456, 185};
// Its synchro list, the list's "duration", and its duration.
constexpr TPoint StepSynchro{429, 266};
constexpr TPoint StepSynchroDuration{254, 294};
constexpr TPoint StepDuration{421, 357};
// That column's close button at its top left.
constexpr TPoint SettingsClose{248, 78};
// A fixture's page in the inspector: its first parameter's value and channel, the second's value.
constexpr TPoint FirstValue{1137, 227};
constexpr TPoint FirstChannel{1192, 227};
constexpr TPoint SecondValue{1137, 245};
// In the plot's window: its preset strip's "new" button, the strip beside
// its buttons (the presets' own page opens there) and the previous-preset arrow.
constexpr TPoint PlotPresetNew{16, 191};
constexpr TPoint PlotPresetPanel{146, 191};
constexpr TPoint PlotPresetPrevious{176, 175};
// The presets' page in the inspector: their fade duration.
constexpr TPoint PresetsFadeDuration{1181, 192};
// Empty design area between the browser and the inspector.
constexpr TPoint EmptyDesign{900, 600};
// The left menu's settings button: it shows the settings inspector, and the inspector at the window's right.
constexpr TPoint ShowInspector{18, 220};
constexpr TRect Inspector{995, 60, 245, 600};
// The caption of the first rack, in its header below the light row.
constexpr TRect FirstRackCaption{216, 74, 199, 20};
// The start page's first recent workspace.
constexpr TPoint FirstRecent{190, 47};
} // namespace LightPlaces

// One ArtDmx frame as the node heard it.
struct TDmxFrame {
    std::chrono::steady_clock::time_point At;
    int Universe = 0;
    int Sequence = 0;
    std::vector<uint8_t> Slots; // slot 1 at index 0
    int Slot(int n) const { return n >= 1 && size_t(n) <= Slots.size() ? Slots[size_t(n - 1)] : -1; }
};

// The node's address: another than the plot's default (127.0.0.1), so that
// a plot whose address did not come back is not heard.
constexpr const char* NodeAddress = "127.0.0.2";

// A datagram socket read by a thread of its own: each datagram goes with its sender to the
// reader given. Declared last in its owner, it stops before the owner's other members go.
class TSocketReader {
  public:
    using TRead = std::function<void(const uint8_t*, size_t, const sockaddr_storage&)>;
    ~TSocketReader() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        if (FSocket >= 0) ::close(FSocket);
    }
    // Takes ASocket; a wait of a tenth of a second on each read lets the end be seen.
    void Start(int ASocket, TRead ARead) {
        FSocket = ASocket;
        timeval tv{0, 100000};
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        FThread = std::thread([this, read = std::move(ARead)] {
            uint8_t b[2048];
            while (!FStop) {
                sockaddr_storage from{};
                socklen_t n = sizeof from;
                const ssize_t k = ::recvfrom(FSocket, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &n);
                if (k > 0) read(b, size_t(k), from);
            }
        });
    }

  private:
    int FSocket = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// An Art-Net node on NodeAddress at a free port of the journey's own: every
// ArtDmx frame it receives is kept.
class TArtNetListener {
  public:
    TArtNetListener() {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, NodeAddress, &a.sin_addr);
        a.sin_port = 0;
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (s >= 0) ::close(s);
            return;
        }
        socklen_t n = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        FPort = ntohs(a.sin_port);
        FReader.Start(s, [this](const uint8_t* b, size_t n, const sockaddr_storage&) { Read(b, n); });
    }
    int Port() const { return FPort; }
    std::vector<TDmxFrame> Frames() const {
        std::lock_guard<std::mutex> l(FGuard);
        return FFrames;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> l(FGuard);
        return FFrames.size();
    }
    // The last frame heard, or an empty one.
    TDmxFrame Last() const {
        std::lock_guard<std::mutex> l(FGuard);
        return FFrames.empty() ? TDmxFrame{} : FFrames.back();
    }

  private:
    void Read(const uint8_t* b, size_t n) {
        if (n < 18 || std::memcmp(b, "Art-Net\0", 8) != 0 || b[8] != 0x00 || b[9] != 0x50) return;
        TDmxFrame f;
        f.At = std::chrono::steady_clock::now();
        f.Universe = b[14] | (b[15] << 8);
        f.Sequence = b[12];
        const size_t len = std::min<size_t>(size_t((b[16] << 8) | b[17]), n - 18);
        f.Slots.assign(b + 18, b + 18 + len);
        std::lock_guard<std::mutex> l(FGuard);
        FFrames.push_back(std::move(f));
    }
    int FPort = 0;
    mutable std::mutex FGuard;
    std::vector<TDmxFrame> FFrames;
    TSocketReader FReader;
};

// Every IPv4 UDP datagram from or to one of the given ports that passes any interface but
// loopback, outgoing ones too (a packet socket; the journey needs the right to open one).
class TOffLoopbackCapture {
  public:
    explicit TOffLoopbackCapture(std::vector<int> APorts) : FPorts(std::move(APorts)) {
        FLoopback = int(if_nametoindex("lo"));
        // Only a socket of every protocol sees the outgoing frames too.
        const int s = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
        if (s < 0) return;
        FOpen = true;
        FReader.Start(s, [this](const uint8_t* b, size_t n, const sockaddr_storage& from) {
            Read(b, n, reinterpret_cast<const sockaddr_ll&>(from));
        });
    }
    bool Open() const { return FOpen; }
    // What was captured, one line a datagram.
    std::vector<std::string> Captured() const {
        std::lock_guard<std::mutex> l(FGuard);
        return FCaptured;
    }
    // The interfaces watched: every one but loopback.
    static std::string Interfaces() {
        std::string names;
        if (struct if_nameindex* list = if_nameindex()) {
            for (struct if_nameindex* i = list; i->if_index; ++i)
                if (std::string(i->if_name) != "lo") names += std::string(names.empty() ? "" : ", ") + i->if_name;
            if_freenameindex(list);
        }
        return names;
    }

  private:
    void Read(const uint8_t* b, size_t k, const sockaddr_ll& from) {
        if (k < 28 || from.sll_ifindex == FLoopback || from.sll_protocol != htons(ETH_P_IP) || (b[0] >> 4) != 4 ||
            b[9] != IPPROTO_UDP)
            return;
        const size_t ihl = size_t(b[0] & 15) * 4;
        if (k < ihl + 8) return;
        const int src = b[ihl] << 8 | b[ihl + 1], dst = b[ihl + 2] << 8 | b[ihl + 3];
        if (std::find(FPorts.begin(), FPorts.end(), src) == FPorts.end() &&
            std::find(FPorts.begin(), FPorts.end(), dst) == FPorts.end())
            return;
        char ifname[IF_NAMESIZE] = {};
        if_indextoname(unsigned(from.sll_ifindex), ifname);
        char to[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, b + 16, to, sizeof to);
        std::lock_guard<std::mutex> l(FGuard);
        FCaptured.push_back(std::string(ifname) + ": port " + std::to_string(src) + " to " + to + ":" +
                            std::to_string(dst));
    }
    std::vector<int> FPorts;
    int FLoopback = 0;
    bool FOpen = false;
    mutable std::mutex FGuard;
    std::vector<std::string> FCaptured;
    TSocketReader FReader;
};

// A desk on the loopback that sends whole ArtDmx frames of universe 0 to the program.
class TArtNetPeer {
  public:
    TArtNetPeer() {
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.3", &a.sin_addr);
        if (FSocket >= 0 && ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(FSocket);
            FSocket = -1;
        }
    }
    ~TArtNetPeer() {
        if (FSocket >= 0) ::close(FSocket);
    }
    // One frame to 127.0.0.1:APort: 512 slots, channel 1 at 17 (a desk's other faders) and
    // channel AChannel at AValue.
    void Send(int APort, int AChannel, uint8_t AValue) {
        uint8_t b[18 + 512] = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14};
        b[12] = ++FSequence;
        b[16] = 512 >> 8;
        b[17] = 512 & 0xFF;
        b[18] = 17;
        b[18 + AChannel - 1] = AValue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(APort));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(FSocket, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

  private:
    int FSocket = -1;
    uint8_t FSequence = 0;
};

class JourneyLightShow : public TPersonJourney {
  protected:
    // A line of the inspector edited as a person does: a double click opens
    // its field with the value selected, the new one is typed over it.
    // Typed before the field shows, the keys are lost: its opening is waited for.
    void EditLine(TPoint AAt, const std::string& AText) {
        const TRect line = {AAt.X - 150, AAt.Y - 12, 200, 24};
        const TShot closed = Grab();
        DoubleClick(AAt.X, AAt.Y);
        WaitForChange(closed, line, "the line's field to open", 20);
        WaitForStill(line, "the line's field to be drawn");
        Type(AText);
        Key("Return");
        WaitForStill({AAt.X - 150, AAt.Y - 12, 200, 24}, "the line to show its new value");
    }

    TRect PlotWindow() { return WaitForWindow("Plot 1", "the plot's window"); }

    // The setup's LIGHT tab as a person sets it for a rig on this computer: the light bound
    // to the loopback address first (six wheel steps down to it, and back), then Art-Net
    // switched on, sending to the node's port and listening on APortIn.
    void SwitchArtNetOnOverLoopback(int APortIn) {
        const TRect window = Window();
        const TRect setup{window.W - 260, 36, 260, window.H - 36};
        Step("open the setup's LIGHT tab, bind the light to 127.0.0.1, then switch Art-Net on to the journey's "
             "own ports");
        OpenSetupTab(LightPlaces::SetupButton, LightPlaces::SetupLightTab, "LIGHT");
        for (int k = 0; k < 6; ++k)
            Click(LightPlaces::SetupLines.X, LightPlaces::SetupLines.Y, 5);
        WaitForStill(setup, "the setup's lines to scroll down");
        EditLine(LightPlaces::BindAddress, "127.0.0.1");
        Shot("bind-address");
        for (int k = 0; k < 6; ++k)
            Click(LightPlaces::SetupLines.X, LightPlaces::SetupLines.Y, 4);
        WaitForStill(setup, "the setup's lines to scroll back");
        const TShot before = Grab();
        Click(LightPlaces::ArtNetActive.X, LightPlaces::ArtNetActive.Y);
        WaitForChange(before, {216, 36, 800, 30}, "the light row to show its plot buttons", 50, "art-net-on");
        EditLine(LightPlaces::ArtNetPortOut, std::to_string(Node.Port()));
        EditLine(LightPlaces::ArtNetPortIn, std::to_string(APortIn));
        Shot("ports");
    }

    // The browser closed by its key after a click on the empty place right
    // of the rack, so that the main window takes the key.
    void PutAwayTheBrowser() {
        Click(467, 541);
        CloseBrowser();
    }

    // Plot 1 shown and sent to the node's address; the browser opened (ABrowser: its bounds on
    // the screen) at its fixtures tab and the shipped generic folder, then the plot brought
    // over the browser (hidden and shown again) and the shipped dimmer dropped on it at
    // AAt: the plot's bounds on the screen.
    TRect ADimmerOnThePlotAtTheNode(TRect& ABrowser, TPoint AAt = LightPlaces::PlotDimmerAt) {
        const TRect window = Window();
        Step("show plot 1 and set its node address");
        Click(LightPlaces::ShowPlot1.X, LightPlaces::ShowPlot1.Y);
        PlotWindow();
        WaitForStill(Places::Design(window), "the plot's page to show in the inspector");
        EditLine(LightPlaces::PlotArtNetAddress, NodeAddress);
        Shot("node-address");
        ABrowser = OpenBrowser();
        if (HasFailure()) return {};
        Step("open the browser's fixtures and the shipped generic folder");
        Click(ABrowser.X - window.X + LightPlaces::BrowserFixturesTab.X,
              ABrowser.Y - window.Y + LightPlaces::BrowserFixturesTab.Y);
        WaitForStill(InWindow(ABrowser), "the fixtures tab to show");
        Click(ABrowser.X - window.X + LightPlaces::BrowserGenericFolder.X,
              ABrowser.Y - window.Y + LightPlaces::BrowserGenericFolder.Y);
        WaitForStill(InWindow(ABrowser), "the generic fixtures to be listed");
        Shot("fixtures");

        Step("bring the plot over the browser: hide it and show it again");
        Click(LightPlaces::ShowPlot1.X, LightPlaces::ShowPlot1.Y);
        WaitForNoWindow("Plot 1", "the plot to hide");
        Click(LightPlaces::ShowPlot1.X, LightPlaces::ShowPlot1.Y);
        const TRect plot = PlotWindow();
        WaitForStill(InWindow(plot), "the plot to be drawn");
        DropFixture({ABrowser.X + LightPlaces::BrowserDimmer.X, ABrowser.Y + LightPlaces::BrowserDimmer.Y},
                    AAt, "drop-dimmer: the dimmer is placed where it is dropped");
        return plot;
    }

    // The plot's preset strip's own page, opened with a right click on the strip: its presets
    // recall over ASeconds.
    void FadeFromTheStrip(const TRect& APlot, const std::string& ASeconds) {
        Step("the preset strip's own page, opened with a right click on it: its presets fade over " + ASeconds + " s");
        const TPoint strip =
            InWindow(TPoint{APlot.X + LightPlaces::PlotPresetPanel.X, APlot.Y + LightPlaces::PlotPresetPanel.Y});
        Click(strip.X, strip.Y, 3);
        WaitForStill(Places::Design(Window()), "the presets' page to show");
        EditLine(LightPlaces::PresetsFadeDuration, ASeconds);
        Shot("fade-duration");
    }

    // The universe-0 frames heard whose sequence number is not the one before it plus one.
    std::vector<std::string> SequenceGaps() const {
        std::vector<std::string> gaps;
        int last = -1;
        for (const TDmxFrame& f : Node.Frames()) {
            if (f.Universe != 0) continue;
            if (last >= 0 && f.Sequence != (last + 1) % 256)
                gaps.push_back(std::to_string(last) + " then " + std::to_string(f.Sequence));
            last = f.Sequence;
        }
        return gaps;
    }

    // Drags a row of the browser (screen) onto the plot at AAt (plot window
    // coordinates): pressed, moved off the row and across in small steps,
    // held with small moves over the plot until the drag shows there, let go
    // once the plot draws the new fixture.
    void DropFixture(TPoint AFrom, TPoint AAt, const std::string& AStep) {
        Step(AStep);
        const TRect plot = PlotWindow();
        const TRect region = InWindow(plot);
        const TShot before = Grab();
        const TPoint from = InWindow(AFrom);
        const TPoint to = InWindow(TPoint{plot.X + AAt.X, plot.Y + AAt.Y});
        Press(from.X, from.Y);
        const TPoint off = {from.X + 10, from.Y + 26};
        MoveSmoothly(from, off);
        MoveSmoothly(off, to);
        int wiggle = 0;
        TShot over;
        WaitUntil(
            [&] {
                ++wiggle;
                const TPoint w = {to.X + 3 * (wiggle % 2 ? 1 : -1), to.Y + 2};
                MoveSmoothly(to, w);
                MoveSmoothly(w, to);
                over = Grab();
                return DifferentPixels(before, over, plot) >= 200;
            },
            "the dragged fixture to show over the plot");
        Release();
        WaitForChange(over, region, "the plot to draw the dropped fixture", 200);
        Shot(AStep.substr(0, AStep.find(':')));
    }

    // Waits until the node has heard a frame of universe 0 for which pred
    // holds, among the frames from the AFrom-th on.
    void HearFrame(const std::function<bool(const TDmxFrame&)>& pred, const std::string& what, size_t AFrom = 0) {
        WaitUntil(
            [&] {
                const std::vector<TDmxFrame> f = Node.Frames();
                for (size_t i = AFrom; i < f.size(); ++i)
                    if (f[i].Universe == 0 && pred(f[i])) return true;
                return false;
            },
            what);
    }

    // The rig the journey builds: the dimmer at 0.75 on channel 1, the par
    // red 1 and green 0.5 from channel 10.
    static bool TheRig(const TDmxFrame& f) {
        return f.Slot(1) == 191 && f.Slot(10) == 255 && f.Slot(11) == 128 && f.Slot(12) == 0 && f.Slot(13) == 0;
    }

    TArtNetListener Node;
};

TEST_F(JourneyLightShow, FixturesPlacedFromTheBrowserPatchedAndPlayedReachTheNode) {
    ASSERT_GT(Node.Port(), 0) << "the journey's Art-Net listener could not bind a loopback port";
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    const TShot workspace = NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();

    Step("open the setup's LIGHT tab and switch Art-Net on, to the journey's own ports");
    OpenSetupTab(LightPlaces::SetupButton, LightPlaces::SetupLightTab, "LIGHT");
    const TShot before = Grab();
    Click(LightPlaces::ArtNetActive.X, LightPlaces::ArtNetActive.Y);
    WaitForChange(before, {216, 36, 800, 30}, "the light row to show its plot buttons", 50, "art-net-on");
    EditLine(LightPlaces::ArtNetPortOut, std::to_string(Node.Port()));
    // The node's replies would go to a port other programs may hold: one of the journey's own.
    EditLine(LightPlaces::ArtNetPortIn, std::to_string(Node.Port() + 1));
    Shot("ports");

    TRect browser;
    const TRect plot = ADimmerOnThePlotAtTheNode(browser);
    ASSERT_FALSE(HasFailure());
    DropFixture({browser.X + LightPlaces::BrowserRgbwPar.X, browser.Y + LightPlaces::BrowserRgbwPar.Y},
                LightPlaces::PlotParAt, "drop-par: the RGBW par is placed where it is dropped");
    ASSERT_FALSE(HasFailure());
    // The browser opened beside the window, over the fixtures' pages: done with it.
    PutAwayTheBrowser();

    Step("the dimmer's page: its level to 0.75 on channel 1");
    const TPoint dimmer = InWindow(TPoint{plot.X + LightPlaces::PlotDimmerAt.X + 40, plot.Y + LightPlaces::PlotDimmerAt.Y + 30});
    Click(dimmer.X, dimmer.Y);
    WaitForStill(Places::Design(window), "the dimmer's page to show");
    EditLine(LightPlaces::FirstChannel, "1");
    EditLine(LightPlaces::FirstValue, "0.75");
    Shot("dimmer");

    Step("the par's page: patched at channel 10, red full and green half");
    const TPoint par = InWindow(TPoint{plot.X + LightPlaces::PlotParAt.X + 40, plot.Y + LightPlaces::PlotParAt.Y + 30});
    Click(par.X, par.Y);
    WaitForStill(Places::Design(window), "the par's page to show");
    EditLine(LightPlaces::FirstChannel, "10");
    EditLine(LightPlaces::FirstValue, "1");
    EditLine(LightPlaces::SecondValue, "0.5");
    Shot("par");

    Step("the node hears the rig: channel 1 at 191, channels 10 to 13 at 255, 128, 0, 0");
    HearFrame(TheRig, "a frame of the whole rig at the node");

    Step("store the rig as the plot's first preset");
    const TPoint presetNew = InWindow(TPoint{plot.X + LightPlaces::PlotPresetNew.X, plot.Y + LightPlaces::PlotPresetNew.Y});
    Click(presetNew.X, presetNew.Y);
    WaitForStill(InWindow(plot), "the first preset to be listed");
    Shot("first-preset");

    Step("the par to green full, red off; stored as the second preset");
    Click(par.X, par.Y);
    WaitForStill(Places::Design(window), "the par's page to show");
    const size_t beforeGreen = Node.Count();
    EditLine(LightPlaces::FirstValue, "0");
    EditLine(LightPlaces::SecondValue, "1");
    HearFrame([](const TDmxFrame& f) { return f.Slot(10) == 0 && f.Slot(11) == 255; },
              "the node to hear the par green", beforeGreen);
    Click(presetNew.X, presetNew.Y);
    WaitForStill(InWindow(plot), "the second preset to be listed");
    Shot("second-preset");

    FadeFromTheStrip(plot, "2");

    Step("recall the first preset with the previous-preset arrow: the node hears the par fade back over 2 s");
    const size_t beforeRecall = Node.Count();
    const TPoint previous =
        InWindow(TPoint{plot.X + LightPlaces::PlotPresetPrevious.X, plot.Y + LightPlaces::PlotPresetPrevious.Y});
    Click(previous.X, previous.Y);
    HearFrame(TheRig, "the rig again at the end of the fade", beforeRecall);
    std::vector<TDmxFrame> fade;
    {
        const std::vector<TDmxFrame> all = Node.Frames();
        for (size_t i = beforeRecall; i < all.size(); ++i)
            if (all[i].Universe == 0) fade.push_back(all[i]);
    }
    Shot("recalled");
    // Between green and the rig: red rising from 0 to 255 and green falling
    // from 255 to 128, step by step, the frames spread over the fade.
    std::vector<TDmxFrame> between;
    for (const TDmxFrame& f : fade)
        if (f.Slot(10) > 0 && f.Slot(10) < 255) between.push_back(f);
    if (between.size() < 10)
        for (const TDmxFrame& f : fade)
            std::cout << "[journey] heard after the recall: " << f.Slot(1) << " " << f.Slot(10) << " " << f.Slot(11)
                      << " at "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(f.At - fade.front().At).count()
                      << " ms" << std::endl;
    ASSERT_GE(between.size(), 10u) << "the fade reaches the node in many frames, not in one jump";
    for (size_t i = 1; i < between.size(); ++i) {
        EXPECT_GE(between[i].Slot(10), between[i - 1].Slot(10)) << "red only rises, frame " << i;
        EXPECT_LE(between[i].Slot(11), between[i - 1].Slot(11)) << "green only falls, frame " << i;
        EXPECT_GE(between[i].Slot(11), 128);
        EXPECT_EQ(between[i].Slot(1), 191) << "the dimmer stays where both presets have it";
    }
    const auto spread = std::chrono::duration_cast<std::chrono::milliseconds>(between.back().At - between.front().At);
    EXPECT_GE(spread.count(), 1000) << "the frames of the fade spread over most of its 2 s";
    {
        std::vector<long> gaps;
        for (size_t i = 1; i < between.size(); ++i)
            gaps.push_back(long(std::chrono::duration_cast<std::chrono::milliseconds>(between[i].At - between[i - 1].At).count()));
        std::sort(gaps.begin(), gaps.end());
        std::cout << "[journey] the fade reached the node in " << between.size() << " frames over " << spread.count()
                  << " ms, median gap " << gaps[gaps.size() / 2] << " ms" << std::endl;
    }

    Step("save the workspace with Ctrl+S under Documents");
    const fs::path saved = Documents() / "light show.wkp";
    // The keys go to the main window: a click on its empty design area first.
    Click(LightPlaces::EmptyDesign.X, LightPlaces::EmptyDesign.Y);
    WaitForStill(Places::Design(window), "the click on the empty design area");
    const TShot beforeSave = Grab();
    Key("s", {"Control_L"});
    AnswerFileDialog("Save", saved, beforeSave);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(saved) && fs::file_size(saved) > 0; }, "the workspace file to be written"));
    WaitForNoWindow("Save", "the save dialog to close");

    // The plot as saved: its fixtures drawn where they were placed (the
    // strip of presets below them left out: its arrows light with the pointer).
    const TRect fixtures{plot.X, plot.Y, plot.W, std::min(plot.H, 150)};
    // The windows overlap and a dialog closing may bring the browser over
    // the plot: the plot is brought over it first, hidden and shown again.
    auto plotToFront = [&](const std::string& AWhen) {
        Click(LightPlaces::ShowPlot1.X, LightPlaces::ShowPlot1.Y);
        WaitForNoWindow("Plot 1", "the plot to hide " + AWhen);
        Click(LightPlaces::ShowPlot1.X, LightPlaces::ShowPlot1.Y);
        PlotWindow();
        WaitForStill(Places::Design(window), "the plot's page to show in the inspector " + AWhen);
        return WaitForStill(InWindow(fixtures), "the plot to be drawn " + AWhen);
    };
    const TShot asSaved = plotToFront("as saved");
    asSaved.Crop(fixtures).SavePng(Folder() / "plot-as-saved.png");

    // After each way of opening the saved workspace, the node hears the rig.
    auto hearTheRigAfter = [&](size_t AHeard, const std::string& AWay) {
        HearFrame(TheRig, "a frame of the whole rig after " + AWay, AHeard);
    };
    // ... and the plot shows its fixtures at their places, in its own place.
    auto thePlotAsSaved = [&](const std::string& AWay) {
        const TRect now = PlotWindow();
        EXPECT_EQ(now.X, plot.X) << "the plot's window in its place after " << AWay;
        EXPECT_EQ(now.Y, plot.Y) << "the plot's window in its place after " << AWay;
        EXPECT_EQ(now.W, plot.W) << "the plot's window at its size after " << AWay;
        EXPECT_EQ(now.H, plot.H) << "the plot's window at its size after " << AWay;
        const TShot shot = plotToFront("after " + AWay);
        const int moved = DifferentPixels(asSaved, shot, fixtures);
        EXPECT_LT(moved, 40) << "the fixtures drawn where they were saved after " << AWay;
        if (moved >= 40) shot.Crop(fixtures).SavePng(Folder() / ("plot-after-" + std::to_string(moved) + ".png"));
    };
    // Only what changes goes to the node: the rig is changed first, the
    // par's red off, from its page (opened by a click where it was placed).
    auto parRedOff = [&] {
        Click(par.X, par.Y);
        WaitForStill(Places::Design(window), "the par's page to show");
        const size_t before = Node.Count();
        EditLine(LightPlaces::FirstValue, "0");
        HearFrame([](const TDmxFrame& f) { return f.Slot(10) == 0; }, "the node to hear the par's red off", before);
    };

    Step("the par's red off after the save, then the saved workspace opened with Ctrl+O: the node hears the saved rig");
    parRedOff();
    size_t heard = Node.Count();
    Click(LightPlaces::EmptyDesign.X, LightPlaces::EmptyDesign.Y);
    const TShot beforeOpen = WaitForStill(Places::Design(window), "the click on the empty design area");
    Key("o", {"Control_L"});
    AnswerFileDialog("Open", saved, beforeOpen);
    hearTheRigAfter(heard, "Ctrl+O");
    thePlotAsSaved("Ctrl+O");
    Shot("reopened-ctrl-o");

    Step("the par's red off again, then the workspace file dropped on the window from outside: the saved rig again");
    parRedOff();
    heard = Node.Count();
    {
        std::string why;
        const TRect screen = Screen();
        EXPECT_TRUE(DropFileFromOutside(DisplayName(), saved, {screen.X + 40, screen.Y + 40},
                                        OnScreen(LightPlaces::EmptyDesign.X, LightPlaces::EmptyDesign.Y), why))
            << why;
    }
    {
        // The program asks before it replaces the open workspace: "Yes",
        // the first of the two buttons at the question's bottom right.
        const TRect question = WaitForWindow("Tarvo", "the question whether to open the dropped workspace");
        Shot("drop-question");
        const TPoint yes = InWindow(TPoint{question.X + question.W - 138, question.Y + question.H - 24});
        Click(yes.X, yes.Y);
        WaitForNoWindow("Tarvo", "the question to close");
    }
    hearTheRigAfter(heard, "the drop");
    thePlotAsSaved("the drop");
    Shot("reopened-drop");
    ASSERT_TRUE(CloseProgram());

    Step("start again and open the saved workspace from the start page's recent list");
    heard = Node.Count();
    StartProgram();
    ASSERT_TRUE(WaitForReady());
    WaitForStill(Places::Design(Window()), "the start page with its recent list");
    const TShot recent = Shot("recent-list");
    Click(LightPlaces::FirstRecent.X, LightPlaces::FirstRecent.Y);
    hearTheRigAfter(heard, "the recent list");
    WaitForChange(recent, Places::Design(Window()), "the workspace to show in place of the start page", 2000,
                  "reopened-recent");
    // The plot saved open opens again where it was; its show button is in
    // the light row below the header (a click on it hides and shows the plot).
    thePlotAsSaved("the recent list");
    Shot("plot-after-recent");
    ASSERT_TRUE(CloseProgram());

    Step("open the saved workspace from the command line: the node hears the same rig, the plot opens where "
         "it was");
    heard = Node.Count();
    StartProgram({saved.string()});
    ASSERT_TRUE(WaitForReady());
    hearTheRigAfter(heard, "the command line");
    thePlotAsSaved("the command line");
    Shot("reopened-command-line");

    Step("the par's page in the inspector, then another workspace opened with Ctrl+O: the inspector leaves "
         "the par");
    Click(LightPlaces::ShowInspector.X, LightPlaces::ShowInspector.Y);
    WaitForStill(Places::Design(window), "the inspector to show");
    Click(par.X, par.Y);
    const TShot parPage = WaitForStill(Places::Design(window), "the par's page to show");
    Shot("par-page");
    Click(LightPlaces::EmptyDesign.X, LightPlaces::EmptyDesign.Y);
    const TShot beforeOther = WaitForStill(Places::Design(window), "the click on the empty design area");
    Key("o", {"Control_L"});
    AnswerFileDialog("Open", Contents() / "Resources" / "Library" / "Demos" / "Light Rig.wkp", beforeOther);
    // Its rack's caption in the first rack's header (where the dialog never was).
    WaitForChange(parPage, LightPlaces::FirstRackCaption, "the other workspace's rack to show", 20);
    const TShot other = WaitForStill(Places::Design(window), "the other workspace to show");
    other.SavePng(Folder() / "other-workspace.png");
    EXPECT_GT(DifferentPixels(parPage, other, OnScreen(LightPlaces::Inspector)), 2000)
        << "the inspector no longer shows the par's page";
}

TEST_F(JourneyLightShow, FourDimmersGroupedOnThePlotChaseFromAStepSequencer) {
    ASSERT_GT(Node.Port(), 0) << "the journey's Art-Net listener could not bind a loopback port";
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    SwitchArtNetOnOverLoopback(Node.Port() + 1);

    // Four dimmers in a row, each dropped left of the one before and over its left part (the
    // plot's window is too narrow for four side by side): each addresses itself after the last,
    // CH1 at the right to CH4 at the left.
    const TPoint dimmers[4] = {{120, 50}, {80, 50}, {40, 50}, {2, 50}};
    TRect browser;
    const TRect plot = ADimmerOnThePlotAtTheNode(browser, dimmers[0]);
    ASSERT_FALSE(HasFailure());
    for (int k = 1; k < 4; ++k) {
        DropFixture({browser.X + LightPlaces::BrowserDimmer.X, browser.Y + LightPlaces::BrowserDimmer.Y},
                    dimmers[k], "drop-dimmer-" + std::to_string(k + 1) + ": another dimmer where it is dropped");
        ASSERT_FALSE(HasFailure());
    }
    PutAwayTheBrowser();
    ASSERT_FALSE(HasFailure());
    Shot("four-dimmers");

    Step("a right click on the plot's empty part shows its commands; \"Make a fixture group\" makes GROUP1 at "
         "the plot's top left");
    const TPoint emptyPlot = InWindow(TPoint{plot.X + 150, plot.Y + 30});
    Click(emptyPlot.X, emptyPlot.Y, 3);
    WaitForStill(Places::Design(Window()), "the plot's commands to show");
    {
        const TShot before = Grab();
        Click(LightPlaces::PlotMakeGroup.X, LightPlaces::PlotMakeGroup.Y);
        WaitForChange(before, InWindow(TRect{plot.X, plot.Y, 120, 40}), "the group to show on the plot", 200);
    }
    Step("each dimmer dragged onto the group's header: the group lists the four, CH1 first");
    // The plot's window takes the pointer first: a click on its empty part.
    Click(emptyPlot.X, emptyPlot.Y);
    for (int k = 0; k < 4; ++k) {
        const TShot before = WaitForStill(InWindow(plot), "the plot to be drawn");
        // Held by its part below the group, which grows down as it lists its members.
        // (the part the next one dropped leaves uncovered).
        const TPoint from = InWindow(TPoint{plot.X + dimmers[k].X + 65, plot.Y + dimmers[k].Y + 85});
        const TPoint to =
            InWindow(TPoint{plot.X + LightPlaces::PlotGroupHeader.X, plot.Y + LightPlaces::PlotGroupHeader.Y});
        Press(from.X, from.Y);
        MoveSmoothly(from, {from.X, from.Y - 12});
        MoveSmoothly({from.X, from.Y - 12}, to);
        MoveSmoothly(to, {to.X + 2, to.Y});
        MoveSmoothly({to.X + 2, to.Y}, to);
        Release();
        // The group's list grows by a row of 18 under its header.
        WaitForChange(before, InWindow(TRect{plot.X + 2, plot.Y + 20 + 18 * k, 110, 16}),
                      "the group to list dimmer " + std::to_string(k + 1), 30);
    }
    const TShot grouped = WaitForStill(InWindow(plot), "the grouped plot to be drawn");
    grouped.Crop(plot).SavePng(Folder() / "plot-grouped.png");
    ASSERT_FALSE(HasFailure());

    Step("double click the rack's patch: the patch editor opens beside the racks, under the plot's window");
    const TRect window = Window();
    {
        const TShot before = Grab();
        DoubleClick(Places::FirstRackPatch.X, Places::FirstRackPatch.Y);
        WaitForChange(before, Places::RightOfFirstRack(window), "the patch editor to open", 2000);
    }
    const TRect editor = OnScreen(Places::RightOfFirstRack(window));
    WaitForStill(Places::Design(window), "the patch editor to be drawn");
    Shot("patch-editor");

    // The module settings column that a double click on a module's header opens, left of the editor.
    // The editor moves right while the column shows: the column's close button puts it back.
    const auto settingsOf = [&](const TRect& ABox, const std::string& AWhat) {
        const TShot before = Grab();
        const TPoint header = InWindow(TPoint{ABox.X + 30, ABox.Y + 6});
        DoubleClick(header.X, header.Y);
        WaitForChange(before, {216, 36, 200, 300}, "the " + AWhat + "'s settings to show", 200);
        WaitForStill(Places::Design(window), "the " + AWhat + "'s settings to be drawn");
    };
    const auto closeSettings = [&](const std::string& AWhat) {
        const TShot before = Grab();
        Click(LightPlaces::SettingsClose.X, LightPlaces::SettingsClose.Y);
        WaitForChange(before, Places::Design(window), "the " + AWhat + "'s settings to close", 2000);
        WaitForStill(Places::Design(window), "the editor back in its place");
    };

    const std::vector<TRect> found = FindInPatchSearch(LightPlaces::PatchStepAt, "Seq Step");
    ASSERT_FALSE(found.empty()) << "the patch's search finds the step sequencer";
    Step("pick \"Seq Step\": its question answered with its ok (no separated outputs: its values are typed)");
    TRect steps;
    TShot stepsShot;
    {
        const TShot before = Grab();
        const TPoint pick = InWindow(found.front().Centre());
        Click(pick.X, pick.Y);
        const TRect question = WaitForWindow("Step/Lines/Seq Switches", "the step sequencer's question");
        WaitForStill(InWindow(question), "the question to be drawn", 300ms);
        const TPoint ok = InWindow(TPoint{question.X + 62, question.Y + question.H - 16});
        Click(ok.X, ok.Y);
        WaitForNoWindow("Step/Lines/Seq Switches", "the question to close on the click");
        const TRect where = OnScreen(TRect{LightPlaces::PatchStepAt.X - 4, LightPlaces::PatchStepAt.Y - 4, 130, 330});
        WaitForChange(before, InWindow(where), "the step sequencer to be placed", 200);
        const TShot placed = WaitForStill(InWindow(where), "the step sequencer to be drawn", 300ms);
        steps = ChangedBounds(before, placed, where);
        stepsShot = placed;
        Shot("step-sequencer");
    }
    ASSERT_FALSE(steps.Empty());
    Step("its settings: max 3, its 32 steps typed as 0;1;2;3 eight times, played by duration over 4000 ms: "
         "125 ms a step, the sixteenth notes of 120 bpm");
    settingsOf(steps, "step sequencer");
    EditLine(LightPlaces::StepMax, "3");
    {
        std::string values;
        for (int k = 0; k < 32; ++k) values += std::to_string(k % 4) + (k < 31 ? ";" : "");
        EditLine(LightPlaces::StepValues, values);
    }
    {
        const TShot before = Grab();
        Click(LightPlaces::StepSynchro.X, LightPlaces::StepSynchro.Y);
        WaitForChange(before, {216, 250, 200, 80}, "the synchro's list to open", 50);
        const TShot open = WaitForStill({216, 250, 200, 80}, "the synchro's list to be drawn");
        // The list is a window of its own: the first click may only give it the pointer.
        const TRect line{300, 256, 160, 20};
        for (int k = 0; k < 3 && DifferentPixels(before, Grab(), OnScreen(line)) < 20; ++k) {
            Click(LightPlaces::StepSynchroDuration.X, LightPlaces::StepSynchroDuration.Y);
            std::this_thread::sleep_for(400ms);
        }
        WaitForChange(before, line, "the synchro to show \"duration\"", 20);
        WaitForStill({216, 250, 200, 80}, "the synchro's list to close");
        Shot("synchro-duration");
    }
    // 32 steps of 125 ms: the sixteenth notes of 120 bpm.
    EditLine(LightPlaces::StepDuration, "4000");
    Shot("step-values");
    closeSettings("step sequencer");
    {
        // The editor stays right of the racks from now on: the sequencer's box, found by its
        // header's colour, moved with it.
        const uint32_t header = stepsShot.Pixel(steps.X + steps.W / 2, steps.Y + 3);
        const TRect was = ColourBounds(stepsShot, steps, header, 20);
        const TRect now = ColourBounds(Grab(), OnScreen(Places::RightOfFirstRack(window)), header, 20);
        ASSERT_FALSE(was.Empty());
        ASSERT_FALSE(now.Empty()) << "the step sequencer's box shows in the editor";
        steps = steps.Moved(now.X - was.X, now.Y - was.Y);
    }

    const std::vector<TRect> setFound = FindInPatchSearch(LightPlaces::PatchSetValAt, "Set Val");
    ASSERT_FALSE(setFound.empty()) << "the patch's search finds Set Val";
    const TRect setVal = PickFromPatchSearch(setFound.back(), editor, "pick \"Set Val\": it is placed");
    ASSERT_FALSE(setVal.Empty());
    Step("its settings: four members' levels at 0 in, a 1 written at the step's index");
    settingsOf(setVal, "Set Val");
    EditLine(LightPlaces::SetValArrayIn, "0;0;0;0");
    EditLine(LightPlaces::SetValValues, "1");
    Shot("set-val-values");
    closeSettings("Set Val");

    const TPoint groupHeader = {plot.X + LightPlaces::PlotGroupHeader.X, plot.Y + LightPlaces::PlotGroupHeader.Y};
    DropOnPatch(groupHeader, LightPlaces::PatchGroupAt, editor, "drag the group's header into the patch: GROUP1's module");
    ASSERT_FALSE(HasFailure());
    // The fixture module's box, its corner where it was dropped; its header is grey, so its
    // inlets are found as the coloured dots down its left edge.
    const TRect group = OnScreen(TRect{LightPlaces::PatchGroupAt.X, LightPlaces::PatchGroupAt.Y, 150, 70});
    const auto leftDots = [](const TShot& AShot, const TRect& ABox) {
        std::vector<TPoint> dots;
        int from = -1;
        for (int y = ABox.Y; y <= ABox.Y + ABox.H; ++y) {
            const bool on = y < ABox.Y + ABox.H && ColouredPixels(AShot, {ABox.X, y, 10, 1}) > 0;
            if (on && from < 0) from = y;
            if (!on && from >= 0) {
                dots.push_back({ABox.X + 4, (from + y - 1) / 2});
                from = -1;
            }
        }
        return dots;
    };

    Step("wire the step's out into Set Val's indexes, Set Val's array out into the group's dimmer");
    {
        const TShot patch = WaitForStill(Places::Design(window), "the three modules to be drawn");
        const std::vector<TPoint> stepOut = Terminals(patch, steps, true), setIn = Terminals(patch, setVal, false),
                                  setOut = Terminals(patch, setVal, true), groupIn = leftDots(patch, group);
        ASSERT_FALSE(stepOut.empty());
        ASSERT_GE(setIn.size(), 2u);
        ASSERT_FALSE(setOut.empty());
        ASSERT_GE(groupIn.size(), 2u);
        DrawWire(stepOut[0], setIn[1]);
        DrawWire(setOut[0], groupIn[1]);
        Shot("wired");
    }

    Step("the engine on with Space: the chase goes out");
    Click(LightPlaces::EmptyPatch.X, LightPlaces::EmptyPatch.Y);
    WaitForStill(Places::Design(window), "the click on the empty patch");
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";
    const auto lit = [](const TDmxFrame& f) {
        int on = -1;
        for (int c = 1; c <= 4; ++c) {
            if (f.Slot(c) == 255 && on < 0)
                on = c;
            else if (f.Slot(c) != 0)
                return -1;
        }
        return on;
    };
    HearFrame([&](const TDmxFrame& f) { return lit(f) > 0; }, "the node to hear one dimmer of four full");

    Step("30 s of the chase at the node, the plot looked at three times meanwhile");
    const size_t first = Node.Count();
    const auto begin = std::chrono::steady_clock::now();
    MoveTo(LightPlaces::EmptyPatch.X, LightPlaces::EmptyPatch.Y);
    for (int k = 0; k < 3; ++k) {
        // 11 s and a step apart, in the middle of a step: each look finds another dimmer full.
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(3062 + 11125 * k));
        const int before = lit(Node.Last());
        const TShot now = Grab();
        const int after = lit(Node.Last());
        const std::string name = "chase-" + std::to_string(k + 1) + "-heard-CH" + std::to_string(before) +
                                 (after != before ? "-then-CH" + std::to_string(after) : "") + ".png";
        now.Crop(plot).SavePng(Folder() / name);
        std::cout << "[journey] the plot looked at while the node heard CH" << before << " full: " << name
                  << std::endl;
    }
    std::this_thread::sleep_until(begin + 30s);
    std::vector<TDmxFrame> chase;
    {
        const std::vector<TDmxFrame> all = Node.Frames();
        for (size_t i = first; i < all.size(); ++i)
            if (all[i].Universe == 0) chase.push_back(all[i]);
    }
    // The plot sends a frame when a level changes (its "always send" is off): a frame a step at least.
    ASSERT_GT(chase.size(), 200u) << "the node heard the chase for 30 s";
    const auto ms = [](std::chrono::steady_clock::duration d) {
        return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000.0;
    };
    Step("each frame one dimmer full and the others off, in turn CH1 to CH4");
    int wrong = 0, outOfTurn = 0;
    // The steps as runs of frames: the frame each began with and how many frames it lasted.
    struct TRun {
        size_t From;
        int Frames;
    };
    std::vector<TRun> runs;
    for (size_t i = 0; i < chase.size(); ++i) {
        const int on = lit(chase[i]);
        if (on < 0) {
            if (++wrong <= 3)
                std::cout << "[journey] frame " << i << ": " << chase[i].Slot(1) << " " << chase[i].Slot(2) << " "
                          << chase[i].Slot(3) << " " << chase[i].Slot(4) << std::endl;
            continue;
        }
        if (!runs.empty() && lit(chase[runs.back().From]) == on) {
            ++runs.back().Frames;
            continue;
        }
        if (!runs.empty() && on != lit(chase[runs.back().From]) % 4 + 1) ++outOfTurn;
        runs.push_back({i, 1});
    }
    EXPECT_EQ(wrong, 0) << "every frame has one dimmer at 255 and the other three at 0";
    EXPECT_EQ(outOfTurn, 0) << "the steps go CH1, CH2, CH3, CH4 and round again";

    Step("125 ms a step, within a frame (40 ms at 25 fps), over the whole 30 s");
    ASSERT_GE(runs.size(), 200u) << "about 240 steps in 30 s";
    // The first and the last run are cut by the listening; the others are whole steps.
    double shortest = 1e9, longest = 0;
    int badTimes = 0;
    for (size_t r = 1; r + 2 < runs.size(); ++r) {
        const double d = ms(chase[runs[r + 1].From].At - chase[runs[r].From].At);
        shortest = std::min(shortest, d);
        longest = std::max(longest, d);
        // As the node hears them (the listener's own wake-ups add a few ms).
        if (std::abs(d - 125.0) > 40.0 + 10.0) ++badTimes;
    }
    const double mean =
        ms(chase[runs[runs.size() - 1].From].At - chase[runs[1].From].At) / double(runs.size() - 2);
    std::cout << "[journey] the chase: " << chase.size() << " frames, " << runs.size() << " steps, " << mean
              << " ms a step on average, from " << shortest << " to " << longest << " ms" << std::endl;
    EXPECT_EQ(badTimes, 0) << "every step lasts 125 ms within a frame: from " << shortest << " to " << longest;
    EXPECT_NEAR(mean, 125.0, 1.0) << "32 steps over 4000 ms";

    Step("no frame missing: the sequence numbers count up by one");
    const std::vector<std::string> gaps = SequenceGaps();
    EXPECT_TRUE(gaps.empty()) << gaps.size() << " gaps in the sequence numbers, the first "
                              << (gaps.empty() ? "" : gaps.front());
}

// How light a pixel is: its brightest channel.
int Lightness(uint32_t ARgb) {
    return std::max({int(ARgb >> 16 & 0xFF), int(ARgb >> 8 & 0xFF), int(ARgb & 0xFF)});
}

TEST_F(JourneyLightShow, AFadeFromTheStripShowsOnThePlotAsItGoesOutAndNothingLeavesButByLoopback) {
    ASSERT_GT(Node.Port(), 0) << "the journey's Art-Net listener could not bind a loopback port";
    TOffLoopbackCapture capture({Node.Port(), Node.Port() + 1});
    if (!capture.Open()) GTEST_SKIP() << "no packet socket here: the other interfaces cannot be watched";
    const TShot start = StartOnTheStartPage();
    ASSERT_FALSE(HasFatalFailure());
    NewWorkspace(start);
    ASSERT_FALSE(HasFailure());
    const TRect window = Window();
    SwitchArtNetOnOverLoopback(Node.Port() + 1);

    TRect browser;
    const TRect plot = ADimmerOnThePlotAtTheNode(browser);
    ASSERT_FALSE(HasFailure());
    PutAwayTheBrowser();

    Step("the dimmer full on channel 1, stored as the plot's first preset");
    const TPoint dimmer =
        InWindow(TPoint{plot.X + LightPlaces::PlotDimmerAt.X + 40, plot.Y + LightPlaces::PlotDimmerAt.Y + 30});
    Click(dimmer.X, dimmer.Y);
    WaitForStill(Places::Design(window), "the dimmer's page to show");
    EditLine(LightPlaces::FirstChannel, "1");
    EditLine(LightPlaces::FirstValue, "1");
    HearFrame([](const TDmxFrame& f) { return f.Slot(1) == 255; }, "the node to hear the dimmer full");
    const TPoint presetNew =
        InWindow(TPoint{plot.X + LightPlaces::PlotPresetNew.X, plot.Y + LightPlaces::PlotPresetNew.Y});
    const TShot full = WaitForStill(InWindow(plot), "the plot to show the dimmer full");
    Click(presetNew.X, presetNew.Y);
    WaitForStill(InWindow(plot), "the first preset to be listed");

    Step("the dimmer off, stored as the second preset");
    Click(dimmer.X, dimmer.Y);
    WaitForStill(Places::Design(window), "the dimmer's page to show");
    const size_t beforeOff = Node.Count();
    EditLine(LightPlaces::FirstValue, "0");
    HearFrame([](const TDmxFrame& f) { return f.Slot(1) == 0; }, "the node to hear the dimmer off", beforeOff);
    const TShot off = WaitForStill(InWindow(plot), "the plot to show the dimmer off");
    Click(presetNew.X, presetNew.Y);
    WaitForStill(InWindow(plot), "the second preset to be listed");
    // The light zone of the dimmer: light when full, dark when off.
    const TPoint light{plot.X + LightPlaces::PlotDimmerLight.X, plot.Y + LightPlaces::PlotDimmerLight.Y};
    const int lit = Lightness(full.Pixel(light.X, light.Y)), dark = Lightness(off.Pixel(light.X, light.Y));
    ASSERT_GT(lit - dark, 100) << "the dimmer's light zone shows its level";

    FadeFromTheStrip(plot, "2");

    Step("recall the first preset with the strip's previous arrow: while it fades in, the plot shows the level "
         "the node hears");
    struct TMoment {
        TShot Screen;
        int HeardBefore, HeardAfter;
    };
    std::vector<TMoment> moments;
    const size_t beforeRecall = Node.Count();
    const TPoint previous =
        InWindow(TPoint{plot.X + LightPlaces::PlotPresetPrevious.X, plot.Y + LightPlaces::PlotPresetPrevious.Y});
    Click(previous.X, previous.Y);
    MoveTo(LightPlaces::EmptyDesign.X, LightPlaces::EmptyDesign.Y);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const int before = Node.Last().Slot(1);
            TShot now = Grab();
            const int after = Node.Last().Slot(1);
            if (Node.Count() > beforeRecall && before > 0 && after < 255)
                moments.push_back({std::move(now), before, after});
            return Node.Count() > beforeRecall && after == 255;
        },
        "the fade to end with the dimmer full"));
    Shot("recalled");
    ASSERT_GE(moments.size(), 3u) << "the fade lasts long enough to be looked at three times";
    // Three moments, near a quarter, a half and three quarters of the way.
    std::vector<const TMoment*> three;
    for (const int aim : {64, 128, 192}) {
        const TMoment* best = &moments.front();
        for (const TMoment& m : moments)
            if (std::abs(m.HeardAfter - aim) < std::abs(best->HeardAfter - aim)) best = &m;
        three.push_back(best);
    }
    int lastShown = -1;
    for (size_t k = 0; k < three.size(); ++k) {
        const TMoment& m = *three[k];
        // The plot repaints the levels that went out a few times a second: what it shows was
        // heard at most a tenth of a second (and a frame) before the screen was taken.
        const int shown = (Lightness(m.Screen.Pixel(light.X, light.Y)) - dark) * 255 / (lit - dark);
        const std::string name = "fade-" + std::to_string(k + 1) + "-heard-" + std::to_string(m.HeardAfter) +
                                 "-shown-" + std::to_string(shown) + ".png";
        m.Screen.Crop(plot).SavePng(Folder() / name);
        std::cout << "[journey] during the fade the node heard " << m.HeardBefore << ".." << m.HeardAfter
                  << " and the plot showed " << shown << std::endl;
        EXPECT_GE(shown, m.HeardBefore - 40) << "moment " << k + 1 << ": the plot follows the fade";
        EXPECT_LE(shown, m.HeardAfter + 8) << "moment " << k + 1 << ": the plot shows no level yet to go out";
        EXPECT_GT(shown, lastShown) << "moment " << k + 1 << ": the plot's level rises with the fade";
        lastShown = shown;
    }
    {
        std::vector<TDmxFrame> fade;
        for (const TDmxFrame& f : Node.Frames())
            if (f.Universe == 0 && f.Slot(1) > 0 && f.Slot(1) < 255) fade.push_back(f);
        ASSERT_GE(fade.size(), 10u);
        const auto spread = std::chrono::duration_cast<std::chrono::milliseconds>(fade.back().At - fade.front().At);
        std::cout << "[journey] the fade reached the node in " << fade.size() << " frames over " << spread.count()
                  << " ms" << std::endl;
        EXPECT_GE(spread.count(), 1500) << "the fade takes the 2 s set on the strip";
    }

    Step("the node heard every frame numbered one after the other, and no other interface carried any");
    const std::vector<std::string> gaps = SequenceGaps();
    EXPECT_TRUE(gaps.empty()) << gaps.size() << " gaps in the sequence numbers, the first " << gaps.front();
    const std::vector<std::string> leaked = capture.Captured();
    EXPECT_TRUE(leaked.empty()) << leaked.size() << " datagrams on " << TOffLoopbackCapture::Interfaces()
                                << ", the first " << (leaked.empty() ? "" : leaked.front());
}

TEST_F(JourneyLightShow, AFaderLearnsTheDMXChannelADeskMovesAndFollowsIt) {
    ASSERT_GT(Node.Port(), 0) << "the journey's Art-Net listener could not bind a loopback port";
    const int portIn = Node.Port() + 1;
    TOffLoopbackCapture capture({Node.Port(), portIn});
    const TRect editor = OpenANewPatch();
    ASSERT_FALSE(HasFailure());
    const TRect fader = PlaceAVerticalFader(editor);
    ASSERT_FALSE(fader.Empty());
    ClosePatchEditorWithTab();
    SwitchArtNetOnOverLoopback(portIn);

    // The empty part of the control panel's fader groove, above its value: its height tells the value.
    const auto groove = [&](const TShot& AShot) {
        return ColourBounds(AShot, OnScreen(Places::ControlPanelArea), Places::ControlFaderGroove, 30);
    };
    Step("switch learning on (Ctrl+M) and click the fader: it waits for a controller");
    // The keys go to the main window, not to the setup's last line: a click on the empty design first.
    Click(LightPlaces::EmptyDesign.X, LightPlaces::EmptyDesign.Y);
    const TShot plain = WaitForStill(Places::ControlPanelArea, "the control panel");
    const TRect empty = groove(plain);
    ASSERT_FALSE(empty.Empty()) << "the rack's control panel shows the fader";
    Key("space");
    ASSERT_TRUE(WaitForLog("main switch on")) << "the main switch went on";
    Key("m", {"Control_L"});
    WaitForChange(plain, Places::ControlPanelArea, "the learnable controls to be marked", 20);
    const TRect g = InWindow(empty);
    Click(g.X + g.W / 2, g.Y + g.H / 2);
    MoveTo(LightPlaces::EmptyDesign.X, LightPlaces::EmptyDesign.Y);
    WaitForStill(Places::ControlPanelArea, "the armed fader", 300ms);
    Shot("fader-armed");

    Step("a desk on the loopback sends its whole universe 0, then moves channel 5 up: the fader learns channel 5");
    TArtNetPeer desk;
    for (int k = 0; k < 5; ++k) {
        desk.Send(portIn, 5, 0);
        std::this_thread::sleep_for(40ms);
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            desk.Send(portIn, 5, 255);
            return Log().find("dmx learn : universe 0 channel 5") != std::string::npos;
        },
        "the fader to learn channel 5 of universe 0"));
    Shot("learned");

    Step("learning off with Ctrl+M, the desk's channel 5 at half: the fader follows");
    Key("m", {"Control_L"});
    WaitForStill(Places::ControlPanelArea, "learning to end", 300ms);
    ASSERT_TRUE(WaitUntil(
        [&] {
            desk.Send(portIn, 5, 128);
            const TRect now = groove(Grab());
            return !now.Empty() && std::abs(now.H - empty.H / 2) < empty.H / 8;
        },
        "the fader to follow the desk to half"));
    Shot("fader-at-half-from-the-desk");

    Step("save the workspace with Ctrl+S: the fader keeps channel 5 of universe 0, and no key");
    const fs::path file = Documents() / "learned dmx.wkp";
    ASSERT_TRUE(SaveWorkspaceAs(file));
    std::ifstream in(file, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    const size_t channel = saved.find("dmx channel=5\n");
    ASSERT_NE(channel, std::string::npos) << "the fader keeps the channel it learned";
    const size_t section = saved.rfind("\n[", channel);
    const size_t next = saved.find("\n[", channel);
    const std::string own = saved.substr(section, next - section);
    EXPECT_EQ(own.find("Ctrl+M"), std::string::npos) << "the key that left learning is no shortcut:\n" << own;
    if (capture.Open()) {
        const std::vector<std::string> leaked = capture.Captured();
        EXPECT_TRUE(leaked.empty()) << leaked.size() << " datagrams on " << TOffLoopbackCapture::Interfaces()
                                    << ", the first " << (leaked.empty() ? "" : leaked.front());
    }
}

} // namespace
} // namespace tarvo::journey
