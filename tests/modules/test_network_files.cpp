// "Put FTP File" against an FTP server of the test on loopback (the lines and
// byte-order mark of the uploaded file, two presses in order, an unreachable
// host, Escape, the temporary files gone), and "Network Get File" against the
// test's HTTP server (three lines, a failure keeping the comma text, the busy
// trace, addresses and sizes it refuses).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/model/uGlobals.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgNetworkFiles.h"
#include "tests/app/WebServerTestSupport.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// An FTP server of the test (pyftpdlib), one account "show" / "secret",
// uploads read at most ARate bytes a second when given.
const char* FtpServerSource = R"PY(
import os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
root = sys.argv[1]
os.makedirs(os.path.join(root, "ftp"), exist_ok=True)
a = DummyAuthorizer()
a.add_user("show", "secret", os.path.join(root, "ftp"), perm="elradfmwMT")
class Handler(FTPHandler):
    pass
Handler.authorizer = a
if len(sys.argv) > 2:
    class Slow(ThrottledDTPHandler):
        read_limit = int(sys.argv[2])
    Handler.dtp_handler = Slow
s = FTPServer(("127.0.0.1", 0), Handler)
open(os.path.join(root, "port.tmp"), "w").write(str(s.socket.getsockname()[1]))
os.rename(os.path.join(root, "port.tmp"), os.path.join(root, "port"))
s.serve_forever()
)PY";

class TFtpServer {
  public:
    explicit TFtpServer(int32_t ARate = 0) {
        char tmpl[] = "/tmp/tarvo-ftp-XXXXXX";
        Root = ::mkdtemp(tmpl);
        std::ofstream(Root + "/server.py") << FtpServerSource;
        std::vector<std::string> args = {"/usr/bin/python3", Root + "/server.py", Root};
        if (ARate > 0) args.push_back(std::to_string(ARate));
        Pid = test::TWebServer::Spawn(std::move(args));
        for (int i = 0; i < 2400 && !fs::exists(Root + "/port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream(Root + "/port") >> Port;
    }
    ~TFtpServer() {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
    std::string Uploaded(const std::string& AName) const {
        std::ifstream in(Root + "/ftp/" + AName, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Root;
    int Port = 0;
    pid_t Pid = -1;
};

template <class F> bool WaitFor(F Done, int AMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class NetworkFiles : public ModulesTest {
  protected:
    template <class T> T* Make(int32_t ANum) {
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == ANum) return dynamic_cast<T*>(k.Create(Patch, 0, 0, -1, -1));
        ADD_FAILURE() << "no kind " << ANum;
        return nullptr;
    }
    static bool Traced(const std::string& AText) {
        std::lock_guard g(TracedLinesLock());
        for (const std::string& l : TracedLines())
            if (l.find(AText) != std::string::npos) return true;
        return false;
    }
    static size_t TracedCount(const std::string& AText) {
        std::lock_guard g(TracedLinesLock());
        size_t n = 0;
        for (const std::string& l : TracedLines())
            n += l.find(AText) != std::string::npos;
        return n;
    }
    void Account(TpgNetwork_FTP_Put_File* M, int APort, const std::string& AHost = "127.0.0.1") {
        M->Host->EVT->SetText(AHost);
        M->Port->SetValue(float(APort), false);
        M->Username->EVT->SetText("show");
        M->Password->EVT->SetText("secret");
    }
    static size_t TempFiles() {
        size_t n = 0;
        const fs::path dir = fs::path(uFileNewRunTempFile("probe", ".x")).parent_path();
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().extension() == ".tmp";
        return n;
    }
};

TEST_F(NetworkFiles, PutUploadsTheLinesAfterAByteOrderMarkInOrderOfThePresses) {
    TFtpServer ftp;
    ASSERT_GT(ftp.Port, 0) << "no FTP server (python3-pyftpdlib)";
    auto* m = Make<TpgNetwork_FTP_Put_File>(307);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Put FTP File");
    EXPECT_EQ(m->Password->EVT->GetText(), "") << "no built-in password";
    EXPECT_EQ(m->Port->EVT->GetValue(), 21);
    Account(m, ftp.Port);
    const size_t temps = TempFiles();
    m->CommaText->EVT->SetText(JoinCommaText({"a", "b", "c,d"}, true));
    m->Filename->EVT->SetText("first.txt");
    ASSERT_TRUE(m->Put());
    m->CommaText->EVT->SetText("second");
    m->Filename->EVT->SetText("second.txt");
    ASSERT_TRUE(m->Put());
    ASSERT_TRUE(WaitFor([&] { return m->Running() == 0; }));
    EXPECT_EQ(ftp.Uploaded("first.txt"), "\xEF\xBB\xBF"
                                         "a\nb\nc,d\n");
    EXPECT_EQ(ftp.Uploaded("second.txt"), "\xEF\xBB\xBF"
                                          "second\n");
    EXPECT_EQ(TracedCount("file uploaded"), 2u);
    EXPECT_EQ(TempFiles(), temps) << "the temporary files are deleted";
    EXPECT_FALSE(Traced("secret")) << "the password is never traced";

    // An unreachable host fails with its name; the next press works.
    Account(m, 1); // nothing listens on port 1
    ASSERT_TRUE(m->Put());
    ASSERT_TRUE(WaitFor([&] { return m->Running() == 0; }));
    EXPECT_TRUE(Traced("Can't connect to : 127.0.0.1"));
    Account(m, ftp.Port);
    m->Filename->EVT->SetText("third.txt");
    ASSERT_TRUE(m->Put());
    ASSERT_TRUE(WaitFor([&] { return m->Running() == 0; }));
    EXPECT_EQ(ftp.Uploaded("third.txt"), "\xEF\xBB\xBF"
                                         "second\n");
    EXPECT_EQ(TempFiles(), temps);
    delete m;
}

TEST_F(NetworkFiles, EscapeCancelsARunningUpload) {
    TFtpServer ftp(64 * 1024); // 64 KiB a second: two megabytes take half a minute
    ASSERT_GT(ftp.Port, 0) << "no FTP server (python3-pyftpdlib)";
    auto* m = Make<TpgNetwork_FTP_Put_File>(307);
    ASSERT_NE(m, nullptr);
    Account(m, ftp.Port);
    m->CommaText->EVT->SetText(JoinCommaText(std::vector<std::string>(2048, std::string(1023, 'x')), true));
    m->Filename->EVT->SetText("big.txt");
    const size_t temps = TempFiles();
    ASSERT_TRUE(m->Put());
    // Escape once the server has begun to take the file in.
    ASSERT_TRUE(WaitFor([&] { return !ftp.Uploaded("big.txt").empty(); }, 60000));
    TarvoSettings.ESCPressedAsked = true;
    // Whole, the file would take half a minute: a bound past it, against a hang only.
    ASSERT_TRUE(WaitFor([&] { return m->Running() == 0; }, 120000));
    EXPECT_LT(ftp.Uploaded("big.txt").size(), size_t(2048 * 1024)) << "the upload stopped part way";
    EXPECT_TRUE(Traced("upload cancelled : big.txt"));
    EXPECT_FALSE(Traced("file uploaded"));
    EXPECT_EQ(TempFiles(), temps);
    delete m;
}

TEST_F(NetworkFiles, GetHandsOutTheLinesAndAFailureKeepsTheCommaText) {
    test::TWebServer web;
    ASSERT_TRUE(web.Running());
    std::ofstream(web.Files() + "/three.txt") << "x\ny\nz\n";
    auto* m = Make<TpgNetwork_Get_File>(498);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Network Get File");
    EXPECT_EQ(m->timeout->EVT->GetValue(), 1000);
    // The longest time-out, against a hang only: a loaded machine's web server can take a second to answer.
    m->timeout->SetValue(20000, false);
    m->URLFile->EVT->SetText(web.Http("/files/three.txt"));
    ASSERT_TRUE(m->Get());
    m->WaitFetched();
    EXPECT_EQ(m->Text->EVT->GetText(), "x\ny\nz\n");
    EXPECT_EQ(m->CommaText->EVT->GetText(), "x,y,z");

    // Failures and refusals: "text out" empties, "comma text out" stays.
    const std::string refused[] = {web.Http("/missing"), "file:///etc/passwd",
                                   web.Http("/big?n=" + std::to_string(100 << 20)),
                                   "ftp://127.0.0.1:" + std::to_string(web.FtpPort) + "/x"};
    for (const std::string& u : refused) {
        m->Text->EVT->SetText("before");
        m->URLFile->EVT->SetText(u);
        ASSERT_TRUE(m->Get());
        m->WaitFetched();
        EXPECT_EQ(m->Text->EVT->GetText(), "") << u;
        EXPECT_EQ(m->CommaText->EVT->GetText(), "x,y,z") << u;
    }
    EXPECT_TRUE(Traced("Network-Get-File : Can't get file  " + web.Http("/missing")));

    // A second press while one runs is refused and said, unless silent; the first completes.
    m->timeout->SetValue(5000, false);
    m->URLFile->EVT->SetText(web.Http("/slow"));
    ASSERT_TRUE(m->Get());
    EXPECT_FALSE(m->Get());
    EXPECT_TRUE(Traced("The latest GetURLFile has not yet finished"));
    m->silent->SetValue(1, false);
    const size_t said = TracedCount("The latest GetURLFile has not yet finished");
    EXPECT_FALSE(m->Get());
    EXPECT_EQ(TracedCount("The latest GetURLFile has not yet finished"), said);
    m->WaitFetched();
    EXPECT_FALSE(m->Busy());
    delete m;
}

} // namespace
} // namespace tarvo::testing
