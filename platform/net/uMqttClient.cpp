// TMqttClient over libmosquitto: the library's thread (loop_start) does the
// network; every callback goes through Impl, which outlives no connection.
#include "platform/net/uMqttClient.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/net/uMosquittoLibrary.h"

namespace tarvo {

struct TMqttClient::Impl {
    TMqttClient* Owner = nullptr;
    mosquitto* M = nullptr;
    std::atomic<bool> Connected{false};
    bool AutoReconnect = true;
    std::mutex Lock; // guards M against Connect and Disconnect on other threads
    // A connection refused at once leaves the library's thread unstarted:
    // this one tries again until the broker answers, then starts it.
    std::thread Retry;
    std::condition_variable RetryWake;
    bool RetryStop = false; // under Lock

    static void OnConnect(mosquitto*, void* AObj, int ARc) {
        auto* I = static_cast<Impl*>(AObj);
        I->Connected = ARc == 0;
        if (I->Owner->OnStatus) I->Owner->OnStatus(ARc == 0, ARc);
    }
    static void OnDisconnect(mosquitto* AM, void* AObj, int ARc) {
        auto* I = static_cast<Impl*>(AObj);
        I->Connected = false;
        // Without auto reconnect, a loss ends the session for good.
        if (ARc != 0 && !I->AutoReconnect) Mosquitto()->disconnect(AM);
        if (I->Owner->OnStatus) I->Owner->OnStatus(false, ARc == 0 ? 9 : 6);
    }
    static void OnMessage(mosquitto*, void* AObj, const mosquitto_message* AMsg) {
        auto* I = static_cast<Impl*>(AObj);
        if (I->Owner->OnMessage && AMsg->topic)
            I->Owner->OnMessage(AMsg->mid, AMsg->topic, static_cast<const uint8_t*>(AMsg->payload),
                                size_t(AMsg->payloadlen > 0 ? AMsg->payloadlen : 0));
    }
    void RetryUntilConnected(mosquitto* AM, uint32_t ADelaySeconds) {
        if (Owner->OnStatus) Owner->OnStatus(false, 7);
        for (;;) {
            {
                std::unique_lock lk(Lock);
                if (RetryWake.wait_for(lk, std::chrono::seconds(ADelaySeconds), [&] { return RetryStop; }))
                    return;
            }
            // Outside the lock: the library's thread takes it in the callbacks
            // while holding the library's own locks, which these calls take.
            // Non-blocking: a slow host is then the library thread's to wait for.
            if (Mosquitto()->reconnect_async(AM) == MOSQ_ERR_SUCCESS) {
                Mosquitto()->loop_start(AM);
                return;
            }
        }
    }
    void Stop() {
        mosquitto* m = nullptr;
        {
            std::lock_guard g(Lock);
            m = M;
            M = nullptr;
            RetryStop = true;
        }
        RetryWake.notify_all();
        if (Retry.joinable()) Retry.join();
        if (!m) return;
        const TMosquittoApi* api = Mosquitto(); // bound: there is a client
        // Joined, not cancelled: the disconnect ends the library's loop, and a
        // thread cancelled inside a callback would leave the lock taken. A
        // reconnection of the library's thread that was under way when the
        // disconnect came marks the session live again and the loop goes on:
        // the disconnect is repeated until the thread has ended.
        api->disconnect(m);
        std::mutex doneLock;
        std::condition_variable doneWake;
        bool done = false;
        std::thread joiner([&] {
            api->loop_stop(m, false);
            std::lock_guard g(doneLock);
            done = true;
            doneWake.notify_all();
        });
        {
            std::unique_lock lk(doneLock);
            while (!doneWake.wait_for(lk, std::chrono::milliseconds(100), [&] { return done; })) {
                lk.unlock();
                api->disconnect(m);
                lk.lock();
            }
        }
        joiner.join();
        api->destroy(m);
        Connected = false;
    }
};

TMqttClient::TMqttClient() : FImpl(std::make_unique<Impl>()) {
    FImpl->Owner = this;
}

TMqttClient::~TMqttClient() {
    FImpl->Stop();
}

bool TMqttClient::Connect(const TMqttSettings& S, bool ACleanSession, std::string& AError) {
    FImpl->Stop();
    const TMosquittoApi* api = Mosquitto();
    if (!api) {
        AError = MosquittoLibrary().Error();
        return false;
    }
    mosquitto* m = api->create(S.ClientID.empty() ? nullptr : S.ClientID.c_str(), ACleanSession, FImpl.get());
    if (!m) {
        AError = "cannot create the client (a persistent session needs a client ID)";
        return false;
    }
    api->int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    int rc = MOSQ_ERR_SUCCESS;
    if (!S.UserName.empty())
        rc = api->username_pw_set(m, S.UserName.c_str(), S.Password.empty() ? nullptr : S.Password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && S.TLS)
        rc = api->tls_set(m, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
    const unsigned delay = S.ReconnectSeconds > 0 ? S.ReconnectSeconds : 1;
    api->reconnect_delay_set(m, delay, delay, false);
    api->connect_callback_set(m, &Impl::OnConnect);
    api->disconnect_callback_set(m, &Impl::OnDisconnect);
    api->message_callback_set(m, &Impl::OnMessage);
    FImpl->AutoReconnect = S.AutoReconnect;
    if (rc == MOSQ_ERR_SUCCESS)
        rc = api->connect_async(m, S.Host.c_str(), S.Port, S.KeepAlive ? int(S.KeepAliveSeconds) : 0);
    // A broker that is not there yet is retried by the thread when asked to.
    const bool retry = rc == MOSQ_ERR_ERRNO && S.AutoReconnect;
    if (rc != MOSQ_ERR_SUCCESS) AError = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : api->strerror(rc);
    if (rc != MOSQ_ERR_SUCCESS && !retry) {
        api->destroy(m);
        return false;
    }
    {
        // Known before the thread starts: its first callback may subscribe.
        std::lock_guard g(FImpl->Lock);
        FImpl->M = m;
        FImpl->RetryStop = false;
    }
    if (retry) {
        FImpl->Retry = std::thread([this, m, delay] { FImpl->RetryUntilConnected(m, delay); });
        return false;
    }
    if (api->loop_start(m) != MOSQ_ERR_SUCCESS) {
        AError = "cannot start the client thread";
        {
            std::lock_guard g(FImpl->Lock);
            FImpl->M = nullptr;
        }
        api->destroy(m);
        return false;
    }
    return rc == MOSQ_ERR_SUCCESS;
}

void TMqttClient::Disconnect() {
    FImpl->Stop();
}

bool TMqttClient::Connected() const {
    return FImpl->Connected;
}

bool TMqttClient::Subscribe(const std::string& AFilter, int32_t AQoS) {
    std::lock_guard g(FImpl->Lock);
    return FImpl->M && Mosquitto()->subscribe(FImpl->M, nullptr, AFilter.c_str(), AQoS) == MOSQ_ERR_SUCCESS;
}

bool TMqttClient::Unsubscribe(const std::string& AFilter) {
    std::lock_guard g(FImpl->Lock);
    return FImpl->M && Mosquitto()->unsubscribe(FImpl->M, nullptr, AFilter.c_str()) == MOSQ_ERR_SUCCESS;
}

bool TMqttClient::Publish(const std::string& ATopic, const std::string& APayload, int32_t AQoS,
                          bool ARetain) {
    std::lock_guard g(FImpl->Lock);
    return FImpl->M && Mosquitto()->publish(FImpl->M, nullptr, ATopic.c_str(), int(APayload.size()),
                                            APayload.data(), AQoS, ARetain) == MOSQ_ERR_SUCCESS;
}

} // namespace tarvo
