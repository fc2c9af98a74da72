/*
 * Joins three threads around one web client. The server's I/O thread checks each message and posts
 * the accepted commands to the main thread; the status thread, on its period or when woken, posts
 * a request for the status, which the main thread builds and sends. Posted work holds the shared
 * state and never the socket object, so it may outlive the socket. The state's mutex covers the
 * server pointer, and the destructor takes that pointer away before it stops the threads.
 */
#include "app/mainform/uRemoteSocket.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <utility>

#include "app/mainform/uRemoteCommand.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/model/uSharedRecords.h"
#include "core/services/uRealTimeThread.h"
#include "platform/net/uWebSocketServer.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

// Shared with the work posted to the main thread, which may run after the
// socket has gone: it then finds Alive false and does nothing.
struct TuRemote_Socket::TState {
    std::mutex Guard;
    std::atomic<bool> Alive{true};
    TWebSocketServer* Server = nullptr; // under Guard
    // A copy of the socket's host, so that posted work can call it without reaching the socket.
    TRemoteSocketHost Host;
};

namespace {

bool Tracing() {
    return NetworkPolicy.InternetRemoteTrace.IsOn();
}

void Trace(const std::string& AText) {
    TraceToPanel(AText, false, tmTraceOnly);
}

// Read anew for each request, so a changed page file shows at the next load. A file that cannot be
// opened gives an empty page.
std::string ReadPage(const std::string& AFile) {
    if (AFile.empty()) return {};
    std::ifstream in(AFile, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PostTo(const TRemoteSocketHost& AHost, std::function<void()> AWork) {
    if (AHost.Post)
        AHost.Post(std::move(AWork));
    else
        QueueOnMainThread(AWork);
}

} // namespace

TuRemote_Socket::TuRemote_Socket(TRemoteSocketHost AHost, uint16_t APort, std::string APageFile,
                                 std::string AId)
    : FHost(std::move(AHost)), FPageFile(std::move(APageFile)), FId(std::move(AId)),
      FState(std::make_shared<TState>()) {
    FState->Host = FHost;
    // Created before the server, since a client connecting wakes this thread. The work uses the
    // socket itself, so the thread must end before the members do.
    FThreader = std::make_unique<TuRealTimeThread>(
        "TuRemote_SocketThreader", [this](TuRealTimeThread*) { ProcessThreader(); }, this, 5000, tpMedium);
    TraceLog("TuRemote_Socket Threader Created", false);

    TWebSocketServerOptions o;
    o.PeerAllowed = FHost.PeerAllowed;
    o.MaxMessageBytes = RemoteCommandMaxBytes;
    auto server = std::make_unique<TWebSocketServer>(o);
    server->OnHttpRequest = [this](const std::string&) { return ReadPage(FPageFile); };
    server->OnMessage = [this](const std::string& T) { OnWebSocketMessage(T); };
    server->OnPeer = [this](bool AConnected) {
        NetworkPolicy.InternetRemoteConnected = AConnected ? LongBoolTrue : 0;
        if (Tracing()) Trace(AConnected ? "remote connected" : "remote disconnected");
        if (AConnected) Wake();
    };
    // Published before it listens, so that the first client's status finds it.
    TWebSocketServer* s = server.get();
    {
        std::lock_guard g(FState->Guard);
        // The state now owns the server through a plain pointer. Whoever takes it out under Guard
        // must delete it: the failed opening below, or the destructor.
        FState->Server = server.release();
    }
    // On failure the server is removed again, so Active() gives false and OpenError() stays
    // readable. The status thread lives on but finds no client.
    if (s->Open(APort, FOpenError)) return;
    std::lock_guard g(FState->Guard);
    delete std::exchange(FState->Server, nullptr);
}

TuRemote_Socket::~TuRemote_Socket() {
    std::unique_ptr<TWebSocketServer> server;
    {
        std::lock_guard g(FState->Guard);
        // Taking the pointer under Guard lets a send in progress finish first; a later one finds
        // null. Work still queued on the main thread sees Alive false.
        FState->Alive = false;
        server.reset(std::exchange(FState->Server, nullptr));
    }
    // The I/O thread ends before the status thread, which it wakes.
    if (server) server->Close();
    FThreader.reset();
    // The pointer is still set after Close, so the flag is cleared only by a socket that had a
    // server open.
    if (server) NetworkPolicy.InternetRemoteConnected = 0;
}

bool TuRemote_Socket::Active() const {
    std::lock_guard g(FState->Guard);
    return FState->Server != nullptr;
}

uint16_t TuRemote_Socket::LocalPort() const {
    std::lock_guard g(FState->Guard);
    return FState->Server ? FState->Server->LocalPort() : 0;
}

void TuRemote_Socket::Wake() {
    if (FThreader) FThreader->Restart();
}

void TuRemote_Socket::SendMessage(const std::string& AText) {
    SendOn(*FState, AText);
}

void TuRemote_Socket::SendOn(TState& AState, const std::string& AText) {
    if (AText.empty()) return;
    // Guard is held through the send, so the destructor cannot delete the server in the middle of
    // it.
    std::lock_guard g(AState.Guard);
    TWebSocketServer* s = AState.Server;
    if (!s || !s->PeerConnected()) return;
    if (Tracing()) Trace("send>> " + AText);
    // After a failed send the flag is taken again from the server. Once it is off, the status
    // thread stops asking for statuses until a client connects.
    if (NetworkPolicy.InternetRemoteConnected.IsOn() && !s->Send(AText))
        NetworkPolicy.InternetRemoteConnected = s->PeerConnected() ? LongBoolTrue : 0;
}

void TuRemote_Socket::OnWebSocketMessage(const std::string& AText) {
    // Guessing the identifier costs time: after a few wrong ones nothing is read for a while.
    const auto now = TWrongIdGate::TClock::now();
    // While the gate is shut even a right identifier is ignored, and messages dropped here do not
    // lengthen the wait.
    if (!FWrongIds.Open(now)) return;
    if (Tracing()) Trace("receive<< " + RemoteCommandForTrace(AText));
    const TRemoteCommand c = ParseRemoteCommand(AText, FId);
    if (!c.Accepted) {
        FWrongIds.Wrong(now);
        return;
    }
    FWrongIds.Right();
    const TRemoteSocketHost& h = FHost;
    // The kiosk mode without grid drops the jump only; the same message may still toggle the main
    // switch. When both are present, the jump is posted first.
    if (c.HasSection && !KioskPolicy.ModeNoGrid.IsOn() && h.GotoSection)
        PostTo(h, [st = FState, n = c.Section] {
            // Alive is tested when the work runs, not when it is posted. The socket is destroyed
            // on the main thread too, so it cannot go between the test and the call.
            if (st->Alive) st->Host.GotoSection(n);
        });
    if (c.OnOff && h.ToggleMainOnOff)
        PostTo(h, [st = FState] {
            if (st->Alive) st->Host.ToggleMainOnOff();
        });
    // The status follows the command: the posted work runs in order.
    Wake();
}

void TuRemote_Socket::ProcessThreader() {
    try {
        // With no client connected, the main thread is not troubled to build a status nobody would
        // receive.
        if (!NetworkPolicy.InternetRemoteConnected.IsOn() || !FHost.Status) return;
        PostTo(FHost, [st = FState] {
            if (!st->Alive) return;
            // The outer handler covers only the posting, which is over by the time this runs; an
            // exception from the status has to be caught here, on the main thread.
            try {
                // A status that is not JSON comes back empty, and SendOn drops empty texts.
                SendOn(*st, RemoteStatusForClient(st->Host.Status()));
            } catch (const std::exception& E) {
                if (Tracing()) Trace(std::string("remote status: ") + E.what());
            }
        });
    } catch (const std::exception& E) {
        if (Tracing()) Trace(std::string("remote status: ") + E.what());
    }
}

} // namespace tarvo
