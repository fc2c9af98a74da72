/*
 * Builds the two things other computers and the setup panel need to know of this machine, a name
 * and its IPv4 addresses, and stores them in the shared NetworkPolicy. UpdateHostName works alone,
 * while the address refresh runs from the system's interface list through DottedText to two
 * parallel lists. The share port goes into the name, so the name has to be rebuilt when that port
 * changes.
 */
#include "engine/devices/uNetworkIdentity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <exception>

#include "core/base/uStringsUtils.h"
#include "core/base/uSystemRandom.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"

namespace tarvo {

namespace {

// The caller must have checked that the family is AF_INET, since the cast reads the bytes as a
// sockaddr_in. A failed conversion gives an empty text, which ReadLocalIPv4Addresses uses to leave
// the address out.
std::string DottedText(const sockaddr* a) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a);
    return inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) ? std::string(text) : std::string();
}

} // namespace

void UpdateHostName() {
    TNetworkPolicy& N = NetworkPolicy;
    // A pairing ID too short to resist guessing (an older setup's) is replaced.
    if (N.InternetRemoteID.size() < size_t(SecureIdentifierChars)) {
        if (!N.InternetRemoteID.empty())
            TraceLog("the remote pairing ID was too short to be safe: a new one was made", false);
        N.InternetRemoteID = SystemRandomIdentifier(SecureIdentifierChars);
    }
    // One byte more than the length passed below, and zeroed: a name cut at the limit still ends
    // with a null.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == 0) {
        N.HostName = "HOSTNAME ERROR";
        return;
    }
    // A host "studio" with share port 2004 becomes "studio-2004".
    N.HostName = std::string(host) + "-" + std::to_string(N.SHAREPort.load());
}

std::vector<TLocalAddress> ReadLocalIPv4Addresses() {
    std::vector<TLocalAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // The null test comes first because an interface may be listed without an address.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK)) continue;
        TLocalAddress a{DottedText(i->ifa_addr), i->ifa_netmask ? DottedText(i->ifa_netmask) : std::string()};
        if (!a.Address.empty()) out.push_back(std::move(a));
    }
    freeifaddrs(list);
    return out;
}

void GetLocalIPandSubNetMasks() {
    GetLocalIPandSubNetMasks(ReadLocalIPv4Addresses());
}

void GetLocalIPandSubNetMasks(const std::vector<TLocalAddress>& addresses) {
    GuardedStep("GetLocalIPandSubNetMasks", [&] {
        TStringList ips, masks;
        for (const TLocalAddress& a : addresses) {
            ips.push_back(a.Address);
            masks.push_back(a.SubnetMask);
        }
        // The fallback fills both lists, as the loop below reads masks[i] for each index of ips.
        if (ips.empty()) {
            ips = {"127.0.0.1"};
            masks = {"255.255.0.0"};
        }
        TNetworkPolicy& N = NetworkPolicy;
        const std::string ipText = JoinCommaText(ips, true);
        const std::string maskText = JoinCommaText(masks, true);
        if (ipText == N.LocalIPAddressesCommaText && maskText == N.LocalSubNetCommaText) return;
        N.LocalIPAddressesCommaText = ipText;
        N.LocalSubNetCommaText = maskText;
        N.LocalIPandSubnetForDisplay.clear();
        for (size_t i = 0; i < ips.size(); ++i)
            N.LocalIPandSubnetForDisplay += ips[i] + " (" + masks[i] + "),";
        {
            // Both lists change under one hold of the lock, so a reader that takes it can't pair
            // new addresses with old masks.
            TLockedScope lock(Lockers.LockLocalIPAddressesList);
            if (N.LocalIPAddressesList) *N.LocalIPAddressesList = ips;
            if (N.LocalSubNetList) *N.LocalSubNetList = masks;
        }
        TraceLog("IP Addresses list : " + ipText, false);
        TraceLog("SubNet Masks list : " + maskText, false);
    });
}

} // namespace tarvo
