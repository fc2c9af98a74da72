#pragma once
// The machine's identity on the local network, as the setup panel and the
// network manager read it: the host name other computers see, and the local
// IPv4 addresses with their subnet masks. Main thread.
#include <string>
#include <vector>

namespace tarvo {

// HostName := the machine's host name + "-" + the share port; "HOSTNAME ERROR"
// when the host name cannot be read. Draws an internet remote id of 8
// characters when there is none. The remote id never goes into the host name:
// it is the remote socket's only credential, and the host name is sent to every
// computer of the network.
void UpdateHostName();

// One local IPv4 address with its subnet mask, both as dotted text.
struct TLocalAddress {
    std::string Address;
    std::string SubnetMask;
};
// The machine's IPv4 addresses other than the loopback ones.
std::vector<TLocalAddress> ReadLocalIPv4Addresses();

// Refreshes the local address lists of the network policy from
// ReadLocalIPv4Addresses (or from addresses, when given): when the comma texts
// change they are stored, the display text and both lists are rebuilt and the
// change is logged. No address at all gives "127.0.0.1" / "255.255.0.0".
void GetLocalIPandSubNetMasks();
void GetLocalIPandSubNetMasks(const std::vector<TLocalAddress>& addresses);

} // namespace tarvo
