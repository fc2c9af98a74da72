/*
 * Gives light tests a UDP peer on loopback, the global settings that point Art-Net output at it,
 * and a pcap writer for replaying traffic. A test first creates a TLightPolicyScope, which stores
 * the shared policy values, then binds a TLightSocket and hands its port to ArtNetToListener,
 * which overwrites those values. Sent datagrams are then collected through Receive, and the
 * scope's destructor writes the old values back. The engine format that ArtNetToListener publishes
 * is not among the stored values, so a caller that cares must keep and republish it.
 */
#pragma once
// Test support of the light engine: loopback receivers on addresses of their
// own (127.0.0.x), and the light policy set for a test and put back after it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
        // Both options are set before bind, because address reuse only counts at the moment of
        // binding; the broadcast option lets SendTo use a broadcast address.
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(APort);
        ::inet_pton(AF_INET, AAddress, &a.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The bound address is read back because with APort 0 the system picks the port, and port
        // must hold the real number.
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
            // The wait starts afresh for each datagram, so a call that asks for more than arrives
            // costs one extra AWaitMs and returns what it has.
            if (::poll(&p, 1, AWaitMs) <= 0) break;
            // Larger than any IPv4 UDP datagram, so recv cannot cut one short.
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
    // 441 frames at 44100 Hz last 441 / 44100 = 0.01 s.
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
    // Slots 0 to 5 hold the integers and 6 to 11 the switches, in the order of the two tables in
    // Saved.
    int32_t values[12]{};
    // One walk serves both directions, so storing and restoring cannot disagree on order. A new
    // setting needs its table, the loop bound, the offset 6 and the array size changed together.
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

// A program of that name on the PATH.
inline bool OnPath(const std::string& AName) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (size_t at = 0; at <= rest.size();) {
        // With "/bin:/usr/bin" the first pass takes 0 to 4, the second 5 to 13, and at becomes 14,
        // past the size, which ends the loop. Empty entries are skipped.
        const size_t colon = std::min(rest.find(':', at), rest.size());
        if (colon > at && ::access((rest.substr(at, colon - at) + "/" + AName).c_str(), X_OK) == 0)
            return true;
        at = colon + 1;
    }
    return false;
}

// A pcap file of raw IPv4 datagrams, one per packet.
inline void WritePcap(const std::string& AFile,
                      const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& APackets) {
    std::ofstream o(AFile, std::ios::binary);
    auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    // Header fields go out in the host's byte order; readers recognise the order from this magic
    // number.
    u32(0xA1B2C3D4);
    u16(2);
    u16(4);
    u32(0);
    u32(0);
    u32(65535);
    u32(101); // raw IP
    uint32_t t = 1;
    for (const auto& [port, payload] : APackets) {
        std::vector<uint8_t> ip(20 + 8);
        const size_t total = ip.size() + payload.size();
        // Version 4 and a header of 5 words, 20 bytes without options.
        ip[0] = 0x45;
        ip[2] = uint8_t(total >> 8);
        ip[3] = uint8_t(total & 0xFF);
        ip[8] = 64;
        ip[9] = 17;
        const uint8_t src[4] = {10, 0, 0, 1}, dst[4] = {10, 0, 0, 2};
        std::memcpy(&ip[12], src, 4);
        std::memcpy(&ip[16], dst, 4);
        // Summed while bytes 10 and 11 are still zero, as the header checksum requires. A 4-byte
        // payload gives total 32 and sum 0x9934, stored inverted as 0x66 0xCB.
        uint32_t sum = 0;
        for (size_t i = 0; i < 20; i += 2)
            sum += uint32_t(ip[i] << 8 | ip[i + 1]);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        ip[10] = uint8_t(~sum >> 8);
        ip[11] = uint8_t(~sum & 0xFF);
        const size_t ulen = 8 + payload.size();
        // The same port serves as source and destination. Bytes 26 and 27 stay zero, which in IPv4
        // means no UDP checksum.
        ip[20] = uint8_t(port >> 8);
        ip[21] = uint8_t(port & 0xFF);
        ip[22] = uint8_t(port >> 8);
        ip[23] = uint8_t(port & 0xFF);
        ip[24] = uint8_t(ulen >> 8);
        ip[25] = uint8_t(ulen & 0xFF);
        ip.insert(ip.end(), payload.begin(), payload.end());
        // Packets are stamped one second apart, starting at 1.
        u32(t++);
        u32(0);
        u32(uint32_t(ip.size()));
        u32(uint32_t(ip.size()));
        o.write(reinterpret_cast<const char*>(ip.data()), std::streamsize(ip.size()));
    }
}

} // namespace tarvo::testing
