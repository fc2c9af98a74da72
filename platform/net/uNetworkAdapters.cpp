/*
 * Lists the network interfaces with their addresses and works out default gateways and broadcast
 * addresses, for IPv4 only. ReadNetworkAdapters merges the entries of getifaddrs by interface
 * name, then adds the gateways that ParseDefaultGateways finds in the kernel's route table.
 * BroadcastAddressFor walks the interfaces by itself and compares subnets. No state is kept
 * between calls, so each call sees the system as it is then.
 */
#include "platform/net/uNetworkAdapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

namespace tarvo {

namespace {

// Reads the address as a sockaddr_in without looking at its family, so the caller checks for
// AF_INET first.
std::string Dotted(const sockaddr* A) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(A);
    return inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) ? std::string(text) : std::string();
}

std::string HardwareText(const sockaddr* A) {
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(A);
    if (ll->sll_halen == 0) return {};
    std::string s;
    // Room for a colon, two digits and the closing zero.
    char b[4];
    // sll_addr holds 8 bytes while sll_halen can name a longer address, so the loop stops at 8.
    for (int i = 0; i < ll->sll_halen && i < 8; ++i) {
        std::snprintf(b, sizeof b, i ? ":%02x" : "%02x", ll->sll_addr[i]);
        s += b;
    }
    // The loopback's all-zero address is no hardware address.
    return s.find_first_not_of("0:") == std::string::npos ? std::string() : s;
}

} // namespace

std::vector<std::pair<std::string, std::string>> ParseDefaultGateways(const std::string& ARouteTable) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(ARouteTable);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string iface, dest, gw;
        unsigned flags = 0;
        // The columns are interface, destination, gateway and flags; a line with fewer is skipped.
        // std::hex acts on the flags only, the others being read as text.
        if (!(f >> iface >> dest >> gw >> std::hex >> flags)) continue;
        // An all-zero destination is the default route. Without the gateway flag the route leads
        // straight to the link and has no address to report.
        if (dest != "00000000" || gw.size() != 8 || !(flags & 0x2)) continue; // RTF_GATEWAY
        unsigned long v = 0;
        try {
            v = std::stoul(gw, nullptr, 16);
        } catch (...) {
            continue;
        }
        in_addr a{};
        a.s_addr = uint32_t(v); // the table holds the address in network order, printed as a host integer
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &a, text, sizeof text)) out.emplace_back(iface, text);
    }
    return out;
}

std::vector<TNetworkAdapter> ReadNetworkAdapters() {
    std::vector<TNetworkAdapter> out;
    // The reference is good only until the next call, as push_back may move the elements.
    auto find = [&](const char* AName) -> TNetworkAdapter& {
        for (TNetworkAdapter& a : out)
            if (a.Name == AName) return a;
        out.push_back(TNetworkAdapter{AName, {}, {}, {}, {}});
        return out.back();
    };
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_name) continue;
            TNetworkAdapter& a = find(i->ifa_name);
            if (!i->ifa_addr) continue;
            // getifaddrs gives an interface one entry per address, so a name comes up several
            // times; the empty() tests keep the first of each kind.
            if (i->ifa_addr->sa_family == AF_PACKET && a.MAC.empty()) {
                a.MAC = HardwareText(i->ifa_addr);
            } else if (i->ifa_addr->sa_family == AF_INET && a.Address.empty()) {
                a.Address = Dotted(i->ifa_addr);
                if (i->ifa_netmask) a.SubnetMask = Dotted(i->ifa_netmask);
            }
        }
        freeifaddrs(list);
    }
    std::ifstream route("/proc/net/route");
    if (route) {
        std::stringstream s;
        s << route.rdbuf();
        for (const auto& [iface, gw] : ParseDefaultGateways(s.str()))
            for (TNetworkAdapter& a : out)
                if (a.Name == iface && a.Gateway.empty()) a.Gateway = gw;
    }
    return out;
}

std::string BroadcastAddressFor(const std::string& ABound) {
    in_addr bound{};
    if (ABound.empty() || ABound == "0.0.0.0") return "255.255.255.255";
    if (::inet_pton(AF_INET, ABound.c_str(), &bound) != 1) return "";
    // Host order, so that the masks below work on plain integers.
    const uint32_t b = ntohl(bound.s_addr);
    std::string found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const uint32_t m = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        if ((a & m) != (b & m)) continue;
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr) {
            found = Dotted(i->ifa_broadaddr);
        } else {
            sockaddr_in top{};
            top.sin_family = AF_INET;
            top.sin_addr.s_addr = htonl(a | ~m);
            found = Dotted(reinterpret_cast<const sockaddr*>(&top));
        }
    }
    freeifaddrs(list);
    return found;
}

} // namespace tarvo
