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
#include <vector>

namespace tarvo {

struct TListenerPeerNetwork {
    uint32_t Network = 0; // host byte order, already masked
    uint32_t Mask = 0;
};

void SetListenerPeerNetworks(const std::vector<TListenerPeerNetwork>& ANetworks);
// True when an IPv4 sender (host byte order) is on one of the networks.
bool ListenerPeerAllowed(uint32_t AAddress);

using TNetworkInFlashHook = void (*)();
void SetNetworkInFlashHook(TNetworkInFlashHook AHook);
void FlashListenerNetworkIn();

} // namespace tarvo
