#pragma once
// A blocking WebSocket and HTTP client on loopback for the tests of the
// servers that web pages reach.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace tarvo::testing {

// Connects AWs to 127.0.0.1:APort and upgrades, sending AOrigin when not
// empty and AHost as the Host (127.0.0.1:APort when empty); false when the
// connection or the upgrade is refused.
inline bool ConnectWebSocket(boost::beast::websocket::stream<boost::asio::ip::tcp::socket>& AWs,
                             uint16_t APort, const std::string& AOrigin = "", const std::string& AHost = "") {
    namespace beast = boost::beast;
    beast::error_code ec;
    AWs.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), APort}, ec);
    if (ec) return false;
    AWs.set_option(beast::websocket::stream_base::decorator([AOrigin](beast::websocket::request_type& r) {
        if (!AOrigin.empty()) r.set(beast::http::field::origin, AOrigin);
    }));
    AWs.handshake(AHost.empty() ? "127.0.0.1:" + std::to_string(APort) : AHost, "/", ec);
    return !ec;
}

// The answer to a plain GET of ATarget; Body is "<error>" when none came.
struct THttpReply {
    unsigned Status = 0;
    std::string Type, Body = "<error>";
};
inline THttpReply HttpGet(uint16_t APort, const std::string& ATarget) {
    namespace beast = boost::beast;
    namespace http = beast::http;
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

// A WebSocket client whose reader thread collects what the socket sends.
class TWebSocketReader {
  public:
    ~TWebSocketReader() { Close(); }
    bool Connect(uint16_t APort, const std::string& AOrigin = "", const std::string& AHost = "") {
        if (!ConnectWebSocket(Ws, APort, AOrigin, AHost)) return false;
        Reader = std::thread([this] {
            for (;;) {
                boost::beast::flat_buffer b;
                boost::beast::error_code e;
                Ws.read(b, e);
                if (e) return;
                std::lock_guard g(Guard);
                Texts.push_back(boost::beast::buffers_to_string(b.data()));
            }
        });
        return true;
    }
    void Write(const std::string& AText) { Ws.write(boost::asio::buffer(AText)); }
    size_t Count() {
        std::lock_guard g(Guard);
        return Texts.size();
    }
    std::string Last() {
        std::lock_guard g(Guard);
        return Texts.empty() ? std::string() : Texts.back();
    }
    void Close() {
        boost::beast::error_code ec;
        if (Ws.next_layer().is_open())
            Ws.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        if (Reader.joinable()) Reader.join();
        Ws.next_layer().close(ec);
    }

  private:
    boost::asio::io_context Io;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> Ws{Io};
    std::thread Reader;
    std::mutex Guard;
    std::vector<std::string> Texts;
};

} // namespace tarvo::testing
