#pragma once
// What the remote panel receives from the network readers: one decoded OSC
// message and one DMX frame of a universe. The readers fill them on their own
// threads and hand them over by reference for the length of the call.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uEVT.h"

namespace tarvo {

// One decoded OSC message: its address, its type tags (without ",") and one
// event per argument (Value[k] is argument k + 1; OscLen of them are set).
struct TTarvoOscMessage {
    std::string Address;
    std::string TagString;
    int32_t OscLen = 0;
    std::vector<TEVT> Value;
    std::string IPSrc;       // the sender's address
    uint32_t IPSrcValue = 0; // the same as a host-order IPv4 number
    int32_t PortDest = 0;    // the local port it arrived on
};

// One ArtDmx frame: its universe (Net × 256 + SubUni) and its 512 channels.
struct TuArtNetDMXPacket {
    int32_t Universe = 0;
    std::array<uint8_t, 512> Data{};
    uint32_t IPSrcValue = 0; // the sender, host-order IPv4
    int32_t GetUniverseNum() const { return Universe; }
};

} // namespace tarvo
