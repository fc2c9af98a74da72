// The Modbus modules against libmodbus itself: the clients ask a device of
// libmodbus's server side, the server answers a libmodbus client (the test
// peers of platform/net).
#include <chrono>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "controls/standard/uButton.h"
#include "core/model/uSharedCell.h"
#include "modules/network/pgModbus.h"
#include "modules/network/pgNetwork.h"
#include "platform/net/testpeers/uModbusTestClient.h"
#include "platform/net/testpeers/uModbusTestDevice.h"
#include "platform/net/uModbus.h"
#include "platform/net/uTcpStream.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/modules/NetworkTestSupport.h"
#include "tests/support/absent_library.h"

namespace tarvo::testing {
namespace {

class ModbusModules : public ModulesTest {
  protected:
    template <class M> M* Make(int32_t ANum, int32_t ARegisters) {
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == ANum) return dynamic_cast<M*>(k.Create(Patch, 0, 0, ARegisters, -1));
        return nullptr;
    }
    template <class M> M* Client(int32_t ANum, int32_t ARegisters, uint16_t APort) {
        M* m = Make<M>(ANum, ARegisters);
        if (m) m->Port->SetValueNoCallBack(APort);
        return m;
    }
    // A server on a free port whose first register holds 42.
    TpgNetwork_Modbus_Server* ServingFortyTwo(uint16_t& APort) {
        auto* s = Make<TpgNetwork_Modbus_Server>(712, 4);
        if (!s) return nullptr;
        s->Port->EVT->Pvalue[0] = 0;
        s->CreateServer();
        APort = s->ListeningPort();
        s->Values[0]->SetValueNoCallBack(42);
        return s;
    }
    // A raw peer's socket, connected to the port on loopback (-1 when refused).
    static int RawPeer(uint16_t APort) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(APort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const timeval wait{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        ::close(fd);
        return -1;
    }
    static void Press(TuButton* B) {
        B->SetValue(1, true);
        B->SetValue(0, true);
    }
    // A press and the worker's request, done.
    static bool Run(TpgNetwork_Modbus_Client_Common* M, TModbusTestDevice& D) {
        const int before = D.Connections();
        Press(M->ProcessBtn);
        return WaitFor([&] { return D.Connections() > before && D.OpenConnections() == 0; });
    }
};

TEST_F(ModbusModules, ReadGivesEachFormatAndKeepsARefusedRegister) {
    TModbusTestDevice d;
    ASSERT_NE(d.Port(), 0);
    d.Holding()[1] = 10;
    d.Holding()[2] = 20;
    d.Holding()[5] = 0x0000;
    d.Holding()[6] = 0x3F80;
    d.Holding()[7] = 0xFFFF;
    d.Input()[3] = 33;
    auto* m = Client<TpgNetwork_Modbus_Client_Read>(710, 6, d.Port());
    ASSERT_TRUE(m);
    struct TReg {
        int32_t Num, Type, Format;
        float Want;
    };
    const std::vector<TReg> regs = {{1, 1, mfUInt16, 10}, {2, 1, mfUInt16, 20}, {5, 1, mfFloat32, 1.0f},
                                    {7, 1, mfInt16, -1},  {3, 0, mfUInt16, 33}, {50, 1, mfUInt16, 99}};
    for (size_t i = 0; i < regs.size(); ++i) {
        m->Registers[i]->SetValueNoCallBack(float(regs[i].Num));
        m->Types[i]->ForceItemIndexNoCallBack(regs[i].Type);
        m->Formats[i]->ForceItemIndexNoCallBack(regs[i].Format);
    }
    m->Values[5]->SetValueNoCallBack(99); // register 50 is refused: the old value stays
    ASSERT_TRUE(Run(m, d));
    ASSERT_TRUE(WaitFor([&] { return Traced("Modbus Client Read operation failed"); }));
    for (size_t i = 0; i < regs.size(); ++i)
        EXPECT_EQ(m->Values[i]->EVT->GetValue(), regs[i].Want) << "register " << regs[i].Num;
    int traced = 0;
    for (const std::string& l : TracedLines())
        traced += l.find("Modbus Client Read operation failed") != std::string::npos;
    EXPECT_EQ(traced, 1);
    delete m;
}

TEST_F(ModbusModules, WordOrderAndDecodingTable) {
    struct TCase {
        int32_t Format;
        uint16_t First, Second;
        bool HighFirst;
        float Want;
    };
    for (const TCase& c :
         {TCase{mfFloat32, 0x0000, 0x3F80, false, 1.0f}, TCase{mfFloat32, 0x3F80, 0x0000, true, 1.0f},
          TCase{mfUInt32, 0xFFFF, 0xFFFF, false, 4294967295.0f}, TCase{mfInt32, 0xFFFF, 0xFFFF, false, -1.0f},
          TCase{mfInt32, 0x0002, 0x0001, true, 131073.0f}, TCase{mfUInt16, 0xFFFF, 0, false, 65535.0f},
          TCase{mfInt16, 0x8000, 0, false, -32768.0f}})
        EXPECT_EQ(ModbusDecode(c.Format, c.First, c.Second, c.HighFirst), c.Want) << c.Format;
    for (const auto& [v, want] : std::vector<std::pair<double, uint16_t>>{
             {70000, 65535}, {65536, 65535}, {-1, 65535}, {12.5, 12}, {13.5, 14}, {0, 0}})
        EXPECT_EQ(ModbusRegisterOf(v), want) << v;
}

TEST_F(ModbusModules, WritesHoldingRegistersAndTwoPressesRunInTurn) {
    TModbusTestDevice d;
    ASSERT_NE(d.Port(), 0);
    auto* w = Client<TpgNetwork_Modbus_Client_Write>(711, 2, d.Port());
    auto* r = Client<TpgNetwork_Modbus_Client_Read>(710, 2, d.Port());
    ASSERT_TRUE(w && r);
    w->OperationSpeed->SetValueNoCallBack(50);
    w->Registers[0]->SetValueNoCallBack(3);
    w->Registers[1]->SetValueNoCallBack(4);
    w->Values[0]->SetValueNoCallBack(1234);
    w->Values[1]->SetValueNoCallBack(70000);
    Press(w->ProcessBtn);
    Press(r->ProcessBtn);
    ASSERT_TRUE(WaitFor([&] { return d.Connections() == 2 && d.OpenConnections() == 0; }));
    EXPECT_EQ(d.MostOpenAtOnce(), 1);
    EXPECT_EQ(d.Holding()[3], 1234);
    EXPECT_EQ(d.Holding()[4], 65535);
    delete w;
    delete r;
}

TEST_F(ModbusModules, ASilentDeviceFailsWithinTheTimeOut) {
    // Listening but never answering.
    TTcpServer silent;
    std::string e;
    silent.OnConnection = [](TTcpStream& s) {
        while (s.Open())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    ASSERT_TRUE(silent.Open(0, e)) << e;
    auto* m = Client<TpgNetwork_Modbus_Client_Read>(710, 1, silent.LocalPort());
    m->ResponseTimeOut = 200;
    Press(m->ProcessBtn);
    EXPECT_TRUE(WaitFor([&] { return Traced("Modbus Client Read operation failed"); }));
    delete m;
    silent.Close();
}

TEST_F(ModbusModules, ServerAnswersALibmodbusClient) {
    auto* s = Make<TpgNetwork_Modbus_Server>(712, 4);
    ASSERT_TRUE(s);
    s->Port->EVT->Pvalue[0] = 0; // a free port of the system's choice
    s->CreateServer();
    ASSERT_NE(s->ListeningPort(), 0);
    for (int i = 0; i < 4; ++i)
        s->Values[size_t(i)]->SetValueNoCallBack(float(100 + i));
    s->Values[3]->SetValueNoCallBack(70000);
    TModbusTestClient c;
    // Unit 1, the server's "unit ID"; the library's half-second answer time is
    // short for a loaded machine.
    ASSERT_TRUE(c.Connect(s->ListeningPort(), 1, 5000));
    uint16_t got[5] = {};
    ASSERT_EQ(c.ReadRegisters(0, 5, got), 5);
    EXPECT_EQ(std::vector<uint16_t>(got, got + 5), (std::vector<uint16_t>{0, 100, 101, 102, 65535}));
    const uint16_t put[3] = {7, 8, 9};
    ASSERT_EQ(c.WriteRegisters(3, 3, put), 3);
    // Values written from the server's thread may reach their controls through the main queue.
    for (int i = 0; i < 6000 && LoadSharedCell(*s->Values[3]->EVT) != 8; ++i) {
        Drain(qtMain);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(LoadSharedCell(*s->Values[2]->EVT), 7);
    EXPECT_EQ(LoadSharedCell(*s->Values[3]->EVT), 8);
    ASSERT_EQ(c.WriteRegister(0, 5), 1);
    ASSERT_EQ(c.ReadRegisters(0, 1, got), 1);
    EXPECT_EQ(got[0], 0); // address 0 stays 0
    c.Close();

    // Peers outside the allow-list are refused before anything is read.
    NetworkModulePeerAllowed() = [](uint32_t) { return false; };
    if (c.Connect(s->ListeningPort(), -1, 300)) {
        EXPECT_EQ(c.ReadRegisters(1, 1, got), -1);
    }
    c.Close();
    // The server's thread asks the rule: it ends before the rule changes back.
    delete s;
    NetworkModulePeerAllowed() = [](uint32_t a) { return (a >> 24) == 127; };
}

// Set to unit 1, the server answers unit 1 only: a request for unit 7 gets
// no answer and writes nothing; a broadcast (unit 0) write applies unanswered.
TEST_F(ModbusModules, ServerAnswersItsOwnUnitAndTakesBroadcastWrites) {
    auto* s = Make<TpgNetwork_Modbus_Server>(712, 4);
    ASSERT_TRUE(s);
    s->Port->EVT->Pvalue[0] = 0;
    s->CreateServer();
    ASSERT_NE(s->ListeningPort(), 0);
    s->Values[0]->SetValueNoCallBack(11);
    // Each request on a connection of its own, as a new client makes.
    TModbusTestClient c;
    auto client = [&](int32_t AUnit, uint32_t ATimeOutMs) -> TModbusTestClient& {
        EXPECT_TRUE(c.Connect(s->ListeningPort(), AUnit, ATimeOutMs));
        return c;
    };
    uint16_t got[1] = {};
    EXPECT_EQ(client(7, 300).ReadRegisters(1, 1, got), -1);
    EXPECT_EQ(client(7, 300).WriteRegister(1, 99), -1);
    ASSERT_EQ(client(1, 5000).ReadRegisters(1, 1, got), 1);
    EXPECT_EQ(got[0], 11);                              // unit 7's write never landed
    EXPECT_EQ(client(0, 300).WriteRegister(1, 42), -1); // no answer to a broadcast
    ASSERT_EQ(client(1, 5000).ReadRegisters(1, 1, got), 1);
    EXPECT_EQ(got[0], 42);
    c.Close();
    for (int i = 0; i < 500 && s->Values[0]->EVT->GetValue() != 42; ++i) {
        Drain(qtMain);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(s->Values[0]->EVT->GetValue(), 42);
    delete s;
}

// A peer that sends its request a byte at a time: another peer is answered
// meanwhile, the dripping one is dropped when its request is late, and a
// restart of the server (as a port change makes) does not wait for it.
TEST_F(ModbusModules, ADrippingPeerHoldsUpNeitherOtherPeersNorARestart) {
    uint16_t port = 0;
    auto* s = ServingFortyTwo(port);
    ASSERT_TRUE(s);
    ASSERT_NE(port, 0);
    // A read of register 1 of unit 255, sent over about ten seconds unless stopped.
    const uint8_t request[] = {0, 1, 0, 0, 0, 6, 255, 3, 0, 1, 0, 1};
    std::atomic<bool> stop{false}, dripping{true};
    std::thread dripper([&] {
        const int fd = RawPeer(port);
        if (fd >= 0)
            for (size_t i = 0; i < sizeof request && !stop; ++i) {
                ::send(fd, request + i, 1, MSG_NOSIGNAL);
                for (int k = 0; k < 90 && !stop; ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        dripping = false;
        if (fd >= 0) ::close(fd);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the drip has begun
    TModbusTestClient c;
    ASSERT_TRUE(c.Connect(port, -1, 5000));
    uint16_t got = 0;
    EXPECT_EQ(c.ReadRegisters(1, 1, &got), 1);
    EXPECT_EQ(got, 42);
    EXPECT_TRUE(dripping);
    c.Close();
    // Restarted while the drip goes on.
    s->CreateServer();
    EXPECT_TRUE(dripping) << "the restart waited for the dripping peer";
    EXPECT_NE(s->ListeningPort(), 0);
    delete s;
    EXPECT_TRUE(dripping) << "the close waited for the dripping peer";
    stop = true;
    dripper.join();
}

// A peer that sends only refused requests (a read of 126 registers, more
// than a request may ask) gets each exception answer at once, and another
// peer's reads go on meanwhile: the server's one thread never waits on the
// library's response time (half a second a request) for a refused one.
TEST_F(ModbusModules, RefusedRequestsAreAnsweredWithoutHoldingUpOtherPeers) {
    uint16_t port = 0;
    auto* s = ServingFortyTwo(port);
    ASSERT_TRUE(s);
    ASSERT_NE(port, 0);
    constexpr int Refused = 10;
    std::atomic<int> answered{0}, illegalValue{0};
    std::atomic<bool> flooding{true};
    const auto start = std::chrono::steady_clock::now();
    std::thread flooder([&] {
        const int fd = RawPeer(port);
        if (fd >= 0)
            for (int i = 0; i < Refused; ++i) {
                const uint8_t q[] = {0, uint8_t(i), 0, 0, 0, 6, 1, 3, 0, 0, 0, 126};
                if (::send(fd, q, sizeof q, MSG_NOSIGNAL) != ssize_t(sizeof q)) break;
                uint8_t r[9] = {};
                size_t got = 0;
                while (got < sizeof r) {
                    const ssize_t n = ::recv(fd, r + got, sizeof r - got, 0);
                    if (n <= 0) break;
                    got += size_t(n);
                }
                if (got != sizeof r) break;
                ++answered;
                if (r[7] == (3 | 0x80) && r[8] == 3) ++illegalValue; // "illegal data value"
            }
        flooding = false;
        if (fd >= 0) ::close(fd);
    });
    TModbusTestClient c;
    ASSERT_TRUE(c.Connect(port, 1, 5000));
    int reads = 0, good = 0;
    auto longest = std::chrono::steady_clock::duration::zero();
    while (flooding || reads < 3) {
        uint16_t got = 0;
        ++reads;
        const auto asked = std::chrono::steady_clock::now();
        if (c.ReadRegisters(1, 1, &got) == 1 && got == 42) ++good;
        longest = std::max(longest, std::chrono::steady_clock::now() - asked);
    }
    flooder.join();
    const auto took = std::chrono::steady_clock::now() - start;
    c.Close();
    EXPECT_EQ(answered, Refused);
    EXPECT_EQ(illegalValue, Refused);
    EXPECT_EQ(good, reads);
    // Waiting half a second on each would take five seconds at least, and
    // hold a read up by up to half a second.
    EXPECT_LT(took, std::chrono::milliseconds(Refused * 500 / 2));
    EXPECT_LT(longest, std::chrono::milliseconds(250)) << "a read waited behind a refused request";
    delete s;
}

TEST_F(ModbusModules, NamesBecomeValueCaptionsAndKeepTheSavedName) {
    auto* m = Make<TpgNetwork_Modbus_Client_Read>(710, 2);
    FeedText(m->names[1], "speed");
    Drain(qtMain);
    EXPECT_EQ(m->Values[1]->GetCaption(), "speed");
    EXPECT_EQ(m->Values[1]->SavedName, "value 2");
    delete m;
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {

TEST(ModbusLibrary, WithoutTheLibraryAConnectionAndAServerFailWithAnErrorNamingIt) {
    const TAbsentLibraryScope absent(&SetModbusLibraryName, "libmodbus-absent.so.5", ModbusSoname);
    if (!absent.Active()) GTEST_SKIP() << "libmodbus is bound in this process";
    const std::string expected =
        "libmodbus-absent.so.5 could not be opened: Modbus connections can not be made";
    TModbusClient c;
    std::string e;
    EXPECT_FALSE(c.Connect("127.0.0.1", 1, 1, 100, e));
    EXPECT_EQ(e, expected);
    uint16_t v = 0;
    EXPECT_FALSE(c.ReadRegisters(0, 1, true, &v, e));
    EXPECT_EQ(e, "not connected");
    TModbusServer s;
    e.clear();
    EXPECT_FALSE(s.Open(0, 1, e));
    EXPECT_EQ(e, expected);
    EXPECT_FALSE(s.Active());
}

} // namespace tarvo::testing
