/*
 * Drives one Beast WebSocket stream with blocking calls that report failure through an error code,
 * which becomes the false result. Connect opens the TCP socket and then upgrades it; Read, Write
 * and Close speak WebSocket on it, while Shutdown and Disconnect act on the socket underneath.
 */
#include "platform/net/testpeers/uWebSocketTestClient.h"

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace tarvo {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct TWebSocketTestClient::TImpl {
    // Declared before the stream, which is built on it and must be destroyed first.
    net::io_context Io;
    websocket::stream<tcp::socket> Ws{Io};
};

TWebSocketTestClient::TWebSocketTestClient() : F(std::make_unique<TImpl>()) {}

TWebSocketTestClient::~TWebSocketTestClient() = default;

bool TWebSocketTestClient::Connect(uint16_t APort, const std::string& AOrigin, const std::string& AHost) {
    beast::error_code ec;
    F->Ws.next_layer().connect({net::ip::make_address("127.0.0.1"), APort}, ec);
    if (ec) return false;
    // Set before the handshake, since the decorator runs while the upgrade request is being built.
    F->Ws.set_option(websocket::stream_base::decorator([AOrigin](websocket::request_type& r) {
        if (!AOrigin.empty()) r.set(http::field::origin, AOrigin);
    }));
    F->Ws.handshake(AHost.empty() ? "127.0.0.1:" + std::to_string(APort) : AHost, "/", ec);
    return !ec;
}

bool TWebSocketTestClient::Read(std::string& AText) {
    beast::flat_buffer b;
    beast::error_code ec;
    F->Ws.read(b, ec);
    AText = ec ? ec.message() : beast::buffers_to_string(b.data());
    return !ec;
}

bool TWebSocketTestClient::Write(const std::string& AText) {
    beast::error_code ec;
    F->Ws.write(net::buffer(AText), ec);
    return !ec;
}

bool TWebSocketTestClient::Close() {
    beast::error_code ec;
    F->Ws.close(websocket::close_code::normal, ec);
    return !ec;
}

void TWebSocketTestClient::Shutdown() {
    beast::error_code ec;
    // The descriptor stays open, so a reader blocked on it wakes with an error instead of losing
    // its socket. The error code is dropped, as the peer may already be gone.
    if (F->Ws.next_layer().is_open()) F->Ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
}

void TWebSocketTestClient::Disconnect() {
    beast::error_code ec;
    F->Ws.next_layer().close(ec);
}

} // namespace tarvo
