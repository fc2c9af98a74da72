/*
 * Serves short HTTP requests and a WebSocket peer on one port, with the socket work done on one
 * I/O thread per Open. Open builds a fresh TImpl, whose accept loop checks the remote address and
 * gives the socket to a THttpSession. That session reads one request, checks its Host, and either
 * answers with a page or, when the Origin is allowed, moves the socket into a TPeer. Calls from
 * other threads take a reference to the TImpl under FGuard, then read atomics or post work to the
 * I/O thread. The callbacks run on that thread, so a slow one holds up every connection.
 */
#include "platform/net/uWebSocketServer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/net/uNetworkAdapters.h"

namespace tarvo {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Applied to the header and to the body separately.
constexpr size_t MaxRequestBytes = 16 * 1024;

// Changes A to Z only, whatever the locale, and leaves the bytes of UTF-8 text alone.
std::string LowerASCII(std::string S) {
    for (char& c : S)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return S;
}

// A connection the server closes when it stops (I/O thread).
class TSession {
  public:
    virtual ~TSession() = default;
    virtual void Shut() = 0;
};

// The host part of a Host header value ("host:port" gives "host").
std::string HostHeaderHost(const std::string& AHost) {
    std::string s = AHost;
    // An IPv6 address has colons of its own, so it is cut at the bracket: "[::1]:8080" gives
    // "[::1]". Without a closing bracket the whole text is kept, and it then matches no address.
    if (!s.empty() && s[0] == '[') { // [v6]:port
        const size_t end = s.find(']');
        return LowerASCII(end == std::string::npos ? s : s.substr(0, end + 1));
    }
    const size_t colon = s.find(':');
    if (colon != std::string::npos) s.resize(colon);
    return LowerASCII(s);
}

// The host part of an Origin header value ("http://host:port" gives "host").
std::string OriginHost(const std::string& AOrigin) {
    std::string s = AOrigin;
    const size_t scheme = s.find("://");
    if (scheme != std::string::npos) s = s.substr(scheme + 3);
    const size_t slash = s.find('/');
    if (slash != std::string::npos) s.resize(slash);
    return HostHeaderHost(s);
}

} // namespace

// Goes from cheap to costly: the allowed names, localhost, a literal address, then the computer's
// own name. A missing Host header gives an empty name and is refused.
bool HostNamesThisMachine(const std::string& AHostHeader, const std::vector<std::string>& AAllowedNames) {
    std::string h = HostHeaderHost(AHostHeader);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (!h.empty() && h.back() == '.') h.pop_back(); // "localhost." is "localhost"
    if (h.empty()) return false;
    for (const std::string& n : AAllowedNames)
        if (!n.empty() && LowerASCII(n) == h) return true;
    // ".localhost" has 10 characters, so "app.localhost" matches on its last 10, while the bare
    // suffix with nothing before it does not.
    if (h == "localhost" || (h.size() > 10 && h.compare(h.size() - 10, 10, ".localhost") == 0)) return true;
    boost::system::error_code ec;
    const net::ip::address a = net::ip::make_address(h, ec);
    if (!ec) {
        if (a.is_loopback()) return true;
        if (a.is_v4())
            for (const TNetworkAdapter& n : ReadNetworkAdapters())
                if (n.Address == h) return true;
        // An address that belongs to no adapter ends here and is not tried as a computer name.
        return false;
    }
    // The computer's own name, alone or in the local domain.
    char name[256] = {};
    // One byte less than the array is offered, so the text stays zero-terminated even when the
    // name is cut.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return false;
    const std::string own = LowerASCII(name);
    // For a computer called "box.lan" this is "box", and "box.lan", "box" and "box.local" are
    // accepted. A name without a dot is taken whole.
    const std::string shortName = own.substr(0, own.find('.'));
    return h == own || h == shortName || h == shortName + ".local";
}

// Lives from Open to Close; every handler runs on its I/O thread, which has
// ended (all connections shut) before it goes.
struct TWebSocketServer::TImpl {
    class TPeer;

    net::io_context io;
    std::optional<tcp::acceptor> acceptor;
    std::thread thread;
    TWebSocketServerOptions options;
    std::function<std::string(const std::string&)> onHttp;
    std::function<void(const std::string&)> onMessage;
    std::function<void(bool)> onPeer;
    std::function<std::string()> greeting;
    std::weak_ptr<TPeer> peer;                     // I/O thread
    // Weak, because a session is kept alive by the handlers of its own pending operations. Once
    // those end it goes, and its entry here merely expires.
    std::vector<std::weak_ptr<TSession>> sessions; // I/O thread
    std::atomic<bool> connected{false};
    // Texts accepted by Send, or the greeting, that have not finished writing: posted, queued and
    // the one being written.
    std::atomic<size_t> pending{0};
    std::atomic<uint16_t> port{0};
    std::atomic<uint64_t> refusedHosts{0}, refusedOrigins{0};

    ~TImpl() { Shutdown(); }

    // Shuts everything on the I/O thread and waits for it: run() returns once
    // the aborted operations have finished. Called by Close on the closing
    // thread, so the I/O thread never ends up holding the last reference.
    void Shutdown() {
        // No thread means that Open failed or that Shutdown has already run, so the destructor can
        // call it again after Close.
        if (!thread.joinable() || thread.get_id() == std::this_thread::get_id()) return;
        net::post(io, [this] {
            beast::error_code ec;
            if (acceptor) acceptor->close(ec);
            for (auto& w : sessions)
                if (auto s = w.lock()) s->Shut();
        });
        thread.join();
    }

    // Expired entries are dropped on each addition, so the list does not grow with the number of
    // connections ever made.
    void Track(const std::shared_ptr<TSession>& S) {
        std::erase_if(sessions, [](const std::weak_ptr<TSession>& w) { return w.expired(); });
        sessions.push_back(S);
    }

    bool HostAllowed(const tcp::endpoint& E) const {
        net::ip::address a = E.address();
        // An IPv4 peer can appear as ::ffff:a.b.c.d; it is unwrapped so that the same IPv4 rule
        // applies.
        if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
        if (!a.is_v4()) return false; // the listener is IPv4
        const uint32_t v4 = a.to_v4().to_uint();
        if (options.PeerAllowed) return options.PeerAllowed(v4);
        return (v4 >> 24) == 127;
    }

    // A page of a name that merely resolves here (DNS rebinding) asks with a
    // foreign Host: only the machine's names and addresses, and the names the
    // setup allows, may be asked for.
    bool HostOk(const std::string& AHost) const {
        // The allowed origins count as host names too, reduced to their host part, so one setting
        // covers both checks.
        std::vector<std::string> allowed;
        for (const std::string& s : options.AllowedOrigins)
            allowed.push_back(OriginHost(s));
        return HostNamesThisMachine(AHost, allowed);
    }

    bool OriginOk(const std::string& AOrigin, const std::string& AHost) const {
        // Browsers send an Origin with a WebSocket handshake; other programs usually send none and
        // are let through.
        if (AOrigin.empty()) return true;
        // A sandboxed or local-file page: never the server's own page.
        if (LowerASCII(AOrigin) == "null")
            return std::find(options.AllowedOrigins.begin(), options.AllowedOrigins.end(), "null") !=
                   options.AllowedOrigins.end();
        const std::string host = OriginHost(AOrigin);
        if (host == HostHeaderHost(AHost)) return true;
        const std::string origin = LowerASCII(AOrigin);
        // An entry may be a bare host or a full origin with scheme and port. The full form has to
        // match the whole header.
        for (const std::string& s : options.AllowedOrigins)
            if (!s.empty() && (s == host || s == origin)) return true;
        return false;
    }

    void Accept();
};

// The WebSocket peer: the read loop and the queue of texts to send.
class TWebSocketServer::TImpl::TPeer : public TSession, public std::enable_shared_from_this<TPeer> {
  public:
    TPeer(TImpl& AOwner, tcp::socket&& ASocket) : Owner(AOwner), Ws(std::move(ASocket)) {}
    // Runs when the last pending handler lets go of the peer. A peer whose handshake failed was
    // never announced, so it leaves the shared state alone and onPeer(false) is not called.
    ~TPeer() override {
        if (!Opened) return;
        Owner.connected = false;
        Owner.pending = 0;
        if (Owner.onPeer) Owner.onPeer(false);
    }

    // The message limit and the time-outs are set before the handshake starts, so they hold from
    // its first step.
    void Start(http::request<http::string_body> AReq) {
        Ws.read_message_max(Owner.options.MaxMessageBytes);
        Ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        Ws.async_accept(AReq, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->Opened = true;
            self->Owner.peer = self;
            self->Owner.connected = true;
            if (self->Owner.greeting) {
                // The greeting is queued inside this handler, while texts from Send arrive through
                // posted ones, so it is the first text the peer gets. It is counted in pending
                // like the others, because Write subtracts one for each text.
                std::string t = self->Owner.greeting();
                if (!t.empty()) {
                    ++self->Owner.pending;
                    self->Queue(std::move(t));
                }
            }
            if (self->Owner.onPeer) self->Owner.onPeer(true);
            self->Read();
        });
    }
    // I/O thread only. Beast allows one write at a time, so a write starts here only when the
    // queue was empty; otherwise the handler of the running write goes on to this text.
    void Queue(std::string AText) {
        Out.push_back(std::move(AText));
        if (Out.size() == 1) Write();
    }
    void Shut() override {
        beast::error_code ec;
        // Closes the TCP socket without a WebSocket closing handshake. The pending read and write
        // then fail, and their handlers release the peer.
        beast::get_lowest_layer(Ws).socket().close(ec);
    }

  private:
    void Read() {
        Ws.async_read(In, [self = shared_from_this()](beast::error_code ec, size_t) {
            // No further read is started, so this handler's reference to the peer goes with it.
            if (ec) return; // closed, or a message over the limit: the peer goes
            // Binary messages are read and dropped.
            if (self->Ws.got_text() && self->Owner.onMessage)
                self->Owner.onMessage(beast::buffers_to_string(self->In.data()));
            // Empties the buffer; otherwise the next message would be appended to this one.
            self->In.consume(self->In.size());
            self->Read();
        });
    }
    void Write() {
        Ws.text(true);
        // The buffer points into the front element, which must stay until the handler pops it.
        // Adding to the back of a deque does not move it.
        Ws.async_write(net::buffer(Out.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
            self->Out.pop_front();
            if (self->Owner.pending > 0) --self->Owner.pending;
            if (!ec && !self->Out.empty()) self->Write();
        });
    }

    TImpl& Owner;
    websocket::stream<beast::tcp_stream> Ws;
    beast::flat_buffer In;
    std::deque<std::string> Out;
    bool Opened = false;
};

namespace {

// One plain HTTP exchange; an upgrade is handed to a peer.
class THttpSession : public TSession, public std::enable_shared_from_this<THttpSession> {
  public:
    THttpSession(TWebSocketServer::TImpl& AOwner, tcp::socket&& ASocket)
        : Owner(AOwner), Stream(std::move(ASocket)) {}

    // The 30 seconds cover reading the request and sending the reply together, since Reply sets no
    // new limit. A request that fails, is too large or is too slow gets no answer: the session
    // ends and its socket closes with it.
    void Start() {
        Parser.emplace();
        Parser->header_limit(MaxRequestBytes);
        Parser->body_limit(MaxRequestBytes);
        Stream.expires_after(std::chrono::seconds(30));
        http::async_read(Stream, Buffer, *Parser, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (!ec) self->Handle(self->Parser->release());
        });
    }
    void Shut() override {
        beast::error_code ec;
        Stream.socket().close(ec);
    }

  private:
    void Handle(http::request<http::string_body> Req) {
        const std::string host(Req[http::field::host]);
        if (!Owner.HostOk(host)) {
            ++Owner.refusedOrigins;
            return Reply(http::status::forbidden, "");
        }
        if (websocket::is_upgrade(Req)) {
            const std::string origin(Req[http::field::origin]);
            if (!Owner.OriginOk(origin, host)) {
                ++Owner.refusedOrigins;
                return Reply(http::status::forbidden, "");
            }
            // A weak pointer that still locks means a peer is in place: the newcomer gets 409 and
            // the present one stays.
            if (Owner.peer.lock()) return Reply(http::status::conflict, "");
            // The limit for the HTTP exchange ends here; the peer sets WebSocket time-outs of its
            // own.
            Stream.expires_never();
            auto p = std::make_shared<TWebSocketServer::TImpl::TPeer>(Owner, Stream.release_socket());
            // Tracked before it starts, so that Shutdown can close it even during the handshake.
            Owner.Track(p);
            p->Start(std::move(Req));
            return;
        }
        // The target is passed as it was sent, query included. Without a callback the answer is an
        // empty page with status 200.
        const std::string body = Owner.onHttp ? Owner.onHttp(std::string(Req.target())) : std::string();
        Reply(http::status::ok, body);
    }
    void Reply(http::status AStatus, const std::string& ABody) {
        // Shared with the handler below, because async_write uses the response until it completes.
        // The 11 stands for HTTP/1.1.
        auto res = std::make_shared<http::response<http::string_body>>(AStatus, 11);
        res->set(http::field::content_type, "text/html");
        res->keep_alive(false);
        res->body() = ABody;
        res->prepare_payload();
        http::async_write(Stream, *res, [self = shared_from_this(), res](beast::error_code, size_t) {
            beast::error_code ignored;
            // Ends the sending side, so the client sees the end of the reply. The socket itself
            // closes with the session.
            self->Stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    TWebSocketServer::TImpl& Owner;
    beast::tcp_stream Stream;
    beast::flat_buffer Buffer;
    std::optional<http::request_parser<http::string_body>> Parser;
};

} // namespace

void TWebSocketServer::TImpl::Accept() {
    // Accepts one connection and then starts the next accept, also after a refused peer or a
    // passing error. Only a closed acceptor ends the loop, which lets run() return in Shutdown.
    acceptor->async_accept([this](beast::error_code ec, tcp::socket s) {
        if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
        if (!ec) {
            beast::error_code e2;
            const tcp::endpoint remote = s.remote_endpoint(e2);
            // Decided from the address alone, before a byte is read. A peer that is already gone
            // has no remote endpoint and is counted as refused too.
            if (e2 || !HostAllowed(remote)) {
                ++refusedHosts;
                s.close(e2);
            } else {
                auto h = std::make_shared<THttpSession>(*this, std::move(s));
                Track(h);
                h->Start();
            }
        }
        Accept();
    });
}

TWebSocketServer::TWebSocketServer(TWebSocketServerOptions AOptions) : FOptions(std::move(AOptions)) {}

TWebSocketServer::~TWebSocketServer() {
    Close();
}

// Options and callbacks are copied into the new TImpl, so a change made while the server runs
// takes effect at the next Open. On failure the half-built TImpl is dropped and the server stays
// closed.
bool TWebSocketServer::Open(uint16_t APort, std::string& AError) {
    Close();
    auto f = std::make_shared<TImpl>();
    f->options = FOptions;
    f->onHttp = OnHttpRequest;
    f->onMessage = OnMessage;
    f->onPeer = OnPeer;
    f->greeting = Greeting;
    try {
        f->acceptor.emplace(f->io);
        const tcp::endpoint ep(net::ip::address_v4(FOptions.BindAddress), APort);
        f->acceptor->open(ep.protocol());
        // Lets a restart bind the port while old connections still linger in TIME_WAIT.
        f->acceptor->set_option(net::socket_base::reuse_address(true));
        f->acceptor->bind(ep);
        f->acceptor->listen();
        f->port = f->acceptor->local_endpoint().port();
    } catch (const std::exception& E) {
        AError = E.what();
        return false;
    }
    // The first accept is queued before the thread starts, as run() would return at once without
    // work.
    f->Accept();
    f->thread = std::thread([io = &f->io] { io->run(); });
    {
        std::lock_guard g(FGuard);
        F = f;
    }
    return true;
}

// F is taken out under the lock, but the wait happens outside it: callbacks on the I/O thread may
// call Send or PeerConnected, which need FGuard, and joining with it held would deadlock.
void TWebSocketServer::Close() {
    std::shared_ptr<TImpl> old;
    {
        std::lock_guard g(FGuard);
        old.swap(F);
    }
    if (old) old->Shutdown();
}

// Hands out a shared reference, so the TImpl stays valid for the caller even when Close runs in
// the meantime.
std::shared_ptr<TWebSocketServer::TImpl> TWebSocketServer::Get() const {
    std::lock_guard g(FGuard);
    return F;
}

bool TWebSocketServer::Active() const {
    return Get() != nullptr;
}

uint16_t TWebSocketServer::LocalPort() const {
    const auto f = Get();
    return f ? f->port.load() : 0;
}

bool TWebSocketServer::PeerConnected() const {
    const auto f = Get();
    return f && f->connected;
}

// True means that the text was accepted, not that it was sent. With a limit of 3, a fourth text is
// refused until one of the first three is written.
bool TWebSocketServer::Send(const std::string& AText) {
    const auto f = Get();
    if (!f || !f->connected || f->pending >= f->options.MaxPendingSends) return false;
    ++f->pending;
    // The text is handed to the I/O thread, which alone touches the peer.
    net::post(f->io, [f = f.get(), t = AText] {
        if (auto p = f->peer.lock())
            p->Queue(t);
        else if (f->pending > 0)
            --f->pending;
    });
    return true;
}

// The count lives in the TImpl, so it starts at 0 with each Open and reads 0 once the server is
// closed.
uint64_t TWebSocketServer::RefusedHosts() const {
    const auto f = Get();
    return f ? f->refusedHosts.load() : 0;
}

uint64_t TWebSocketServer::RefusedOrigins() const {
    const auto f = Get();
    return f ? f->refusedOrigins.load() : 0;
}

} // namespace tarvo
