// TTcpStream and TTcpServer over Boost.Asio: Asio resolves, connects and
// accepts; reads and writes wait with poll on the socket so that every call
// has a time-out and Shutdown from another thread ends it.
#include "platform/net/uTcpStream.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <thread>
#include <utility> // before Asio: its C++20 headers use std::exchange without it

#include <boost/asio.hpp>

namespace tarvo {

namespace asio = boost::asio;
using asio::ip::tcp;

// Io comes before Socket because the socket is built on it and must be destroyed first. Open goes
// from true to false once and never back; Shutdown clears it from any thread, and a failed read or
// write does so too.
struct TTcpStream::Impl {
    asio::io_context Io;
    tcp::socket Socket{Io};
    std::atomic<bool> Open{true};
};

namespace {
// Steady time, so that setting the system clock neither ages nor refreshes a connection.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// The receive time starts at now, otherwise a new connection would look idle before its first
// byte. The peer is kept here because remote_endpoint fails once the connection is gone; only an
// IPv4 peer is recorded.
TTcpStream::TTcpStream(std::unique_ptr<Impl> AImpl) : FImpl(std::move(AImpl)), FLastReceived(SteadyMs()) {
    boost::system::error_code ec;
    const tcp::endpoint e = FImpl->Socket.remote_endpoint(ec);
    if (!ec && e.address().is_v4()) FPeer = e.address().to_v4().to_uint();
    FImpl->Socket.set_option(tcp::no_delay(true), ec);
}

TTcpStream::~TTcpStream() {
    boost::system::error_code ec;
    FImpl->Socket.close(ec);
}

// Name lookup and connection are chained as asynchronous steps on a private io_context, and
// run_for drives both under one time limit on the calling thread. The handlers refer to locals of
// this function, so none may still be pending when it returns.
std::unique_ptr<TTcpStream> TTcpStream::Connect(const std::string& AHost, uint16_t APort, uint32_t ATimeOutMs,
                                                std::string& AError) {
    auto impl = std::make_unique<Impl>();
    boost::system::error_code result = asio::error::timed_out;
    tcp::resolver resolver(impl->Io);
    resolver.async_resolve(AHost, std::to_string(APort),
                           [&](const boost::system::error_code& ec, const tcp::resolver::results_type& r) {
                               if (ec) {
                                   result = ec;
                                   return;
                               }
                               asio::async_connect(impl->Socket, r,
                                                   [&](const boost::system::error_code& ec2,
                                                       const tcp::endpoint&) { result = ec2; });
                           });
    impl->Io.run_for(std::chrono::milliseconds(ATimeOutMs));
    // Stopped means that no work was left, so result already holds the outcome, good or bad.
    if (!impl->Io.stopped()) {
        // Timed out: cancel what is pending and let the handlers see it.
        resolver.cancel();
        boost::system::error_code ec;
        impl->Socket.close(ec);
        impl->Io.restart();
        impl->Io.run();
        // The cancelled handlers have put their own error into result; the caller is to see a
        // time-out.
        result = asio::error::timed_out;
    }
    if (result) {
        AError = result.message();
        return nullptr;
    }
    return std::make_unique<TTcpStream>(std::move(impl));
}

bool TTcpStream::Open() const {
    return FImpl->Open.load();
}

// Only received bytes count: a stream that is written to but never answers still grows idle.
int64_t TTcpStream::IdleMs() const {
    return SteadyMs() - FLastReceived.load();
}

std::string TTcpStream::PeerText() const {
    return asio::ip::address_v4(FPeer).to_string();
}

// The flag goes first, so that a thread woken from poll by the shutdown finds the stream closed.
// The descriptor itself stays open until the destructor, as another thread may still be using its
// number.
void TTcpStream::Shutdown() {
    FImpl->Open = false;
    ::shutdown(FImpl->Socket.native_handle(), SHUT_RDWR);
}

// False means that the stream is finished; true with AReady false means that the time ran out or a
// signal came in between.
bool TTcpStream::Wait(short AEvents, uint32_t ATimeOutMs, bool& AReady) {
    AReady = false;
    if (!FImpl->Open) return false;
    pollfd p{FImpl->Socket.native_handle(), AEvents, 0};
    // poll takes an int, and a negative one waits for ever: 4294967295 would turn into -1. The cap
    // is about 12 days.
    const int r = ::poll(&p, 1, int(std::min<uint32_t>(ATimeOutMs, 1u << 30)));
    if (r < 0) return errno == EINTR;
    // A hang-up or socket error also counts as ready; the recv or send that follows then reports
    // it.
    AReady = r > 0;
    return FImpl->Open;
}

// Reads what has arrived into the buffer; Closed when the peer is gone.
TTcpRead TTcpStream::Fill(uint32_t ATimeOutMs) {
    bool ready = false;
    if (!Wait(POLLIN, ATimeOutMs, ready)) return TTcpRead::Closed;
    if (!ready) return TTcpRead::TimeOut;
    // Consumed bytes are dropped only when they make up at least half of the buffer, so that no
    // more is moved than is freed: with 40000 of 65536 read, 25536 move. This invalidates
    // iterators, which is why callers work out their positions again after Fill.
    if (FRead > 0 && FRead * 2 >= FBuffer.size()) {
        FBuffer.erase(FBuffer.begin(), FBuffer.begin() + ptrdiff_t(FRead));
        FRead = 0;
    }
    const size_t at = FBuffer.size();
    FBuffer.resize(at + 65536);
    const ssize_t n = ::recv(FImpl->Socket.native_handle(), FBuffer.data() + at, 65536, 0);
    // Cuts the buffer back to what really came; an error, -1, adds nothing.
    FBuffer.resize(at + size_t(std::max<ssize_t>(n, 0)));
    if (n > 0) {
        FLastReceived = SteadyMs();
        return TTcpRead::Ok;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return TTcpRead::TimeOut;
    // Zero bytes is the peer's orderly end, anything else here a real error; both end the stream.
    FImpl->Open = false;
    return TTcpRead::Closed;
}

// Gives the line without its LF; a CR before it stays. AMax does not count the LF, and the
// time-out covers the whole call, however many reads it takes.
TTcpRead TTcpStream::ReadLine(std::string& ALine, size_t AMax, uint32_t ATimeOutMs) {
    ALine.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeOutMs);
    size_t scanned = 0; // bytes after FRead already searched for the LF
    for (;;) {
        const auto begin = FBuffer.begin() + ptrdiff_t(FRead);
        const auto lf = std::find(begin + ptrdiff_t(scanned), FBuffer.end(), uint8_t('\n'));
        if (lf != FBuffer.end()) {
            const size_t len = size_t(lf - begin);
            // FSkipping outlives the call. With AMax 10 and a line of 25 bytes, 15 arrive first
            // and are dropped; the other 10 would fit by themselves, but the flag still makes the
            // line TooLong, reported once when its LF is found.
            const bool tooLong = FSkipping || len > AMax;
            if (!tooLong) ALine.assign(begin, lf);
            FRead += len + 1;
            FSkipping = false;
            return tooLong ? TTcpRead::TooLong : TTcpRead::Ok;
        }
        // The next round searches only new bytes. The count is relative to FRead, so it stays
        // right when Fill moves the buffer.
        scanned = FBuffer.size() - FRead;
        if (scanned > AMax) {
            // Too long already: forget it and skip to its end.
            FSkipping = true;
            FRead = FBuffer.size();
            scanned = 0;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Past the deadline this is 0: data that has already arrived is still taken, without
        // waiting.
        const TTcpRead r = Fill(uint32_t(std::max<int64_t>(left.count(), 0)));
        if (r != TTcpRead::Ok) return r; // an unfinished line stays for the next call
    }
}

// The time-out applies to each wait, not to the whole read. After TimeOut or Closed the bytes
// copied so far have left the buffer, and their number is not reported.
TTcpRead TTcpStream::ReadExact(uint8_t* AData, size_t ASize, uint32_t ATimeOutMs) {
    size_t done = 0;
    while (done < ASize) {
        const size_t n = std::min(ASize - done, FBuffer.size() - FRead);
        if (n > 0) std::memcpy(AData + done, FBuffer.data() + FRead, n);
        FRead += n;
        done += n;
        if (done == ASize) break;
        const TTcpRead r = Fill(ATimeOutMs);
        if (r != TTcpRead::Ok) return r;
    }
    return TTcpRead::Ok;
}

// Appends to AOut, which is not cleared. Buffered bytes are handed out first without touching the
// socket, so data left over by ReadLine is not missed.
TTcpRead TTcpStream::ReadAvailable(std::vector<uint8_t>& AOut, size_t AMax, uint32_t ATimeOutMs) {
    if (FRead == FBuffer.size()) {
        const TTcpRead r = Fill(ATimeOutMs);
        if (r != TTcpRead::Ok) return r;
    }
    const size_t n = std::min(AMax, FBuffer.size() - FRead);
    AOut.insert(AOut.end(), FBuffer.begin() + ptrdiff_t(FRead), FBuffer.begin() + ptrdiff_t(FRead + n));
    FRead += n;
    return TTcpRead::Ok;
}

bool TTcpStream::Write(const void* AData, size_t ASize) {
    // Held for the whole block, so that blocks written by different threads do not mix. A false
    // return may come after part of the data has gone out.
    std::lock_guard g(FWriteLock);
    const auto* p = static_cast<const uint8_t*>(AData);
    size_t done = 0;
    while (done < ASize) {
        bool ready = false;
        if (!Wait(POLLOUT, FWriteTimeOut, ready) || !ready) return false;
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that would end
        // the process. MSG_DONTWAIT makes send take only what fits now; otherwise a large block
        // could wait here past the time-out.
        const ssize_t n =
            ::send(FImpl->Socket.native_handle(), p + done, ASize - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            FImpl->Open = false;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// ---- TTcpServer ----

struct TTcpServer::Impl {
    // One accepted peer and the thread that serves it. The thread keeps a pointer to its entry, so
    // entries live in a std::list, where they never move.
    struct TConnection {
        std::shared_ptr<TTcpStream> Stream;
        std::thread Thread;
        std::atomic<bool> Done{false};
    };
    asio::io_context Io;
    tcp::acceptor Acceptor{Io};
    std::thread Listener;
    std::atomic<bool> Stop{false}, Active{false};
    std::atomic<uint16_t> Port{0};
    std::mutex ListLock;
    std::list<TConnection> Connections;
    TTcpServer* Owner = nullptr;

    // Runs on the listener's and the connections' threads, where an escaping exception would end
    // the process. CloseIdle and Listen call it with ListLock held, so OnError must not call
    // ConnectionCount or ForEachConnection.
    void Error(const std::string& AMessage) {
        if (!Owner->OnError) return;
        try {
            Owner->OnError(AMessage);
        } catch (...) {
        }
    }
    // Joins the threads of the connections that ended.
    void Reap() {
        std::list<TConnection> ended;
        {
            std::lock_guard g(ListLock);
            for (auto i = Connections.begin(); i != Connections.end();) {
                auto next = std::next(i);
                // The splice moves the node itself, so its address stays valid; next was taken
                // before because i now belongs to the other list. Joining happens after the lock
                // is released.
                if (i->Done) ended.splice(ended.end(), Connections, i);
                i = next;
            }
        }
        for (TConnection& c : ended)
            if (c.Thread.joinable()) c.Thread.join();
    }
    // A connection that sends nothing for the time-out gives its place back.
    void CloseIdle() {
        std::lock_guard g(ListLock);
        for (TConnection& c : Connections)
            if (!c.Done && c.Stream->Open() && c.Stream->IdleMs() > int64_t(Owner->IdleTimeOutMs)) {
                Error("closed a connection idle for too long: " + c.Stream->PeerText());
                // Wakes the thread if it waits on the stream; once its handler returns, a later
                // Reap joins it.
                c.Stream->Shutdown();
            }
    }
    void Serve(TConnection* C) {
        try {
            if (Owner->OnConnection) Owner->OnConnection(*C->Stream);
        } catch (const std::exception& E) {
            Error(E.what());
        } catch (...) {
            Error("connection handler failed");
        }
        C->Stream->Shutdown();
        // Set last: from here on Reap may take the entry, and the count and ForEachConnection pass
        // over it.
        C->Done = true;
    }
    void Listen() {
        while (!Stop) {
            pollfd p{Acceptor.native_handle(), POLLIN, 0};
            // The short wait lets the loop notice Stop and do its upkeep even when nobody
            // connects.
            const int r = ::poll(&p, 1, 100);
            Reap();
            CloseIdle();
            if (r <= 0 || Stop) continue;
            auto impl = std::make_unique<TTcpStream::Impl>();
            boost::system::error_code ec;
            Acceptor.accept(impl->Socket, ec);
            if (ec) continue;
            auto stream = std::make_shared<TTcpStream>(std::move(impl));
            const uint32_t peer = stream->PeerAddress();
            // A refused stream is closed when its last shared_ptr goes, at the continue.
            if (Owner->AllowPeer && !Owner->AllowPeer(peer)) {
                Error("refused peer " + stream->PeerText());
                continue;
            }
            std::lock_guard g(ListLock);
            size_t fromPeer = 0;
            TConnection* idlest = nullptr;
            for (TConnection& c : Connections) {
                if (c.Done) continue;
                fromPeer += c.Stream->PeerAddress() == peer;
                if (!idlest || c.Stream->IdleMs() > idlest->Stream->IdleMs()) idlest = &c;
            }
            // Tested before the eviction below, so a peer at its own limit can not push out
            // somebody else's connection.
            if (fromPeer >= Owner->MaxConnectionsPerPeer) {
                Error("too many connections from " + stream->PeerText() + ", refused");
                continue;
            }
            // With a limit of 100, EvictIdleMs 5000 and the idlest silent for 8000 ms, that one is
            // shut down and the list holds 101 entries until it is reaped. Had it been silent for
            // 3000 ms, the new peer would be refused.
            if (Connections.size() >= Owner->MaxConnections) {
                if (!idlest || idlest->Stream->IdleMs() < int64_t(Owner->EvictIdleMs)) {
                    Error("too many connections, refused " + stream->PeerText());
                    continue;
                }
                // Its thread ends and is reaped; the new peer takes the place now.
                idlest->Stream->Shutdown();
            }
            // The lock is still held, so no other thread sees the entry before its Stream and
            // Thread are set.
            TConnection& c = Connections.emplace_back();
            c.Stream = std::move(stream);
            c.Thread = std::thread([this, &c] { Serve(&c); });
        }
    }
};

TTcpServer::TTcpServer() : FImpl(std::make_unique<Impl>()) {
    FImpl->Owner = this;
}

TTcpServer::~TTcpServer() {
    Close();
}

// A server that is already open is closed first, with its connections. The first failing step
// keeps its error, since each later one is skipped.
bool TTcpServer::Open(uint16_t APort, std::string& AError) {
    Close();
    boost::system::error_code ec;
    Impl& I = *FImpl;
    const tcp::endpoint e(asio::ip::address_v4(BindAddress), APort);
    I.Acceptor.open(e.protocol(), ec);
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    if (!ec) I.Acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) I.Acceptor.bind(e, ec);
    if (!ec) I.Acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        AError = ec.message();
        if (APort < 1024 && ec == asio::error::access_denied) AError += " (ports below 1024 need privileges)";
        boost::system::error_code ignored;
        I.Acceptor.close(ignored);
        return false;
    }
    // With APort 0 the system picks a port; this is the real one.
    I.Port = I.Acceptor.local_endpoint(ec).port();
    // Close left Stop set; it has to be cleared before the thread starts, or Listen would return
    // at once.
    I.Stop = false;
    I.Active = true;
    I.Listener = std::thread([&I] { I.Listen(); });
    return true;
}

// The listener ends first, so no connection can be added afterwards; then all streams are shut
// down to wake their threads, and these are joined without the lock, which a handler may still
// need. Not to be called from a handler or callback, as a thread can not join itself. Harmless
// when nothing is open.
void TTcpServer::Close() {
    Impl& I = *FImpl;
    I.Stop = true;
    if (I.Listener.joinable()) I.Listener.join();
    boost::system::error_code ec;
    I.Acceptor.close(ec);
    {
        std::lock_guard g(I.ListLock);
        for (Impl::TConnection& c : I.Connections)
            c.Stream->Shutdown();
    }
    for (Impl::TConnection& c : I.Connections)
        if (c.Thread.joinable()) c.Thread.join();
    I.Connections.clear();
    I.Active = false;
}

bool TTcpServer::Active() const {
    return FImpl->Active;
}

uint16_t TTcpServer::LocalPort() const {
    return FImpl->Port;
}

size_t TTcpServer::ConnectionCount() {
    std::lock_guard g(FImpl->ListLock);
    size_t n = 0;
    for (const Impl::TConnection& c : FImpl->Connections)
        n += c.Done ? 0 : 1;
    return n;
}

// AProc runs with ListLock held: the stream can not go away meanwhile, but AProc must not call
// back into ConnectionCount or this method, and a slow one holds up the listener.
void TTcpServer::ForEachConnection(const std::function<void(TTcpStream&)>& AProc) {
    std::lock_guard g(FImpl->ListLock);
    for (Impl::TConnection& c : FImpl->Connections)
        if (!c.Done) AProc(*c.Stream);
}

} // namespace tarvo
