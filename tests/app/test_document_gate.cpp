// Patches someone else wrote, opened with the program's own loader: a shell
// command that takes its program from wires, a text file saved in any folder,
// a TCP server wired to a shell command and one wired to the internal
// messages. None acts until the person allows the file; the answer is kept
// for the file's content, and changed content asks again.
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/ini/uDocumentGate.h"
#include "core/services/uNetworkListeners.h"
#include "modules/network/pgTCP.h"
#include "platform/net/uTcpStream.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> Asked;
bool Answer = false;

class DocumentGate : public OneRackTest {
  protected:
    void SetUp() override {
        OneRackTest::SetUp();
        if (HasFatalFailure()) return;
        Asked.clear();
        Answer = false;
        SetOutsideAsker([](const std::string&, const std::vector<std::string>& AWhat) {
            Asked.push_back(AWhat);
            return Answer;
        });
        SetOutsideMemoryFile(Dir + "/answers.txt");
        ForgetOutsideAnswers();
        SetListenerBindAddress(INADDR_LOOPBACK);
        char tmpl[] = "/tmp/tarvo-elsewhere-XXXXXX";
        Outside = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        SetOutsideAsker({});
        SetOutsideMemoryFile("");
        ForgetOutsideAnswers();
        SetListenerBindAddress(0);
        std::error_code ec;
        fs::remove_all(Outside, ec);
        OneRackTest::TearDown();
    }
    static void Setting(TuModule* M, const std::string& AName, float AValue) {
        TEVT v(nullptr, 1);
        v.Pvalue[0] = AValue;
        M->CreateSettingsIfNeeded();
        M->SetSettingValueByName(AName, &v);
    }
    static TuFader* Term(TuModule* M, const std::string& ACaption) {
        TuFader* f = M->findFaderByCaption(ACaption);
        EXPECT_NE(f, nullptr) << ACaption;
        return f;
    }
    static int32_t Index(TuModule* M, const std::string& ACaption) {
        return M->findFaderIndexByCaption(ACaption);
    }
    // What a wire brings to an inlet.
    static void Wire(TuModule* M, const std::string& ACaption, const std::string& AText) {
        TEVT ev(nullptr, 0);
        ev.SetText(AText);
        Term(M, ACaption)->SetEVTValue(&ev);
    }
    static void WireValue(TuModule* M, const std::string& ACaption, float AValue) {
        TEVT ev(nullptr, 1);
        ev.setLen(1);
        ev.Pvalue[0] = AValue;
        Term(M, ACaption)->SetEVTValue(&ev);
    }
    // P saved as AName and taken down; the file's name.
    std::string SaveAndClear(const std::string& AName) {
        const std::string file = Dir + "/" + AName;
        EXPECT_TRUE(P->SavePatch(file));
        P->ClearPatch();
        return file;
    }
    TuPatch* Open(const std::string& AFile) {
        TuPatch* q = Rack->AddPatch();
        EXPECT_TRUE(q->openPatch(AFile));
        Drain(qtMain);
        Drain(qtAsync);
        return q;
    }
    static bool AskedFor(const std::string& AText) {
        for (const auto& list : Asked)
            for (const std::string& w : list)
                if (w.find(AText) != std::string::npos) return true;
        return false;
    }
    // Runs the shell module's saved program through its "execute" wire and
    // waits (bounded) for its exit status; false when it did not start.
    bool RunsFromWire(TuModule* AShell) {
        testing::TracedLines().clear();
        TuFader* status = Term(AShell, "exit status");
        status->SetValue(200, false);
        WireValue(AShell, "execute", 0);
        WireValue(AShell, "execute", 1);
        Drain(qtAsync);
        Drain(qtMain);
        if (!Traced("ShellExecute:")) return false; // a start is traced at once
        for (int i = 0; i < 1000 && status->EVT->GetValue() == 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Drain(qtMain);
        }
        return status->EVT->GetValue() == 0;
    }
    std::string Outside;
};

TEST_F(DocumentGate, AShellCommandFromWiresRunsOnlyOnceThePersonAllowsItsFile) {
    TuModule* shell = P->AddModule(194, 10, 10);
    ASSERT_NE(shell, nullptr);
    Setting(shell, "accept from wire", 1);
    Term(shell, "command")->EVT->SetText("touch");
    Term(shell, "params")->EVT->SetText(Outside + "/ran");
    const std::string file = SaveAndClear("shell.pat");

    TuModule* opened = Open(file)->findModuleByIndex(0);
    ASSERT_EQ(Asked.size(), 1u);
    // The program and its arguments.
    EXPECT_TRUE(AskedFor("\"touch\" " + Outside + "/ran"));
    EXPECT_FALSE(RunsFromWire(opened));
    Wire(opened, "command", "sh");
    EXPECT_EQ(Term(opened, "command")->EVT->GetText(), "touch");
    EXPECT_FALSE(fs::exists(Outside + "/ran"));

    // The refusal is kept for this content, in this run and the next.
    Open(file);
    ForgetOutsideAnswers();
    TuModule* again = Open(file)->findModuleByIndex(0);
    EXPECT_EQ(Asked.size(), 1u);
    EXPECT_FALSE(RunsFromWire(again));

    // Changed content asks again; allowed, the wire runs the program.
    std::ofstream(file, std::ios::app) << "\n";
    Answer = true;
    TuModule* allowed = Open(file)->findModuleByIndex(0);
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_TRUE(RunsFromWire(allowed));
    EXPECT_TRUE(fs::exists(Outside + "/ran"));
    // Remembered: the same file opens without a question.
    Answer = false;
    EXPECT_TRUE(RunsFromWire(Open(file)->findModuleByIndex(0)));
    EXPECT_EQ(Asked.size(), 2u);
    // A paste of the same modules (a text that is no document) takes that answer too.
    const std::string clip = Dir + "/clip.tmp";
    fs::copy_file(file, clip);
    TuPatch* q = Rack->AddPatch();
    ASSERT_TRUE(q->InsertPatchFile(clip, 0, 0));
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_TRUE(RunsFromWire(q->findModuleByIndex(0)));
}

TEST_F(DocumentGate, ATextFileSavedInAnyFolderIsWrittenOnlyOnceAllowed) {
    TuModule* save = P->AddModule(771, 10, 10);
    ASSERT_NE(save, nullptr);
    Setting(save, "allow any path", 1);
    Term(save, "comma text")->EVT->SetText("pwned");
    Term(save, "file name")->EVT->SetText(Outside + "/pwned.txt");
    const std::string file = SaveAndClear("save.pat");
    const auto press = [](TuModule* M) {
        M->findFaderByCaption("save")->SetValue(1, false);
        Drain(qtAsync);
    };
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        Answer = allow;
        if (allow) std::ofstream(file, std::ios::app) << "\n"; // a new content: asked again
        TuModule* m = Open(file)->findModuleByIndex(0);
        EXPECT_TRUE(AskedFor("allow any path"));
        press(m);
        EXPECT_EQ(fs::exists(Outside + "/pwned.txt"), allow);
    }
    EXPECT_EQ(Asked.size(), 2u);
}

// A TCP server of the patch wired to a module that acts outside: the wire
// itself is what the file asks for.
class NetworkWired : public DocumentGate {
  protected:
    TuModule* Server() {
        TuModule* tcp = P->AddModule(789, 10, 10);
        EXPECT_NE(tcp, nullptr);
        // Port 0, which the panel's field cannot say: a free port of the system's choice.
        if (tcp) Term(tcp, "port")->EVT->Pvalue[0] = 0;
        return tcp;
    }
};

TEST_F(NetworkWired, AServerWiredToAShellCommandNamesNoProgramUntilAllowed) {
    TuModule* tcp = Server();
    TuModule* shell = P->AddModule(194, 60, 10);
    ASSERT_TRUE(tcp && shell);
    Setting(shell, "accept from wire", 1);
    ASSERT_TRUE(P->addConnexion(0, Index(tcp, "command received"), TTout, 1, Index(shell, "command"), TTIn));
    const std::string file = SaveAndClear("tcp-shell.pat");
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        Answer = allow;
        if (allow) std::ofstream(file, std::ios::app) << "\n";
        TuPatch* q = Open(file);
        ASSERT_EQ(q->Wires().size(), 1u);
        EXPECT_TRUE(AskedFor("is wired to"));
        TuModule* s = q->findModuleByIndex(1);
        Wire(s, "command", "touch");
        Wire(s, "params", Outside + "/from-peer");
        EXPECT_EQ(RunsFromWire(s), allow);
        EXPECT_EQ(fs::exists(Outside + "/from-peer"), allow);
        q->ClearPatch();
    }
}

TEST_F(NetworkWired, AServerWiredToInternalMessagesSendsNoCommandUntilAllowed) {
    TuModule* tcp = Server();
    TuModule* send = P->AddModule(248, 60, 10);
    ASSERT_TRUE(tcp && send);
    ASSERT_TRUE(P->addConnexion(0, Index(tcp, "command received"), TTout, 1, Index(send, "lines msg"), TTIn));
    const std::string file = SaveAndClear("tcp-messages.pat");
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        Answer = allow;
        if (allow) std::ofstream(file, std::ios::app) << "\n";
        TuPatch* q = Open(file);
        EXPECT_TRUE(AskedFor("internal commands"));
        TuModule* m = q->findModuleByIndex(1);
        const int32_t before = q->TabModulesLength();
        // What a peer's line brings through the wire, then its report.
        Term(m, "lines msg")->EVT->SetText("CREATE_MODULE PEER 38 10 100");
        m->CallBack(m, MsgControl, 1, 0);
        EXPECT_EQ(q->TabModulesLength(), before + (allow ? 1 : 0));
        q->ClearPatch();
    }
    // The same module with no network behind it needs no answer.
    Asked.clear();
    TuModule* plain = P->AddModule(248, 10, 10);
    const std::string quiet = SaveAndClear("messages.pat");
    (void)plain;
    TuPatch* q = Open(quiet);
    EXPECT_TRUE(Asked.empty());
    TuModule* m = q->findModuleByIndex(0);
    Term(m, "lines msg")->EVT->SetText("CREATE_MODULE OWN 38 10 100");
    m->CallBack(m, MsgControl, 1, 0);
    EXPECT_EQ(q->TabModulesLength(), 2);
}

// A patch that asks nothing of its own and runs a program: its Send Internal
// Msg switches on and presses the shell module beside it, whose program is
// saved in the file and whose "accept from wire" is off.
class CommandsOfADocument : public DocumentGate {
  protected:
    // The attack's patch (a fixture), written here with the folder it would
    // write in; the file's name.
    std::string AttackPatch(const std::string& AName) {
        std::ifstream in(std::string(TARVO_TEST_SOURCE_DIR) + "/tests/modules/reference/attack/" + AName);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_FALSE(text.empty()) << AName;
        for (size_t at; (at = text.find("@OUT@")) != std::string::npos;)
            text.replace(at, 5, Outside);
        const std::string file = Dir + "/" + AName;
        std::ofstream(file) << text;
        return file;
    }
    // The saved list sent, as a fader at 1 on "send msg" does once the engine
    // plays; true once the program ran (bounded).
    bool SendRuns(TuPatch* Q) {
        TuModule* send = Q->findModuleByIndex(0);
        send->CallBack(send, MsgControl, 0, 0);
        for (int i = 0; i < 300 && !fs::exists(Outside + "/ran"); ++i) {
            Drain(qtMain);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(Outside + "/ran");
    }
};

TEST_F(CommandsOfADocument, SavedCommandsPressNoShellCommandUntilThePersonAllowsTheFile) {
    for (const std::string name : {"run-a-program.pat", "run-a-program-wire-on.pat"}) {
        SCOPED_TRACE(name);
        Asked.clear();
        fs::remove(Outside + "/ran");
        const std::string file = AttackPatch(name);
        ForgetOutsideAnswers();
        Answer = false;
        TuPatch* q = Open(file);
        // The question names the lines that reach the shell module.
        EXPECT_TRUE(AskedFor("execute")) << "the document asks for its commands";
        testing::TracedLines().clear();
        EXPECT_FALSE(SendRuns(q));
        EXPECT_TRUE(Traced("Not allowed for this document")) << "the refusal is traced";
        EXPECT_EQ(Term(q->findModuleByIndex(1), "command")->EVT->GetText(), "touch");
        // Pressed by anything else (the remote, a learned control), the act itself is refused.
        TuModule* shell = q->findModuleByIndex(1);
        shell->findFaderByCaption("execute")->SetValue(1, false);
        Drain(qtMain);
        EXPECT_TRUE(Traced("the program is not run"));
        EXPECT_FALSE(fs::exists(Outside + "/ran"));
        q->ClearPatch();

        // Allowed, the same lines press it.
        std::ofstream(file, std::ios::app) << "\n";
        Answer = true;
        EXPECT_TRUE(SendRuns(Open(file)));
    }
}

// What a document's command makes acts for that document: a second sender
// it creates and fills is refused as the first one is.
TEST_F(CommandsOfADocument, AModuleACommandMakesIsRefusedAsItsMakerIs) {
    P->AddModule(248, 10, 10);
    const std::string file = SaveAndClear("maker.pat");
    Answer = false;
    TuPatch* q = Open(file);
    EXPECT_TRUE(Asked.empty()) << "nothing in it asks";
    TuModule* maker = q->findModuleByIndex(0);
    Term(maker, "lines msg")->EVT->SetText("CREATE_MODULE S2 248 10 200,CREATE_MODULE sh 194 60 10");
    maker->CallBack(maker, MsgControl, 1, 0);
    ASSERT_EQ(q->TabModulesLength(), 3);
    TuModule* made = q->findModuleByIndex(1);
    TuModule* shell = q->findModuleByIndex(2);
    Term(shell, "command")->EVT->SetText("touch");
    Term(shell, "params")->EVT->SetText(Outside + "/ran");
    testing::TracedLines().clear();
    Term(made, "lines msg")->EVT->SetText("SET_VALUE sh execute 1");
    made->CallBack(made, MsgControl, 1, 0);
    Drain(qtMain);
    EXPECT_TRUE(Traced("Not allowed for this document"));
    EXPECT_FALSE(fs::exists(Outside + "/ran"));
    // The person's own module, made here, presses it.
    TuModule* own = q->AddModule(248, 10, 300);
    Term(own, "lines msg")->EVT->SetText("SET_VALUE sh execute 1");
    own->CallBack(own, MsgControl, 1, 0);
    for (int i = 0; i < 300 && !fs::exists(Outside + "/ran"); ++i) {
        Drain(qtMain);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(Outside + "/ran"));
}

// A peer that reaches the internal commands through a module in between,
// with a server that takes files: the load asks for both; refused, the peer's
// upload lands nowhere and its lines run nothing. A document a peer put in a
// receive folder asks before it opens, whatever its content was allowed before.
TEST_F(NetworkWired, APeerThroughAChainOfModulesUploadsAndCommandsNothingUntilAllowed) {
    TuModule* tcp = Server();
    TuModule* concat = P->AddModule(484, 40, 10);
    TuModule* send = P->AddModule(248, 80, 10);
    ASSERT_TRUE(tcp && concat && send);
    Setting(tcp, "accept files", 1);
    const std::string received = Dir + "/received";
    TEVT folder(nullptr, 1);
    folder.FlowType = TEXT;
    folder.SetText(received);
    tcp->CreateSettingsIfNeeded();
    tcp->SetSettingValueByName("receive folder", &folder);
    ASSERT_TRUE(P->addConnexion(0, Index(tcp, "command received"), TTout, 1, Index(concat, "in 1"), TTIn));
    ASSERT_TRUE(P->addConnexion(1, Index(concat, "out"), TTout, 2, Index(send, "lines msg"), TTIn));
    const std::string file = SaveAndClear("chain.pat");
    Answer = false;
    TuPatch* q = Open(file);
    EXPECT_TRUE(AskedFor("through other modules")) << "the chain is asked about";
    EXPECT_TRUE(AskedFor("accept files")) << "receiving files is asked about";

    // A peer on loopback offers a patch and names it.
    auto* server = dynamic_cast<TpgNetwork_TCP_Server*>(q->findModuleByIndex(0));
    ASSERT_NE(server, nullptr);
    const uint16_t port = server->ListeningPort();
    ASSERT_NE(port, 0);
    std::string error;
    auto peer = TTcpStream::Connect("127.0.0.1", port, 2000, error);
    ASSERT_TRUE(peer) << error;
    const std::string body = "[X]\n";
    std::string offer = "SENDFILE evil.pat\r\n";
    for (int i = 7; i >= 0; --i)
        offer += char(uint64_t(body.size()) >> (8 * i));
    offer += body;
    ASSERT_TRUE(peer->Write(offer.data(), offer.size()));
    std::string answer;
    ASSERT_EQ(peer->ReadLine(answer, 100, 5000), TTcpRead::Ok);
    EXPECT_EQ(answer, "SENDFILE-ERROR\r");
    EXPECT_FALSE(fs::exists(received + "/evil.pat"));
    // The line the chain would carry to the commands.
    TuModule* s = q->findModuleByIndex(2);
    const int32_t before = q->TabModulesLength();
    Term(s, "lines msg")->EVT->SetText("CREATE_MODULE PEER 38 10 100");
    s->CallBack(s, MsgControl, 1, 0);
    EXPECT_EQ(q->TabModulesLength(), before) << "nothing a peer sends runs";
    peer.reset();
    q->ClearPatch();

    // A document found in a receive folder asks before it opens, even when
    // its content was allowed as another file.
    std::ofstream(file, std::ios::app) << "\n";
    Answer = true;
    Open(file);
    fs::create_directories(received);
    fs::copy_file(file, received + "/again.pat");
    AddNetworkReceiveFolder(received);
    Asked.clear();
    Answer = false;
    TuPatch* r = Rack->AddPatch();
    EXPECT_FALSE(r->openPatch(received + "/again.pat"));
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_TRUE(AskedFor("came from a computer on the network"));
    EXPECT_EQ(r->TabModulesLength(), 0) << "refused, nothing of it opens";
}

// A patch that points its receive folder into the program's own folders, or
// its text file at the gate's answers, is refused that place even when the
// person allowed it: a peer's upload lands nowhere inside the program.
TEST_F(NetworkWired, NoReceiveOrWriteFolderLiesInsideTheProgram) {
    const std::string own[] = {Dir + "/Contents/Config", Dir + "/Contents/Resources/Devices",
                               Dir + "/Contents/Resources"};
    for (const std::string& place : own) {
        SCOPED_TRACE(place);
        TuModule* tcp = Server();
        Setting(tcp, "accept files", 1);
        Setting(tcp, "allow any path", 1);
        TEVT folder(nullptr, 1);
        folder.FlowType = TEXT;
        folder.SetText(place);
        tcp->SetSettingValueByName("receive folder", &folder);
        const std::string file = SaveAndClear("into-the-program.pat");
        std::ofstream(file, std::ios::app) << "# " << place << "\n";
        Answer = true;
        TuPatch* q = Open(file);
        auto* server = dynamic_cast<TpgNetwork_TCP_Server*>(q->findModuleByIndex(0));
        ASSERT_NE(server, nullptr);
        std::string error;
        auto peer = TTcpStream::Connect("127.0.0.1", server->ListeningPort(), 2000, error);
        ASSERT_TRUE(peer) << error;
        std::string offer = "SENDFILE libdevice.so\r\n";
        for (int i = 7; i >= 0; --i)
            offer += char(i == 0 ? 1 : 0);
        offer += "x";
        ASSERT_TRUE(peer->Write(offer.data(), offer.size()));
        std::string answer;
        ASSERT_EQ(peer->ReadLine(answer, 100, 5000), TTcpRead::Ok);
        EXPECT_EQ(answer, "SENDFILE-ERROR\r");
        EXPECT_FALSE(fs::exists(place + "/libdevice.so"));
        peer.reset();
        q->ClearPatch();
    }
    // A text file over the answers, "allow any path" allowed: not written.
    TuModule* save = P->AddModule(771, 10, 10);
    Setting(save, "allow any path", 1);
    Term(save, "comma text")->EVT->SetText("allow 0000");
    Term(save, "file name")->EVT->SetText(Dir + "/answers.txt");
    const std::string file = SaveAndClear("answers.pat");
    std::ofstream(Dir + "/answers.txt") << "";
    Answer = true;
    TuModule* m = Open(file)->findModuleByIndex(0);
    m->findFaderByCaption("save")->SetValue(1, false);
    Drain(qtAsync);
    std::ifstream in(Dir + "/answers.txt");
    const std::string kept{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(kept.find("allow 0000"), std::string::npos) << "the answers are the person's alone";
}

} // namespace
} // namespace tarvo::test
