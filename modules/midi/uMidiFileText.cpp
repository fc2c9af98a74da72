// The event store as text: six keys in an ini section ("EVTS" holding the raw
// 16-byte images of the events as hexadecimal), the old layout with one
// section per beat, and the stand-alone MIDI text file.
#include <algorithm>
#include <cstring>

#include "core/base/uBinaryToHexa.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "modules/midi/uMidiFile.h"

namespace tarvo {

namespace {

const char* const MIDITextSection = "TARVOMIDIV2";
const char* const OldMIDITextSection = "TARVOMIDI";
// Largest event count a text may declare: events past what "EVTS" holds are
// empty deleted ones, so a damaged count must not allocate without bound.
constexpr int64_t MaxTextEvents = 1 << 20;

// One token of the old layout, 32 bytes, little-endian.
struct TMIDITokenOld {
    int32_t tick, beat, duration, beatEnd, TickEnd, relatedNoteOffIdxOrOnVelo, Status;
    TMIDI midi;
};
static_assert(sizeof(TMIDITokenOld) == 32);

TMIDITokenOld StringToEventTokenOld(const std::string& S) {
    TMIDITokenOld t{};
    if (S.size() == 64) {
        const std::string b = HexaStringToBytes(S);
        std::memcpy(&t, b.data(), sizeof t);
    }
    return t;
}

uint8_t LowByte(int64_t v) {
    return uint8_t(v & 0xFF);
}

} // namespace

std::string TuMIDIFile::EventToken2String(const TEventTokenDS& tok) {
    return BytesToHexaString(std::string(reinterpret_cast<const char*>(&tok), sizeof tok));
}

TEventTokenDS TuMIDIFile::StringToEventToken(const std::string& S) {
    TEventTokenDS t;
    const std::string b = HexaStringToBytes(S.substr(0, 32));
    std::memcpy(&t, b.data(), std::min(b.size(), sizeof t));
    t.selected = reinterpret_cast<const uint8_t&>(t.selected) != 0;
    return t;
}

std::string TuMIDIFile::EventArray2String() const {
    if (EventsDS.empty()) return {};
    return BytesToHexaString(
        std::string(reinterpret_cast<const char*>(EventsDS.data()), EventsDS.size() * sizeof(TEventTokenDS)));
}

// The array keeps its size; what the text does not hold is left as zero
// (deleted) events.
void TuMIDIFile::StringToEventArray(const std::string& S) {
    const size_t n = EventsDS.size();
    std::fill(EventsDS.begin(), EventsDS.end(), TEventTokenDS{});
    if (n == 0) return; // no room: nothing of the text is kept
    const std::string b = HexaStringToBytes(S.substr(0, 32 * n));
    std::memcpy(static_cast<void*>(EventsDS.data()), b.data(), std::min(b.size(), n * sizeof(TEventTokenDS)));
    // A selection byte other than 0 or 1 is no valid bool.
    for (TEventTokenDS& e : EventsDS)
        e.selected = reinterpret_cast<const uint8_t&>(e.selected) != 0;
}

void TuMIDIFile::SaveData(TuMemIniFile& AIniFile, const std::string& name) const {
    AIniFile.WriteInteger(name, "TICKS", TicksPerQuarter);
    AIniFile.WriteInteger(name, "TIMESIGNNUM", TimeSignatureNum);
    AIniFile.WriteInteger(name, "TIMESIGNDENO", TimeSignatureDeno);
    AIniFile.WriteString(name, "FNAME", Filename);
    AIniFile.WriteString(name, "EVTS", EventArray2String());
    AIniFile.WriteInteger(name, "NBEVT", int32_t(EventsDS.size()));
}

void TuMIDIFile::LoadData(TuMemIniFile& AIniFile, const std::string& name) {
    if (AIniFile.ValueExists(name, "NBBEAT"))
        loadDataOld(AIniFile, name);
    else {
        TicksPerQuarter = int32_t(
            std::clamp<int64_t>(AIniFile.ReadInteger(name, "TICKS", DefaultTicks), INT32_MIN, INT32_MAX));
        TimeSignatureNum = LowByte(AIniFile.ReadInteger(name, "TIMESIGNNUM", 4));
        TimeSignatureDeno = LowByte(AIniFile.ReadInteger(name, "TIMESIGNDENO", 4));
        Filename = AIniFile.ReadString(name, "FNAME", "");
        const int64_t n = std::clamp<int64_t>(AIniFile.ReadInteger(name, "NBEVT", 0), 0, MaxTextEvents);
        EventsDS.assign(size_t(n), TEventTokenDS{});
        StringToEventArray(AIniFile.ReadString(name, "EVTS", ""));
    }
    DS2RT(true);
}

// Appends the notes of the old layout, pairing note-offs with their note-ons
// across the whole load.
void TuMIDIFile::loadDataOld(TuMemIniFile& AIniFile, const std::string& name) {
    std::vector<int32_t> pending(16 * 128, -1);
    // Ticks of 0 would divide by zero: such data takes the default ticks.
    int64_t ticks = AIniFile.ReadInteger(name, "TICKS", DefaultTicks);
    if (ticks <= 0 || ticks > INT32_MAX) ticks = DefaultTicks;
    TicksPerQuarter = int32_t(ticks);
    Filename = AIniFile.ReadString(name, "FNAME", "");
    const int64_t beats = std::clamp<int64_t>(AIniFile.ReadInteger(name, "NBBEAT", 0), 0, MIDIFileMaxBeats());
    for (int64_t b = 0; b < beats; ++b) {
        const std::string section = name + "-BEAT" + std::to_string(b);
        if (!AIniFile.SectionExists(section)) continue;
        // Tokens the section does not hold are not read.
        const int64_t len = std::clamp<int64_t>(AIniFile.ReadInteger(section, "LEN", 0), 0,
                                                AIniFile.GetSectionItemCount(section));
        for (int64_t d = 0; d < len; ++d) {
            const std::string key = "TOK-" + std::to_string(d);
            if (!AIniFile.ValueExists(section, key)) continue;
            const TMIDITokenOld t = StringToEventTokenOld(AIniFile.ReadString(section, key, ""));
            // A damaged token (all zero) holds no message.
            if (t.midi.Msg < 0x80) continue;
            const int32_t tick = std::clamp(t.tick, 0, TicksPerQuarter);
            const float position = float(double(t.beat) + double(tick) / TicksPerQuarter);
            const uint8_t channel = std::clamp<uint8_t>(t.midi.Channel, 1, 16);
            const uint8_t status = uint8_t((t.midi.Msg & 0xF0) + channel - 1);
            const uint8_t d1 = t.midi.Data1 & 0x7F;
            int32_t& slot = pending[size_t(channel - 1) * 128 + d1];
            if (t.midi.Msg == 0x90) {
                addEventDS(position, 0.125f, status, d1, t.midi.Data2, 1, false);
                slot = int32_t(EventsDS.size()) - 1;
            } else if (t.midi.Msg == 0x80) {
                if (slot >= 0) {
                    TEventTokenDS& on = EventsDS[size_t(slot)];
                    on.duration = position - on.beat;
                    slot = -1;
                }
            } else
                addEventDS(position, 0, status, d1, t.midi.Data2, 1, false);
        }
    }
}

bool TuMIDIFile::SaveToTarvoFile(const std::string& name) {
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(name, false);
    if (!ini) return false;
    Filename = name;
    SaveData(*ini, MIDITextSection);
    return FinalSaveData(std::move(ini), "TARVO-MIDI-FILE", false);
}

bool TuMIDIFile::ReadTarvoFile(const std::string& name) {
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(name, false);
    if (!ini) return false;
    bool result = false;
    if (ini->SectionExists(MIDITextSection)) {
        LoadData(*ini, MIDITextSection);
        result = true;
    } else if (ini->SectionExists(OldMIDITextSection)) {
        TraceError(Translate("error_old_midifile_format"), true);
        result = true;
    }
    FinalLoadData(ini, false);
    return result;
}

} // namespace tarvo
