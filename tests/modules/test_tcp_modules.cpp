// "TCP Server" and "TCP Client" on loopback: with each other, with raw peers
// of the platform layer, and the file offers a server reads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controls/standard/uSwitch.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgTCP.h"
#include "modules/network/pgTCPRequests.h"
#include "platform/net/uTcpStream.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/modules/NetworkTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// A patch that runs once the test has set its modules up (a client connects
// only while its patch runs, and the factory port may be anybody's).
class TRunningPatch : public TTestPatch {
  public:
    bool PatchIsRunning() override { return Running; }
    std::atomic<bool> Running{false};
};

std::string ReadAll(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string ReceivedText(const TEVT& E) {
    const TByteArray b = E.GetBytes();
    return {b.begin(), b.end()};
}

// The offer bytes: the line, the 64-bit size, the data (cut to ASent bytes).
std::string Offer(const std::string& AName, int64_t ASize, const std::string& AData) {
    std::string s = "SENDFILE " + AName + "\r\n";
    for (int i = 7; i >= 0; --i)
        s += char(uint64_t(ASize) >> (8 * i));
    return s + AData;
}

class TcpModules : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        delete Patch;
        Patch = new TRunningPatch();
        SavedPeers = NetworkModulePeerAllowed();
    }
    void TearDown() override {
        NetworkModulePeerAllowed() = SavedPeers;
        ModulesTest::TearDown();
    }
    template <class M> M* Make(int32_t ANum) {
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == ANum) return dynamic_cast<M*>(k.Create(Patch, 0, 0, -1, -1));
        return nullptr;
    }
    // A server moved to a free port of the system's choice (its port 0,
    // which the panel's field cannot say): the new port applies when it is
    // switched off and on; ListeningPort says which it got.
    TpgNetwork_TCP_Server* ServerOn() {
        auto* s = Make<TpgNetwork_TCP_Server>(789);
        if (!s) return nullptr;
        s->Port->EVT->Pvalue[0] = 0;
        s->CallBack(s, MsgControl, idTcpPort, 0);
        for (float on : {0.0f, 1.0f}) {
            s->OnOff->SetValueNoCallBack(on);
            s->CallBack(s, MsgControl, idOnOffChanged, 0);
        }
        return s;
    }
    // What the watchdog does, once the patch runs.
    void Reconnect(TpgNetwork_TCP_Client* C) {
        static_cast<TRunningPatch*>(Patch)->Running = true;
        C->doReconnect();
    }
    static void Press(TuButton* B) {
        B->SetValue(1, true);
        B->SetValue(0, true);
    }
    std::function<bool(uint32_t)> SavedPeers;
};

TEST_F(TcpModules, ServerDeliversOneLinePerBlockWithoutCrLf) {
    auto* s = ServerOn();
    ASSERT_TRUE(s);
    const uint16_t port = s->ListeningPort();
    ASSERT_NE(port, 0);
    std::string error;
    auto peer = TTcpStream::Connect("127.0.0.1", port, 2000, error);
    ASSERT_TRUE(peer) << error;
    const std::string sent = "hello\r\n\r\nsecond\n";
    ASSERT_TRUE(peer->Write(sent.data(), sent.size()));
    ASSERT_TRUE(WaitFor([&] { return s->Received.length() == 3; }));
    // One message per block, in order; the empty line still flashes and counts.
    for (const std::string want : {"hello", "", "second"}) {
        s->Process();
        EXPECT_EQ(ReceivedText(*s->rcvCommand->EVT), want);
        EXPECT_EQ(s->commandReceived->EVT->GetValue(), 1);
    }
    EXPECT_EQ(s->rcvCommandCounter->EVT->GetValue(), 3);
    s->Process();
    EXPECT_EQ(s->commandReceived->EVT->GetValue(), 0);
    delete s;
}

TEST_F(TcpModules, ClientCommandsPressedOfflineGoOutInOrderAfterConnecting) {
    // The peer listens already, but the client connects only once its patch runs.
    TTcpServer peer;
    std::string got, error;
    std::mutex lock;
    peer.OnConnection = [&](TTcpStream& st) {
        std::vector<uint8_t> b;
        while (st.Open())
            if (st.ReadAvailable(b, 4096, 100) == TTcpRead::Ok) {
                std::lock_guard g(lock);
                got.assign(b.begin(), b.end());
            }
    };
    ASSERT_TRUE(peer.Open(0, error)) << error;
    auto* c = Make<TpgNetwork_TCP_Client>(790);
    ASSERT_TRUE(c);
    FeedTo(c->Port, E{float(peer.LocalPort())});
    Drain(qtMain);
    // Not connected yet: three presses wait in the queue.
    const std::vector<std::string> words = {"one", "two", std::string("thr") + "\xC4\x80"};
    for (const std::string& w : words) {
        FeedText(c->commandToSend, w);
        Press(c->sendCommand);
    }
    Drain(qtMain);
    EXPECT_EQ(c->ToSend.length(), 3);
    EXPECT_TRUE(Traced("TCP Client, sendCommand, not connected"));
    EXPECT_FALSE(c->Connected());

    Reconnect(c);
    ASSERT_TRUE(WaitFor([&] { return c->Connected(); }));
    FeedText(c->commandToSend, "four");
    Press(c->sendCommand);
    Drain(qtMain);
    // A character above 255 goes out as the byte 255.
    const std::string want = std::string("one\ntwo\nthr\xFF\nfour\n");
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard g(lock);
        return got == want;
    })) << got;
    EXPECT_EQ(c->ToSend.length(), 0);
    delete c;
    peer.Close();
}

TEST_F(TcpModules, CommandsWaitWhileOffAndGoNowhereWithoutPeers) {
    auto* s = ServerOn();
    ASSERT_TRUE(s);
    // A server switched off keeps what is pressed; on, with nobody there, drops it.
    s->OnOff->SetValueNoCallBack(0);
    s->CallBack(s, MsgControl, idOnOffChanged, 0);
    Press(s->sendCommand);
    Drain(qtMain);
    EXPECT_EQ(s->ToSend.length(), 1);
    s->OnOff->SetValueNoCallBack(1);
    s->CallBack(s, MsgControl, idOnOffChanged, 0);
    Press(s->sendCommand);
    Drain(qtMain);
    EXPECT_EQ(s->ToSend.length(), 0);

    // A client switched off neither connects nor sends, though its server is there.
    ASSERT_NE(s->ListeningPort(), 0);
    auto* c = Make<TpgNetwork_TCP_Client>(790);
    FeedTo(c->Port, E{float(s->ListeningPort())});
    Drain(qtMain);
    c->OnOff->SetValueNoCallBack(0);
    c->CallBack(c, MsgControl, idOnOffChanged, 0);
    Reconnect(c);
    Press(c->sendCommand);
    Drain(qtMain);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(c->ToSend.length(), 1);
    delete c;
    delete s;
}

TEST_F(TcpModules, ClientOutputsOneReadAsOneMessageAndFollowsTheSocket) {
    TTcpServer peer;
    std::string error;
    std::atomic<bool> hangUp{false};
    peer.OnConnection = [&](TTcpStream& st) {
        st.Write("a\nb\n", 4);
        while (st.Open() && !hangUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    ASSERT_TRUE(peer.Open(0, error)) << error;
    auto* c = Make<TpgNetwork_TCP_Client>(790);
    FeedTo(c->Port, E{float(peer.LocalPort())});
    Drain(qtMain);
    Reconnect(c);
    ASSERT_TRUE(WaitFor([&] { return c->Received.length() == 1; }));
    c->Process();
    EXPECT_EQ(ReceivedText(*c->rcvCommand->EVT), "a\nb\n");
    EXPECT_EQ(c->connected->EVT->GetValue(), 1);
    hangUp = true;
    ASSERT_TRUE(WaitFor([&] { return !c->Connected(); }));
    c->Process();
    EXPECT_EQ(c->connected->EVT->GetValue(), 0);
    delete c;
}

// A socket connected to APort from the loopback address AFrom, kept open.
int IdleConnection(uint32_t AFrom, uint16_t APort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(AFrom);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    a.sin_port = htons(APort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A thousand connections that never send a byte, from many loopback
// addresses and twenty from one: a client that talks is still answered.
TEST_F(TcpModules, IdleConnectionsGiveTheirPlaceToAClientThatTalks) {
    TTcpServer server;
    server.BindAddress = INADDR_LOOPBACK;
    server.IdleTimeOutMs = 4000;
    server.AllowPeer = [](uint32_t a) { return (a >> 24) == 127; };
    server.OnConnection = [](TTcpStream& st) {
        std::string line;
        while (st.Open())
            if (st.ReadLine(line, 1024, 100) == TTcpRead::Ok) st.WriteLine("echo " + line);
    };
    std::string error;
    ASSERT_TRUE(server.Open(0, error)) << error;
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(IdleConnection(0x7F000002u, server.LocalPort()));
    for (int i = 0; i < 980; ++i)
        idle.push_back(IdleConnection(0x7F000003u + uint32_t(i % 200), server.LocalPort()));
    EXPECT_LE(server.ConnectionCount(), server.MaxConnections);
    // Retried as a client would: an idle connection gives way within seconds.
    bool answered = false;
    for (int attempt = 0; attempt < 60 && !answered; ++attempt) {
        std::string err, line;
        auto c = TTcpStream::Connect("127.0.0.1", server.LocalPort(), 2000, err);
        answered = c && c->WriteLine("hello") && c->ReadLine(line, 64, 1000) == TTcpRead::Ok &&
                   line.rfind("echo hello", 0) == 0;
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_TRUE(answered);
    size_t fromOne = 0;
    server.ForEachConnection([&](TTcpStream& st) { fromOne += st.PeerAddress() == 0x7F000002u; });
    EXPECT_LE(fromOne, server.MaxConnectionsPerPeer);
    for (int fd : idle)
        if (fd >= 0) ::close(fd);
    server.Close();
}

TEST_F(TcpModules, FileFromClientToServerAndAMissingSource) {
    TTempDocuments docs("tcp-files");
    ASSERT_TRUE(docs.Made());
    auto* s = ServerOn();
    ASSERT_TRUE(s);
    ASSERT_NE(s->ListeningPort(), 0);
    s->AcceptFiles = LongBoolTrue;
    s->ReceiveFolder = docs.Docs + "/in";
    auto* c = Make<TpgNetwork_TCP_Client>(790);
    FeedTo(c->Port, E{float(s->ListeningPort())});
    Drain(qtMain);
    Reconnect(c);
    ASSERT_TRUE(WaitFor([&] { return c->Connected(); }));
    const std::string source = docs.Docs + "/song.txt";
    std::ofstream(source, std::ios::binary) << std::string("a\0b", 3);
    FeedText(c->srcFileName, source);
    FeedText(c->destFileName, "c:/temp/song.txt");
    // The answer is read even while the patch is stopped.
    static_cast<TRunningPatch*>(Patch)->Running = false;
    c->SendFileNow(source, c->destFileName->EVT->GetText());
    EXPECT_TRUE(Traced("TCP client: transfert OK"));
    EXPECT_EQ(ReadAll(docs.Docs + "/in/song.txt"), std::string("a\0b", 3));
    s->Process();
    EXPECT_EQ(s->rcvFileName->EVT->GetText(), "song.txt");
    EXPECT_EQ(s->rcvFileCounter->EVT->GetValue(), 1);
    EXPECT_EQ(s->fileReceived->EVT->GetValue(), 1);
    // The answer never reaches the patch as a message.
    c->Process();
    EXPECT_EQ(ReceivedText(*c->rcvCommand->EVT), "");
    // Two files between two blocks count two.
    c->SendFileNow(source, "two.txt");
    c->SendFileNow(source, "three.txt");
    s->Process();
    EXPECT_EQ(s->rcvFileCounter->EVT->GetValue(), 3);
    EXPECT_EQ(s->rcvFileName->EVT->GetText(), "three.txt");

    TracedLines().clear();
    FeedText(c->srcFileName, docs.Docs + "/missing.txt");
    c->CallBack(c, MsgControl, idTcpSendFile, 0);
    EXPECT_TRUE(Traced("file not found"));
    delete c;
    delete s;
}

TEST_F(TcpModules, ServerRefusesPeersOutsideTheAllowList) {
    NetworkModulePeerAllowed() = [](uint32_t) { return false; };
    auto* s = ServerOn();
    ASSERT_TRUE(s);
    ASSERT_NE(s->ListeningPort(), 0);
    std::string error;
    auto peer = TTcpStream::Connect("127.0.0.1", s->ListeningPort(), 2000, error);
    ASSERT_TRUE(peer) << error;
    peer->Write("hello\n", 6);
    std::vector<uint8_t> b;
    // The server hangs up without reading.
    EXPECT_TRUE(WaitFor([&] { return peer->ReadAvailable(b, 16, 50) == TTcpRead::Closed; }));
    EXPECT_EQ(s->Received.length(), 0);
    delete s;
}

// The file offers a server reads, each followed by a line that must still read.
TEST_F(TcpModules, FileOffersLandOnlyInTheReceiveFolder) {
    TTempDocuments docs("tcp-offers");
    ASSERT_TRUE(docs.Made());
    const std::string in = docs.Docs + "/in";
    fs::create_directories(in);
    struct TCase {
        const char* What;
        std::string Input;
        bool Accept;
        const char* Answer;
        TTcpRequest::TKind Kind;
        const char* Written; // the file in the folder, "" for none
        bool LineAfter;
    };
    const std::vector<TCase> cases = {
        {"good", Offer("x.txt", 3, "abc") + "next\n", true, "SENDFILE-OK\r\n", TTcpRequest::File, "x.txt",
         true},
        {"cut", Offer("x.txt", 10, "abc"), true, "SENDFILE-ERROR\r\n", TTcpRequest::Closed, "", false},
        {"parent", Offer("../x.txt", 1, "z") + "next\n", true, "SENDFILE-OK\r\n", TTcpRequest::File, "x.txt",
         true},
        {"absolute", Offer(docs.Outside + "/x.txt", 1, "z") + "next\n", true, "SENDFILE-OK\r\n",
         TTcpRequest::File, "x.txt", true},
        {"dots only", Offer("..", 1, "z") + "next\n", true, "SENDFILE-ERROR\r\n", TTcpRequest::FileRefused,
         "", true},
        {"too large", Offer("x.txt", int64_t(1) << 40, "abc"), true, "SENDFILE-ERROR\r\n",
         TTcpRequest::Closed, "", false},
        {"negative", Offer("x.txt", -1, ""), true, "SENDFILE-ERROR\r\n", TTcpRequest::Closed, "", false},
        {"files off", Offer("x.txt", 3, "abc") + "next\n", false, "SENDFILE-ERROR\r\n",
         TTcpRequest::FileRefused, "", true},
    };
    for (const TCase& t : cases) {
        fs::remove_all(in);
        fs::create_directories(in);
        fs::remove_all(docs.Outside);
        fs::create_directories(docs.Outside);
        TTcpFileRules rules;
        rules.AcceptFiles = t.Accept;
        rules.Folder = in;
        rules.MaxSize = 1 << 20;
        TTcpBytesIO io(t.Input);
        // A taken file is announced before the sender hears of it.
        std::vector<std::string> announced;
        rules.Received = [&](const std::string& AName) {
            EXPECT_EQ(io.Written, "") << t.What;
            announced.push_back(AName);
        };
        const TTcpRequest r = ReadTcpRequest(io, rules, 0);
        EXPECT_EQ(io.Written, t.Answer) << t.What;
        EXPECT_EQ(r.Kind, t.Kind) << t.What;
        EXPECT_EQ(announced, t.Kind == TTcpRequest::File ? std::vector<std::string>{t.Written}
                                                         : std::vector<std::string>{})
            << t.What;
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(in))
            files.push_back(e.path().filename().string());
        EXPECT_EQ(files, t.Written[0] ? std::vector<std::string>{t.Written} : std::vector<std::string>{})
            << t.What;
        EXPECT_TRUE(fs::is_empty(docs.Outside)) << t.What;
        EXPECT_TRUE(fs::exists(docs.Root + "/Documents")) << t.What;
        if (t.LineAfter) {
            const TTcpRequest next = ReadTcpRequest(io, rules, 0);
            EXPECT_EQ(next.Kind, TTcpRequest::Line) << t.What;
            EXPECT_EQ(std::string(next.Bytes.begin(), next.Bytes.end()), "next") << t.What;
        }
    }
}

TEST(TcpStream, LinesLongerThanTheLimitAreSkippedWholeAcrossReads) {
    TTcpServer server;
    std::string error, got;
    std::vector<TTcpRead> kinds;
    std::atomic<bool> read{false};
    server.OnConnection = [&](TTcpStream& st) {
        std::string line;
        for (int i = 0; i < 3; ++i) {
            TTcpRead r;
            do
                r = st.ReadLine(line, 10, 2000);
            while (r == TTcpRead::TimeOut);
            kinds.push_back(r);
            if (r == TTcpRead::Ok) got += line + "|";
        }
        read = true;
    };
    ASSERT_TRUE(server.Open(0, error)) << error;
    auto c = TTcpStream::Connect("127.0.0.1", server.LocalPort(), 2000, error);
    ASSERT_TRUE(c) << error;
    const std::string longLine(100000, 'x');
    c->Write("short\n", 6);
    c->Write(longLine.data(), longLine.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c->Write("\nend\n", 5);
    // The connection is counted once the server takes it in: no count at all
    // may also be the moment before that.
    ASSERT_TRUE(WaitFor([&] { return read.load(); }));
    ASSERT_TRUE(WaitFor([&] { return server.ConnectionCount() == 0; }));
    server.Close();
    EXPECT_EQ(got, "short|end|");
    EXPECT_EQ(kinds, (std::vector<TTcpRead>{TTcpRead::Ok, TTcpRead::TooLong, TTcpRead::Ok}));
}

} // namespace
} // namespace tarvo::testing
