#include "core/services/uNetworkListeners.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace tarvo {

namespace {

std::shared_mutex NetworksGuard;
std::vector<TListenerPeerNetwork> Networks{{0x7F000000u, 0xFF000000u}};
std::atomic<TNetworkInFlashHook> FlashHook{nullptr};

} // namespace

void SetListenerPeerNetworks(const std::vector<TListenerPeerNetwork>& ANetworks) {
    std::unique_lock<std::shared_mutex> g(NetworksGuard);
    Networks = ANetworks;
}

bool ListenerPeerAllowed(uint32_t AAddress) {
    std::shared_lock<std::shared_mutex> g(NetworksGuard);
    for (const TListenerPeerNetwork& n : Networks)
        if ((AAddress & n.Mask) == n.Network) return true;
    return false;
}

void SetNetworkInFlashHook(TNetworkInFlashHook AHook) {
    FlashHook = AHook;
}

void FlashListenerNetworkIn() {
    if (TNetworkInFlashHook h = FlashHook.load()) h();
}

} // namespace tarvo
