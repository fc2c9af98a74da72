// "Web Socket" on loopback against a WebSocket client of the test: the
// greeting, messages one per block in order, sends, a second client and a
// page of another host refused, plain requests answered only with files of
// the patch's folder, a flood held in a bounded queue, and a port change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "controls/standard/uSwitch.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgWebSocket.h"
#include "platform/net/testpeers/uHttpTestClient.h"
#include "platform/net/testpeers/uWebSocketTestClient.h"
#include "platform/net/uTcpStream.h"
#include "tests/core/temp_tree.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/modules/NetworkTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

class TFolderPatch : public TTestPatch {
  public:
    std::string GetFileName() const override { return File; }
    std::string File;
};

// A WebSocket client of the test (blocking calls).
struct TClient {
    TWebSocketTestClient ws;
    bool Connect(uint16_t APort, const std::string& AOrigin = "") { return ws.Connect(APort, AOrigin); }
    std::string Read() {
        std::string text;
        return ws.Read(text) ? text : "<" + text + ">";
    }
    void Write(const std::string& AText) { EXPECT_TRUE(ws.Write(AText)) << "could not send " << AText; }
};

// A plain GET of ATarget: the answer's body ("<error>" when none came).
std::string Get(uint16_t APort, const std::string& ATarget) {
    return HttpTestGet(APort, ATarget).Body;
}

class WebSocketModule : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        Folder = test::MakeTempFolder("tarvo-websocket");
        delete Patch;
        auto* p = new TFolderPatch();
        p->File = Folder + "/show.pat";
        Patch = p;
    }
    void TearDown() override {
        ModulesTest::TearDown();
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    // The module on a free port of the system's choice.
    TpgNetwork_Web_Socket* Make() {
        TpgNetwork_Web_Socket* m = nullptr;
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == ModuleTypeWebSocket)
                m = dynamic_cast<TpgNetwork_Web_Socket*>(k.Create(Patch, 0, 0, -1, -1));
        EXPECT_NE(m, nullptr);
        if (!m) return nullptr;
        m->doTrace->SetValueNoCallBack(0);
        Listen(m, 0);
        return m;
    }
    static void Listen(TpgNetwork_Web_Socket* M, int32_t APort) {
        M->Port->SetValueNoCallBack(float(APort));
        M->CallBack(M, MsgControl, idWebSocketPort, 0);
        ASSERT_NE(M->ListeningPort(), 0);
    }
    static std::string Out(TpgNetwork_Web_Socket* M) { return M->StringReceived->EVT->GetText(); }
    std::string Folder;
};

TEST_F(WebSocketModule, AClientIsGreetedAndItsMessagesComeOutOnePerBlockInOrder) {
    TpgNetwork_Web_Socket* m = Make();
    TClient c;
    ASSERT_TRUE(c.Connect(m->ListeningPort()));
    EXPECT_EQ(c.Read(), "Welcome !");
    for (const char* t : {"one", "two", "three"})
        c.Write(t);
    ASSERT_TRUE(WaitFor([&] { return m->Waiting() == 3; }));
    for (const char* t : {"one", "two", "three"}) {
        m->Process();
        EXPECT_EQ(Out(m), t);
        EXPECT_TRUE(m->receive->IsOn());
    }
    EXPECT_TRUE(m->connected->IsOn());
    m->Process();
    EXPECT_FALSE(m->receive->IsOn());
    EXPECT_EQ(Out(m), "three");

    m->SendText("to the page");
    EXPECT_EQ(c.Read(), "to the page");
    // One peer at a time: a second client is refused while the first is there.
    TClient second;
    EXPECT_FALSE(second.Connect(m->ListeningPort()));
    EXPECT_TRUE(c.ws.Close());
    ASSERT_TRUE(WaitFor([&] {
        m->Process();
        return !m->connected->IsOn();
    }));
    m->SendText("nobody"); // no peer: nothing happens
}

TEST_F(WebSocketModule, PagesOfOtherHostsAreRefusedUnlessListed) {
    TpgNetwork_Web_Socket* m = Make();
    const std::string own = "http://127.0.0.1:" + std::to_string(m->ListeningPort());
    struct TRow {
        const char* Origin;
        const char* Allowed;
        bool Connects;
    } rows[] = {
        {"http://evil.example", "", false},
        {"http://evil.example", "evil.example", true},
        {"http://127.0.0.1.evil.example", "", false},
        {"", "", true}, // a program, not a page
    };
    for (const TRow& r : rows) {
        m->AllowedOrigins = r.Allowed;
        Listen(m, 0);
        TClient c;
        EXPECT_EQ(c.Connect(m->ListeningPort(), r.Origin), r.Connects) << r.Origin << " / " << r.Allowed;
    }
    m->AllowedOrigins.clear();
    Listen(m, 0);
    TClient same;
    EXPECT_TRUE(same.Connect(m->ListeningPort(), "http://127.0.0.1:" + std::to_string(m->ListeningPort())));
    (void)own;
}

TEST_F(WebSocketModule, PlainRequestsGetOnlyFilesOfThePatchFolder) {
    TpgNetwork_Web_Socket* m = Make();
    std::ofstream(Folder + "/page.html") << "<p>hello</p>";
    fs::create_directories(Folder + "/sub");
    std::ofstream(Folder + "/sub/inner.html") << "inner";
    const std::string outside = Folder + "-outside.txt";
    std::ofstream(outside) << "secret";
    const std::pair<std::string, std::string> rows[] = {
        {"page.html", "<p>hello</p>"},
        {Folder + "/sub/inner.html", "inner"},
        {"sub/../page.html", "<p>hello</p>"},
        {"../" + fs::path(outside).filename().string(), ""},
        {outside, ""},
        {"/etc/passwd", ""},
        {"missing.html", ""},
        {"", ""},
    };
    for (const auto& [name, body] : rows) {
        FeedText(m->ResponseFileName, name);
        EXPECT_EQ(Get(m->ListeningPort(), "/"), body) << name;
    }
    fs::remove(outside);
}

TEST_F(WebSocketModule, AFloodIsHeldInABoundedQueueAndOversizedMessagesEndThePeer) {
    TpgNetwork_Web_Socket* m = Make();
    m->QueueSize = 10;
    m->MaxMessageKiB = 1;
    Listen(m, 0);
    TClient c;
    ASSERT_TRUE(c.Connect(m->ListeningPort()));
    EXPECT_EQ(c.Read(), "Welcome !");
    for (int i = 0; i < 100; ++i)
        c.Write("m" + std::to_string(i));
    ASSERT_TRUE(WaitFor([&] { return m->Dropped() == 90; }));
    EXPECT_EQ(m->Waiting(), 10u);
    m->Process();
    EXPECT_EQ(Out(m), "m90"); // the oldest went
    m->Process();
    EXPECT_EQ(m->Waiting(), 8u);
    c.Write(std::string(2048, 'x'));
    EXPECT_EQ(c.Read().front(), '<'); // the server closed the connection
    ASSERT_TRUE(WaitFor([&] {
        m->Process();
        return !m->connected->IsOn();
    }));
}

TEST_F(WebSocketModule, AChangedPortClosesTheOldListener) {
    TpgNetwork_Web_Socket* m = Make();
    const uint16_t first = m->ListeningPort();
    // A free port other than the first: the system may hand the closed first
    // port out again for port 0.
    uint16_t other = 0;
    {
        TTcpServer probe;
        std::string e;
        ASSERT_TRUE(probe.Open(0, e)) << e;
        other = probe.LocalPort();
    }
    Listen(m, other);
    const uint16_t second = m->ListeningPort();
    ASSERT_EQ(second, other);
    TClient old, now;
    EXPECT_FALSE(old.Connect(first));
    EXPECT_TRUE(now.Connect(second));
    // A port another socket holds leaves the module without a server.
    TTcpServer holder;
    std::string e;
    ASSERT_TRUE(holder.Open(0, e)) << e;
    m->Port->SetValueNoCallBack(float(holder.LocalPort()));
    m->CallBack(m, MsgControl, idWebSocketPort, 0);
    EXPECT_EQ(m->ListeningPort(), 0);
    EXPECT_FALSE(now.Connect(second));
}

} // namespace
} // namespace tarvo::testing
