#pragma once
// What the remote panel receives from the network readers: one decoded OSC
// message (the record of the OSC ring) and one DMX frame of a universe (the
// light subsystem's ArtDmx record). The readers fill them on their own
// threads and hand them over by reference for the length of the call.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "core/model/uLightPackets.h"
#include "core/model/uOscPackets.h"

namespace tarvo {

} // namespace tarvo
