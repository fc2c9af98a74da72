// TUdpServer over Boost.Asio: an io_context of its own runs the receive loop
// on the listener thread.
#include "platform/net/uUdpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility> // before Asio: its C++20 headers use std::exchange without it

#include <boost/asio.hpp>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace tarvo {

namespace asio = boost::asio;
using asio::ip::udp;

// State shared by the owner's thread, the listener thread and the senders. Io stands first because
// Socket is built on it and must be destroyed before it.
struct TUdpServer::Impl {
    asio::io_context Io;
    udp::socket Socket{Io};
    udp::endpoint Sender;
    std::vector<uint8_t> Buffer;
    std::thread Listener;
    std::atomic<bool> Active{false};
    std::atomic<uint16_t> Port{0};
    std::atomic<uint64_t> Received{0};
    std::atomic<uint64_t> Cut{0};
    bool Reuse = false;
    uint32_t MulticastInterface = 0; // INADDR_ANY: the system's route
    size_t Limit = 1; // the largest datagram taken; the buffer holds one byte more to see a longer one
    std::shared_mutex SocketGuard; // senders share it, Close takes it alone
    // OnRead and OnError are looked up through this pointer at the moment of each call and without
    // a lock, so they should be set before Open starts the listener thread.
    TUdpServer* Owner = nullptr;

    // Runs on the thread that met the failure: the listener's for a receive, the caller's for a
    // send. An exception from OnError is dropped here, so it can end neither the receive loop nor
    // a send.
    void Error(const std::string& AMessage, const TUdpPeer& APeer) {
        if (Owner->OnError) {
            try {
                Owner->OnError(AMessage, APeer);
            } catch (...) {
            }
        }
    }

    // Keeps one receive outstanding: the handler starts the next one only after OnRead has
    // returned. That is why one Buffer and one Sender are enough, and why the bytes given to
    // OnRead are valid only during the call.
    void Receive() {
        Socket.async_receive_from(asio::buffer(Buffer), Sender,
                                  [this](const boost::system::error_code& ec, size_t n) {
                                      // Close ends the loop here. The second test covers a receive
                                      // that had already completed when the socket was closed.
                                      // With no new receive started, run() is out of work and the
                                      // listener thread ends.
                                      if (ec == asio::error::operation_aborted || !Socket.is_open()) return;
                                      TUdpPeer peer;
                                      if (Sender.address().is_v4()) {
                                          peer.AddressValue = Sender.address().to_v4().to_uint();
                                          peer.Address = Sender.address().to_v4().to_string();
                                      }
                                      peer.Port = Sender.port();
                                      if (ec) {
                                          Error(ec.message(), peer);
                                      } else {
                                          // Longer than the buffer: handed on cut to it, and counted.
                                          if (n > Limit) {
                                              // With a Limit of 1500 the buffer holds 1501 bytes:
                                              // a datagram of 1500 gives n = 1500 and passes
                                              // whole, one of 9000 gives n = 1501, is counted here
                                              // and goes on as 1500 bytes.
                                              ++Cut;
                                              n = Limit;
                                          }
                                          ++Received;
                                          if (Owner->OnRead) {
                                              try {
                                                  Owner->OnRead(Buffer.data(), n, peer, Port.load());
                                              } catch (const std::exception& e) {
                                                  Error(e.what(), peer);
                                              } catch (...) {
                                                  Error("unknown error", peer);
                                              }
                                          }
                                      }
                                      // Only queues the next receive and returns, so the stack
                                      // does not grow. It is reached after a receive error too, so
                                      // one failed receive does not stop the listener.
                                      Receive();
                                  });
    }
};

// A size of 0 becomes 1. Buffer gets its full size here and is not resized later, so a pending
// receive can keep pointing into it.
TUdpServer::TUdpServer(size_t ABufferSize) : FImpl(std::make_unique<Impl>()) {
    FImpl->Limit = ABufferSize > 0 ? ABufferSize : 1;
    FImpl->Buffer.resize(FImpl->Limit + 1);
    FImpl->Owner = this;
}

TUdpServer::~TUdpServer() {
    Close();
}

// Each step runs only while ec is clear, so AError names the first step that failed. An open
// server is closed first, which makes a second Open a restart.
bool TUdpServer::Open(const std::string& AAddress, uint16_t APort, std::string& AError) {
    Close();
    Impl& I = *FImpl;
    boost::system::error_code ec;
    asio::ip::address_v4 addr = asio::ip::make_address_v4(AAddress, ec);
    if (!ec) I.Socket.open(udp::v4(), ec);
    if (!ec) I.Socket.set_option(asio::socket_base::broadcast(true), ec);
    // Address reuse counts only when it is set before bind.
    if (!ec && I.Reuse) I.Socket.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec && I.MulticastInterface)
        I.Socket.set_option(
            asio::ip::multicast::outbound_interface(asio::ip::address_v4(I.MulticastInterface)), ec);
    if (!ec) I.Socket.bind(udp::endpoint(addr, APort), ec);
    if (ec) {
        AError = ec.message();
        boost::system::error_code ignored;
        // Leaves the socket closed after a half-done set-up, so sends report it and a later Open
        // can start afresh.
        I.Socket.close(ignored);
        return false;
    }
    // Read back from the socket, since a bind to port 0 lets the system choose the number.
    I.Port = I.Socket.local_endpoint(ec).port();
    // After an earlier run has ended the context stays stopped, and run() would return at once
    // without this.
    I.Io.restart();
    // Queued before the thread starts: run() returns as soon as it finds no work.
    I.Receive();
    I.Active = true;
    I.Listener = std::thread([&I] { I.Io.run(); });
    return true;
}

// A joinable Listener is the mark of a successful Open, so Close does nothing before the first
// Open or when called twice.
void TUdpServer::Close() {
    Impl& I = *FImpl;
    if (!I.Listener.joinable()) return;
    // The socket is closed on the listener thread, where its receive handler runs, and under the
    // exclusive lock, which waits for sends in progress. No sender is then left using a descriptor
    // that has been closed.
    asio::post(I.Io, [&I] {
        std::unique_lock<std::shared_mutex> g(I.SocketGuard);
        boost::system::error_code ignored;
        I.Socket.close(ignored);
    });
    I.Listener.join();
    I.Io.stop();
    I.Active = false;
}

void TUdpServer::SetReuseAddress(bool AReuse) {
    FImpl->Reuse = AReuse;
}

bool TUdpServer::JoinMulticastGroup(const std::string& AGroup, const std::string& AInterface,
                                    std::string& AError) {
    boost::system::error_code ec;
    const asio::ip::address_v4 group = asio::ip::make_address_v4(AGroup, ec);
    if (ec || !group.is_multicast()) {
        AError = "not a multicast group: " + AGroup;
        return false;
    }
    asio::ip::address_v4 itf = asio::ip::address_v4::any();
    if (!AInterface.empty()) itf = asio::ip::make_address_v4(AInterface, ec);
    if (ec) {
        AError = "not an interface address: " + AInterface;
        return false;
    }
    std::unique_lock<std::shared_mutex> g(FImpl->SocketGuard);
    if (!FImpl->Socket.is_open()) {
        AError = "socket closed";
        return false;
    }
    FImpl->Socket.set_option(asio::ip::multicast::join_group(group, itf), ec);
    if (ec) {
        AError = ec.message();
        return false;
    }
    return true;
}

// The choice is stored even while the socket is closed, and Open applies it to the new socket. An
// empty text gives 0, the system's route.
bool TUdpServer::SetMulticastInterface(const std::string& AInterface, std::string& AError) {
    uint32_t itf = 0;
    if (!AInterface.empty() && !ParseIPv4(AInterface, itf)) {
        AError = "not an interface address: " + AInterface;
        return false;
    }
    std::unique_lock<std::shared_mutex> g(FImpl->SocketGuard);
    FImpl->MulticastInterface = itf;
    if (!FImpl->Socket.is_open()) return true;
    boost::system::error_code ec;
    // Set for 0 as well, to take back an interface chosen earlier. Open can skip 0 because a new
    // socket starts with the system's route.
    FImpl->Socket.set_option(asio::ip::multicast::outbound_interface(asio::ip::address_v4(itf)), ec);
    if (ec) {
        AError = ec.message();
        return false;
    }
    return true;
}

bool TUdpServer::Active() const {
    return FImpl->Active;
}

uint16_t TUdpServer::LocalPort() const {
    return FImpl->Port;
}

uint64_t TUdpServer::ReceivedCount() const {
    return FImpl->Received;
}

uint64_t TUdpServer::CutCount() const {
    return FImpl->Cut;
}

namespace {

// AAddress and APort come in host byte order and are turned round here. Senders share the lock, so
// several threads can send at once. OnError is called with that lock still held, so it must not
// call anything that takes it alone, such as SetMulticastInterface.
bool SendOn(TUdpServer::Impl& I, uint32_t AAddress, uint16_t APort, const uint8_t* AData, size_t ASize,
            const std::string& AHost) {
    std::shared_lock<std::shared_mutex> g(I.SocketGuard);
    TUdpPeer peer{AHost, AAddress, APort};
    if (!I.Socket.is_open()) {
        I.Error("socket closed", peer);
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(APort);
    to.sin_addr.s_addr = htonl(AAddress);
    ssize_t n =
        ::sendto(I.Socket.native_handle(), AData, ASize, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n < 0 || static_cast<size_t>(n) != ASize) {
        I.Error(n < 0 ? std::string(std::strerror(errno)) : "datagram cut", peer);
        return false;
    }
    return true;
}

} // namespace

// Dotted text goes straight to the socket. A name blocks the calling thread while it is resolved,
// on a context of its own, and the first IPv4 result is used.
bool TUdpServer::SendTo(const std::string& AHost, uint16_t APort, const uint8_t* AData, size_t ASize) {
    uint32_t a = 0;
    if (!ParseIPv4(AHost, a)) {
        // A host name: resolved once per send (names are rare in OSC targets).
        boost::system::error_code ec;
        asio::io_context io;
        udp::resolver r(io);
        auto results = r.resolve(udp::v4(), AHost, std::to_string(APort), ec);
        if (ec || results.empty()) {
            FImpl->Error("unknown host " + AHost, TUdpPeer{AHost, 0, APort});
            return false;
        }
        a = results.begin()->endpoint().address().to_v4().to_uint();
    }
    return SendOn(*FImpl, a, APort, AData, ASize, AHost);
}

bool TUdpServer::Broadcast(uint16_t APort, const uint8_t* AData, size_t ASize) {
    return SendOn(*FImpl, INADDR_BROADCAST, APort, AData, ASize, "255.255.255.255");
}

// Sends in order and returns the length of the leading run that went out, so the item at that
// index is the one that failed.
size_t TUdpServer::SendBatch(const TUdpDatagram* AItems, size_t ACount) {
    Impl& I = *FImpl;
    std::shared_lock<std::shared_mutex> g(I.SocketGuard);
    if (!I.Socket.is_open()) {
        if (ACount) I.Error("socket closed", TUdpPeer{});
        return 0;
    }
    // The arrays live on the stack, and a larger batch goes in rounds: 150 items are sent as 64,
    // 64 and 22.
    constexpr size_t Chunk = 64;
    sockaddr_in to[Chunk];
    iovec io[Chunk];
    mmsghdr msgs[Chunk];
    size_t sent = 0;
    while (sent < ACount) {
        const size_t n = std::min(Chunk, ACount - sent);
        for (size_t k = 0; k < n; ++k) {
            const TUdpDatagram& d = AItems[sent + k];
            to[k] = sockaddr_in{};
            to[k].sin_family = AF_INET;
            to[k].sin_port = htons(d.Port);
            to[k].sin_addr.s_addr = htonl(d.Address);
            // iovec has no const form; sending only reads the bytes.
            io[k].iov_base = const_cast<uint8_t*>(d.Data);
            io[k].iov_len = d.Size;
            msgs[k] = mmsghdr{};
            msgs[k].msg_hdr.msg_name = &to[k];
            msgs[k].msg_hdr.msg_namelen = sizeof to[k];
            msgs[k].msg_hdr.msg_iov = &io[k];
            msgs[k].msg_hdr.msg_iovlen = 1;
        }
        // The kernel may take fewer than n. If it takes 40 of 64, the next round starts at item
        // 40, and an error on that item then shows up as r < 0 with sent still at 40.
        const int r = ::sendmmsg(I.Socket.native_handle(), msgs, unsigned(n), 0);
        if (r <= 0) {
            const TUdpDatagram& d = AItems[sent];
            in_addr a{htonl(d.Address)};
            I.Error(r < 0 ? std::string(std::strerror(errno)) : "nothing sent",
                    TUdpPeer{::inet_ntoa(a), d.Address, d.Port});
            break;
        }
        sent += size_t(r);
    }
    return sent;
}

// Binds a throw-away socket without address reuse. It closes on return, so the answer holds only
// for that moment and Open can still fail.
bool TUdpServer::IsPortAvailable(uint16_t APort) {
    asio::io_context io;
    udp::socket s(io);
    boost::system::error_code ec;
    s.open(udp::v4(), ec);
    if (!ec) s.bind(udp::endpoint(asio::ip::address_v4::any(), APort), ec);
    return !ec;
}

bool ParseIPv4(const std::string& AText, uint32_t& AValue) {
    in_addr a{};
    if (::inet_pton(AF_INET, AText.c_str(), &a) != 1) return false;
    AValue = ntohl(a.s_addr);
    return true;
}

} // namespace tarvo
