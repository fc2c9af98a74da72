#pragma once
// A WebSocket client on loopback whose reader thread collects what the server
// sends, for the tests of the servers that web pages reach; over the test
// peers' client of platform/net.
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::testing {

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
    // Fails the test when the text cannot be sent.
    void Write(const std::string& AText);
    size_t Count();
    std::string Last();
    void Close();

  private:
    struct TState;
    std::unique_ptr<TState> F;
};

} // namespace tarvo::testing
