#pragma once
// A blocking WebSocket and HTTP client on loopback for the tests of the
// servers that web pages reach. The network library stays in
// tests/support/websocket_client.cpp, compiled once: it is heavy to compile.
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::testing {

// The answer to a plain GET of ATarget; Body is "<error>" when none came.
struct THttpReply {
    unsigned Status = 0;
    std::string Type, Body = "<error>";
};
THttpReply HttpGet(uint16_t APort, const std::string& ATarget);

// A WebSocket client whose reader thread collects what the socket sends.
class TWebSocketReader {
  public:
    TWebSocketReader();
    ~TWebSocketReader();
    TWebSocketReader(const TWebSocketReader&) = delete;
    TWebSocketReader& operator=(const TWebSocketReader&) = delete;
    // Connects to 127.0.0.1:APort and upgrades, sending AOrigin when not
    // empty and AHost as the Host (127.0.0.1:APort when empty); false when
    // the connection or the upgrade is refused.
    bool Connect(uint16_t APort, const std::string& AOrigin = "", const std::string& AHost = "");
    void Write(const std::string& AText);
    size_t Count();
    std::string Last();
    void Close();

  private:
    struct TState;
    std::unique_ptr<TState> F;
};

} // namespace tarvo::testing
