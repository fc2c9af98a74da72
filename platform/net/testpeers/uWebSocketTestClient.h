#pragma once
// TWebSocketTestClient: a blocking WebSocket client on loopback, the peer that
// the tests of our WebSocket servers talk to through a real socket. The
// program itself serves WebSocket pages but never opens one, so this lives in
// the test peers' library, which only test programs link.
//
// Threads: one thread reads while another writes; Shutdown may run on any
// thread and wakes a blocked Read, which then fails.
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo {

class TWebSocketTestClient {
  public:
    TWebSocketTestClient();
    ~TWebSocketTestClient();
    TWebSocketTestClient(const TWebSocketTestClient&) = delete;
    TWebSocketTestClient& operator=(const TWebSocketTestClient&) = delete;

    // Connects to 127.0.0.1:APort and upgrades, sending AOrigin when not
    // empty and AHost as the Host (127.0.0.1:APort when empty); false when
    // the connection or the upgrade is refused.
    bool Connect(uint16_t APort, const std::string& AOrigin = "", const std::string& AHost = "");
    // The next message; false, with AText saying why, once the connection ended.
    bool Read(std::string& AText);
    bool Write(const std::string& AText);
    // The closing handshake with a normal close code; false when it failed.
    bool Close();
    // Shuts the socket down both ways (no closing handshake).
    void Shutdown();
    // Closes the socket; no thread may be in Read or Write.
    void Disconnect();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

} // namespace tarvo
