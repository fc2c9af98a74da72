// The remote socket on loopback against a WebSocket client of the test: the
// page for any path, commands taken only with the identifier (each followed
// by a status that never carries it), the grid-less kiosk mode, hosts off the
// allow-list and pages of other sites refused, and a port already taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "AppTestSupport.h"
#include "app/mainform/uListenAddress.h"
#include "app/mainform/uRemoteCommand.h"
#include "app/mainform/uRemoteSocket.h"
#include "core/base/uPolicies.h"
#include "core/model/uSharedRecords.h"
#include "platform/net/testpeers/uHttpTestClient.h"
#include "tests/core/TraceCapture.h"
#include "tests/core/WebSocketClient.h"

namespace tarvo::testing {
namespace {

TEST(RemoteCommand, OnlyCommandsCarryingTheIdentifierAreTaken) {
    const struct {
        const char* Text;
        bool Accepted, HasSection;
        int32_t Section;
        bool OnOff;
    } rows[] = {
        {R"({"id":"AB12","section":"3"})", true, true, 3, false},
        {R"({"id":"AB12","section":-2})", true, true, -2, false},
        {R"({"id":"AB12","section":"x3"})", true, false, 0, false},
        {R"({"id":"AB12","section":3.5})", true, false, 0, false},
        {R"({"id":"AB12","section":"99999999999"})", true, false, 0, false},
        {R"({"id":"AB12","section":[3]})", true, false, 0, false},
        {R"({"id":"AB12","onoff":"0"})", true, false, 0, true},
        {R"({"id":"AB12","onoff":null,"section":7})", true, true, 7, true},
        {R"({"id":"AB1","onoff":1})", false, false, 0, false},
        {R"({"id":"AB123","onoff":1})", false, false, 0, false},
        {R"({"id":"ab12","onoff":1})", false, false, 0, false},
        {R"({"id":12,"onoff":1})", false, false, 0, false},
        {R"({"onoff":1})", false, false, 0, false},
        {R"(["AB12"])", false, false, 0, false},
        {R"({"id":"AB12","onoff":)", false, false, 0, false},
        {"", false, false, 0, false},
    };
    for (const auto& r : rows) {
        const TRemoteCommand c = ParseRemoteCommand(r.Text, "AB12");
        EXPECT_EQ(c.Accepted, r.Accepted) << r.Text;
        EXPECT_EQ(c.HasSection, r.HasSection) << r.Text;
        EXPECT_EQ(c.Section, r.Section) << r.Text;
        EXPECT_EQ(c.OnOff, r.OnOff) << r.Text;
    }
    // An empty identifier opens nothing, not even to an empty "id".
    EXPECT_FALSE(ParseRemoteCommand(R"({"id":"","onoff":1})", "").Accepted);
    EXPECT_FALSE(ParseRemoteCommand(std::string(RemoteCommandMaxBytes + 1, ' ') + R"({"id":"AB12"})", "AB12")
                     .Accepted);
}

TEST(RemoteCommand, TheIdentifierIsNeitherTracedNorSentToThePage) {
    EXPECT_EQ(RemoteCommandForTrace(R"({"id":"AB12","section":"3"})"), R"({"id":"***","section":"3"})");
    EXPECT_EQ(RemoteCommandForTrace("AB12 not json"), "(13 bytes, not a JSON object)");
    EXPECT_EQ(RemoteStatusForClient(R"({"info":{"remoteid":"AB12","ip":"1.2.3.4"},"grid":{"current":"0"}})"),
              R"({"info":{"remoteid":"","ip":"1.2.3.4"},"grid":{"current":"0"}})");
    EXPECT_EQ(RemoteStatusForClient("{broken"), "");
}

class RemoteSocketTest : public TraceCapture {
  protected:
    void SetUp() override {
        TraceCapture::SetUp();
        test::EnsureHeadlessApplication();
        Saved[0] = NetworkPolicy.InternetRemoteConnected.load();
        Saved[1] = KioskPolicy.ModeNoGrid.load();
        NetworkPolicy.InternetRemoteConnected = 0;
        NetworkPolicy.InternetRemoteTrace = LongBoolTrue;
    }
    void TearDown() override {
        Socket.reset();
        NetworkPolicy.InternetRemoteConnected = Saved[0];
        KioskPolicy.ModeNoGrid = Saved[1];
        NetworkPolicy.InternetRemoteTrace = 0;
        TraceCapture::TearDown();
    }
    // A socket whose program runs on the main thread: the statuses count up.
    void Open(const std::string& APage = "", std::function<bool(uint32_t)> APeers = {}) {
        TRemoteSocketHost h;
        h.PeerAllowed = std::move(APeers);
        h.Status = [this] {
            return R"({"info":{"remoteid":"QZ7XK2PW","status":")" + std::to_string(++Statuses) +
                   R"("},"grid":{"current":")" + std::to_string(Section) + "\"}}";
        };
        h.GotoSection = [this](int32_t N) { Section = N; };
        h.ToggleMainOnOff = [this] { ++Toggles; };
        Socket = std::make_unique<TuRemote_Socket>(std::move(h), 0, APage, "QZ7XK2PW");
        ASSERT_TRUE(Socket->Active()) << Socket->OpenError();
    }
    // The next status, once the main thread has run what was posted.
    nlohmann::json NextStatus(TWebSocketReader& AClient, size_t ACount) {
        EXPECT_TRUE(test::PumpUntil([&] { return AClient.Count() >= ACount; })) << "status " << ACount;
        return nlohmann::json::parse(AClient.Last(), nullptr, false);
    }

    std::unique_ptr<TuRemote_Socket> Socket;
    int Statuses = 0, Toggles = 0, Section = 0;
    int32_t Saved[2] = {};
};

TEST_F(RemoteSocketTest, CommandsWithTheIdentifierSwitchAndJumpAndEachIsFollowedByAStatus) {
    Open();
    TWebSocketReader c;
    ASSERT_TRUE(c.Connect(Socket->LocalPort()));
    // A status at once on connecting, without the identifier.
    nlohmann::json s = NextStatus(c, 1);
    EXPECT_EQ(s["info"]["remoteid"], "");
    EXPECT_TRUE(NetworkPolicy.InternetRemoteConnected.IsOn());

    c.Write(R"({"id":"QZ7XK2PW","section":"3"})");
    s = NextStatus(c, 2);
    EXPECT_EQ(s["grid"]["current"], "3"); // the jump ran before the status was made
    EXPECT_EQ(Toggles, 0);

    // Another identifier, none, or no JSON change nothing (each would have
    // jumped or toggled).
    c.Write(R"({"id":"WRONG","onoff":1,"section":5})");
    c.Write(R"({"section":5,"onoff":1})");
    c.Write("not json");
    c.Write(R"({"id":"QZ7XK2PW","section":"x","onoff":"0"})");
    s = NextStatus(c, 3);
    EXPECT_EQ(s["grid"]["current"], "3");
    EXPECT_EQ(Toggles, 1);

    // Without the grid, a section is ignored and the switch still toggles.
    KioskPolicy.ModeNoGrid = LongBoolTrue;
    c.Write(R"({"id":"QZ7XK2PW","section":9,"onoff":true})");
    s = NextStatus(c, 4);
    EXPECT_EQ(s["grid"]["current"], "3");
    EXPECT_EQ(Toggles, 2);

    // The identifier never reaches the trace.
    const std::vector<std::string> lines = PanelLines();
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("QZ7XK2PW"), std::string::npos) << l;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("remote connected")), 1);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), std::string("receive<< {\"id\":\"***\",\"section\":\"3\"}")),
        1);

    c.Close();
    EXPECT_TRUE(WaitUntil([] { return !NetworkPolicy.InternetRemoteConnected.IsOn(); }));
    // With no client the status thread sends nothing and asks for nothing.
    const int before = Statuses;
    Socket->Wake();
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(Statuses, before);
}

TEST_F(RemoteSocketTest, ThePageIsServedForAnyPathAndStrangersAreRefused) {
    const std::string dir = test::MakeTempFolderForApp();
    ASSERT_FALSE(dir.empty());
    const std::string page = dir + "/remote.html";
    std::ofstream(page) << "<html>remote</html>";
    Open(page);
    for (const char* target : {"/", "/x/../../etc/passwd?y=1", "/remote.html"}) {
        const THttpTestReply r = HttpTestGet(Socket->LocalPort(), target);
        EXPECT_EQ(r.Status, 200u) << target;
        EXPECT_EQ(r.Type, "text/html") << target;
        EXPECT_EQ(r.Body, "<html>remote</html>") << target;
    }
    // A page of another site may not open the socket.
    TWebSocketReader other;
    EXPECT_FALSE(other.Connect(Socket->LocalPort(), "http://evil.example"));

    // A page that cannot be read, or none, gives an empty answer.
    Open(dir + "/missing.html");
    EXPECT_EQ(HttpTestGet(Socket->LocalPort(), "/").Body, "");
    Open();
    EXPECT_EQ(HttpTestGet(Socket->LocalPort(), "/").Body, "");

    // Off the allow-list the connection closes before anything is read.
    Open(page, [](uint32_t) { return false; });
    EXPECT_EQ(HttpTestGet(Socket->LocalPort(), "/").Body, "<error>");
    std::filesystem::remove_all(dir);
}

// What a page of another site sends once its name resolves to this machine
// (DNS rebinding): an Origin and a Host of that site, or both "null".
TEST_F(RemoteSocketTest, RebindingHostsAndNullOriginsAreRefused) {
    Open();
    const std::string port = ":" + std::to_string(Socket->LocalPort());
    struct Case {
        std::string Origin, Host;
        bool Opens;
    } cases[] = {
        {"http://evil.example" + port, "evil.example" + port, false},
        {"http://evil.example", "evil.example", false},
        {"null", "null", false},
        {"null", "127.0.0.1" + port, false},
        {"", "evil.example" + port, false},
        {"http://127.0.0.1" + port, "127.0.0.1" + port, true},
        {"http://localhost" + port, "localhost" + port, true},
        {"", "127.0.0.1" + port, true},
    };
    for (const Case& c : cases) {
        TWebSocketReader client;
        EXPECT_EQ(client.Connect(Socket->LocalPort(), c.Origin, c.Host), c.Opens)
            << c.Origin << " / " << c.Host;
    }
}

TEST(ListenAddress, AnAddressOrAnInterfaceNameElseEveryInterface) {
    uint32_t a = 1;
    EXPECT_TRUE(ParseListenAddress("", a));
    EXPECT_EQ(a, 0u);
    EXPECT_TRUE(ParseListenAddress(" 127.0.0.1 ", a));
    EXPECT_EQ(a, 0x7F000001u);
    EXPECT_TRUE(ParseListenAddress("lo", a)); // the loopback interface
    EXPECT_EQ(a >> 24, 127u);
    EXPECT_FALSE(ParseListenAddress("no-such-interface", a));
    EXPECT_EQ(a, 0u);
    EXPECT_FALSE(ParseListenAddress("300.1.2.3", a));
}

TEST(RemoteCommand, WrongIdentifiersShutTheGateForLongerAndLonger) {
    using namespace std::chrono;
    TWrongIdGate gate;
    const auto t0 = TWrongIdGate::TClock::time_point{} + hours(1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(gate.Open(t0)) << i;
        gate.Wrong(t0);
    }
    EXPECT_TRUE(gate.Open(t0)); // five are free
    gate.Wrong(t0);
    EXPECT_FALSE(gate.Open(t0 + milliseconds(999)));
    EXPECT_TRUE(gate.Open(t0 + seconds(1)));
    gate.Wrong(t0 + seconds(1));
    EXPECT_FALSE(gate.Open(t0 + seconds(2)));
    EXPECT_TRUE(gate.Open(t0 + seconds(3)));
    // A flood is held to a few guesses in ten minutes.
    auto t = t0 + seconds(3);
    int guesses = 0;
    for (; t < t0 + minutes(10); t += milliseconds(1))
        if (gate.Open(t)) {
            ++guesses;
            gate.Wrong(t);
        }
    EXPECT_LT(guesses, 12);
    gate.Right();
    EXPECT_TRUE(gate.Open(t));
}

TEST_F(RemoteSocketTest, APortAlreadyTakenLeavesTheSocketInactiveWithTheReason) {
    Open();
    TuRemote_Socket second({}, Socket->LocalPort(), "", "QZ7XK2PW");
    EXPECT_FALSE(second.Active());
    EXPECT_FALSE(second.OpenError().empty());
}

} // namespace
} // namespace tarvo::testing
