/*
 * Runs a WebSocket server owned by one module and carries text between its peer and the patch.
 * Received text passes from the server's callback through a bounded, locked queue to the outlet,
 * at most one per Process call, while outgoing text goes straight to the server. The connection
 * state crosses over in an atomic that Process empties. HTTP requests are answered with a file
 * from the patch's folder. CreateServer replaces the whole server, once when the controls are made
 * and again at each port change.
 */
#include "modules/network/pgWebSocket.h"

#include <cmath>
#include <filesystem>

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uNetworkListeners.h"
#include "core/services/uOpenCommand.h"
#include "engine/modules/uModuleOwner.h"
#include "platform/net/uWebSocketServer.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {
// The response page is read whole; larger files are not served.
constexpr uintmax_t MaxResponseFileBytes = 16 * 1024 * 1024;
} // namespace

std::string PathInsideFolder(const std::string& AFolder, const std::string& AName) {
    if (AFolder.empty() || AName.empty()) return {};
    std::error_code ec;
    // Both paths are resolved before they are compared, so ".." and symbolic links in their
    // existing parts are already followed.
    const fs::path folder = fs::weakly_canonical(fs::path(AFolder), ec);
    if (ec) return {};
    fs::path p(AName);
    // A relative name starts at the folder; an absolute one is kept but has to pass the same test
    // below.
    if (p.is_relative()) p = folder / p;
    p = fs::weakly_canonical(p, ec);
    if (ec) return {};
    // Inside: the folder is a prefix of the resolved path, element by element.
    auto f = folder.begin(), q = p.begin();
    // For the folder /p, "../x" resolves to /x and fails at the second element. /p2/a fails there
    // too, though a plain text prefix test would accept it.
    for (; f != folder.end(); ++f, ++q)
        if (q == p.end() || *f != *q) return {};
    // Reaching the end here means the name resolved to the folder itself, which is refused as
    // well.
    return q == p.end() ? std::string() : p.string();
}

TpgNetwork_Web_Socket::~TpgNetwork_Web_Socket() {
    // No server thread reaches the module once it is going.
    Server.reset();
    // Freed after the server, because OnMessage takes this lock.
    FreeLocker(Locker);
}

void TpgNetwork_Web_Socket::CreateControls() {
    Begin(true);
    SetBackColor(Palette(clNetworkModuleColor));
    CreateLocker(Locker, this, "web socket");
    Port = TArrTerm(*this, IntSlider(*this, "port"), true, false, false)
               .Range(0, 65535)
               .ValueDefault(float(WebSocketDefaultPort))
               .Id(idWebSocketPort);
    StringToSend = TArrTerm(*this, TuFader::CreateTextField(this, "string to send", "", 0, 0), true, false).Sep();
    Send = Button(*this, "send");
    TArrTerm(*this, Send, true, false).Id(idWebSocketSend);
    StringReceived =
        TArrTerm(*this, TuFader::CreateTextField(this, "received string", "", 0, 0), false, true).Sep().NoSave();
    receive = TuSwitch::CreateActivityLed(this, "receive", 0, 0);
    TArrTerm(*this, receive, false, true).NoSave();
    ResponseFileName = TArrTerm(*this,
                                TuFader::CreateFileName(this, "response file", "", "All files (*.*)| *.*", 0, 0, ""),
                                true, false)
                           .Get();
    ResponseString = TArrTerm(*this, TuFader::CreateTextField(this, "response string", "Welcome !", 0, 0), true,
                              false)
                         .Get();
    connected = TuSwitch::CreateActivityLed(this, "connected", 0, 0);
    TArrTerm(*this, connected, false, true).NoSave().NoCallBack();
    doTrace = RightLed(*this, "trace received msg");
    TArrTerm(*this, doTrace, true, false, false).Sep("trace");
    doTrace->SetValueNoCallBack(1);
    TestLocal = Button(*this, "test local host");
    TArrTerm(*this, TestLocal, true, false, false).Id(idWebSocketTestLocal).Sep("test");
    // Last, because a peer can connect as soon as the port is open, and the callbacks use the
    // locker and the controls made above.
    CreateServer();
}

void TpgNetwork_Web_Socket::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "web socket", 0);
    // Origins and message size are read when a server is built, so a change waits for the next
    // CreateServer. The queue size is read at each message and applies at once.
    AddLineString(t, &AllowedOrigins, "allowed origins");
    AddLineIntegerValue(t, &QueueSize, "queue size", 1, 1 << 20, "", 1024);
    AddLineIntegerValue(t, &MaxMessageKiB, "max message KiB", 1, 16 * 1024, "KiB", 64);
}

void TpgNetwork_Web_Socket::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idWebSocketSend) {
        SendText(StringToSend->EVT->GetText());
    } else if (LParam == 0 && WParam == idWebSocketPort) {
        CreateServer();
    } else if (LParam == 0 && WParam == idWebSocketTestLocal) {
        OpenCommand("open", "http://127.0.0.1:" + std::to_string(int(std::lround(Port->EVT->GetValue()))), "");
    } else {
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

bool TpgNetwork_Web_Socket::CreateServer() {
    TraceLog("destroy web socket server", false);
    // The old server is released before the new one opens, so the same port can be bound again. If
    // opening then fails, the module stays without a server and ListeningPort gives 0.
    Server.reset();
    try {
        TraceLog("create web socket server", false);
        TWebSocketServerOptions o;
        o.PeerAllowed = [](uint32_t A) { return ListenerPeerAllowed(A); };
        o.AllowedOrigins = SplitCommaText(LowerCaseASCII(AllowedOrigins), true);
        o.MaxMessageBytes = size_t(std::max(1, MaxMessageKiB)) * 1024;
        o.BindAddress = ListenerBindAddress();
        auto s = std::make_unique<TWebSocketServer>(o);
        // The callbacks are set before Open, so the first peer already finds them. They capture
        // this, which is why the server must not outlive the module.
        s->OnMessage = [this](const std::string& T) { OnMessage(T); };
        s->OnPeer = [this](bool C) { OnPeer(C); };
        s->Greeting = [this] { return Greeting(); };
        s->OnHttpRequest = [this](const std::string&) { return ResponsePage(); };
        TraceLog("set port web socket server", false);
        // Clamped before the narrowing cast: 70000 becomes 65535, where the cast alone would wrap
        // it to 4464.
        const int32_t port = int32_t(std::lround(std::clamp(Port->EVT->GetValue(), 0.0f, 65535.0f)));
        TraceLog("activate web socket server", false);
        std::string err;
        if (!s->Open(uint16_t(port), err)) throw std::runtime_error("port " + std::to_string(port) + ": " + err);
        ListenerOpened("Web Socket", o.BindAddress, s->LocalPort());
        Server = std::move(s);
        return true;
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "CreateServer", GetCaption(), E);
        return false;
    }
}

uint16_t TpgNetwork_Web_Socket::ListeningPort() const {
    return Server ? Server->LocalPort() : 0;
}

void TpgNetwork_Web_Socket::SendText(const std::string& AText) {
    // Without a peer the text is dropped, not kept for a later connection.
    if (!Server || !Server->PeerConnected() || AText.empty()) return;
    if (doTrace->IsOn()) TraceToPanel("send>> " + AText, false, tmTraceOnly);
    Server->Send(AText);
}

void TpgNetwork_Web_Socket::OnMessage(const std::string& AText) {
    if (int64_t folded = 0; doTrace->IsOn() && FReceiveTraces.Pass(folded))
        TraceToPanel("receive<< " + AText +
                         (folded > 0 ? " (" + std::to_string(folded) + " before it not shown)" : ""),
                     false, tmTraceOnly);
    Lock(Locker, this);
    SL.push_back(AText);
    // The floor of 1 means that even a queue size of 0 keeps the newest text.
    while (SL.size() > size_t(std::max(1, QueueSize))) {
        SL.pop_front();
        ++FDropped;
    }
    UnLock(Locker);
}

size_t TpgNetwork_Web_Socket::Waiting() {
    Lock(Locker, this);
    const size_t n = SL.size();
    UnLock(Locker);
    return n;
}

std::string TpgNetwork_Web_Socket::Greeting() {
    // Handed to the server, which queues it before anything the peer reads
    // from the patch; the module never reaches back for its server from the
    // server's own thread (a port change may be replacing it).
    std::string welcome = ResponseString->EVT->GetText();
    if (!welcome.empty() && doTrace->IsOn()) TraceToPanel("send>> " + welcome, false, tmTraceOnly);
    return welcome;
}

void TpgNetwork_Web_Socket::OnPeer(bool AConnected) {
    FConnected = AConnected ? 1 : 0;
}

std::string TpgNetwork_Web_Socket::ResponsePage() {
    TuModuleOwner* p = Patch() ? Patch()->getRootPatch() : nullptr;
    // Without a root patch the folder is empty, PathInsideFolder then returns an empty path, and
    // the page is empty too.
    const std::string folder = p ? uFileExtractDir(p->GetFileName()) : std::string();
    const std::string path = PathInsideFolder(folder, ResponseFileName->EVT->GetText());
    std::error_code ec;
    // When file_size fails it returns the largest uintmax_t, so an unreadable size is refused by
    // the same comparison. A file of exactly 16 MiB is still served.
    if (path.empty() || !fs::is_regular_file(path, ec) || fs::file_size(path, ec) > MaxResponseFileBytes)
        return {};
    try {
        return uFileReadAllText(path);
    } catch (const std::exception&) {
        return {};
    }
}

void TpgNetwork_Web_Socket::Process() {
    // -1 means no change since the last call. Reading and clearing in one exchange loses no change
    // that arrives in between; a connect and a disconnect between two calls show only as the
    // disconnect.
    const int32_t c = FConnected.exchange(-1);
    if (c >= 0) connected->SetValueNoCallBack(float(c));
    std::string next;
    bool got = false;
    Lock(Locker, this);
    if (!SL.empty()) {
        next = std::move(SL.front());
        SL.pop_front();
        got = true;
    }
    UnLock(Locker);
    // With nothing waiting only the led drops to 0; the last received text stays on its outlet.
    if (!got) {
        receive->SetValueNoCallBack(0);
        return;
    }
    StringReceived->EVT->SetText(next);
    receive->SetValueNoCallBack(1);
    receive->Flash();
}

void WebSocketKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_Web_Socket>(Out, {ModuleTypeWebSocket, "TpgNetwork_Web_Socket", "Web Socket", "Network"});
}

} // namespace tarvo
