#pragma once
// The computer's network adapters as the system lists them: each interface
// with its hardware address, first IPv4 address and mask, and the default
// gateway the routing table gives it. Read on request; any thread.
#include <string>
#include <vector>

namespace tarvo {

struct TNetworkAdapter {
    std::string Name;       // "eth0", "lo"
    std::string MAC;        // "00:11:22:33:44:55", empty when the interface has none
    std::string Address;    // dotted IPv4, empty when none
    std::string SubnetMask; // dotted IPv4, empty when none
    std::string Gateway;    // dotted IPv4 of the default route through it, empty when none
};

// Every interface, in the system's order, loopback included.
std::vector<TNetworkAdapter> ReadNetworkAdapters();

// The broadcast address of the interface whose subnet holds the bound IPv4 address ABound
// (dotted): its own broadcast address, or the top of its subnet where it has none (loopback).
// "255.255.255.255" for 0.0.0.0 or empty; empty text when no interface holds ABound.
std::string BroadcastAddressFor(const std::string& ABound);

// The default gateways of a routing table in the text form of /proc/net/route
// (interface name -> dotted gateway); malformed lines are skipped.
std::vector<std::pair<std::string, std::string>> ParseDefaultGateways(const std::string& ARouteTable);

} // namespace tarvo
