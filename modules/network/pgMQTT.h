#pragma once
// "MQTT Client": publishes its publish slots on "publish", subscribes to a
// comma text of topic filters and spreads what arrives over its output
// slots, one topic a slot, plus the "all" outlets, one message a block.
//
// Threads: the client's network thread only queues (received messages into
// Incoming, the connection state into atomics) and subscribes; Process, on
// the patch thread, gives each queued message its slot and writes every
// outlet. "connect", "disconnect" and "publish" run on the asynchronous
// queue's thread; "clear all out" and loading on the main thread, under
// TModuleEditGuard. The password goes to the client only: never traced and
// shown masked.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/uRingQueue.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TMqttClient;

inline constexpr intptr_t idMqttConnect = 0xFAB02, idMqttDisconnect = 0xFAB03, idMqttTopics = 0xFAB04,
                          idMqttClearAllOut = 0xFAB05, idMqttPublish = 0xFAB06, idMqttDoConnect = 0xFAB10,
                          idMqttDoDisconnect = 0xFAB11;
inline constexpr int32_t MqttMaxSlots = 32;

struct TAllReceivedPacket {
    std::string topic, payloadString;
};

class TpgNetwork_MQTT_Client : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    ~TpgNetwork_MQTT_Client() override;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void Process() override;

    void doConnect();
    void doDisconnect();
    void doPublish();
    void doClearAllOut();
    // The slot of a topic (1-based; 0 without slots), as the patch thread takes it.
    int32_t GetTopicOutIndex(const std::string& ATopic);
    bool IsConnected() const { return FConnected; }

    TuFader *host = nullptr, *port = nullptr, *clientID = nullptr, *userName = nullptr, *password = nullptr,
            *topicSuscribe = nullptr;
    std::vector<TuFader*> topicPublish, payloadPublish, topicOut, outString, outBytes;
    std::vector<TuListBox*> QoS;
    std::vector<TuSwitch*> retain, receive;
    TuButton *publish = nullptr, *connect = nullptr, *disconnect = nullptr, *clearout = nullptr;
    TuSwitch *keepAlive = nullptr, *autoReconnect = nullptr, *autoConnectAtStartup = nullptr,
             *connected = nullptr, *cleanSession = nullptr, *traceout = nullptr, *TLS = nullptr;
    TuSwitch* allreceive = nullptr;
    TuFader *alltopicOut = nullptr, *alloutString = nullptr, *alloutBytes = nullptr;
    int32_t nbPublish = 2, nbTopicOut = 2;
    int32_t unresolvedTopicIndexCpt = 0;
    std::vector<std::string> topicOutNames; // patch thread, or under TModuleEditGuard
    // From the network thread to Process; then one "all" packet a block.
    TGFlQueue<TAllReceivedPacket> Incoming{12}, QueueAllOut{8};
    std::atomic<uint64_t> DroppedMessages{0};
    // Seconds between reconnection attempts (the tests shorten it).
    uint32_t ReconnectSeconds = 10;

  private:
    void SubscribeAll();
    void OnStatus(bool AConnected, int32_t AStatus);
    void OnMessage(int32_t AId, const std::string& ATopic, const uint8_t* AData, size_t ASize);
    void Deliver(const TAllReceivedPacket& P);
    void PostAsync(intptr_t AId, int32_t ADelayMs);
    bool On(const TuSwitch* S) const;
    std::unique_ptr<TMqttClient> MQTTClient;
    std::atomic<bool> FConnected{false}, FTrace{true};
    std::mutex FTopicsLock; // guards FTopicsText and LastTopicSL
    std::string FTopicsText;
    std::vector<std::string> LastTopicSL;
};

void MQTTKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
