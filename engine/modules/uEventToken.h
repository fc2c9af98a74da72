#pragma once
// One MIDI event of a sequence as the MIDI files and the piano roll keep it,
// and as the wave-form drawing shows it: one definition for all of them.
#include <cstdint>
#include <vector>

#include "core/model/uEVT.h"

namespace tarvo {

// One stored event; its 16 bytes are the unit of the text form.
struct TEventTokenDS {
    float beat = 0;         // position in beats from the start
    float duration = 0;     // length in beats, 0 for what is not a note
    TMIDI midi{0, 0, 0, 0}; // Channel 1..16 (0: none, written as 1), Msg the high nibble of the status
    uint8_t status = 0;     // 0: deleted; 1: an ordinary event; 2 and above: owners' lane markers
    bool selected = false;
    uint8_t pad[2] = {0, 0};
};
static_assert(sizeof(TEventTokenDS) == 16);

} // namespace tarvo
