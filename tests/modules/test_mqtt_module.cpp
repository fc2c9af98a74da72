// "MQTT Client" against a mosquitto broker the test starts on a loopback port
// of its own, with a configuration of its own in a temporary folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "modules/network/pgMQTT.h"
#include "modules/network/pgNetwork.h"
#include "platform/net/uMqttClient.h"
#include "platform/net/uTcpStream.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/modules/NetworkTestSupport.h"
#include "tests/support/absent_library.h"
#include "tests/support/child_process.h"


namespace tarvo::testing {
namespace {

constexpr const char* BrokerPath = "/usr/sbin/mosquitto";

// A broker of the test's own; Stop and Start again keep its port.
class TBroker {
  public:
    TBroker() {
        std::string t = (std::filesystem::temp_directory_path() / "tarvo-mqtt-XXXXXX").string();
        if (!::mkdtemp(t.data())) return;
        Dir = t;
        ChoosePort();
    }
    ~TBroker() {
        Stop();
        std::error_code ec;
        if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
    }
    // The first start takes another free port when the one found was taken
    // by another process before the broker could bind it (the broker ends).
    bool Start() {
        for (int attempt = 0; attempt < (Started ? 1 : 5); ++attempt) {
            if (attempt > 0 && !ChoosePort()) return false;
            Pid = test::SpawnTied({BrokerPath, "-c", Dir + "/broker.conf"}, "/dev/null");
            if (Pid <= 0) return false;
            bool ended = false;
            WaitFor([&] {
                std::string e;
                ended = ::waitpid(Pid, nullptr, WNOHANG) == Pid;
                return ended || TTcpStream::Connect("127.0.0.1", Port, 200, e) != nullptr;
            });
            if (!ended) return Started = true;
            Pid = 0;
        }
        return false;
    }
    void Stop() {
        if (Pid <= 0) return;
        test::StopTied(Pid, SIGTERM);
        Pid = 0;
    }
    // The broker cannot be told to take a port of the system's choice and
    // say which: it is given one below the range the system hands out (to
    // every server that asks for any port and to every outgoing
    // connection), so that nobody takes it while the broker is down between
    // a stop and a start. Only another broker of these tests may pick the
    // same one: the first start then tries another.
    bool ChoosePort() {
        static std::mt19937 pick{std::random_device{}()};
        int low = 32768, high = 60999;
        std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
        if (low <= 2048) return false;
        const int first = std::max(1024, low - 8192);
        TTcpServer probe;
        std::string e;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto p = uint16_t(std::uniform_int_distribution<int>(first, low - 1)(pick));
            if (probe.Open(p, e)) {
                Port = p;
                break;
            }
        }
        if (!probe.Active()) return false;
        probe.Close();
        std::ofstream(Dir + "/broker.conf") << "listener " << Port << " 127.0.0.1\n"
                                            << "allow_anonymous true\npersistence false\n"
                                            << "max_queued_messages 20000\nlog_dest none\n";
        return true;
    }
    bool Started = false;
    std::string Dir;
    uint16_t Port = 0;
    pid_t Pid = 0;
};

class MqttModule : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        if (::access(BrokerPath, X_OK) != 0) GTEST_SKIP() << "no mosquitto broker";
        ASSERT_TRUE(Broker.Start());
        std::string e;
        ASSERT_TRUE(Publisher.Connect(Settings("test-publisher"), true, e)) << e;
        ASSERT_TRUE(WaitFor([&] { return Publisher.Connected(); }));
    }
    void TearDown() override {
        Publisher.Disconnect();
        ModulesTest::TearDown();
    }
    TMqttSettings Settings(const std::string& AID) const {
        TMqttSettings s;
        s.Host = "127.0.0.1";
        s.Port = Broker.Port;
        s.ClientID = AID;
        s.ReconnectSeconds = 1;
        return s;
    }
    TpgNetwork_MQTT_Client* Make(int32_t APublish, int32_t AOut, const std::string& ATopics = "") {
        TpgNetwork_MQTT_Client* m = nullptr;
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == 763)
                m = dynamic_cast<TpgNetwork_MQTT_Client*>(k.Create(Patch, 0, 0, APublish, AOut));
        if (!m) return nullptr;
        m->ReconnectSeconds = 1;
        FeedText(m->host, "127.0.0.1");
        m->port->SetValueNoCallBack(Broker.Port);
        if (m->topicSuscribe && !ATopics.empty()) {
            FeedText(m->topicSuscribe, ATopics);
            Drain(qtMain);
        }
        return m;
    }
    // Connected and subscribed (a probe published now arrives), then every
    // slot and queue empty again.
    bool Connect(TpgNetwork_MQTT_Client* M, const std::string& AProbeTopic) {
        M->doConnect();
        if (!WaitFor([&] { return M->IsConnected(); })) return false;
        const bool ok = WaitFor([&] {
            Publisher.Publish(AProbeTopic, "probe", 0, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return M->Incoming.length() > 0;
        });
        // Probes still on their way arrive before a last one that says so (one
        // publisher's messages on one topic keep their order): taken up to it,
        // nothing of the probing is left behind.
        Publisher.Publish(AProbeTopic, "probe end", 0, false);
        bool ended = false;
        const bool drained = ok && WaitFor([&] {
            TAllReceivedPacket p;
            while (!ended && M->Incoming.pop(p))
                ended = p.payloadString == "probe end";
            return ended;
        });
        M->doClearAllOut();
        return drained;
    }
    void PublishAndTake(TpgNetwork_MQTT_Client* M, const std::string& ATopic, const std::string& APayload) {
        Publisher.Publish(ATopic, APayload, 1, false);
        ASSERT_TRUE(WaitFor([&] { return M->Incoming.length() > 0; })) << ATopic;
        M->Process();
    }
    TBroker Broker;
    TMqttClient Publisher;
};

// libmosquitto is opened on the first connection: when it is missing, the
// connection fails with an error that names it and the client stays usable.
TEST(MqttClientLibrary, WithoutTheLibraryAConnectionFailsWithAnErrorNamingIt) {
    const TAbsentLibraryScope absent(&SetMosquittoLibraryName, "libmosquitto-absent.so.1", MosquittoSoname);
    if (!absent.Active()) GTEST_SKIP() << "libmosquitto is bound in this process";
    TMqttClient c;
    TMqttSettings s;
    s.Host = "127.0.0.1";
    s.Port = 1;
    std::string e;
    EXPECT_FALSE(c.Connect(s, true, e));
    EXPECT_EQ(e, "libmosquitto-absent.so.1 could not be opened: MQTT clients can not connect");
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(c.Subscribe("a/#", 0));
    EXPECT_FALSE(c.Publish("a/b", "x", 0, false));
    c.Disconnect();
}

TEST_F(MqttModule, TopicsTakeSlotsInTurnAndPayloadsReadAsTextAndBytes) {
    auto* m = Make(0, 2, "\"t/#\"");
    ASSERT_TRUE(m);
    ASSERT_TRUE(Connect(m, "t/probe"));
    struct TStep {
        const char* Topic;
        int32_t Slot;
    };
    for (const TStep s : {TStep{"t/a", 1}, {"t/b", 2}, {"t/a", 1}, {"t/c", 2}, {"t/d", 1}}) {
        PublishAndTake(m, s.Topic, "ABC");
        const size_t i = size_t(s.Slot - 1);
        EXPECT_EQ(m->topicOut[i]->EVT->GetText(), s.Topic);
        EXPECT_EQ(Read(*m->outBytes[i]->EVT).V, (std::vector<float>{65, 66, 67})) << s.Topic;
        EXPECT_EQ(m->outString[i]->EVT->GetText(), "ABC");
        EXPECT_EQ(m->receive[i]->EVT->GetValue(), 1) << s.Topic;
        EXPECT_EQ(m->alltopicOut->EVT->GetText(), s.Topic);
    }
    m->Process();
    EXPECT_EQ(m->allreceive->EVT->GetValue(), 0);
    // Cleared, the next topic takes slot 1 again.
    m->doClearAllOut();
    PublishAndTake(m, "t/e", "");
    EXPECT_EQ(m->topicOut[0]->EVT->GetText(), "t/e");
    delete m;
}

TEST_F(MqttModule, QuotedFilterWithACommaIsSubscribedWhole) {
    auto* m = Make(1, 1, "\"x/a,b\",\"y/+\"");
    ASSERT_TRUE(Connect(m, "y/probe"));
    PublishAndTake(m, "x/a,b", "in");
    EXPECT_EQ(m->topicOut[0]->EVT->GetText(), "x/a,b");
    delete m;
}

TEST_F(MqttModule, PublishSkipsEmptyTopicsAndKeepsSlotOrder) {
    auto* listener = Make(0, 1, "\"p/#\"");
    ASSERT_TRUE(Connect(listener, "p/probe"));
    auto* m = Make(3, 0);
    m->doConnect();
    ASSERT_TRUE(WaitFor([&] { return m->IsConnected(); }));
    FeedText(m->topicPublish[0], "p/one");
    FeedText(m->payloadPublish[0], "1");
    FeedText(m->topicPublish[1], "");
    FeedText(m->topicPublish[2], "p/three");
    FeedText(m->payloadPublish[2], "3");
    m->doPublish();
    ASSERT_TRUE(WaitFor([&] { return listener->Incoming.length() == 2; }));
    listener->Process();
    EXPECT_EQ(listener->alltopicOut->EVT->GetText(), "p/one");
    listener->Process();
    EXPECT_EQ(listener->alltopicOut->EVT->GetText(), "p/three");
    EXPECT_EQ(listener->alloutString->EVT->GetText(), "3");
    delete m;
    delete listener;
}

TEST_F(MqttModule, SlotsKeepTheirTopicsOverSaveAndLoad) {
    auto* m = Make(0, 2, "\"s/#\"");
    ASSERT_TRUE(Connect(m, "s/probe"));
    PublishAndTake(m, "s/a", "1");
    PublishAndTake(m, "s/b", "2");
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    delete m;
    auto* loaded = Make(0, 2);
    loaded->LoadData(ini, "M");
    Drain(qtMain);
    EXPECT_EQ(loaded->GetTopicOutIndex("s/b"), 2);
    EXPECT_EQ(loaded->GetTopicOutIndex("s/a"), 1);
    delete loaded;
}

TEST_F(MqttModule, ReconnectsAndSubscribesAgainAfterABrokerRestart) {
    auto* m = Make(0, 1, "\"r/#\"");
    ASSERT_TRUE(Connect(m, "r/probe"));
    Broker.Stop();
    ASSERT_TRUE(WaitFor([&] { return !m->IsConnected(); }));
    EXPECT_TRUE(WaitFor([&] { return Traced("MQTT the connection with the broker is lost"); }));
    ASSERT_TRUE(Broker.Start());
    ASSERT_TRUE(WaitFor([&] { return m->IsConnected(); }));
    m->Process();
    m->Incoming.clear();
    ASSERT_TRUE(WaitFor([&] { return Publisher.Connected(); }));
    EXPECT_TRUE(WaitFor([&] {
        Publisher.Publish("r/after", "x", 0, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m->Incoming.length() > 0;
    }));
    delete m;
}

TEST_F(MqttModule, ConnectsOnceABrokerThatWasDownComesUp) {
    auto* m = Make(0, 1, "\"u/#\"");
    Broker.Stop();
    m->doConnect();
    EXPECT_FALSE(m->IsConnected());
    EXPECT_TRUE(WaitFor([&] { return Traced("MQTT The client is trying to connect to the broker"); }));
    ASSERT_TRUE(Broker.Start());
    EXPECT_TRUE(WaitFor([&] { return m->IsConnected(); }));
    delete m;
}

TEST_F(MqttModule, TwoNewModulesStayConnectedTogether) {
    auto* a = Make(0, 0);
    auto* b = Make(0, 0);
    EXPECT_NE(a->clientID->EVT->GetText(), b->clientID->EVT->GetText());
    // "connect" goes through the asynchronous queue, 200 ms later.
    a->connect->SetValue(1, true);
    a->connect->SetValue(0, true);
    EXPECT_TRUE(WaitFor([&] {
        Drain(qtAsync);
        return a->IsConnected();
    }));
    b->doConnect();
    ASSERT_TRUE(WaitFor([&] { return a->IsConnected() && b->IsConnected(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(a->IsConnected());
    EXPECT_TRUE(b->IsConnected());
    EXPECT_FALSE(Traced("lost"));
    // Without output slots nothing is queued, whatever arrives.
    a->Process();
    EXPECT_EQ(a->Incoming.length(), 0);
    EXPECT_EQ(a->connected->EVT->GetValue(), 1);
    a->doDisconnect();
    a->Process();
    EXPECT_EQ(a->connected->EVT->GetValue(), 0);
    delete a;
    delete b;
}

TEST_F(MqttModule, ABurstIsKeptInOrderUpToTheBoundAndTheRestCounted) {
    auto* m = Make(0, 1, "\"burst\"");
    ASSERT_TRUE(Connect(m, "burst"));
    constexpr int Count = 10000;
    for (int i = 0; i < Count; ++i)
        Publisher.Publish("burst", std::to_string(i), 1, false);
    const int64_t bound = m->Incoming.SizeMax;
    ASSERT_TRUE(
        WaitFor([&] { return int64_t(m->Incoming.length()) + int64_t(m->DroppedMessages) >= Count; }));
    EXPECT_EQ(m->Incoming.length(), bound);
    EXPECT_EQ(int64_t(m->DroppedMessages), Count - bound);
    // One block gives every kept message its slot; the "all" outlets then
    // go in order, as far as their own queue reaches.
    m->Process();
    EXPECT_EQ(m->outString[0]->EVT->GetText(), std::to_string(bound - 1));
    const int64_t all = m->QueueAllOut.SizeMax;
    for (int64_t i = 0; i < all; ++i) {
        ASSERT_EQ(m->alloutString->EVT->GetText(), std::to_string(i));
        m->Process();
    }
    EXPECT_EQ(m->allreceive->EVT->GetValue(), 0);
    delete m;
}

} // namespace
} // namespace tarvo::testing
