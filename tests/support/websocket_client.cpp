#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "tests/core/WebSocketClient.h"
#include "tests/core/WebSocketStream.h"

namespace tarvo::testing {

namespace beast = boost::beast;
namespace http = beast::http;

bool ConnectWebSocket(beast::websocket::stream<boost::asio::ip::tcp::socket>& AWs, uint16_t APort,
                      const std::string& AOrigin, const std::string& AHost) {
    beast::error_code ec;
    AWs.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), APort}, ec);
    if (ec) return false;
    AWs.set_option(beast::websocket::stream_base::decorator([AOrigin](beast::websocket::request_type& r) {
        if (!AOrigin.empty()) r.set(http::field::origin, AOrigin);
    }));
    AWs.handshake(AHost.empty() ? "127.0.0.1:" + std::to_string(APort) : AHost, "/", ec);
    return !ec;
}

THttpReply HttpGet(uint16_t APort, const std::string& ATarget) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    beast::error_code ec;
    s.connect({boost::asio::ip::make_address("127.0.0.1"), APort}, ec);
    if (ec) return {};
    http::request<http::empty_body> req(http::verb::get, ATarget, 11);
    req.set(http::field::host, "127.0.0.1");
    http::write(s, req, ec);
    beast::flat_buffer b;
    http::response<http::string_body> res;
    http::read(s, b, res, ec);
    // end_of_stream: the server closed before answering at all (an answer whose
    // body ends with the connection completes without an error).
    if (ec) return {};
    return {res.result_int(), std::string(res[http::field::content_type]), res.body()};
}

struct TWebSocketReader::TState {
    boost::asio::io_context Io;
    beast::websocket::stream<boost::asio::ip::tcp::socket> Ws{Io};
    std::thread Reader;
    std::mutex Guard;
    std::vector<std::string> Texts;
};

TWebSocketReader::TWebSocketReader() : F(std::make_unique<TState>()) {}

TWebSocketReader::~TWebSocketReader() {
    Close();
}

bool TWebSocketReader::Connect(uint16_t APort, const std::string& AOrigin, const std::string& AHost) {
    if (!ConnectWebSocket(F->Ws, APort, AOrigin, AHost)) return false;
    F->Reader = std::thread([s = F.get()] {
        for (;;) {
            beast::flat_buffer b;
            beast::error_code e;
            s->Ws.read(b, e);
            if (e) return;
            std::lock_guard g(s->Guard);
            s->Texts.push_back(beast::buffers_to_string(b.data()));
        }
    });
    return true;
}

void TWebSocketReader::Write(const std::string& AText) {
    F->Ws.write(boost::asio::buffer(AText));
}

size_t TWebSocketReader::Count() {
    std::lock_guard g(F->Guard);
    return F->Texts.size();
}

std::string TWebSocketReader::Last() {
    std::lock_guard g(F->Guard);
    return F->Texts.empty() ? std::string() : F->Texts.back();
}

void TWebSocketReader::Close() {
    beast::error_code ec;
    if (F->Ws.next_layer().is_open())
        F->Ws.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    if (F->Reader.joinable()) F->Reader.join();
    F->Ws.next_layer().close(ec);
}

} // namespace tarvo::testing
