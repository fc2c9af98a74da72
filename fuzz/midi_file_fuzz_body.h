#pragma once
// One fuzz input through the MIDI event store: a Standard MIDI File (first
// byte 0) or the store's text section (any other first byte). The index stays
// inside the beat bound, and what was read is written as a file and read back
// with as many events. Shared by the libFuzzer target and the regression
// replay of the tests.
#include <algorithm>
#include <string>

#include "core/ini/uMemIniFile.h"
#include "fuzz/fuzz_check.h"
#include "modules/midi/uMidiFile.h"

namespace tarvo {

namespace midifuzz {

inline void CheckIndex(const TuMIDIFile& f) {
    fuzz::Check(f.nbBeatTot >= 2 && f.nbBeatTot <= MIDIFileMaxBeats() + 2);
    fuzz::Check(f.RTindex.size() == size_t(f.nbBeatTot));
    for (int32_t i : f.RTindex)
        fuzz::Check(i >= -1 && i < f.EventsDSLen);
}

// The events a written file gives back: its channel messages but note-offs
// and note-ons of velocity 0, which end notes.
inline size_t Written(const TuMIDIFile& f) {
    return size_t(std::count_if(f.EventsDS.begin(), f.EventsDS.end(), [](const TEventTokenDS& e) {
        const uint8_t m = e.midi.Msg & 0xF0;
        return e.status != 0 && e.midi.Msg >= 0x80 && e.midi.Msg < 0xF0 &&
               (m >= 0xA0 || (m == 0x90 && (e.midi.Data2 & 0x7F) != 0));
    }));
}

} // namespace midifuzz

inline void FuzzMidiFileOnce(const uint8_t* data, size_t size) {
    if (size == 0) return;
    TuMIDIFile f;
    if (data[0] == 0) {
        if (!f.ReadFromBytes(data + 1, size - 1, "fuzz")) {
            fuzz::Check(f.EventsDS.empty());
            midifuzz::CheckIndex(f);
            return;
        }
    } else {
        TuMemIniFile ini("fuzz.ini");
        ini.Items().LoadFromBytes(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                                  ini.Encoding(), "fuzz");
        f.LoadData(ini, "P");
    }
    midifuzz::CheckIndex(f);
    TuMemIniFile out("");
    f.SaveData(out, "P");
    if (f.TicksPerQuarter <= 0 || f.TicksPerQuarter > 0xFFFF) return;
    float last = 0;
    for (const TEventTokenDS& e : f.EventsDS)
        if (e.status != 0) last = std::max({last, e.beat, e.beat + e.duration});
    // Rounding to ticks may carry an event just past the bound.
    if (!(last < float(MIDIFileMaxBeats() - 1))) return;
    const std::vector<uint8_t> bytes = f.MIDIFileBytes();
    TuMIDIFile again;
    fuzz::Check(again.ReadFromBytes(bytes.data(), bytes.size(), "again"));
    fuzz::Check(again.EventsDS.size() == midifuzz::Written(f));
}

} // namespace tarvo
