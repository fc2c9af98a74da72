#pragma once
// A small HTTP server on one port whose WebSocket upgrade makes the client its
// one peer: text messages from the peer are handed on, texts are sent to it,
// and any other request is answered with an HTML page its owner gives.
//
// Safe by default: a connection from a host that PeerAllowed refuses is
// closed before a byte is read; an upgrade whose Origin names another host
// than the one the client asked for (unless AllowedOrigins names it) is
// refused with 403, as is any request whose Host names neither this
// machine (its names and addresses) nor a name AllowedOrigins gives, and an
// Origin "null" unless AllowedOrigins names it; requests, messages and the send queue are bounded; while
// a peer is connected a second upgrade is refused with 409.
//
// Threads: one I/O thread per server runs every connection; the callbacks are
// called there (they must not call Close). Open, Close and Send may be called
// from any other thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo {

struct TWebSocketServerOptions {
    // An IPv4 client address (host byte order); empty: loopback only.
    std::function<bool(uint32_t AAddress)> PeerAllowed;
    // Pages of these hosts or origins (lower case) may connect besides the
    // requested host itself; a request without Origin, from a program rather
    // than a page, always passes.
    std::vector<std::string> AllowedOrigins;
    size_t MaxMessageBytes = 1 << 20;
    size_t MaxPendingSends = 1024;
    // The interface Open binds to (IPv4, host byte order; 0: every one).
    uint32_t BindAddress = 0;
};

// True when a Host header value names this machine (loopback, one of its
// addresses, its host name, "localhost") or one of AAllowedNames.
bool HostNamesThisMachine(const std::string& AHostHeader, const std::vector<std::string>& AAllowedNames);

class TWebSocketServer {
  public:
    explicit TWebSocketServer(TWebSocketServerOptions AOptions = {});
    ~TWebSocketServer();
    TWebSocketServer(const TWebSocketServer&) = delete;
    TWebSocketServer& operator=(const TWebSocketServer&) = delete;

    // The page for a plain request of ATarget (its text/html body).
    std::function<std::string(const std::string& ATarget)> OnHttpRequest;
    // A text message from the peer.
    std::function<void(const std::string& AText)> OnMessage;
    // The peer came (true) or went (false).
    std::function<void(bool AConnected)> OnPeer;
    // The text a new peer gets before anything else (empty: none), asked for
    // as the peer comes, before OnPeer(true).
    std::function<std::string()> Greeting;

    // Listens on the options' BindAddress at APort (0: a free port); false, with
    // AError filled, when the port cannot be bound.
    bool Open(uint16_t APort, std::string& AError);
    void Close();
    bool Active() const;
    uint16_t LocalPort() const;
    bool PeerConnected() const;
    // Queues a text for the peer; false with no peer or a full queue.
    bool Send(const std::string& AText);
    // Connections closed at once because their host is not allowed, and
    // upgrades refused for their origin.
    uint64_t RefusedHosts() const;
    uint64_t RefusedOrigins() const;

    struct TImpl;

  private:
    std::shared_ptr<TImpl> Get() const;
    TWebSocketServerOptions FOptions;
    mutable std::mutex FGuard;
    std::shared_ptr<TImpl> F; // swapped whole; Close ends its I/O thread
};

} // namespace tarvo
