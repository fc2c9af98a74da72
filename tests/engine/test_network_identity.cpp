/*
 * Checks how the program names itself on the network and which local addresses it lists. Both
 * parts work on the global NetworkPolicy: the functions under test read their settings from it and
 * write their results back, so each test sets the fields it depends on first. The address lists
 * are reached through pointers in that policy, which the test lends and takes back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

#include "core/model/uGlobals.h"
#include "engine/devices/uNetworkIdentity.h"

using namespace tarvo;

namespace {

TEST(NetworkIdentity, HostNameIsHostAndSharePortWithoutTheRemoteId) {
    NetworkPolicy.InternetRemoteID.clear();
    NetworkPolicy.SHAREPort = 2004;
    UpdateHostName();
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(NetworkPolicy.HostName, std::string(host) + "-2004");
    // Drawn from the system's generator (26 base-32 characters: 130 bits), and
    // kept out of the host name.
    const std::string first = NetworkPolicy.InternetRemoteID;
    EXPECT_EQ(first.size(), 26u);
    EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"), std::string::npos) << first;
    EXPECT_EQ(NetworkPolicy.HostName.find(first), std::string::npos);
    // A long one stays; a short one (an older setup's) is replaced.
    UpdateHostName();
    EXPECT_EQ(NetworkPolicy.InternetRemoteID, first);
    // Eight characters count as too short, so the id is drawn again at the full length.
    NetworkPolicy.InternetRemoteID = "QZ7XK2PW";
    UpdateHostName();
    EXPECT_EQ(NetworkPolicy.InternetRemoteID.size(), 26u);
    EXPECT_NE(NetworkPolicy.InternetRemoteID, first);
}

TEST(NetworkIdentity, LocalAddressListsFollowTheMachine) {
    TStringList ipList, maskList;
    NetworkPolicy.LocalIPAddressesList = &ipList;
    NetworkPolicy.LocalSubNetList = &maskList;
    GetLocalIPandSubNetMasks({{"192.168.1.20", "255.255.255.0"}, {"10.0.0.5", "255.0.0.0"}});
    EXPECT_EQ(NetworkPolicy.LocalIPAddressesCommaText, "192.168.1.20,10.0.0.5");
    EXPECT_EQ(NetworkPolicy.LocalSubNetCommaText, "255.255.255.0,255.0.0.0");
    EXPECT_EQ(NetworkPolicy.LocalIPandSubnetForDisplay, "192.168.1.20 (255.255.255.0),10.0.0.5 (255.0.0.0),");
    EXPECT_EQ(ipList, (TStringList{"192.168.1.20", "10.0.0.5"}));
    // With no address found, the lists are not left empty: loopback and its mask replace the
    // earlier entries.
    GetLocalIPandSubNetMasks({});
    EXPECT_EQ(ipList, TStringList{"127.0.0.1"});
    EXPECT_EQ(maskList, TStringList{"255.255.0.0"});
    // Both lists are locals, so the global policy must let go of them before the test returns.
    NetworkPolicy.LocalIPAddressesList = nullptr;
    NetworkPolicy.LocalSubNetList = nullptr;
    for (const TLocalAddress& a : ReadLocalIPv4Addresses())
        EXPECT_NE(a.Address.rfind("127.", 0), 0u) << a.Address; // loopback left out
}

} // namespace
