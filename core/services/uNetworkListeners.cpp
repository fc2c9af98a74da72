/*
 * Holds process-wide listener settings that may change while listener threads read them: the
 * sender networks sit behind a reader-writer lock, so many peer checks run together, while the
 * bind address and both callbacks are atomics. Opening a listener is logged first and then handed
 * to a callback if one is set.
 */
#include "core/services/uNetworkListeners.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "core/log/uTrace.h"

namespace tarvo {

namespace {

std::shared_mutex NetworksGuard;
std::vector<TListenerPeerNetwork> Networks{{0x7F000000u, 0xFF000000u}};
std::atomic<TNetworkInFlashHook> FlashHook{nullptr};
std::atomic<uint32_t> BindAddress{0};
std::atomic<TListenerOpenedHook> OpenedHook{nullptr};

} // namespace

void SetListenerPeerNetworks(const std::vector<TListenerPeerNetwork>& ANetworks) {
    std::unique_lock<std::shared_mutex> g(NetworksGuard);
    Networks = ANetworks;
}

bool ListenerPeerAllowed(uint32_t AAddress) {
    std::shared_lock<std::shared_mutex> g(NetworksGuard);
    // The first match wins. An empty list refuses every sender, and an entry with network 0 and
    // mask 0 admits every one.
    for (const TListenerPeerNetwork& n : Networks)
        if ((AAddress & n.Mask) == n.Network) return true;
    return false;
}

void SetListenerBindAddress(uint32_t AAddress) {
    BindAddress = AAddress;
}

uint32_t ListenerBindAddress() {
    return BindAddress.load();
}

std::string ListenerAddressText(uint32_t AAddress) {
    return std::to_string(AAddress >> 24) + "." + std::to_string((AAddress >> 16) & 255) + "." +
           std::to_string((AAddress >> 8) & 255) + "." + std::to_string(AAddress & 255);
}

void ListenerOpened(const std::string& What, uint32_t AAddress, uint16_t APort) {
    const std::string text =
        What + " listens on " +
        (AAddress == 0 ? std::string("every interface") : ListenerAddressText(AAddress)) + ", port " +
        std::to_string(APort);
    TraceLog(text, false);
    // Loaded once, so a hook cleared meanwhile cannot turn null between test and call.
    if (TListenerOpenedHook h = OpenedHook.load()) h(text);
}

void SetListenerOpenedHook(TListenerOpenedHook AHook) {
    OpenedHook = AHook;
}

void SetNetworkInFlashHook(TNetworkInFlashHook AHook) {
    FlashHook = AHook;
}

void FlashListenerNetworkIn() {
    if (TNetworkInFlashHook h = FlashHook.load()) h();
}

} // namespace tarvo
