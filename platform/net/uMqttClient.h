#pragma once
// TMqttClient: one MQTT 3.1.1 client connection. The library's own network
// thread connects, keeps the session alive, reconnects after a loss and
// raises OnStatus and OnMessage on that thread.
//
// Threads: Connect, Disconnect and the destructor on the owner's thread (not
// from a callback); Subscribe, Unsubscribe and Publish on any thread, the
// callbacks included. The password is handed to the library only; nothing
// here writes it anywhere.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

// libmosquitto is opened by soname on the first connection, not linked;
// without it Connect fails with an error naming it.
inline constexpr const char* MosquittoSoname = "libmosquitto.so.1";
// Opens this library instead; false, changing nothing, once tried (tests).
bool SetMosquittoLibraryName(const std::string& AName);

struct TMqttSettings {
    std::string Host = "localhost";
    uint16_t Port = 1883;
    std::string ClientID;
    std::string UserName, Password;
    bool KeepAlive = true;
    uint32_t KeepAliveSeconds = 60;
    bool AutoReconnect = true;
    uint32_t ReconnectSeconds = 10;
    // TLS with the system's certificate authorities.
    bool TLS = false;
};

class TMqttClient {
  public:
    // Statuses of OnStatus when not connected: 1 to 5 the broker's refusals
    // (protocol version, identifier, server unavailable, credentials, not
    // authorised), 6 the connection lost, 7 trying to connect, 9 a
    // disconnection asked for.
    std::function<void(bool AConnected, int32_t AStatus)> OnStatus;
    std::function<void(int32_t AMessageID, const std::string& ATopic, const uint8_t* AData, size_t ASize)>
        OnMessage;

    TMqttClient();
    ~TMqttClient();
    TMqttClient(const TMqttClient&) = delete;
    TMqttClient& operator=(const TMqttClient&) = delete;

    // Starts connecting (the outcome comes through OnStatus); false with
    // AError when it cannot even start (a bad setting, no such host) or the
    // broker refused at once, in which case, with AutoReconnect, it tries
    // again every ReconnectSeconds (status 7 meanwhile).
    bool Connect(const TMqttSettings& ASettings, bool ACleanSession, std::string& AError);
    void Disconnect();
    bool Connected() const;
    bool Subscribe(const std::string& AFilter, int32_t AQoS);
    bool Unsubscribe(const std::string& AFilter);
    bool Publish(const std::string& ATopic, const std::string& APayload, int32_t AQoS, bool ARetain);

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
