#pragma once
// What the network listeners of modules share with the main form: the senders
// they may read (the main form publishes its allow-list here whenever it
// rebuilds it) and the master section's network-input LED.
//
// Until the main form publishes a list, only loopback senders pass.
//
// Threads: SetListenerPeerNetworks on the main thread; ListenerPeerAllowed and
// FlashListenerNetworkIn from any listener thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

struct TListenerPeerNetwork {
    uint32_t Network = 0; // host byte order, already masked
    uint32_t Mask = 0;
};

void SetListenerPeerNetworks(const std::vector<TListenerPeerNetwork>& ANetworks);
// True when an IPv4 sender (host byte order) is on one of the networks.
bool ListenerPeerAllowed(uint32_t AAddress);

// The interface address (IPv4, host byte order) listeners bind to: the
// setup's network settings name it; 0, the default, is every interface.
void SetListenerBindAddress(uint32_t AAddress);
uint32_t ListenerBindAddress();
// Dotted text of an address in host byte order.
std::string ListenerAddressText(uint32_t AAddress);
// Said in the log and on the info line when a module's listener opens
// (What: "TCP Server"); the main form sets the info line's hook.
void ListenerOpened(const std::string& What, uint32_t AAddress, uint16_t APort);
using TListenerOpenedHook = void (*)(const std::string& AText);
void SetListenerOpenedHook(TListenerOpenedHook AHook);

using TNetworkInFlashHook = void (*)();
void SetNetworkInFlashHook(TNetworkInFlashHook AHook);
void FlashListenerNetworkIn();

} // namespace tarvo
