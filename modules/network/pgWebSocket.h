#pragma once
// "Web Socket" (679): a small HTTP server on the patch's chosen port. A
// client asking for a WebSocket upgrade becomes the module's peer: its text
// messages come out one per block, "send" sends it "string to send", and it
// is greeted with "response string"; any other request gets "response file"
// as an HTML page.
//
// Safe by default: only hosts on the UDP servers' allow-list may connect; an
// upgrade from a page of another host is refused unless "allowed origins"
// names it; the response file is served only from inside the patch's own
// folder; received messages wait in a bounded queue ("queue size", the
// oldest dropped and counted) and are limited in size ("max message KiB").
//
// Threads: the server's I/O thread queues messages under Locker and reports
// the peer; Process on the patch thread; the callbacks on the main thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/log/uTraceFold.h"
#include "core/model/uLockers.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TWebSocketServer;

inline constexpr int32_t ModuleTypeWebSocket = 679;
inline constexpr intptr_t idWebSocketSend = 2561, idWebSocketPort = 2562, idWebSocketTestLocal = 2563;
// Port 80 needs privileges on Linux.
inline constexpr int32_t WebSocketDefaultPort = 8081;

// AName as an absolute path inside AFolder (relative names from there);
// empty when it leaves the folder, is empty, or AFolder is empty.
std::string PathInsideFolder(const std::string& AFolder, const std::string& AName);

class TpgNetwork_Web_Socket : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    ~TpgNetwork_Web_Socket() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;

    // (Re)starts the server on "port"; false (traced) when it cannot listen.
    bool CreateServer();
    void SendText(const std::string& AText);
    // The page for a plain request.
    std::string ResponsePage();
    uint16_t ListeningPort() const;
    // Messages dropped because the queue was full; messages waiting.
    uint64_t Dropped() const { return FDropped.load(); }
    size_t Waiting();

    TuFader *StringToSend = nullptr, *Port = nullptr, *StringReceived = nullptr, *ResponseFileName = nullptr,
            *ResponseString = nullptr;
    TuButton *Send = nullptr, *TestLocal = nullptr;
    TuSwitch *receive = nullptr, *connected = nullptr, *doTrace = nullptr;
    // Settings: pages of these hosts (comma text) may connect besides the
    // server's own host; the queue of received messages and a message's size.
    std::string AllowedOrigins;
    int32_t QueueSize = 1024, MaxMessageKiB = 64;

  private:
    void OnMessage(const std::string& AText);
    void OnPeer(bool AConnected);
    std::string Greeting();

    std::deque<std::string> SL; // under Locker
    TuLocker* Locker = nullptr;
    std::unique_ptr<TWebSocketServer> Server;
    std::atomic<uint64_t> FDropped{0};
    TTraceFold FReceiveTraces{std::chrono::milliseconds(100)}; // a busy peer: ten lines a second
    std::atomic<int32_t> FConnected{-1}; // last peer state not yet shown, -1: none
};

void WebSocketKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
