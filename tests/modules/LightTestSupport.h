#pragma once
// Test support of the light engine: loopback receivers on addresses of their
// own (127.0.0.x), and the light policy set for a test and put back after it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"

namespace tarvo::testing {

// A UDP socket bound to AAddress:APort (0: a free port).
struct TLightSocket {
    int fd = -1;
    uint16_t port = 0;
    explicit TLightSocket(const char* AAddress, uint16_t APort = 0) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(APort);
        ::inet_pton(AF_INET, AAddress, &a.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~TLightSocket() {
        if (fd >= 0) ::close(fd);
    }
    void SendTo(const char* AAddress, uint16_t APort, const void* AData, size_t ASize) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(APort);
        ::inet_pton(AF_INET, AAddress, &a.sin_addr);
        ::sendto(fd, AData, ASize, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // What arrives until ACount datagrams came or AWaitMs passed without one.
    std::vector<std::vector<uint8_t>> Receive(size_t ACount, int AWaitMs = 1000) const {
        std::vector<std::vector<uint8_t>> got;
        while (got.size() < ACount) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, AWaitMs) <= 0) break;
            std::vector<uint8_t> b(70000);
            const ssize_t n = ::recv(fd, b.data(), b.size(), 0);
            if (n < 0) break;
            b.resize(size_t(n));
            got.push_back(std::move(b));
        }
        return got;
    }
};

// Art-Net only, out to a listener on APort, light on, blocks of 10 ms.
inline void ArtNetToListener(uint16_t APort, int32_t APlots) {
    PublishEngineFormat(MakeEngineFormat(44100, 441));
    LightPolicy.ArtNetActive = -1;
    LightPolicy.SACNActive = 0;
    LightPolicy.SACNInActive = 0;
    LightPolicy.LightDMXActive = 0;
    LightPolicy.LightnbPlots = APlots;
    LightPolicy.ArtNetPortIn = 0;
    LightPolicy.ArtNetPortOut = APort;
    KioskPolicy.ModeNoLight = 0;
}

// The light policy and the kiosk's "nolight" of a test, put back after it.
struct TLightPolicyScope {
    TLightPolicyScope() { Saved(true); }
    ~TLightPolicyScope() { Saved(false); }

  private:
    int32_t values[12]{};
    void Saved(bool AStore) {
        TLightPolicy& L = LightPolicy;
        TShared<int32_t>* ints[] = {&L.ArtNetPortOut, &L.ArtNetPortIn, &L.SACNPortOut,
                                    &L.SACNPortIn,    &L.LightnbPlots, &L.LightSpeedFPS};
        TSharedBool32* bools[] = {&L.ArtNetActive,   &L.SACNActive,      &L.SACNInActive,
                                  &L.LightDMXActive, &L.LightDMXTraceIn, &KioskPolicy.ModeNoLight};
        for (size_t i = 0; i < 6; ++i) {
            if (AStore)
                values[i] = ints[i]->load();
            else
                *ints[i] = values[i];
        }
        for (size_t i = 0; i < 6; ++i) {
            if (AStore)
                values[6 + i] = int32_t(bools[i]->load());
            else
                *bools[i] = values[6 + i];
        }
    }
};

} // namespace tarvo::testing
