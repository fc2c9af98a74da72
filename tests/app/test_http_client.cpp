// The libcurl layer against a Python server on loopback: certificate checks,
// scheme and redirect limits, size and time limits, cancel, multipart
// uploads, downloads to a file and passive binary FTP.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "WebServerTestSupport.h"
#include "platform/net/uHttpClient.h"
#include "platform/net/uSha256.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Runs single HTTP and FTP calls against one local test server and judges each by its error
// category, its body and the files it leaves on disk. The server starts once for the suite and is
// shared, so its folders and FTP log carry over from test to test, and tests keep apart by using
// different file names. HTTP tests start from a fresh set of options that accepts the server's
// certificate, then change only the limit they are about. The checksum test at the end needs no
// server.
class HttpClient : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Server = new test::TWebServer(); }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }
    // A fatal failure here skips the test body, so a server that did not start is reported as such
    // and not as a string of connection errors.
    void SetUp() override { ASSERT_TRUE(Server->Running()) << "the Python test server did not start"; }
    THttpOptions Trusted() const {
        THttpOptions o;
        o.CaFile = Server->CaFile();
        // Hang detectors: the Python server of a loaded machine may take
        // seconds to answer a connection's handshake or between bytes (the
        // stall test sets its own).
        o.ConnectTimeoutMs = 60000;
        o.ReadTimeoutMs = 60000;
        return o;
    }
    // Binary mode keeps line ends and zero bytes as they are, for exact comparison. A file that
    // cannot be opened reads as an empty string.
    static std::string ReadAll(const std::string& APath) {
        std::ifstream in(APath, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static test::TWebServer* Server;
};
test::TWebServer* HttpClient::Server = nullptr;

TEST_F(HttpClient, HttpsIsTrustedOnlyThroughItsCertificate) {
    const THttpResult ok = HttpGet(Server->Https("/text"), Trusted());
    EXPECT_TRUE(ok.Ok()) << ok.Message;
    EXPECT_EQ(ok.Status, 200);
    EXPECT_EQ(ok.Body, "  hello world \n");

    THttpOptions untrusted = Trusted();
    // Only the certificate file differs from the call above, so the refusal can come from nothing
    // else. It counts as a connection error because no HTTP status was ever received.
    untrusted.CaFile.clear();
    const THttpResult refused = HttpGet(Server->Https("/text"), untrusted);
    EXPECT_EQ(refused.Error, THttpError::Connect);
    EXPECT_TRUE(refused.Body.empty());
}

TEST_F(HttpClient, SchemesAndRedirectsStayWithinWhatIsAllowed) {
    THttpOptions httpsOnly = Trusted();
    httpsOnly.HttpsOnly = true;
    struct TCase {
        const char* What;
        std::string Url;
        bool HttpsOnly;
        THttpError Expected;
    } cases[] = {
        {"plain http allowed", Server->Http("/text"), false, THttpError::None},
        {"plain http refused", Server->Http("/text"), true, THttpError::Refused},
        {"redirect on https", Server->Https("/to?u=/text"), true, THttpError::None},
        {"redirect down to http", Server->Https("/to?u=" + UrlEscape(Server->Http("/text"))), true,
         THttpError::Refused},
        {"redirect to file", Server->Http("/to?u=file:///etc/passwd"), false, THttpError::Refused},
        {"endless redirects", Server->Https("/loop"), false, THttpError::Refused},
        {"ftp is no web page", Server->Ftp("/x"), false, THttpError::Refused},
        {"status 404", Server->Https("/nothing"), false, THttpError::Http},
    };
    for (const TCase& c : cases) {
        THttpOptions o = Trusted();
        o.HttpsOnly = c.HttpsOnly;
        const THttpResult r = HttpGet(c.Url, o);
        EXPECT_EQ(r.Error, c.Expected) << c.What << ": " << r.Message;
        // For the redirect case the body also proves that the redirect was followed to its target.
        if (c.Expected == THttpError::None) {
            EXPECT_EQ(r.Body, "  hello world \n") << c.What;
        }
    }
}

TEST_F(HttpClient, BodiesAreBoundedWithOrWithoutAnnouncedLength) {
    THttpOptions o = Trusted();
    o.MaxBytes = 1000;
    // The limit is inclusive: 1000 bytes pass, and 1001 in the loop below fail.
    EXPECT_TRUE(HttpGet(Server->Https("/big?n=1000"), o).Ok());
    for (const char* path : {"/big?n=1001", "/unsized?n=300000"}) {
        const THttpResult r = HttpGet(Server->Https(path), o);
        EXPECT_EQ(r.Error, THttpError::TooLarge) << path;
        // A refused body may still hold the part that arrived, but never more than the limit.
        EXPECT_TRUE(r.Body.size() <= 1000) << path;
    }
}

TEST_F(HttpClient, AStalledAnswerTimesOutAndACancelStopsTheTransfer) {
    THttpOptions o = Trusted();
    o.ReadTimeoutMs = 500;
    EXPECT_EQ(HttpGet(Server->Https("/slow"), o).Error, THttpError::Timeout);

    std::atomic<bool> cancel{false};
    // Lifts the 500 ms limit that ended this same request above, so that the cancel decides the
    // result.
    o.ReadTimeoutMs = 0;
    o.Cancel = &cancel;
    o.Progress = [&](uint64_t ADone, uint64_t) {
        // Set from inside the transfer. The comparison is not for equality because one report may
        // cover several new bytes.
        if (ADone >= 3) cancel = true;
    };
    EXPECT_EQ(HttpGet(Server->Https("/slow"), o).Error, THttpError::Cancelled);
}

TEST_F(HttpClient, QueryValuesAreEscaped) {
    // Escaping works on bytes: the accented letter is two in UTF-8 and becomes %C3%A9, while the
    // tilde needs no escape.
    EXPECT_EQ(UrlEscape("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
    // Left unescaped, the ampersand would end the value at "x" and start a second parameter,
    // "admin".
    const THttpResult r = HttpGet(Server->Https("/query?v=" + UrlEscape("x&admin=1")), Trusted());
    EXPECT_EQ(r.Body, "v=x%26admin%3D1");
}

TEST_F(HttpClient, AFormSendsFieldsAndTheFileUnderItsOwnNameOnly) {
    const std::string dir = Server->Root + "/private folder";
    fs::create_directories(dir);
    // The explicit length of 8 keeps the zero byte; without it the string would end after "PK".
    std::ofstream(dir + "/patch.zip", std::ios::binary) << std::string("PK\0\1body", 8);
    const THttpResult r = HttpPostForm(Server->Https("/echo"),
                                       {{"token", "TV6", ""}, {"file", "", dir + "/patch.zip"}}, Trusted());
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_NE(r.Body.find("multipart/form-data; boundary="), std::string::npos);
    EXPECT_NE(r.Body.find("name=\"token\"\r\n\r\nTV6\r\n"), std::string::npos);
    EXPECT_NE(r.Body.find("name=\"file\"; filename=\"patch.zip\""), std::string::npos);
    EXPECT_NE(r.Body.find(std::string("PK\0\1body", 8)), std::string::npos);
    // The file name sent is the last path component, so the local folder must not show up anywhere
    // in the request.
    EXPECT_EQ(r.Body.find("private folder"), std::string::npos);

    EXPECT_EQ(HttpPostForm(Server->Https("/echo"), {{"file", "", dir + "/missing"}}, Trusted()).Error,
              THttpError::File);
}

TEST_F(HttpClient, ADownloadReplacesTheFileOnlyWhenWhole) {
    const std::string target = Server->Root + "/got.bin";
    std::ofstream(target) << "old";
    THttpOptions o = Trusted();
    uint64_t lastDone = 0;
    o.Progress = [&](uint64_t ADone, uint64_t) { lastDone = ADone; };
    THttpResult r = HttpDownloadToFile(Server->Https("/big?n=70000"), target, {}, o);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(fs::file_size(target), 70000u);
    EXPECT_EQ(lastDone, 70000u);

    o.MaxBytes = 100;
    r = HttpDownloadToFile(Server->Https("/big?n=5000"), target, {}, o);
    EXPECT_EQ(r.Error, THttpError::TooLarge);
    // The 70000 bytes of the first download survive the failed one, and its partial file is
    // removed.
    EXPECT_EQ(fs::file_size(target), 70000u);
    EXPECT_FALSE(fs::exists(target + ".part"));

    // A form asks for the body, as the add-on service does.
    o.MaxBytes = 1 << 20;
    r = HttpDownloadToFile(Server->Https("/echo"), target, {{"file", "a.zip", ""}}, o);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_NE(ReadAll(target).find("a.zip"), std::string::npos);
}

TEST_F(HttpClient, FtpUploadsPassiveAndBinaryIntoNewFolders) {
    const std::string local = Server->Root + "/lines.txt";
    constexpr char raw[] = "\xEF\xBB\xBFone\r\ntwo\nthree\0end";
    // The length comes from the array, less its terminator, because the text has a zero byte
    // inside. The byte order mark and mixed line ends would show up any text conversion on the
    // way.
    const std::string bytes(raw, sizeof raw - 1);
    std::ofstream(local, std::ios::binary) << bytes;
    TFtpOptions o;
    o.ReadTimeoutMs = 60000;
    THttpResult r = FtpUpload(Server->Ftp("/in/sub/lines.txt"), "user", "secret", local, o);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(ReadAll(Server->Files() + "/in/sub/lines.txt"), bytes);
    const std::string log = Server->FtpLog();
    EXPECT_NE(log.find("TYPE I"), std::string::npos);
    EXPECT_TRUE(log.find("EPSV") != std::string::npos || log.find("PASV") != std::string::npos);
    EXPECT_EQ(log.find("PORT"), std::string::npos);

    EXPECT_FALSE(FtpUpload(Server->Ftp("/x.txt"), "user", "wrong", local, o).Ok());
    EXPECT_EQ(FtpUpload(Server->Ftp("/x.txt"), "user", "secret", Server->Root + "/none", o).Error,
              THttpError::File);
    // Explicit TLS asked of a server without it sends nothing in the clear.
    o.UseTls = true;
    EXPECT_FALSE(FtpUpload(Server->Ftp("/tls.txt"), "user", "secret", local, o).Ok());
    EXPECT_FALSE(fs::exists(Server->Files() + "/tls.txt"));
    // The search starts where the earlier log ended, passing over the first upload's login. It
    // therefore also covers the upload of the missing local file, which must fail before it logs
    // in.
    EXPECT_EQ(Server->FtpLog().find("PASS secret", log.size()), std::string::npos);
}

TEST(Sha256, OfAFileAndOfNoFile) {
    // The process id keeps test runs in parallel from sharing the file.
    const std::string path = "/tmp/tarvo-sha-" + std::to_string(::getpid());
    std::ofstream(path) << "abc";
    EXPECT_EQ(Sha256OfFile(path), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    fs::remove(path);
    // A missing file gives an empty string, not the digest of empty data.
    EXPECT_EQ(Sha256OfFile(path), "");
}

} // namespace
} // namespace tarvo
