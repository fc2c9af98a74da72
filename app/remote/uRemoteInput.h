#pragma once
// What the remote panel receives from the network readers: one decoded OSC
// message (the record of the OSC ring) and one DMX frame of a universe. The
// readers fill them on their own threads and hand them over by reference for
// the length of the call.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "core/model/uOscPackets.h"

namespace tarvo {

// One ArtDmx frame: its universe (Net × 256 + SubUni) and its 512 channels.
struct TuArtNetDMXPacket {
    int32_t Universe = 0;
    std::array<uint8_t, 512> Data{};
    uint32_t IPSrcValue = 0; // the sender, host-order IPv4
    int32_t GetUniverseNum() const { return Universe; }
};

} // namespace tarvo
