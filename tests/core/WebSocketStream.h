#pragma once
// The upgrade of a test's own WebSocket stream (for tests that drive the
// network library themselves).
#include <cstdint>
#include <string>

#include <boost/asio.hpp>
#include <boost/beast/websocket.hpp>

namespace tarvo::testing {

// Connects AWs to 127.0.0.1:APort and upgrades, sending AOrigin when not
// empty and AHost as the Host (127.0.0.1:APort when empty); false when the
// connection or the upgrade is refused.
bool ConnectWebSocket(boost::beast::websocket::stream<boost::asio::ip::tcp::socket>& AWs, uint16_t APort,
                      const std::string& AOrigin = "", const std::string& AHost = "");

} // namespace tarvo::testing
