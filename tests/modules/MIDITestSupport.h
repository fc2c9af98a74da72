#pragma once
// MIDI messages compared and printed in expectations, and a small MIDI file.
#include <ostream>
#include <string>

#include "core/model/uEVT.h"
#include "modules/midi/uMidiFile.h"

namespace tarvo {
// Found by argument-dependent lookup from the expectations.
[[maybe_unused]] inline bool operator==(const TMIDI& a, const TMIDI& b) {
    return a.Channel == b.Channel && a.Msg == b.Msg && a.Data1 == b.Data1 && a.Data2 == b.Data2;
}
[[maybe_unused]] inline std::ostream& operator<<(std::ostream& o, const TMIDI& m) {
    return o << "{" << int(m.Channel) << "," << int(m.Msg) << "," << int(m.Data1) << "," << int(m.Data2)
             << "}";
}
// A Standard MIDI File at APath holding one note (60 at beat 1, one beat long).
[[maybe_unused]] inline bool WriteOneNoteMIDIFile(const std::string& APath) {
    TuMIDIFile f;
    f.addEventDS(1, 1, 0x90, 60, 100, 1, false);
    f.DS2RT(true);
    return f.SaveAsMIDIFile(APath);
}
} // namespace tarvo
