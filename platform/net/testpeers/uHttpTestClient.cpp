#include "platform/net/testpeers/uHttpTestClient.h"

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tarvo {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

THttpTestReply HttpTestGet(uint16_t APort, const std::string& ATarget) {
    net::io_context io;
    net::ip::tcp::socket s(io);
    beast::error_code ec;
    s.connect({net::ip::make_address("127.0.0.1"), APort}, ec);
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

} // namespace tarvo
