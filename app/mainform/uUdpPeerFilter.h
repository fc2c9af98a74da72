#pragma once
// TUdpPeerFilter: the senders whose UDP datagrams the listeners accept. A
// rule is an IPv4 network: "a.b.c.d/len", "a.b.c.d/m.m.m.m" or one address.
// The default set is the loopback network and the networks of this
// computer's own addresses.
//
// Threads: built on the main thread; read by the listener threads under the
// same lock that the rebuild holds.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class TUdpPeerFilter {
  public:
    struct TRule {
        uint32_t Network = 0;
        uint32_t Mask = 0;
    };
    // Rules from a comma or semicolon list; false (and AError names every
    // such entry, comma separated) when an entry is not a network; the valid
    // ones are kept.
    bool Parse(const std::string& AText, std::string& AError);
    // The loopback network and each address with its subnet mask (parallel lists).
    void SetDefault(const std::vector<std::string>& AAddresses, const std::vector<std::string>& AMasks);
    bool Allows(uint32_t AAddress) const;
    const std::vector<TRule>& Rules() const { return FRules; }

  private:
    std::vector<TRule> FRules;
};

} // namespace tarvo
