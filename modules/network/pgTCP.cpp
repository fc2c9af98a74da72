/*
 * Exchanges text lines and files over TCP, as a server for many clients or as a client that
 * reconnects by itself. A command goes from its text field into ToSend, and a posted message then
 * makes the main thread write it out. Incoming bytes are put into Received by the network threads,
 * and Process shows one message per block. Files go from client to server after a SENDFILE line,
 * and the server's answer comes back through the client's read thread to the waiting file thread.
 * Settings and streams cross threads, so they are copied under locks.
 */
#include "modules/network/pgTCP.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uDocumentGate.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "core/services/uNetworkListeners.h"
#include "core/services/uRealTimeThread.h"
#include "engine/commands/uCommandFiles.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleOutside.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgTCPRequests.h"
#include "platform/net/uTcpStream.h"

namespace tarvo {

namespace {

// Post takes ReconnectPeriod in milliseconds, so the client checks its connection about every 5
// seconds.
constexpr uint32_t ConnectTimeOut = 3000, ReconnectPeriod = 5000, LineWait = 250;
// TakeFileAnswer looks for these texts with their line end, so a changed text or ending must match
// what the server side sends.
const std::string AnswerOK = "SENDFILE-OK\r\n", AnswerError = "SENDFILE-ERROR\r\n";

// The message is taken by value, so a queued command keeps its own bytes without the line end and
// can be written again after a failed attempt.
TTcpMessage WithLF(TTcpMessage m) {
    m.push_back('\n');
    return m;
}

// Rounds, then clamps, before narrowing to 16 bits: 70000 gives 65535 instead of wrapping to 4464,
// and 0 gives 1 unless ALowest is 0.
uint16_t PortOf(const TuFader* F, double ALowest = 1) {
    const double v = std::nearbyint(F->EVT->GetValue());
    return uint16_t(v < ALowest ? ALowest : v > 65535 ? 65535 : v);
}

// A server's port 0 is a free port of the system's choice (the log line of
// the opened listener names it), as for the Modbus server.
uint16_t ListenPortOf(const TuFader* F) {
    return PortOf(F, 0);
}

// The folder lies inside the user's folders unless AAnyPath, never inside
// the program's own, and exists (made when missing).
bool FolderUsable(const std::string& AFolder, bool AAnyPath, std::string& AWhy) {
    std::error_code ec;
    // The check judges the path of a file, so a made-up name inside the folder stands for what
    // would be received; no such file is created. It comes before create_directories so that a
    // refused place gets no new folders.
    if (std::string why; !DocumentMayWrite(AFolder + "/x", AAnyPath, why)) {
        AWhy = "the receive folder may not be used: " + AFolder +
               (PathInsideFolders(AFolder + "/x", ProgramOwnFolders()) ? " is inside the program's own folders"
                                                                        : " is outside the allowed folders");
        return false;
    }
    std::filesystem::create_directories(AFolder, ec);
    // The outcome of the creation is not looked at; what counts is that a folder is there now,
    // whether it was just made or existed before.
    if (!std::filesystem::is_directory(AFolder, ec)) {
        AWhy = "the receive folder does not exist: " + AFolder;
        return false;
    }
    return true;
}

} // namespace

// ---- the base ----

TpgNetwork_TCP_base::~TpgNetwork_TCP_base() = default;

void TpgNetwork_TCP_base::BeginTcp() {
    Begin(true);
    SetBackColor(Palette(clNetworkModuleColor));
    CreateOnOff();
}

void TpgNetwork_TCP_base::CreateCommandControls(bool ReadOnlyText) {
    commandToSend = TuFader::CreateTextField(this, "command to send", "", 0, 0);
    TArrTerm(*this, commandToSend, true, false).Sep("send commands").NoCallBack();
    sendCommand = Button(*this, "send command");
    registerControl(sendCommand, true, false, true);
    // CallBack answers this id by queueing the text; the writing follows with a separate
    // idTcpDoSend message.
    sendCommand->CallBackID = idTcpSend;
    SetDirectCallBack(*this, sendCommand);
    sendCommand->CallBackProc = {};
    rcvCommand = TuFader::CreateTextField(this, "command received", "", 0, 0);
    TArrTerm t(*this, rcvCommand, false, true);
    t.Sep("receive commands").NoSave().NoCallBack();
    if (ReadOnlyText) t.ReadOnly();
    commandReceived = TriggerLed(*this, "received");
    registerControlNoCallBack(commandReceived, false, true, true);
    // The led shows a passing state of the running patch, so it is kept out of the saved document.
    commandReceived->DontNeedSave = LongBoolTrue;
    rcvCommandCounter = TArrTerm(*this, IntField(*this, "received counter"), false, true)
                            .Unbounded()
                            .ReadOnly()
                            .NoSave()
                            .NoCallBack();
}

void TpgNetwork_TCP_base::CreateTraceErrors() {
    TraceErrors = RightLed(*this, "trace errors");
    registerControl(TraceErrors, true, false, false);
    TraceErrors->CallBackID = -1;
    TraceErrors->SetValueNoCallBack(1);
    TraceErrors->DefaultValue = 1;
    SetSeparator(TraceErrors, true, "on errors");
}

bool TpgNetwork_TCP_base::IsOnNow() const {
    return OnOff && OnOff->EVT->GetValue() != 0;
}

// Before CreateTraceErrors has run there is no switch, and errors count as not to be traced. Both
// modules therefore create the switch before they start any network work.
bool TpgNetwork_TCP_base::TraceOn() const {
    return TraceErrors && TraceErrors->EVT->GetValue() != 0;
}

// The bytes are taken at the press, so several presses before the main thread gets to send keep
// their own texts. When the queue is full the new command is the one dropped, and no message is
// posted for it.
void TpgNetwork_TCP_base::QueueCommand() {
    if (!ToSend.push(commandToSend->EVT->GetBytes())) {
        if (TraceOn()) TraceErrorModule("send command", "too many commands waiting, one dropped");
        return;
    }
    Post(idTcpDoSend, 0);
}

// The id comes back to CallBack on the main thread as WParam with LParam 0, the form its switch
// expects. Without a main message handler nothing is posted.
void TpgNetwork_TCP_base::Post(intptr_t AId, uint32_t ADelayMs) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, AId, 0, int32_t(ADelayMs));
}

// Called from the network threads. When the queue has no free slot the newest message is dropped
// and counted, so a reader does not wait for the patch.
void TpgNetwork_TCP_base::PushReceived(TTcpMessage&& AMessage) {
    if (auto slot = Received.getpush())
        *slot = std::move(AMessage);
    else
        ++DroppedMessages;
}

void TpgNetwork_TCP_base::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0) {
        switch (WParam) {
        case idTcpPort:
            doSetPort();
            return;
        case idTcpSend:
            QueueCommand();
            return;
        case idTcpDoSend:
            doSendCommand();
            return;
        // Unlike the ids above, the on/off change also goes on to TuModule after the connection
        // has been switched.
        case idOnOffChanged:
            doSetActive();
            break;
        default:
            // An id of the module's own range that no case names ends here; ids from the limit
            // upwards belong to TuModule.
            if (WParam < ModuleOwnIdLimit) return;
        }
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

// Takes one message per block, so that each is visible to the patch for a block. Three waiting
// messages need three blocks and add 3 to the counter; the led goes to 0 in the fourth.
void TpgNetwork_TCP_base::Process() {
    std::lock_guard g(lockRcvCommand);
    TTcpMessage m;
    if (Received.pop(m)) {
        rcvCommand->EVT->SetBytes(m);
        commandReceived->SetValueNoCallBack(1);
        commandReceived->Flash();
        rcvCommandCounter->SetValueNoCallBack(rcvCommandCounter->EVT->GetValue() + 1);
    } else {
        commandReceived->SetValueNoCallBack(0);
    }
}

// ---- the server ----

TpgNetwork_TCP_Server::~TpgNetwork_TCP_Server() {
    // The server's callbacks hold this module's pointer, so it is closed while the module's
    // members still exist.
    if (Server) Server->Close();
}

void TpgNetwork_TCP_Server::CreateControls() {
    BeginTcp();
    ReceiveFolder = DocumentsFolder() + "/TCP received files";
    Port = TArrTerm(*this, IntSlider(*this, "port"), true, false)
               .Range(1, 65535)
               .ValueDefault(TcpDefaultPort)
               .SavedAs("port")
               .Id(idTcpPort);
    nbConnectedClients = TArrTerm(*this, IntField(*this, "connected clients"), false, true)
                             .Unbounded()
                             .ReadOnly()
                             .NoSave()
                             .NoCallBack();
    CreateCommandControls(false);
    fileReceived = TriggerLed(*this, "file received");
    registerControlNoCallBack(fileReceived, false, true, true);
    fileReceived->DontNeedSave = LongBoolTrue;
    SetSeparator(fileReceived, true, "receive file");
    rcvFileName = TuFader::CreateTextField(this, "received file name", "", 0, 0);
    TArrTerm(*this, rcvFileName, false, true).NoSave().NoCallBack();
    rcvFileCounter = TArrTerm(*this, IntField(*this, "file received counter"), false, true)
                         .Unbounded()
                         .ReadOnly()
                         .NoSave()
                         .NoCallBack();
    CreateTraceErrors();
    Server = std::make_unique<TTcpServer>();
    // The rule is fetched anew for each peer, so a changed one applies to the next connection
    // without reopening the server. All three callbacks are set before Listen can let a first
    // client in.
    Server->AllowPeer = [](uint32_t a) { return NetworkModulePeerAllowed()(a); };
    Server->OnConnection = [this](TTcpStream& s) { onExecute(s); };
    Server->OnError = [this](const std::string& e) {
        if (TraceOn()) TraceErrorModule("TCP Server", e);
    };
    // A server read from a document listens once its own port is read.
    if (LoadingFlagDepth() == 0) Listen();
}

void TpgNetwork_TCP_Server::LoadDataAtTheEnd() {
    TpgNetwork_TCP_base::LoadDataAtTheEnd();
    // The port is read straight from the loaded slider, so opening does not depend on the slider's
    // callback having come first.
    FPort = ListenPortOf(Port);
    if (IsOnNow() && !Server->Active()) Listen();
}

void TpgNetwork_TCP_Server::CreateSettings() {
    TuModule::CreateSettings();
    AddLineLongBool(0, &AcceptFiles, "accept files");
    AddLineString(0, &ReceiveFolder, "receive folder");
    AddLineInteger(0, &MaxFileSizeMB, "max file size", 0, 100000, 1, "MB", 64);
    if (!KioskPolicy.State.IsOn()) AddLineLongBool(0, &AllowAnyPath, "allow any path");
}

void TpgNetwork_TCP_Server::Listen() {
    std::string error;
    // The address is read at each opening; a change of it takes effect the next time the server is
    // opened.
    Server->BindAddress = ListenerBindAddress();
    if (Server->Open(FPort, error))
        ListenerOpened("TCP Server", Server->BindAddress, Server->LocalPort());
    else if (TraceOn())
        TraceErrorModule("TCP Server, port " + std::to_string(FPort), error);
}

// Gives 0 while the server does not listen; otherwise the port really bound, which differs from
// FPort when that is 0.
uint16_t TpgNetwork_TCP_Server::ListeningPort() const {
    return Server && Server->Active() ? Server->LocalPort() : 0;
}

void TpgNetwork_TCP_Server::doSetActive() {
    if (IsOnNow()) {
        if (!Server->Active()) Listen();
    } else {
        Server->Close();
    }
}

void TpgNetwork_TCP_Server::doSetPort() {
    // A listening server keeps its port until it is switched off and on.
    FPort = ListenPortOf(Port);
}

void TpgNetwork_TCP_Server::doSendCommand() {
    // Commands queued while the server is off stay in the queue and go out with the first send
    // after it is on again.
    if (!Server->Active()) return;
    // The queue is emptied once into a list because each connection needs every command. With no
    // client connected the commands are gone all the same.
    const int32_t n = ToSend.length();
    std::vector<TTcpMessage> all;
    for (int32_t i = 0; i < n; ++i)
        all.push_back(WithLF(ToSend.pop()));
    Server->ForEachConnection([&](TTcpStream& s) {
        // A failed write ends the sending for this connection; the others still get every command.
        for (const TTcpMessage& m : all)
            if (!s.Write(m.data(), m.size())) break;
    });
}

// Serves one connection until it closes. The file rules are worked out once at the start, so a
// changed setting applies to connections made afterwards, not to this one.
void TpgNetwork_TCP_Server::onExecute(TTcpStream& AStream) {
    TTcpFileRules rules;
    {
        // The settings are edited on the main thread between two blocks.
        TModuleEditGuard g(this);
        std::string why;
        // Receiving files is asked about when a document switches it on.
        rules.AcceptFiles = AcceptFiles != 0 && OutsideGranted(*this);
        // Megabytes to bytes: 64 becomes 67108864. The widening to 64 bits comes before the shift,
        // as 100000 MB would not fit in 32 bits; a negative setting counts as 0.
        rules.MaxSize = int64_t(std::max(MaxFileSizeMB, 0)) << 20;
        if (AcceptFiles != 0 && !rules.AcceptFiles && TraceOn())
            TraceErrorModule("TCP Server", "files are refused (receiving files is not allowed for this document)");
        if (rules.AcceptFiles && FolderUsable(ReceiveFolder, AllowAnyPath && OutsideGranted(*this), why)) {
            // FolderUsable has made sure the folder exists, so links and dot parts can be
            // resolved. The same resolved path is registered below, so both name one place.
            rules.Folder = std::filesystem::weakly_canonical(ReceiveFolder).string();
            // A document found there later came from the network.
            AddNetworkReceiveFolder(rules.Folder);
        } else if (rules.AcceptFiles && TraceOn()) {
            TraceErrorModule("TCP Server", why);
        }
    }
    // Runs on the connection's thread, so it only leaves a count and a name under the lock;
    // Process moves them to the outlets.
    rules.Received = [this](const std::string& AName) {
        std::lock_guard g(lockRcvCommand);
        ++FFilesReceived;
        FFileName = AName;
    };
    while (AStream.Open()) {
        TTcpRequest r = ReadTcpRequest(AStream, rules, LineWait);
        switch (r.Kind) {
        // Nothing complete arrived within LineWait; the loop goes round to see whether the stream
        // is still open.
        case TTcpRequest::Nothing:
            break;
        case TTcpRequest::Line:
            PushReceived(std::move(r.Bytes));
            break;
        case TTcpRequest::LineTooLong:
            if (TraceOn()) TraceErrorModule("TCP Server", "a line longer than 64 KiB was dropped");
            break;
        case TTcpRequest::File: // counted by rules.Received before the sender was answered
            break;
        case TTcpRequest::FileRefused:
            if (TraceOn()) TraceErrorModule("TCP Server, file refused", r.Error);
            break;
        case TTcpRequest::Closed:
            // A closing with an error text means a file was refused or cut on the way; an ordinary
            // closing has no text and is not traced.
            if (!r.Error.empty() && TraceOn()) TraceErrorModule("TCP Server, file refused", r.Error);
            return;
        }
    }
}

void TpgNetwork_TCP_Server::Process() {
    // The number of clients is only for display, so it is refreshed at the slow rate rather than
    // in every block.
    if (needSlowCptRefresh())
        nbConnectedClients->SetValueNoCallBack(Server->Active() ? float(Server->ConnectionCount()) : 0.0f);
    TpgNetwork_TCP_base::Process();
    // The lock is taken here after the base class has released it; taking it before the call above
    // would lock it twice on one thread.
    std::lock_guard g(lockRcvCommand);
    // Three files since the last block add 3 to the counter but give one flash, and the name shown
    // is that of the last one.
    if (FFilesReceived > 0) {
        // Every file counts, however many arrived since the last block.
        rcvFileCounter->SetValueNoCallBack(rcvFileCounter->EVT->GetValue() + float(FFilesReceived));
        rcvFileName->EVT->SetText(FFileName);
        fileReceived->SetValueNoCallBack(1);
        fileReceived->Flash();
        FFilesReceived = 0;
    } else {
        fileReceived->SetValueNoCallBack(0);
    }
}

// ---- the client ----

TpgNetwork_TCP_Client::~TpgNetwork_TCP_Client() {
    // The flag goes up first so that no new connection attempt starts during the teardown.
    // Shutting the stream down and clearing FAwaitAnswer release threads blocked on the network or
    // on a file answer; only then are the threads ended and joined, since all of them use this
    // object.
    FDestroying = true;
    if (auto s = Stream()) s->Shutdown();
    {
        std::lock_guard g(FAnswerLock);
        FAwaitAnswer = false;
    }
    FAnswerCond.notify_all();
    ReadThread.reset();
    if (FConnectThread.joinable()) FConnectThread.join();
    if (FFileThread.joinable()) FFileThread.join();
}

void TpgNetwork_TCP_Client::CreateControls() {
    BeginTcp();
    IP = TuFader::CreateTextField(this, "ip", "127.0.0.1", 0, 0);
    TArrTerm(*this, IP, true, false).Id(idTcpHost);
    Port = TArrTerm(*this, IntSlider(*this, "port"), true, false)
               .Range(1, 65535)
               .ValueDefault(TcpDefaultPort)
               .SavedAs("port")
               .Id(idTcpPort);
    connected = RightLed(*this, "connected");
    registerControlNoCallBack(connected, false, true, true);
    connected->DontNeedSave = LongBoolTrue;
    CreateCommandControls(true);
    srcFileName = TuFader::CreateTextField(this, "source file name", "", 0, 0);
    TArrTerm(*this, srcFileName, true, false).Sep("files").NoCallBack();
    destFileName = TuFader::CreateTextField(this, "dest file name", "temp.txt", 0, 0);
    TArrTerm(*this, destFileName, true, false).NoCallBack();
    sendFile = Button(*this, "send file");
    registerControl(sendFile, true, false, true);
    sendFile->CallBackID = idTcpSendFile;
    CreateTraceErrors();
    // Starts the reconnect chain, which keeps itself going from here on. The read thread is
    // created last because its function uses the controls made above.
    doReconnect();
    ReadThread = std::make_unique<TuRealTimeThread>(
        "ClientThread", [this](TuRealTimeThread*) { ReadFromServer(); }, this, 20, tpSlow);
}

void TpgNetwork_TCP_Client::CreateSettings() {
    TuModule::CreateSettings();
    if (!KioskPolicy.State.IsOn()) AddLineLongBool(0, &AllowAnyPath, "allow any path");
}

void TpgNetwork_TCP_Client::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idTcpHost) {
        // StartConnect reads the host under the same lock. An open connection is kept; the new
        // host is used by the next attempt.
        std::lock_guard g(FStreamLock);
        FHost = IP->EVT->GetText();
    } else if (LParam == 0 && WParam == idTcpSendFile) {
        doSendFile();
    } else if (LParam == 0 && WParam == idTcpReconnect) {
        doReconnect();
    } else {
        TpgNetwork_TCP_base::CallBack(Sender, Msg, WParam, LParam);
    }
}

// Returns a shared pointer, so a thread that is reading or writing keeps its stream alive even if
// a new connection replaces FStream meanwhile.
std::shared_ptr<TTcpStream> TpgNetwork_TCP_Client::Stream() const {
    std::lock_guard g(FStreamLock);
    return FStream;
}

bool TpgNetwork_TCP_Client::Connected() const {
    const auto s = Stream();
    return s && s->Open();
}

void TpgNetwork_TCP_Client::doSetPort() {
    std::lock_guard g(FStreamLock);
    // The lowest port is 1 here: a client needs a real destination, whereas a server may ask for
    // port 0.
    FPort = PortOf(Port);
}

void TpgNetwork_TCP_Client::doSetActive() {
    if (IsOnNow())
        StartConnect();
    else if (auto s = Stream())
        s->Shutdown();
}

void TpgNetwork_TCP_Client::StartConnect() {
    // The exchange claims the attempt in one step: of two callers, the second finds true and
    // leaves, so at most one connect thread runs.
    if (FDestroying || FConnecting.exchange(true)) return;
    // A finished thread stays joinable, and assigning over it would end the program. FConnecting
    // was false, so the old thread has nothing left to do and the join is short.
    if (FConnectThread.joinable()) FConnectThread.join();
    std::string host;
    uint16_t port = 0;
    {
        // Host and port are copied as a pair under the lock, so edits made during the attempt do
        // not reach the thread.
        std::lock_guard g(FStreamLock);
        host = FHost;
        port = FPort;
    }
    FConnectThread = std::thread([this, host, port] {
        std::string error;
        std::shared_ptr<TTcpStream> s = TTcpStream::Connect(host, port, ConnectTimeOut, error);
        if (s) {
            std::lock_guard g(FStreamLock);
            FStream = s;
        } else if (TraceOn() && !FDestroying) {
            TraceErrorModule("reconnect 1", error);
        }
        // Cleared last, once the new stream is in place, so no second attempt can begin between
        // the connection and its publication.
        FConnecting = false;
    });
}

void TpgNetwork_TCP_Client::doReconnect() {
    if (IsDestroyed() || FDestroying) return;
    // The next check is posted before the conditions are tested, so the chain goes on while the
    // module is off, the patch is stopped or a connection exists.
    Post(idTcpReconnect, ReconnectPeriod);
    if (IsOnNow() && Patch() && Patch()->PatchIsRunning() && !Connected()) StartConnect();
}

void TpgNetwork_TCP_Client::doSendCommand() {
    if (!IsOnNow()) return;
    const auto s = Stream();
    if (!s || !s->Open()) {
        if (TraceOn()) TraceToPanel("TCP Client, sendCommand, not connected", false, tmTraceOnly);
        return;
    }
    // Bytes written during a transfer would land in the middle of the file's data and be counted
    // as part of it by the receiver.
    if (FSending) {
        // A file is on its way: the commands wait for it.
        Post(idTcpDoSend, 100);
        return;
    }
    const int32_t n = ToSend.length();
    for (int32_t i = 0; i < n; ++i) {
        // The command is looked at first and removed only after a successful write. If the second
        // of three fails, the first is gone and two stay queued in order.
        const TTcpMessage m = WithLF(*ToSend.getElement(0));
        if (!s->Write(m.data(), m.size())) {
            if (TraceOn()) TraceErrorModule("doSendCommand", "write failed");
            return; // the command stays for the next send
        }
        ToSend.pop();
    }
}

void TpgNetwork_TCP_Client::doSendFile() {
    if (!IsOnNow()) return;
    if (!Connected()) {
        if (TraceOn()) TraceToPanel("TCP Client, sendfile, not connected", false, tmTraceOnly);
        return;
    }
    const std::string source = srcFileName->EVT->GetText(), dest = destFileName->EVT->GetText();
    std::error_code ec;
    // All checks come before FSending is claimed, so their early returns leave no flag set that
    // would block later files and commands.
    if (!std::filesystem::is_regular_file(source, ec)) {
        TraceErrorModule("doSendFile, " + source, "file not found");
        return;
    }
    if (!(AllowAnyPath && OutsideGranted(*this)) && !PathInsideFolders(source, CommandAllowedFolders())) {
        TraceErrorModule("doSendFile, " + source, "the file is outside the allowed folders");
        return;
    }
    if (FSending.exchange(true)) {
        TraceErrorModule("doSendFile, " + source, "a file is already being sent");
        return;
    }
    // FSending was false, so an earlier file thread is at its end; it still has to be joined
    // before the variable can take a new thread.
    if (FFileThread.joinable()) FFileThread.join();
    FFileThread = std::thread([this, source, dest] {
        SendFileNow(source, dest);
        FSending = false;
    });
}

void TpgNetwork_TCP_Client::SendFileNow(const std::string& ASource, const std::string& ADest) {
    const auto s = Stream();
    std::ifstream in(ASource, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(ASource, ec);
    if (!s || !in || ec) {
        TraceErrorModule("doSendFile, " + ASource, "file not found");
        return;
    }
    {
        // The answer is awaited before the first byte goes out, so a quick answer is recognised.
        // The flag also lets ReadFromServer work while the patch is stopped. Clearing FAnswer
        // keeps an earlier transfer's result from counting for this one.
        std::lock_guard g(FAnswerLock);
        FAwaitAnswer = true;
        FAnswer.clear();
    }
    bool ok = s->WriteLine("SENDFILE " + ADest);
    uint8_t b[8];
    // After the line follows the size in 8 bytes, highest first: a size of 1000 gives six zeros,
    // then 3 and 232.
    for (int i = 0; i < 8; ++i)
        b[i] = uint8_t(uint64_t(size) >> (56 - 8 * i));
    ok = ok && s->Write(b, 8);
    std::vector<char> buf(64 * 1024);
    while (ok && in) {
        // The last read usually comes up short and puts the stream in a failed state, yet gcount
        // still tells how much arrived. A file of 150000 bytes goes out as 65536, 65536 and 18928,
        // then the loop ends.
        in.read(buf.data(), std::streamsize(buf.size()));
        if (in.gcount() > 0) ok = s->Write(buf.data(), size_t(in.gcount()));
    }
    if (!ok && TraceOn()) TraceErrorModule("doSendFile, TCP client", "the transfer was cut");
    std::unique_lock lk(FAnswerLock);
    // The wait ends with an answer, with the destructor clearing FAwaitAnswer, or after
    // ReadTimeOut milliseconds; in the last two cases the answer is empty and the transfer is
    // reported as an error.
    FAnswerCond.wait_for(lk, std::chrono::milliseconds(ReadTimeOut),
                         [&] { return !FAnswer.empty() || !FAwaitAnswer; });
    const std::string answer = FAnswer;
    // Cleared while the lock is still held, so an answer arriving later is treated as ordinary
    // received bytes.
    FAwaitAnswer = false;
    lk.unlock();
    if (answer == "SENDFILE-OK")
        TraceToPanel("TCP client: transfert OK", false, tmTraceOnly);
    else
        TraceErrorModule("doSendFile, " + ASource, "file transfert error");
}

// Takes the server's answer out of the received bytes while a transfer waits for one, and wakes
// the file thread. The bytes before and after the answer stay in AChunk and are passed on as a
// received command.
bool TpgNetwork_TCP_Client::TakeFileAnswer(TTcpMessage& AChunk) {
    std::lock_guard g(FAnswerLock);
    if (!FAwaitAnswer) return false;
    for (const std::string* a : {&AnswerOK, &AnswerError}) {
        const auto at = std::search(AChunk.begin(), AChunk.end(), a->begin(), a->end());
        if (at == AChunk.end()) continue;
        // Stored without its two line-end characters, the form SendFileNow compares with.
        FAnswer = a->substr(0, a->size() - 2);
        AChunk.erase(at, at + ptrdiff_t(a->size()));
        FAnswerCond.notify_all();
        return true;
    }
    // An answer cut between two reads: hold back the start of it.
    const std::string start = "SENDFILE-";
    // The longest possible tail is tried first, up to 15 characters, one less than the longer
    // answer. "abcSENDF" leaves "abc" in the chunk and "SENDF" in FCarry, which the next read puts
    // in front of its bytes.
    for (size_t k = std::min(AChunk.size(), AnswerError.size() - 1); k > 0; --k) {
        const std::string tail(AChunk.end() - ptrdiff_t(k), AChunk.end());
        if (AnswerOK.compare(0, k, tail) == 0 || AnswerError.compare(0, k, tail) == 0) {
            FCarry.assign(AChunk.end() - ptrdiff_t(k), AChunk.end());
            AChunk.resize(AChunk.size() - k);
            return false;
        }
    }
    return false;
}

void TpgNetwork_TCP_Client::ReadFromServer() {
    bool awaiting = false;
    {
        std::lock_guard g(FAnswerLock);
        awaiting = FAwaitAnswer;
    }
    // A file's answer is read even while the patch is stopped.
    if (!IsOnNow() || (!awaiting && (!Patch() || !Patch()->PatchIsRunning()))) return;
    const auto s = Stream();
    if (!s || !s->Open()) return;
    TTcpMessage chunk = std::move(FCarry);
    FCarry.clear();
    const size_t before = chunk.size();
    // Nothing new came in, so a held-back start was not the beginning of an answer after all and
    // is handed on as received bytes instead of being kept.
    if (s->ReadAvailable(chunk, TcpMaxLine, ReadTimeOut) != TTcpRead::Ok && chunk.size() == before) {
        if (!chunk.empty()) PushReceived(std::move(chunk));
        return;
    }
    TakeFileAnswer(chunk);
    // The client does not split lines: whatever one read brought, less an answer or a held-back
    // start, becomes one received command.
    if (!chunk.empty()) PushReceived(std::move(chunk));
}

void TpgNetwork_TCP_Client::Process() {
    // The led follows the stream's real state in every block, so a connection closed by the other
    // side shows without a callback.
    connected->SetValueNoCallBack(Connected() ? 1 : 0);
    TpgNetwork_TCP_base::Process();
}

void TCPKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_TCP_Server>(Out, {789, "TpgNetwork_TCP_Server", "TCP Server", "Network"});
    AddKind<TpgNetwork_TCP_Client>(Out, {790, "TpgNetwork_TCP_Client", "TCP Client", "Network"});
}

} // namespace tarvo
