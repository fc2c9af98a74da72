// The stream player and the IP camera against streams that ffmpeg serves on
// 127.0.0.1 (an ephemeral port, its log in the test's own folder): pictures on
// "video out", a new address reopening, a dead address given up within the
// time-out, refused addresses, masked credentials and the list of formats.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "modules/video/pgVideoStream.h"
#include "modules/video/uFFmpegBinding.h"
#include "tests/modules/OscTestSupport.h"
#include "tests/modules/StreamServerSupport.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

TEST(StreamAddress, OnlyWhitelistedProtocolsAndAllowedFilesOpen) {
    struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8080/video", true},
        {"rtsp://192.168.1.64:554/stream1", true},
        {"RTP://239.0.0.1:5004", true},
        {"concat:/etc/passwd|/etc/hosts", false},
        {"data:video/mp4;base64,AAAA", false},
        {"subfile,,0,100,:/etc/passwd", false},
        {"gopher://example.org/x", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(StreamAddressAllowed(c.address, reason), c.allowed) << c.address << " " << reason;
    }
    EXPECT_EQ(MaskStreamCredentials("rtsp://admin:s3cret@10.0.0.5:554/live"),
              "rtsp://****@10.0.0.5:554/live");
    EXPECT_EQ(MaskStreamCredentials("http://10.0.0.5/a@b"), "http://10.0.0.5/a@b");
}

class StreamModules : public VideoUnfadedTest {
  protected:
    void SetUp() override {
        VideoUnfadedTest::SetUp();
        if (!FFmpegCalls()) GTEST_SKIP() << "no decoding libraries of the headers' majors";
        ASSERT_TRUE(Dir.Made());
    }
    void TearDown() override {
        for (TpgVideo_Stream_Base* m : Modules)
            delete m;
        Modules.clear();
        Servers.clear();
        VideoUnfadedTest::TearDown();
    }
    template <class T> T* MakeModule(int32_t ANum) {
        static const std::vector<TModuleKind> kinds = VideoModuleKinds();
        for (const TModuleKind& k : kinds)
            if (k.Num == ANum) {
                auto* m = dynamic_cast<T*>(k.Create(Unfaded.get(), 0, 0, -1, -1));
                if (m) Modules.push_back(m);
                return m;
            }
        ADD_FAILURE() << "no kind " << ANum;
        return nullptr;
    }
    // A served test picture's address once its server listens.
    std::string Serve() {
        const std::string url = ServeTestStream(Servers, Dir.Root + "/ffmpeg");
        if (url.empty())
            ADD_FAILURE() << "ffmpeg never listened: " << tarvo::test::ReadBytes(Dir.Root + "/ffmpeg0.log");
        return url;
    }
    // Connects once to a listening server; true once three pictures came
    // (the bound is a hang detector).
    static bool WaitPictures(TpgVideo_Stream_Base* M, const std::function<void()>& AConnect) {
        const int64_t before = M->Pictures.load();
        AConnect();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (M->Pictures.load() < before + 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return M->Pictures.load() >= before + 3;
    }
    // The frame a block sends out once one has come: a block may find the
    // worker handing its picture over, the next block then takes it.
    TuFrame* FirstShown(TpgVideo_Stream_Base* M) {
        TuFrame* f = nullptr;
        for (int block = 0; block < 6000 && !(f = Shown(M)); ++block)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return f;
    }
    TuFrame* Shown(TpgVideo_Stream_Base* M) {
        M->Process();
        const TEVT& e = *M->BitMapFrameOut->EVT;
        if (e.Flen < 3) return nullptr;
        TuFrame* f = nullptr;
        Pool.getFrameFromPointer(nullptr, GetEVTPointerAt(e, 0), f);
        return f;
    }
    TTempDocuments Dir{"video-stream"};
    std::vector<TpgVideo_Stream_Base*> Modules;
    std::vector<std::unique_ptr<TTool>> Servers;
};

TEST_F(StreamModules, ThePlayerShowsAServedStreamAndANewStreamReopens) {
    auto* p = MakeModule<TpgVideo_Player_Flow>(553);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Num, 553);
    EXPECT_EQ(Shown(p), nullptr); // nothing opens before a change
    const std::string first = Serve();
    auto connect = [&](const std::string& AUrl) {
        return [p, AUrl] {
            p->LongFileName->EVT->SetText(AUrl);
            p->CallBack(p->LongFileName, 0, 696336, 0);
        };
    };
    ASSERT_TRUE(WaitPictures(p, connect(first))) << tarvo::test::ReadBytes(Dir.Root + "/ffmpeg0.log");
    TuFrame* f = FirstShown(p);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Width(), 160);
    EXPECT_EQ(f->Height(), 120);
    EXPECT_EQ(p->OutWidthFader->EVT->GetValue(), 160);
    // Another address: the old stream closes and the new one plays.
    const std::string second = Serve();
    ASSERT_TRUE(WaitPictures(p, connect(second)));
    EXPECT_NE(FirstShown(p), nullptr);
    // "on" off: nothing goes out.
    p->OnOff->SetValueNoCallBack(0);
    EXPECT_EQ(Shown(p), nullptr);
}

TEST_F(StreamModules, TheIPCameraShowsAStreamAndKeepsItsLastPictureEachBlock) {
    auto* c = MakeModule<TpgVideo_IP_Camera>(671);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->IPAddress->EVT->GetText().find('@'), std::string::npos); // the sample holds no credential
    const std::string url = Serve();
    ASSERT_TRUE(WaitPictures(c, [c, url] {
        c->IPAddress->EVT->SetText(url);
        c->CallBack(c->IPAddress, 0, 40976, 0);
    }));
    TuFrame* f = FirstShown(c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c->playing->EVT->GetValue(), 1);
    // The server ends: the last picture stays on the outlet, block after block.
    Servers.clear();
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(Shown(c), nullptr);
    // Sent again, the picture is the same frame while the dimmer stays; a
    // dimmer that moves goes out on a new frame, the one its readers may be
    // at work on left as it was published.
    TuFrame* last = Shown(c);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Shown(c), last);
    const float before = last->Dimmer;
    const TAlphaColor pixel = last->GetColorNoCheck(80, 60);
    c->DimmerFader->SetValueNoCallBack(0.25f);
    TuFrame* dimmed = Shown(c);
    ASSERT_NE(dimmed, nullptr);
    EXPECT_NE(dimmed, last);
    EXPECT_FLOAT_EQ(dimmed->Dimmer, 0.25f);
    EXPECT_EQ(dimmed->GetColorNoCheck(80, 60), pixel);
    EXPECT_FLOAT_EQ(last->Dimmer, before);
    EXPECT_EQ(Shown(c), dimmed);
}

TEST_F(StreamModules, ADeadAddressIsGivenUpWithinTheTimeOutAndRefusedAddressesAreTraced) {
    auto* p = MakeModule<TpgVideo_Player_Flow>(553);
    ASSERT_NE(p, nullptr);
    // A listener that accepts and never answers.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    listen(fd, 4);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    p->LongFileName->EVT->SetText("http://user:pw@127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/video");
    const auto start = std::chrono::steady_clock::now();
    p->CallBack(p->LongFileName, 0, 696336, 0);
    // The open gives up on its own read time-out; the bound only catches an
    // open that never gives up (how soon it gives up is no test's business).
    while (!Traced("Could not open source file") &&
           std::chrono::steady_clock::now() - start < std::chrono::minutes(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close(fd);
    EXPECT_TRUE(Traced("Could not open source file"));
    EXPECT_FALSE(Traced("user:pw"));
    EXPECT_TRUE(Traced("****@127.0.0.1"));
    for (const char* refused : {"concat:/etc/passwd|/etc/hosts", "data:video/mp4;base64,AAAA"}) {
        TracedLines().clear();
        const int64_t opens = p->Opens.load();
        p->LongFileName->EVT->SetText(refused);
        p->CallBack(p->LongFileName, 0, 696336, 0);
        for (int i = 0; i < 500 && p->Opens.load() == opens; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < 12000 && !Traced("protocol refused"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(Traced("protocol refused")) << refused;
    }
    // "trace all devices": one line per input format.
    TracedLines().clear();
    p->CallBack(p->TraceAllDevicesBtn, 0, 696337, 0);
    EXPECT_TRUE(Traced("mpegts--"));
}

} // namespace
} // namespace tarvo::testing
