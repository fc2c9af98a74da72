// The web-service client, add-on packages and the add-on manager, against a
// service of the tests' own (Python on loopback, HTTPS with a certificate
// made for the run): release notes, connection check, categories and
// description files, ZIP unpacking that stays inside its folder, downloads
// checked, staged, enabled and removed, uploads, the manager without a
// service, and the window drawn offscreen.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "AppTestSupport.h"
#include "BrowserTestSupport.h"
#include "RackContainerTestSupport.h"
#include "WebServerTestSupport.h"
#include "app/browser/uAddonElement.h"
#include "app/browser/uAddonInstall.h"
#include "app/browser/uAddonsCategory.h"
#include "app/browser/uAddonsManager.h"
#include "app/browser/uBrowserPanel.h"
#include "app/browser/uBrowserPanels.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/mainform/uServerAPI.h"
#include "app/uStartupServices.h"
#include "audio/files/uAudioFile.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uEnabledAddons.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uControlVisuals.h"
#include "core/base/uPolicies.h"
#include "core/base/uWebServicePolicy.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "engine/usermodules/uUserModuleFiles.h"
#include "platform/net/uSha256.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// The add-on endpoints over files of "service/", the list overridable by a
// file "listing", the tokens received written to "tokens".
const char* ServiceSource = R"PY(
import email, email.policy
store = os.path.join(root, "service")
os.makedirs(store, exist_ok=True)
state = {"time": 1}
def parse_form(self, body):
    msg = email.message_from_bytes(b"Content-Type: " + self.headers["Content-Type"].encode() + b"\r\n\r\n" + body,
                                   policy=email.policy.HTTP)
    out = {}
    for part in msg.iter_parts():
        out[part.get_param("name", header="content-disposition")] = (part.get_filename(), part.get_payload(decode=True))
    return out
def text(name):
    p = os.path.join(root, name)
    return open(p, "rb").read() if os.path.exists(p) else None
plain_get = Handler.do_GET
def do_GET(self):
    u = urllib.parse.urlparse(self.path)
    if u.path == "/api/getaddonsfiletime.php": return self.send(200, str(state["time"]).encode())
    if u.path == "/api/getaddonslist.php":
        l = text("listing")
        return self.send(200, l if l is not None else "\n".join(sorted(os.listdir(store))).encode())
    if u.path == "/api/getipaddress.php": return self.send(200, b"203.0.113.7\nsecond line")
    if u.path == "/api/getreleasenote.php":
        open(os.path.join(root, "asked"), "w").write(u.query)
        return self.send(200, text("releasenote") or b"")
    if u.path == "/api/getmanualindex.php": return self.send(200, text("index") or b"")
    if u.path == "/api/sendcloudmail.php":
        open(os.path.join(root, "mailed"), "w").write(u.query)
        return self.send(200, b"whatever")
    if u.path.endswith("/storeipaddress.php"):
        open(os.path.join(root, "stored"), "w").write(u.query)
        return self.send(200, b"ok")
    return plain_get(self)
Handler.do_GET = do_GET
def handle_post(self, body):
    u = urllib.parse.urlparse(self.path)
    f = parse_form(self, body)
    open(os.path.join(root, "tokens"), "a").write(f.get("token", (None, b"-"))[1].decode() + "\n")
    if u.path == "/api/getaddonfile.php":
        p = os.path.join(store, os.path.basename(f["file"][1].decode()))
        return self.send(200, open(p, "rb").read() if os.path.isfile(p) else b"")
    if u.path == "/api/uploadaddon.php":
        name, data = f["file"]
        open(os.path.join(store, os.path.basename(name)), "wb").write(data)
        state["time"] += 1
        return self.send(200, b"")
    if u.path == "/api/uploadcloud.php":
        name, data = f["file"]
        open(os.path.join(store, "cloud-" + os.path.basename(name)), "wb").write(data)
        return self.send(200, text("cloudanswer") or b"")
    if u.path == "/api/deleteaddon.php":
        for k in ("description", "file", "image"):
            p = os.path.join(store, os.path.basename(f[k][1].decode()))
            if os.path.isfile(p): os.remove(p)
        state["time"] += 1
        return self.send(200, b"deleted")
    return self.send(404, b"")
Handler.handle_post = handle_post
)PY";

// Writes a ZIP: arguments path, then name=content pairs; a name starting
// "link:" is a symbolic link to its content.
const char* ZipSource = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for pair in sys.argv[2:]:
        name, _, content = pair.partition("=")
        if name.startswith("link:"):
            i = zipfile.ZipInfo(name[5:]); i.external_attr = (0o120777 << 16); i.create_system = 3
            z.writestr(i, content)
        else:
            z.writestr(name, content)
)PY";

// Hands the path and the name=content pairs to the Python script as its arguments. The script
// splits each pair at the first "=", so "empty/=" becomes a folder entry and content may itself
// contain "=". False means the script could not be run to a good end, so callers assert on it.
bool MakeZip(const std::string& APath, const std::vector<std::string>& AEntries) {
    std::vector<std::string> args{APath};
    args.insert(args.end(), AEntries.begin(), AEntries.end());
    return test::TWebServer::RunPython(ZipSource, args);
}

// Reads raw bytes, so line ends and a byte order mark survive. A missing file gives an empty
// string, which means a comparison with "" cannot tell a missing file from an empty one; tests
// that care use fs::exists.
std::string ReadAll(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A TCP listener on loopback that counts every connection made to it: each
// is accepted and closed at once, so a client fails fast instead of waiting.
class TConnectionCounter {
  public:
    // If any socket call fails, the constructor returns early with FPort still 0 and no thread
    // started, so a test must check Port() before it relies on the count.
    TConnectionCounter() {
        // Non-blocking, because AcceptWaiting loops until accept has nothing left; on a blocking
        // socket that last accept would hang the caller.
        FSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        // The address still has port 0 here, so bind lets the system pick a free port, and
        // getsockname reads the chosen number back into the same structure.
        if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&a), n) != 0 ||
            listen(FSocket, 64) != 0 || getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] {
            // The 20 ms poll limit bounds how long the destructor waits, since the stop flag is
            // looked at only between polls.
            while (!FStop) {
                pollfd p{FSocket, POLLIN, 0};
                if (poll(&p, 1, 20) > 0) AcceptWaiting();
            }
        });
    }
    // The order matters: raise the flag, join the thread, then close. Closing first would leave
    // the thread polling a descriptor number the system may already have given to something else.
    ~TConnectionCounter() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        if (FSocket >= 0) close(FSocket);
    }
    int Port() const { return FPort; }
    // Every connection so far, those still waiting to be accepted too (a
    // client's connect returns once the handshake is done).
    int Count() {
        // Accepting here, and not only in the thread, makes the count current at the moment of the
        // question instead of up to one poll behind.
        AcceptWaiting();
        return FCount;
    }

  private:
    // Runs both in the polling thread and in the thread that calls Count(), which is why the
    // counter is atomic. Whichever comes second to a waiting connection gets -1 and leaves, so one
    // connection is counted once.
    void AcceptWaiting() {
        for (;;) {
            const int c = accept(FSocket, nullptr, nullptr);
            if (c < 0) return;
            ++FCount;
            close(c);
        }
    }
    // Negative means no socket was opened, and the destructor then has nothing to close.
    int FSocket = -1;
    int FPort = 0;
    std::atomic<int> FCount{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Every file below ARoot, relative.
std::set<std::string> FilesBelow(const std::string& ARoot) {
    // A set, so that two snapshots can be compared by name whatever order the folder is walked in.
    // Folders themselves are not recorded.
    std::set<std::string> out;
    std::error_code ec;
    // With the error code, a root that does not exist gives the end iterator at once and therefore
    // an empty set, not an exception.
    for (auto it = fs::recursive_directory_iterator(ARoot, ec); it != fs::recursive_directory_iterator();
         ++it)
        if (it->is_regular_file()) out.insert(fs::relative(it->path(), ARoot).string());
    return out;
}

// One service for the whole run, ended with the test program.
test::TWebServer* AddonService() {
    // Made at the first call and shared by the tests after it. The service's files and its time
    // counter therefore outlive a single test, and UseTestService has to clear what would disturb
    // the next one.
    static std::unique_ptr<test::TWebServer> s = std::make_unique<test::TWebServer>(ServiceSource);
    return s.get();
}

// Points the web-service settings at the test service.
void UseTestService() {
    // Base address and certificate file belong together: the certificate is made for this run, so
    // a client that checks certificates can accept it only through this file.
    WebServicePolicy.WebServiceAddress = AddonService()->Https("");
    WebServicePolicy.WebServiceCertificates = AddonService()->CaFile();
    // The service writes the token of each form it receives to "tokens", and tests compare those
    // lines with this value.
    WebServicePolicy.WebServiceToken = "T0K";
    WebServicePolicy.AddonUserName = "alice";
    NetworkPolicy.IsConnectedToInternet = LongBoolTrue;
    // The service's counter starts at 1 and only grows, also across tests, so 0 differs from every
    // time it can answer.
    TarvoSettings.AddonFileTime = 0;
    // A fixed program version keeps the release note and compatibility tests independent of the
    // real one.
    TarvoSettings.TarvoVersion = "6.0.240701";
    std::error_code ec;
    // The folder is emptied and made again at once, because the service lists it on each request
    // for the add-ons list. Answer files such as "releasenote", "index" and "cloudanswer" are not
    // touched here; a test that depends on one writes or removes it itself.
    fs::remove_all(AddonService()->Root + "/service", ec);
    fs::create_directories(AddonService()->Root + "/service");
    fs::remove(AddonService()->Root + "/listing", ec);
    // The service appends to this file, so without the removal the tokens of earlier tests would
    // be read as this test's own.
    fs::remove(AddonService()->Root + "/tokens", ec);
}

// An add-on on the service: package, description (its checksum right unless
// ASum is given) and picture.
void Offer(const std::string& AStem, const std::string& AName, const std::string& AShortName,
           int32_t ACategory, const std::string& APackage, const std::string& ASum = "",
           const std::string& ABy = "bob") {
    const std::string service = AddonService()->Root + "/service/";
    // The name on the service is the stem plus the lower-case extension: stem "S" with "Pack.ZIP"
    // gives "S.zip". The name as the contributor knows it goes into the description separately.
    const std::string ext = LowerCaseASCII(uFileGetExt(AShortName));
    // A fatal assertion in a helper leaves only the helper. The calling test runs on and fails
    // again where it misses the add-on.
    ASSERT_TRUE(fs::exists(APackage)) << APackage;
    fs::copy_file(APackage, service + AStem + "." + ext, fs::copy_options::overwrite_existing);
    TAddonElement a;
    a.name = AName;
    a.by = ABy;
    a.category = ACategory;
    // Converted because the description is stored as one value of an ini-style file, where a raw
    // line break would end the value.
    a.description = DescriptionToCommaText("first line\nsecond, with a comma");
    a.originalShortFileName = AShortName;
    a.originalLongFileName = AShortName;
    a.serverAddonFileName = AStem + "." + ext;
    a.tarvoVersion = "6.0.240701";
    a.sha256 = ASum.empty() ? Sha256OfFile(APackage) : ASum;
    // Description, package and picture share one stem, which is what ties the three files together
    // in the service's list.
    ASSERT_TRUE(SaveAddonFile(service + AStem + ".addon-description", a));
    TUiBitmap pic(8, 8);
    ASSERT_TRUE(pic.SaveToFile(service + AStem + ".png"));
}

// The common setting of the manager and client tests: a temporary program folder, settings
// pointing at the test service, and a responder that answers dialogs. The settings are
// process-wide, so whatever SetUp changes has to be put back in TearDown or it leaks into the next
// test.
class AddonsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Server = AddonService();
        // Asked first, so that a machine without a working Python service fails with this message
        // and not with a string of odd results.
        ASSERT_TRUE(Server->Running()) << "the Python test service did not start";
        test::EnsureHeadlessApplication();
        InstallControlVisuals();
        ASSERT_TRUE(Folder.Make());
        // Program and temporary paths both lie below the test's folder, so what an add-on installs
        // lands there and goes with it. Tests also tell installed files by their "bundle/" prefix.
        TarvoSettings.ApplicationPath = Folder.Root + "/bundle";
        TarvoSettings.TempPath = Folder.Root + "/tmp/";
        fs::create_directories(TarvoSettings.ApplicationPath + "/Contents/Config");
        // Has to come before UseTestService, which overwrites these same settings.
        Saved = WebServicePolicy;
        SavedVersion = TarvoSettings.TarvoVersion;
        UseTestService();
        // Dialogs get a default answer and their text is kept, so a test never waits for a person
        // and can check what would have been said.
        UiDialogs::SetResponder([this](const TDialogRequest& R) {
            Asked.push_back(R.Text);
            return TDialogAnswer{};
        });
    }
    void TearDown() override {
        // The responder holds a pointer to this fixture, so it must go before the fixture does.
        UiDialogs::SetResponder(nullptr);
        // The manager is one shared object made on request. Freeing it gives the next test a new
        // one without this test's list, filter or status text.
        FreeAddonsUploaderForm();
        WebServicePolicy = Saved;
        // These switches go back to fixed values and not to saved ones; both ways of forbidding
        // internet fetches must be off again for the next test.
        NetworkPolicy.IsConnectedToInternet = 0;
        ExpertPolicy.DisableInternet = 0;
        KioskPolicy.ModeNoInternet = 0;
        TarvoSettings.AddonFileTime = 0;
        TarvoSettings.TarvoVersion = SavedVersion;
        RemoveControlVisuals();
        Folder.Remove();
    }
    std::string Service(const std::string& AName) const { return Server->Root + "/service/" + AName; }
    // The check here is not fatal, since a fatal one cannot be used in a function that returns a
    // value. Tests therefore assert on the pointer themselves before using it.
    TAddonsUploaderForm* Manager() {
        TAddonsUploaderForm* m = AddonsUploaderForm();
        EXPECT_NE(m, nullptr);
        return m;
    }
    // Gives a position in the full list, not a row of the list box, so an active filter does not
    // change it. An unknown name gives -1.
    int32_t IndexOf(TAddonsUploaderForm* M, const std::string& AName) {
        for (size_t i = 0; i < M->FAddonsList.size(); ++i)
            if (M->FAddonsList[i].name == AName) return int32_t(i);
        return -1;
    }

    // Not owned: it points at the service shared by the whole run.
    test::TWebServer* Server = nullptr;
    test::TAppFolder Folder;
    TWebServicePolicy Saved;
    std::string SavedVersion;
    std::vector<std::string> Asked;
};

// ---- the web-service client ---------------------------------------------------------------

TEST(ServerAPI, VersionsCompareAsIntegers) {
    // The dots drop out and the digits are read as one number, so 6.0.240701 becomes 60240701, and
    // a suffix such as "-beta" is ignored. Text without a number gives 0, and so does
    // 99.99.99999999, whose twelve digits do not fit into 32 bits.
    struct {
        const char* Text;
        int32_t Value;
    } cases[] = {{"6.0.240701", 60240701}, {"6.0.240701-beta", 60240701}, {"", 0}, {"beta", 0},
                 {"99.99.99999999", 0},    {"4.0.200106", 40200106}};
    for (const auto& c : cases)
        EXPECT_EQ(VersionToInteger(c.Text), c.Value) << c.Text;
}

TEST_F(AddonsTest, TheReleaseNoteTellsANewerVersionOnly) {
    // The answer is a product line, a version line and then the note. The product matches in any
    // letter case, and "*" matches on either line. The running version is 6.0.240701, so
    // 7.0.250101 counts as newer and the same number does not. A newer version without note text
    // also reads as up to date.
    struct {
        const char* Answer;
        std::string Expected;
    } cases[] = {
        {"Tarvo\n7.0.250101\nnew things\nmore", "new things\nmore"},
        {"TARVO\n*\nalways", "always"},
        {"*\n6.0.240701\nsame", "caption_up_to_date"},
        {"Other\n7.0.250101\nnot ours", "caption_up_to_date"},
        {"Tarvo\n7.0.250101", "caption_up_to_date"},
        {"", "warning_cant_get_info_version"},
    };
    for (const auto& c : cases) {
        std::ofstream(Server->Root + "/releasenote") << c.Answer;
        // An expected value containing an underscore is a translation key and is looked up; the
        // literal notes in the table contain none.
        EXPECT_EQ(GetReleaseNote(),
                  c.Expected.find('_') != std::string::npos ? Translate(c.Expected) : c.Expected)
            << c.Answer;
    }
    // The service rewrites this file at each request, so it holds the query of the last one.
    EXPECT_EQ(ReadAll(Server->Root + "/asked"), "version=" + TarvoSettings.ApplicationDisplayShortName);
    NetworkPolicy.IsConnectedToInternet = 0;
    EXPECT_EQ(GetReleaseNote(), Translate("warning_no_access_to_internet"));
    // Still not connected here, yet the answer is now empty: the switch that forbids internet
    // takes precedence over the missing connection.
    ExpertPolicy.DisableInternet = LongBoolTrue;
    EXPECT_EQ(GetReleaseNote(), "");
}

TEST_F(AddonsTest, TheStartsInternetWorkerFetchesTheReleaseNoteOffTheMainThread) {
    TMainFormPanelFactories f;
    InstallBrowserPanels(f);
    ASSERT_TRUE(f.InternetWorker);
    std::ofstream(Server->Root + "/releasenote") << "Tarvo\n*\nfrom the service";
    // Kept by hand because the fixture does not restore this setting.
    const std::string saved = TarvoSettings.CurrentVersionInfo;
    TarvoSettings.CurrentVersionInfo.clear();
    {
        // The returned pointer keeps the worker alive while the test waits; it is released at the
        // end of the block, before the settings change for the next part.
        std::shared_ptr<void> worker = f.InternetWorker();
        ASSERT_TRUE(worker);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Messages have to be handled while waiting, so that a result handed to the main thread
        // can arrive. The 20 seconds only bound a failure; normally the loop ends as soon as the
        // text is there.
        while (TarvoSettings.CurrentVersionInfo.empty() && std::chrono::steady_clock::now() < end)
            ProcessMessages();
    }
    EXPECT_EQ(TarvoSettings.CurrentVersionInfo, "from the service");
    // Not connected: the note says so and nothing is asked of the service.
    NetworkPolicy.IsConnectedToInternet = 0;
    // The first worker's request left this file behind. Only after removing it does its absence
    // below show that nothing was asked.
    std::filesystem::remove(Server->Root + "/asked");
    {
        std::shared_ptr<void> worker = f.InternetWorker();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The text is not empty this time, so the loop waits for it to change from the first
        // worker's result.
        while (TarvoSettings.CurrentVersionInfo == "from the service" &&
               std::chrono::steady_clock::now() < end)
            ProcessMessages();
    }
    EXPECT_EQ(TarvoSettings.CurrentVersionInfo, Translate("warning_no_access_to_internet"));
    EXPECT_FALSE(std::filesystem::exists(Server->Root + "/asked"));
    // The "nointernet" kiosk mode: no worker at all.
    KioskPolicy.ModeNoInternet = LongBoolTrue;
    // The factory itself is still set but gives an empty pointer, so callers have to check the
    // result and not only the factory.
    EXPECT_FALSE(f.InternetWorker());
    KioskPolicy.ModeNoInternet = 0;
    TarvoSettings.CurrentVersionInfo = saved;
}

TEST_F(AddonsTest, TheConnectionCheckKeepsTheFirstLineAndRegistersEscaped) {
    // Remote server and ID are not among the settings the fixture saves, so this test restores
    // them at its end.
    const std::string savedServer = NetworkPolicy.InternetRemoteServer,
                      savedId = NetworkPolicy.InternetRemoteID;
    // With or without a trailing slash the address comes out with exactly one slash before the
    // script name.
    NetworkPolicy.InternetRemoteServer = Server->Https("/remote");
    EXPECT_EQ(GetStoreIPAddressURL(), Server->Https("/remote/storeipaddress.php"));
    NetworkPolicy.InternetRemoteServer = Server->Https("/remote/");
    EXPECT_EQ(GetStoreIPAddressURL(), Server->Https("/remote/storeipaddress.php"));
    // An ID with "&" and "=" would add a parameter of its own if it went into the query unescaped;
    // as %26 and %3D it stays one value.
    NetworkPolicy.InternetRemoteID = "AB&admin=1";
    // Starts as not connected, so that the check alone can turn the flag on.
    NetworkPolicy.IsConnectedToInternet = 0;
    CheckInternetConnection();
    EXPECT_TRUE(NetworkPolicy.IsConnectedToInternet.IsOn());
    // The service answers two lines, and only the first is taken as the address.
    EXPECT_EQ(NetworkPolicy.InternetIPAddress, "203.0.113.7");
    // Position 0 asks only that the query begins this way; more parameters may follow.
    EXPECT_EQ(ReadAll(Server->Root + "/stored").find("id=AB%26admin%3D1&ip=203.0.113.7"), 0u);

    // Switched off: no request, not connected.
    ExpertPolicy.DisableInternet = LongBoolTrue;
    fs::remove(Server->Root + "/stored");
    CheckInternetConnection();
    EXPECT_FALSE(NetworkPolicy.IsConnectedToInternet.IsOn());
    EXPECT_FALSE(fs::exists(Server->Root + "/stored"));
    // Fetches off: no request at all; on but not connected, only a request
    // that needs no connection (the check's own) is sent.
    EXPECT_EQ(GetUrlFile(Server->Https("/text"), 1000, "x", true, false), "");
    ExpertPolicy.DisableInternet = 0;
    // The check above left the connection flag off. The last argument says whether the request
    // needs that flag: with true nothing is fetched, with false on the next line the same address
    // answers.
    EXPECT_EQ(GetUrlFile(Server->Https("/text"), 1000, "x", true, true), "");
    EXPECT_EQ(GetUrlFile(Server->Https("/text"), 1000, "x", true, false), "hello world");
    NetworkPolicy.InternetRemoteServer = savedServer;
    NetworkPolicy.InternetRemoteID = savedId;
}

// With internet fetches off nothing reaches the network: not the manager's
// list, the connection check, a download, an upload or a deletion, nor the
// cloud, the mail or the release note; the window says why. Each setting that
// forbids fetches is tried with a connection thought still up from before.
TEST_F(AddonsTest, WithFetchesOffTheManagerTouchesNoNetworkAndSaysSo) {
    const std::string note = Folder.Root + "/n.txt";
    std::ofstream(note) << "n";
    Offer("2024-03-01-00-00-00-ffffffff", "Kept", "n.txt", 0, note);
    TAddonsUploaderForm* m = Manager();
    ASSERT_NE(m, nullptr);
    // While the real test service still answers, one add-on is downloaded, so that there is
    // something on this computer to list once fetches are off.
    m->doPopulateAddonsList();
    ASSERT_TRUE(m->DownloadAddon(IndexOf(m, "Kept")));
    // A copy and not a reference, because the manager's list is filled again below and a reference
    // into it would dangle.
    const TAddonElement kept = m->FAddonsList[size_t(IndexOf(m, "Kept"))];
    TUiBitmap(8, 8).SaveToFile(Folder.Root + "/p.png");
    // The fields are complete and valid, so the refusal further down comes from the forbidden
    // fetch and not from a field check.
    TAddonUploadFields upload;
    upload.Name = "New";
    upload.Description = "d";
    upload.ChosenFile = note;
    upload.PictureFile = Folder.Root + "/p.png";
    upload.CategoryIndex = 0;

    TConnectionCounter counter;
    ASSERT_GT(counter.Port(), 0);
    // The counter speaks no TLS, so an HTTPS request to it always fails; the attempt is counted
    // all the same, and the attempt is what matters here.
    const std::string service = "https://127.0.0.1:" + std::to_string(counter.Port());
    const std::string savedRemote = NetworkPolicy.InternetRemoteServer;
    NetworkPolicy.InternetRemoteServer = service + "/remote/";
    struct {
        const char* Name;
        TSharedBool32* Setting;
    } settings[] = {{"disable internet connection", &ExpertPolicy.DisableInternet},
                    {"the nointernet kiosk mode", &KioskPolicy.ModeNoInternet}};
    for (const auto& c : settings) {
        SCOPED_TRACE(c.Name);
        *c.Setting = LongBoolTrue;
        WebServicePolicy.WebServiceAddress = service;
        // Set again in each round, because the connection check further down turns it off.
        NetworkPolicy.IsConnectedToInternet = LongBoolTrue;
        // Fills the list again from what is on this computer, which also drops the extra entry the
        // previous round added.
        m->ShowIfConnected();
        EXPECT_EQ(m->StatusText, InternetFetchesOffText);
        EXPECT_FALSE(m->ServiceReachable);
        ASSERT_EQ(m->FAddonsList.size(), 1u) << "what is on this computer is still listed";
        EXPECT_FALSE(m->CreateNewBtn->GetVisible());
        EXPECT_FALSE(m->GetAllBtn->GetVisible());
        m->FillAddonForm(0);
        EXPECT_FALSE(m->GetBtn->GetVisible());
        EXPECT_TRUE(m->RemoveBtn->GetVisible()) << "a downloaded add-on can still be removed";
        // Adds an entry that looks like one offered earlier by the service, at index 1 behind the
        // downloaded one, so that the download has something to refuse.
        m->FAddonsList.push_back(kept);
        m->FAddonsList.back().name = "Offered before";
        EXPECT_FALSE(m->DownloadAddon(1));
        EXPECT_EQ(m->StatusText, std::string("Error downloading add-on: ") + InternetFetchesOffText);
        EXPECT_FALSE(m->UploadAddonFields(upload));
        EXPECT_EQ(m->ServerDeleteAddon("a", "b", "c"), std::string("error: ") + InternetFetchesOffText);
        CheckInternetConnection();
        // The flag was on at the start of the round, so the check does more than skip its request:
        // it marks the program as not connected.
        EXPECT_FALSE(NetworkPolicy.IsConnectedToInternet.IsOn());
        EXPECT_EQ(GetReleaseNote(), "");
        EXPECT_FALSE(ServerUploadCloudFiles(note));
        ServerSendCloudMail("a@b.invalid", "n.txt");
        EXPECT_EQ(GetUrlFile(service + "/text", 1000, "x", true, false), "");
        // Read after all the calls of the round, so a single connection by any of them fails it.
        EXPECT_EQ(counter.Count(), 0) << "a connection was made to the web service";
        *c.Setting = 0;
    }
    // The same calls with fetches on do reach it: the counter sees them.
    NetworkPolicy.IsConnectedToInternet = LongBoolTrue;
    // The counter closes the connection at once, hence the empty answer. This is the counterpart
    // to the zero counts above: it shows that the counter would have seen a request.
    EXPECT_EQ(GetUrlFile(service + "/text", 1000, "x", true, true), "");
    EXPECT_GT(counter.Count(), 0);
    NetworkPolicy.InternetRemoteServer = savedRemote;
}

TEST_F(AddonsTest, AnEmptyIndexAnswerKeepsTheOldIndexFile) {
    const std::string file = TarvoSettings.ApplicationPath + "/Contents/Resources/Help/online-index.html";
    std::ofstream(Server->Root + "/index") << "<html>index</html>";
    DownloadIndexFile(true);
    EXPECT_EQ(ReadAll(file), "<html>index</html>");
    // Without this file the service still answers with status 200 but an empty body, so a
    // successful request alone is no reason to overwrite the old index.
    fs::remove(Server->Root + "/index");
    DownloadIndexFile(true);
    EXPECT_EQ(ReadAll(file), "<html>index</html>");
}

TEST_F(AddonsTest, CloudUploadsSendTheFileAndMailsSendHexadecimalTexts) {
    // The space in the name checks that it travels unchanged through the upload form.
    const std::string file = Folder.Root + "/take 1.wav";
    std::ofstream(file) << "RIFF";
    // Success is an empty answer from the service, which is what it gives while no "cloudanswer"
    // file exists.
    EXPECT_TRUE(ServerUploadCloudFiles(file));
    EXPECT_EQ(ReadAll(Service("cloud-take 1.wav")), "RIFF");
    std::ofstream(Server->Root + "/cloudanswer") << "quota exceeded";
    EXPECT_FALSE(ServerUploadCloudFiles(file)) << "any answer text is an error";
    fs::remove(Server->Root + "/cloudanswer");
    EXPECT_FALSE(ServerUploadCloudFiles(Folder.Root + "/missing.wav"));
    // Two lines for three calls: the accepted and the refused upload each sent a token, while the
    // missing file was noticed before any request.
    EXPECT_EQ(ReadAll(Server->Root + "/tokens"), "T0K\nT0K\n") << "the missing file sent nothing";

    ServerSendCloudMail(" a@b.c ", "take 1.wav");
    EXPECT_EQ(ReadAll(Server->Root + "/mailed"), "file=74616B6520312E776176&mail=6140622E63");
}

// The program's recorder and cloud services go to the web service of the
// setup; without one ("web service address" empty or the factory's
// placeholder) the window says so and nothing is converted or sent.
TEST_F(AddonsTest, ARecordingGoesToTheWebServiceAndWithoutOneTheWindowSaysSo) {
    // A copy of the whole service table, since installing the start-up services replaces entries
    // that other tests share; it is put back at the end.
    const TAudioFileServices saved = AudioFileServices();
    InstallStartupServices();
    TAudioFileServices& a = AudioFileServices();
    ASSERT_TRUE(a.CloudRefused && a.UploadCloudFile && a.SendCloudMail);
    // An empty text means there is no reason to refuse, so recordings may be sent.
    EXPECT_EQ(a.CloudRefused(), "");
    const std::string file = Folder.Root + "/take 2.mp3";
    std::ofstream(file) << "ID3";
    a.UploadCloudFile(file);
    EXPECT_EQ(ReadAll(Service("cloud-take 2.mp3")), "ID3");
    a.SendCloudMail("a@b.c", "take 2.mp3");
    EXPECT_EQ(ReadAll(Server->Root + "/mailed"), "file=74616B6520322E6D7033&mail=6140622E63");

    // A host that is or ends in "invalid" counts as no service, in any letter case and with a
    // trailing slash. Plain HTTP and a port are accepted.
    const struct {
        const char* Address;
        bool Set;
    } addresses[] = {{"", false},
                     {"https://www.tarvo.invalid", false},
                     {"https://INVALID/", false},
                     {"https://service.example.org/api", true},
                     {"http://127.0.0.1:8080", true}};
    for (const auto& c : addresses) {
        WebServicePolicy.WebServiceAddress = c.Address;
        EXPECT_EQ(WebServiceSet(), c.Set) << c.Address;
    }
    WebServicePolicy.WebServiceAddress = "https://www.tarvo.invalid";
    // The first half of the test left this file, so it has to go before its absence can prove
    // anything.
    fs::remove(Server->Root + "/mailed");
    Asked.clear();
    TuAudioFile rec(nullptr, twmMono);
    // The recording really exists, so the refusal comes from the missing web service and not from
    // a missing file.
    rec.FileName = Folder.Root + "/take 3.wav";
    std::ofstream(rec.FileName) << "RIFF";
    rec.SendByEMail("a@b.c");
    ASSERT_EQ(Asked.size(), 1u) << "the person is told once";
    EXPECT_EQ(Asked[0], NoWebServiceText);
    EXPECT_FALSE(fs::exists(Server->Root + "/mailed")) << "nothing is sent";
    AudioFileServices() = saved;
}

// ---- packages and categories --------------------------------------------------------------

TEST(AddonsCategory, TheTableAnswersByIdIndexAndName) {
    // An id that is not in the table gets the name of id 0, so a description with an unknown
    // category still has something to show.
    EXPECT_EQ(CategoryName(0), "Other");
    EXPECT_EQ(CategoryName(999), "Other");
    EXPECT_EQ(CategoryName(30), "Audio Granular");
    // Ids and positions are different numbers: id 0 stands last, at position 35 of 36, and id 35
    // stands at position 23. Descriptions store the id, while the upload form holds the position.
    EXPECT_EQ(CategoryIndexOfId(0), 35);
    EXPECT_EQ(CategoryIndexOfId(35), 23);
    EXPECT_EQ(CategoryIndexOfId(77), -1);
    // Positions run from 0 to 35; one outside gives -1, a value that is also no valid id.
    EXPECT_EQ(CategoryIdAt(36), -1);
    EXPECT_EQ(CategoryIdAt(-1), -1);
    EXPECT_EQ(CategoryIdAt(5), 30);
    // Names are compared exactly, so a different letter case finds nothing.
    EXPECT_EQ(CategoryIdOfName("Audio FX"), 2);
    EXPECT_EQ(CategoryIdOfName("audio fx"), -1);
    const std::string all = GetCategoriesCommaText();
    EXPECT_EQ(all.rfind("\"Modular Rack\",\"Audio FX\",", 0), 0u);
    // Names with blanks are quoted in the list, so splitting it must give back all 36 and not
    // their single words.
    EXPECT_EQ(SplitCommaText(all, true).size(), 36u);
    std::set<int32_t> ids;
    for (const TAddonCategory& c : AddonsCategories)
        ids.insert(c.Id);
    EXPECT_EQ(ids.size(), 36u) << "ids are unique";
}

TEST_F(AddonsTest, ADescriptionFileSurvivesWritingAndReading) {
    const std::string file = Folder.Root + "/a.addon-description";
    TAddonElement a;
    a.name = "Pads";
    a.by = "Alice";
    // Holds what could break a one-line comma text: a comma, quotes, line breaks and leading
    // blanks.
    a.description = DescriptionToCommaText("one, two\nsay \"hi\"\n  indented");
    a.category = 34;
    a.platformMacOSARM = true;
    a.platformLinux = true;
    a.originalShortFileName = "Pads.zip";
    a.serverAddonFileName = "s.zip";
    a.date = "2024-01-02";
    a.version = "2.0";
    a.tarvoVersion = "6.0.240701";
    a.Rank = 3;
    a.sha256 = "ab";
    ASSERT_TRUE(SaveAddonFile(file, a));
    // The file may start with a UTF-8 byte order mark or without one; either way [VERSION] must be
    // its first section.
    EXPECT_EQ(ReadAll(file).rfind("\xEF\xBB\xBF[VERSION]", 0) == 0 ||
                  ReadAll(file).rfind("[VERSION]", 0) == 0,
              true);
    TAddonElement b;
    ASSERT_TRUE(LoadAddonFile(file, b));
    EXPECT_EQ(b.name, "Pads");
    // Written as "Alice" and read as "alice": contributor names end up in lower case.
    EXPECT_EQ(b.by, "alice");
    EXPECT_EQ(CommaTextToDescription(b.description), "one, two\nsay \"hi\"\n  indented");
    EXPECT_EQ(b.descriptionVersion, 20);
    EXPECT_FALSE(b.platformWinx64);
    EXPECT_TRUE(b.platformMacOSARM);
    EXPECT_TRUE(b.platformLinux) << "this program's own platform is kept";
    EXPECT_EQ(b.Rank, 3);
    EXPECT_EQ(b.sha256, "ab");
    // The add-on's version equals the running one, 6.0.240701, and that is still compatible; one
    // higher in the last digit, as set next, is not.
    EXPECT_TRUE(AddonCompatible(b));
    b.tarvoVersion = "6.0.240702";
    EXPECT_FALSE(AddonCompatible(b));

    // A legacy file: the platform code decides; missing keys take their defaults.
    std::ofstream(file) << "[description]\nname=Old\ndescription version=10\nplatform=2\nplatform winx64=1\n"
                           "original file short=/home/u/Old.zip\n";
    TAddonElement c;
    ASSERT_TRUE(LoadAddonFile(file, c));
    // The file says winx64=1, but at description version 10 the code platform=2 wins over the
    // separate keys.
    EXPECT_FALSE(c.platformWinx64);
    EXPECT_TRUE(c.platformMacOSx64 && c.platformMacOSARM);
    EXPECT_FALSE(c.platformLinux) << "a macOS-only legacy code";
    // The folders of the contributor's computer are cut off and only the file name stays.
    EXPECT_EQ(c.originalShortFileName, "Old.zip");
    EXPECT_EQ(c.date, "2019-11-20");
    EXPECT_EQ(c.version, "1.0");
    EXPECT_EQ(c.tarvoVersion, "4.0.200106");
    // Compatible although platformLinux is false for this element: the default version 4.0.200106
    // is older than the running one, and that decides here.
    EXPECT_TRUE(AddonCompatible(c));
    // The legacy code for every platform takes this one in; a newer file without the key does not.
    std::ofstream(file) << "[description]\nname=Old\ndescription version=10\nplatform=0\n";
    TAddonElement d;
    ASSERT_TRUE(LoadAddonFile(file, d));
    EXPECT_TRUE(d.platformLinux && d.platformWinx64);
    std::ofstream(file) << "[description]\nname=New\ndescription version=20\nplatform winx64=1\n";
    TAddonElement e;
    ASSERT_TRUE(LoadAddonFile(file, e));
    // From description version 20 on, each platform has its own key and a missing one means not
    // supported; no platform code fills the gap.
    EXPECT_FALSE(e.platformLinux);
}

TEST(AddonNames, ServerNamesBecomeBareFileNames) {
    // What follows the last slash or backslash is kept, and control characters such as a line
    // break are dropped. A name that leaves nothing, or only "." or "..", becomes empty, which
    // callers have to treat as no name.
    struct {
        const char* Name;
        const char* Safe;
    } cases[] = {{"a.zip", "a.zip"},
                 {"../../a.zip", "a.zip"},
                 {"..\\x\\b.png", "b.png"},
                 {"..", ""},
                 {"dir/", ""},
                 {"a\nb", "ab"},
                 {".", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SafeAddonFileName(c.Name), c.Safe) << c.Name;
}

TEST_F(AddonsTest, AnArchiveUnpacksOnlyInsideItsFolder) {
    // The target lies one level below "out", so an entry with one ".." too many would land in
    // "out", where the loop below looks for it.
    const std::string zip = Folder.Root + "/t.zip", target = Folder.Root + "/out/unpacked";
    ASSERT_TRUE(MakeZip(zip, {"top/a.txt=alpha", "top/sub/b.txt=beta", "empty/="}));
    std::string error;
    ASSERT_TRUE(UnzipInside(zip, target, {}, error)) << error;
    EXPECT_EQ(ReadAll(target + "/top/sub/b.txt"), "beta");
    EXPECT_TRUE(fs::is_directory(target + "/empty"));

    // Each archive breaks one rule. For "too large", 5000 characters exceed the 4096 in the second
    // limit; repeated characters compress to very little, so it is the unpacked size that counts.
    // For "too many", three entries meet a limit of two.
    struct {
        const char* What;
        std::vector<std::string> Entries;
        TZipLimits Limits;
    } refused[] = {
        {"parent", {"ok.txt=1", "../outside.txt=evil"}, {}},
        {"deeper parent", {"a/../../outside.txt=evil"}, {}},
        {"absolute", {"/tmp/outside.txt=evil"}, {}},
        {"drive", {"C:/outside.txt=evil"}, {}},
        {"backslashes", {"..\\outside.txt=evil"}, {}},
        {"link", {"link:l=/etc", "ok.txt=1"}, {}},
        {"too large", {"big.txt=" + std::string(5000, 'x')}, {20000, 4096, 1 << 20}},
        {"too many", {"a=1", "b=2", "c=3"}, {2, 1 << 20, 1 << 20}},
    };
    for (const auto& c : refused) {
        // Removes the folder the successful unpacking left, so the target is new for each case and
        // its absence afterwards means something.
        fs::remove_all(Folder.Root + "/out");
        ASSERT_TRUE(MakeZip(zip, c.Entries)) << c.What;
        error.clear();
        EXPECT_FALSE(UnzipInside(zip, target, c.Limits, error)) << c.What;
        EXPECT_FALSE(error.empty()) << c.What;
        // In the "parent" case a harmless entry comes before the refused one, so this also shows
        // that a refused archive leaves no part of itself behind.
        EXPECT_FALSE(fs::exists(target)) << c.What << ": the new folder is removed";
        EXPECT_FALSE(fs::exists(Folder.Root + "/out/outside.txt")) << c.What;
        EXPECT_FALSE(fs::exists("/tmp/outside.txt")) << c.What;
    }
    std::ofstream(zip) << "not a zip";
    EXPECT_FALSE(UnzipInside(zip, target, {}, error));
}

// ---- the manager ----------------------------------------------------------------------------

TEST_F(AddonsTest, AnAddonIsListedDownloadedCheckedStagedEnabledAndRemoved) {
    const std::string pack = Folder.Root + "/Pack.zip", note = Folder.Root + "/notes.txt";
    // The archive's top folder has the same name as the package, the case in which unpacking into
    // a folder "Pack" could give Pack/Pack.
    ASSERT_TRUE(MakeZip(pack, {"Pack/readme.txt=read me", "Pack/lib/x.usr-linux64=code"}));
    std::ofstream(note) << "a note";
    Offer("2024-01-01-10-00-00-aaaaaaaa", "Pack", "Pack.zip", 8, pack);
    Offer("2024-01-02-10-00-00-bbbbbbbb", "Note", "notes.txt", 26, note, "", "carol");
    Offer("2024-01-03-10-00-00-cccccccc", "Tampered", "T.zip", 8, pack, std::string(64, '0'));
    // A description without a companion line is not listed.
    Offer("2024-01-04-10-00-00-dddddddd", "Alone", "alone.txt", 0, note);
    // Picture and package are taken away, so only the description of this stem remains in the
    // service's list.
    fs::remove(Service("2024-01-04-10-00-00-dddddddd.png"));
    fs::remove(Service("2024-01-04-10-00-00-dddddddd.txt"));

    TAddonsUploaderForm* m = Manager();
    ASSERT_NE(m, nullptr);
    m->FormShow();
    ASSERT_TRUE(m->ServiceReachable);
    ASSERT_EQ(m->FAddonsList.size(), 3u);
    // The service sorts names upwards and the stems begin with the date, so the reversed list
    // starts with the newest, 2024-01-03.
    EXPECT_EQ(m->FAddonsList[0].name, "Tampered") << "the answer's reverse order";
    EXPECT_EQ(m->StatusText, "Addons list updated");
    EXPECT_TRUE(fs::exists(AddonsDescriptionsFolder() + "/2024-01-01-10-00-00-aaaaaaaa.png"));
    EXPECT_EQ(m->GetContributorsFilterList(), "\"All Contributor\",\"bob\",\"carol\"");
    EXPECT_EQ(m->AddonsListBox->Items().size(), 3u);
    // The contributor filter.
    m->FilterByCB->setItemIndex(2);
    m->ApplyFilter();
    ASSERT_EQ(m->Shown.size(), 1u);
    // Shown holds positions in FAddonsList, one for each visible row, so a row must be translated
    // through it before the list is used.
    EXPECT_EQ(m->FAddonsList[size_t(m->Shown[0])].name, "Note");

    const int32_t p = IndexOf(m, "Pack");
    // A copy, so that it can still be asked about after the list has changed.
    const TAddonElement pa = m->FAddonsList[size_t(p)];
    const std::string staged = AddonsStagingFolder() + "/Patching User Modules/Pack";
    const std::string enabled = AddonsFolder() + "/Patching User Modules/Pack";
    ASSERT_TRUE(m->DownloadAddon(p)) << m->StatusText;
    EXPECT_TRUE(IsDownloaded(pa));
    EXPECT_EQ(ReadAll(staged + "/readme.txt"), "read me") << "the archive's top folder is not nested twice";
    // Downloading only stages the add-on; it takes a separate step to put it where the program
    // uses it.
    EXPECT_FALSE(fs::exists(enabled));
    EXPECT_FALSE(IsTrustedUserModulePath(staged + "/lib/x.usr-linux64")) << "no code from a staged add-on";
    // Connects the list of enabled add-ons to the manager's folders. It is a process-wide hook, so
    // the test takes it away again below.
    SetEnabledAddonsService(EnabledAddonEntries);
    EXPECT_TRUE(EnabledAddons().empty());

    ASSERT_TRUE(m->SetAddonEnabled(p, true));
    // Enabling moves the folder rather than copying it, so an add-on is either staged or enabled,
    // not both. Disabling moves it back.
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(ReadAll(enabled + "/readme.txt"), "read me");
    EXPECT_TRUE(IsTrustedUserModulePath(enabled + "/lib/x.usr-linux64"));
    EXPECT_EQ(EnabledAddons(), std::vector<std::string>{"Patching User Modules/Pack"});
    ASSERT_TRUE(m->SetAddonEnabled(p, false));
    EXPECT_TRUE(fs::exists(staged + "/readme.txt"));
    EXPECT_FALSE(fs::exists(AddonsFolder() + "/Patching User Modules")) << "the empty category goes";
    SetEnabledAddonsService(nullptr);

    // A single file is copied under its own name.
    ASSERT_TRUE(m->DownloadAddon(IndexOf(m, "Note")));
    EXPECT_EQ(ReadAll(AddonsStagingFolder() + "/Templates/notes.txt"), "a note");

    // A package whose checksum does not match is refused and not kept.
    const int32_t t = IndexOf(m, "Tampered");
    EXPECT_FALSE(m->DownloadAddon(t));
    // The status text names the reason, so the refusal is known to come from the checksum and not
    // from a failed request.
    EXPECT_NE(m->StatusText.find("checksum"), std::string::npos) << m->StatusText;
    EXPECT_FALSE(IsDownloaded(m->FAddonsList[size_t(t)]));
    EXPECT_FALSE(fs::exists(AddonsStagingFolder() + "/Patching User Modules/T"));

    // Removed while staged. The category folder goes as well because nothing else is in it,
    // whereas Templates still holds the note.
    ASSERT_TRUE(m->RemoveAddon(IndexOf(m, "Pack")));
    EXPECT_FALSE(IsDownloaded(pa));
    EXPECT_FALSE(fs::exists(AddonsStagingFolder() + "/Patching User Modules"));
    EXPECT_TRUE(fs::exists(AddonsStagingFolder() + "/Templates/notes.txt")) << "the other add-on stays";

    // Every request carried the configured token.
    for (const std::string& line : SplitLines(ReadAll(Server->Root + "/tokens")))
        EXPECT_EQ(line, "T0K");
}

TEST_F(AddonsTest, UnsafeServerNamesAndAZipSlipWriteNothingOutside) {
    const std::string evil = Folder.Root + "/evil.zip";
    // The harmless entry comes first, so a partial unpacking would leave fine.txt behind and be
    // found by the search below.
    ASSERT_TRUE(MakeZip(evil, {"fine.txt=1", "../../../../outside.txt=evil"}));
    // The original file name climbs out of its folder too, so both the archive's entries and the
    // description's own name are tested.
    Offer("2024-02-01-00-00-00-eeeeeeee", "Slip", "../../../escape.zip", 8, evil);
    // Replaces the service's list with two names that contain folder parts, followed by one proper
    // description and its package.
    std::ofstream(Server->Root + "/listing") << "../../evil.addon-description\n../../evil.png\n"
                                             << "2024-02-01-00-00-00-eeeeeeee.addon-description\n"
                                             << "2024-02-01-00-00-00-eeeeeeee.zip\n";
    // Taken before the manager exists, so any file it creates counts as new.
    const std::set<std::string> before = FilesBelow(Folder.Root);
    TAddonsUploaderForm* m = Manager();
    ASSERT_NE(m, nullptr);
    m->doPopulateAddonsList();
    ASSERT_EQ(m->FAddonsList.size(), 1u) << "the names with folder parts are skipped";
    // The folder parts of the name in the description are gone once it has been read.
    EXPECT_EQ(m->FAddonsList[0].originalShortFileName, "escape.zip");
    EXPECT_FALSE(m->DownloadAddon(0));
    EXPECT_NE(m->StatusText.find("outside"), std::string::npos) << m->StatusText;
    // Nothing of the archive was written anywhere, nor installed.
    for (const std::string& f : FilesBelow(Folder.Root)) {
        EXPECT_EQ(f.find("outside.txt"), std::string::npos) << f;
        EXPECT_EQ(f.find("fine.txt"), std::string::npos) << f;
        // A new file is accepted only below the program's folder. Files left in the temporary
        // folder would fail here as well.
        if (!before.count(f)) {
            EXPECT_EQ(f.rfind("bundle/", 0), 0u) << f;
        }
    }
    EXPECT_FALSE(fs::exists(AddonsStagingFolder() + "/Patching User Modules/escape"));
}

TEST_F(AddonsTest, FieldChecksComeInTheirOrder) {
    const std::string file = Folder.Root + "/a.tar", pic = Folder.Root + "/p.png";
    std::ofstream(file) << "x";
    TUiBitmap(4, 4).SaveToFile(pic);
    TAddonUploadFields ok;
    ok.Name = "N";
    ok.Description = "D";
    ok.ChosenFile = file;
    ok.PictureFile = pic;
    // A position in the category table and not an id, so 0 is a valid choice and only a negative
    // value means none.
    ok.CategoryIndex = 0;
    EXPECT_EQ(TAddonsUploaderForm::CheckUploadFields(ok), "") << "a TAR file is accepted";
    // The Linux flag is not set here: it is on by default, as the empty message below confirms.
    TAddonUploadFields linuxOnly = ok;
    linuxOnly.PlatformWinx64 = linuxOnly.PlatformMacOSx64 = linuxOnly.PlatformMacOSARM = false;
    EXPECT_EQ(TAddonsUploaderForm::CheckUploadFields(linuxOnly), "") << "Linux alone is a platform";
    // Each case spoils one field of a valid set. Names and descriptions of blanks or line breaks
    // count as empty. The .RAR path is refused for its type although the test made no such file,
    // so the type is checked before existence; a.tar.gone gets the message about the missing file,
    // so an unfamiliar extension is not refused by itself.
    struct {
        std::function<void(TAddonUploadFields&)> Change;
        const char* Message;
    } cases[] = {
        {[](auto& f) { f.ChosenFile = "/x/A.RAR"; }, "Only compressed ZIP files are allowed"},
        {[](auto& f) { f.PictureFile.clear(); }, "Please select an image for the addon"},
        {[](auto& f) { f.Name = "  "; }, "Please set a name for the add-on"},
        {[](auto& f) { f.Description = "\n"; }, "Please fill a description for the add-on"},
        {[](auto& f) { f.ChosenFile.clear(); }, "Please select a file for the add-on"},
        {[](auto& f) { f.ChosenFile += ".gone"; }, "The add-on file doesn't exist"},
        {[](auto& f) { f.CategoryIndex = -1; }, "Please set a category for the add-on"},
        {[](auto& f) {
             f.PlatformWinx64 = f.PlatformMacOSx64 = f.PlatformMacOSARM = f.PlatformLinux = false;
         },
         "Please set a platform for the add-on"},
    };
    for (const auto& c : cases) {
        // A new copy for each case, so that one change does not carry over into the next.
        TAddonUploadFields f = ok;
        c.Change(f);
        EXPECT_EQ(TAddonsUploaderForm::CheckUploadFields(f), c.Message);
    }
}

TEST_F(AddonsTest, AnUploadSendsThreeFilesAndNoLocalPath) {
    // The folder has a name that is easy to search for, so any local path in the uploaded
    // description would show.
    const std::string dir = Folder.Root + "/my private folder";
    fs::create_directories(dir);
    ASSERT_TRUE(MakeZip(dir + "/Kit.zip", {"Kit/a.txt=a"}));
    TUiBitmap(16, 16).SaveToFile(dir + "/look.png");
    TAddonsUploaderForm* m = Manager();
    ASSERT_NE(m, nullptr);
    TAddonUploadFields f;
    f.Name = "Kit";
    f.Description = "a kit, with a comma";
    f.ChosenFile = dir + "/Kit.zip";
    f.PictureFile = dir + "/look.png";
    // Position 33 in the table is the category with id 26, which the description is checked for
    // below; its folder is Templates.
    f.CategoryIndex = 33;
    f.Date = "2024-05-05";
    f.Version = "1.1";
    ASSERT_TRUE(m->UploadAddonFields(f)) << m->StatusText;
    std::set<std::string> exts;
    std::string description;
    for (const auto& e : fs::directory_iterator(Server->Root + "/service")) {
        exts.insert(e.path().extension().string());
        if (e.path().extension() == ".addon-description") description = e.path().string();
    }
    EXPECT_EQ(exts, (std::set<std::string>{".zip", ".addon-description", ".png"}));
    // Searches the raw file and not single fields, so a path in any key would be found.
    EXPECT_EQ(ReadAll(description).find("private folder"), std::string::npos);
    TAddonElement a;
    ASSERT_TRUE(LoadAddonFile(description, a));
    // The contributor is not among the upload fields; it comes from the user name in the
    // web-service settings.
    EXPECT_EQ(a.by, "alice");
    EXPECT_EQ(a.category, 26);
    EXPECT_EQ(a.originalLongFileName, "Kit.zip");
    EXPECT_EQ(a.sha256, Sha256OfFile(dir + "/Kit.zip"));
    // The stem is made during the upload, so the test cannot know it beforehand and only checks
    // that package and description share it.
    EXPECT_EQ(uFileRemoveExt(a.serverAddonFileName), uFileRemoveExt(uFileExtractName(description)));
    // The list fetched again shows it, and it installs as its checksum says.
    ASSERT_EQ(m->FAddonsList.size(), 1u);
    EXPECT_TRUE(m->DownloadAddon(0)) << m->StatusText;
    EXPECT_EQ(ReadAll(AddonsStagingFolder() + "/Templates/Kit/a.txt"), "a");
    EXPECT_FALSE(fs::exists(TarvoSettings.TempPath + uFileExtractName(description))) << "temporary files go";
}

TEST_F(AddonsTest, WithoutTheServiceTheManagerListsWhatIsDownloaded) {
    const std::string note = Folder.Root + "/n.txt";
    std::ofstream(note) << "n";
    Offer("2024-03-01-00-00-00-ffffffff", "Kept", "n.txt", 0, note);
    // Offered but not downloaded, so it has to vanish from the list once the service cannot be
    // reached.
    Offer("2024-03-02-00-00-00-gggggggg", "Never", "n.txt", 0, note);
    TAddonsUploaderForm* m = Manager();
    ASSERT_NE(m, nullptr);
    m->doPopulateAddonsList();
    ASSERT_TRUE(m->DownloadAddon(IndexOf(m, "Kept")));

    // Nothing is expected to listen on port 1 of this computer, so the connection is refused
    // quickly and no time limit has to run out.
    WebServicePolicy.WebServiceAddress = "https://127.0.0.1:1";
    m->FormShow();
    EXPECT_FALSE(m->ServiceReachable);
    EXPECT_EQ(m->StatusText, Translate("the web service is unreachable"));
    ASSERT_EQ(m->FAddonsList.size(), 1u);
    EXPECT_EQ(m->FAddonsList[0].name, "Kept");
    EXPECT_EQ(m->AddonsListBox->Items().size(), 1u);
    m->FillAddonForm(0);
    // With no service there is nothing to fetch from, but removing and enabling work on local
    // files and stay available.
    EXPECT_FALSE(m->GetBtn->GetVisible());
    EXPECT_TRUE(m->RemoveBtn->GetVisible());
    EXPECT_TRUE(m->EnableBtn->GetVisible());
}

// The browser's add-ons command opens the manager over the main window.
TEST(AddonsWindow, TheBrowserOpensTheManagerDrawnOffscreen) {
    test::TAppFolder folder;
    test::BeginMainFormTest(folder);
    // A fatal failure inside the helper returns only from the helper, so the test has to stop
    // itself here.
    if (::testing::Test::HasFatalFailure()) return;
    const TWebServicePolicy saved = WebServicePolicy;
    // Needed before the add-ons are offered, since it empties the service's folder.
    UseTestService();
    const std::string note = folder.Root + "/n.txt";
    std::ofstream(note) << "n";
    for (int i = 0; i < 3; ++i)
        Offer("2024-04-0" + std::to_string(i + 1) + "-00-00-00-hhhhhhh" + std::to_string(i),
              "Add-on " + std::to_string(i), "n" + std::to_string(i) + ".txt", 2, note);
    {
        auto form = test::BuildTestProgram();
        test::ServeMainWindow();
        // The start-up set the settings' own values.
        WebServicePolicy.WebServiceAddress = AddonService()->Https("");
        WebServicePolicy.WebServiceCertificates = AddonService()->CaFile();
        WebServicePolicy.AddonUserName = "alice";
        NetworkPolicy.IsConnectedToInternet = LongBoolTrue;
        TarvoSettings.TarvoVersion = "6.0.240701";
        TuBrowserPanelTarvo* browser = test::MainBrowser(*form);
        ASSERT_NE(browser, nullptr);
        // Sends the browser the same control message as its add-ons command, so the path from
        // command to window is tested and not only the form.
        browser->CallBack(nullptr, MsgControl, idBrowserAddonsManager, 0);
        test::ServeMainWindow();
        TAddonsUploaderForm* m = AddonsUploaderForm();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->Form().Visible());
        ASSERT_EQ(m->FAddonsList.size(), 3u);
        m->AddonsListBox->setItemIndex(1);
        // The selected row is translated through Shown into a position in the full list, which is
        // what the form expects.
        m->FillAddonForm(m->Shown[1]);
        test::ServeMainWindow();
        ASSERT_EQ(m->Form().ClientWidth(), 908);
        ASSERT_EQ(m->Form().ClientHeight(), 588);
        EXPECT_EQ(m->Form().Caption(), "Add-ons Manager");
        TUiBitmap shot(m->Form().ClientWidth(), m->Form().ClientHeight());
        m->Form().PaintTo(shot);
        // Keeps the picture for a person to look at when the variable names a file; the checks do
        // not depend on it.
        if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
        // The list shows its rows: more than its background colour in its area.
        const TRectF r = m->AddonsListBox->GetAbsoluteRect();
        std::set<uint32_t> colours;
        // Every second pixel in both directions is enough to find the text and colours of the
        // rows, at a quarter of the reads.
        for (int y = int(r.Top); y < int(r.Bottom); y += 2)
            for (int x = int(r.Left); x < int(r.Right); x += 2)
                colours.insert(shot.Pixel(x, y));
        EXPECT_GT(colours.size(), 3u);
        EXPECT_TRUE(m->GetBtn->GetVisible()) << "a compatible add-on not yet downloaded can be fetched";
        EXPECT_FALSE(m->UploadBtn->GetVisible());
        // The add-ons were offered under the default contributor bob, while the configured user is
        // alice.
        EXPECT_FALSE(m->EditBtn->GetVisible()) << "alice owns none of them";
        // The main window goes first, and the manager must survive being asked for after that.
        form.reset();
        EXPECT_EQ(AddonsUploaderForm() != nullptr, true) << "made again on request after the window's end";
        // This test has no fixture to free the manager, so it does so itself before the settings
        // are put back.
        FreeAddonsUploaderForm();
    }
    WebServicePolicy = saved;
    NetworkPolicy.IsConnectedToInternet = 0;
    test::EndMainFormTest(folder);
}

} // namespace
} // namespace tarvo
