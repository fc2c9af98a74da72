// The MIDI event store's editing, its playback index and its Standard MIDI
// File reader and writer.
#include "modules/midi/uMidiFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "core/base/uMaths.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

int32_t MIDIFileMaxBeats() {
    const int32_t v = TarvoSettings.MIDIFileMaxBeats;
    return v > 0 ? v : DefaultMIDIFileMaxBeats;
}

namespace {

// The index slot of a beat: inside 0 .. Limit, NaN at 0.
int32_t BeatSlot(float b, int32_t Limit) {
    if (!(b > 0)) return 0;
    return int32_t(std::min(double(b), double(Limit)));
}

uint32_t BigEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

constexpr uint8_t NoteOn = 0x90, NoteOff = 0x80;

// The complete note-off status of a note's channel (1 to 16; 0 counts as 1,
// and a damaged channel stays a channel).
uint8_t NoteOffStatus(uint8_t Channel) {
    return uint8_t(NoteOff + ((std::max<int>(Channel, 1) - 1) & 0x0F));
}

// The note-off that ends note e, its channel in the status byte.
TEventTokenDS NoteOffFor(const TEventTokenDS& e) {
    TEventTokenDS off;
    off.beat = e.beat + e.duration;
    off.midi = TMIDI{0, NoteOffStatus(e.midi.Channel), e.midi.Data1, 0};
    off.status = e.status;
    return off;
}

} // namespace

void SortEventsDS(TEventTokenDSarray& Events) {
    std::stable_sort(Events.begin(), Events.end(), [](const TEventTokenDS& a, const TEventTokenDS& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        return a.midi.Data1 < b.midi.Data1;
    });
}

TuMIDIFile& UndoMIDIFile() {
    static TuMIDIFile undo;
    return undo;
}

TuMIDIFile::TuMIDIFile() = default;
TuMIDIFile::~TuMIDIFile() {
    clear();
}

void TuMIDIFile::clear() {
    clearDS();
    nbBeatTot = 0;
    EventsDSLen = 0;
    Filename.clear();
}

void TuMIDIFile::addEventDS(float beat, float duration, uint8_t msg, uint8_t data1, uint8_t data2,
                            int32_t Status, bool selected) {
    TEventTokenDS t;
    t.beat = beat;
    t.duration = duration;
    t.midi = TMIDI{uint8_t((msg & 0x0F) + 1), uint8_t(msg & 0xF0), data1, data2};
    t.status = uint8_t(Status);
    t.selected = selected;
    EventsDS.push_back(t);
}

void TuMIDIFile::DeleteEvent(int32_t idx) {
    if (idx >= 0 && size_t(idx) < EventsDS.size()) EventsDS[size_t(idx)].status = 0;
}

void TuMIDIFile::PurgeDeletedEvent() {
    std::erase_if(EventsDS, [](const TEventTokenDS& e) { return e.status == 0; });
}

void TuMIDIFile::DeleteCC(int32_t CCstatus) {
    if (CCstatus < 2) return;
    for (TEventTokenDS& e : EventsDS)
        if (e.status == CCstatus) e.status = 0;
}

void TuMIDIFile::DuplicateFrom(const TuMIDIFile& Src) {
    clear();
    TicksPerQuarter = Src.TicksPerQuarter;
    nbBeatTot = Src.nbBeatTot;
    Filename = Src.Filename;
    EventsDSLen = Src.EventsDSLen;
    TimeSignatureNum = Src.TimeSignatureNum;
    TimeSignatureDeno = Src.TimeSignatureDeno;
    EventsDS = Src.EventsDS;
}

// Each slot holds the smallest index of an event starting or ending in its
// beat, and an empty slot the index of the slot above it. Events beyond the
// beat limit are indexed in its last slot, so the index stays bounded; the
// index reaches the later of an event's start and end, since a stored
// duration may be negative.
void TuMIDIFile::DS2RT(bool sort) {
    nbBeatTot = 0;
    if (sort) SortEventsDS(EventsDS);
    EventsDSLen = int32_t(EventsDS.size());
    const int32_t limit = MIDIFileMaxBeats();
    int32_t last = 0;
    for (const TEventTokenDS& e : EventsDS)
        if (e.status != 0)
            last = std::max({last, BeatSlot(e.beat + e.duration, limit), BeatSlot(e.beat, limit)});
    nbBeatTot = last + 2;
    RTindex.assign(size_t(nbBeatTot), -1);
    for (int32_t i = EventsDSLen - 1; i >= 0; --i) {
        const TEventTokenDS& e = EventsDS[size_t(i)];
        if (e.status == 0) continue;
        RTindex[size_t(BeatSlot(e.beat + e.duration, limit))] = i;
        RTindex[size_t(BeatSlot(e.beat, limit))] = i;
    }
    int32_t d = EventsDSLen - 1;
    for (int32_t k = nbBeatTot - 1; k >= 0; --k) {
        if (RTindex[size_t(k)] == -1)
            RTindex[size_t(k)] = d;
        else
            d = RTindex[size_t(k)];
    }
}

// ---- reading ----

// One chunk's bytes and the read position; every read stays inside them.
struct TuMIDIFile::TReader {
    const uint8_t* p;
    const uint8_t* end; // one past the chunk's last byte
    std::string error;

    bool Byte(uint8_t& b) {
        if (p >= end) return Fail("an event runs past the end of its chunk");
        b = *p++;
        return true;
    }
    bool Skip(uint32_t n) {
        if (uint64_t(end - p) < n) return Fail("a length runs past the end of its chunk");
        p += n;
        return true;
    }
    // Seven bits a byte while the top bit is set, at most four bytes.
    bool VarLength(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!Byte(b)) return false;
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return Fail("a variable-length number is longer than four bytes");
    }
    bool Fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
};

bool TuMIDIFile::ProcessHeaderChunk(TReader& R) {
    if (R.end - R.p < 6) return R.Fail("the header chunk is shorter than 6 bytes");
    switch (R.p[1]) {
    case 0:
        FileFormat = ffsingle;
        break;
    case 1:
        FileFormat = ffmulti_synch;
        break;
    case 2:
        FileFormat = ffmulti_asynch;
        break;
    default:
        break;
    }
    numberTracks = int32_t(BigEndian(R.p + 2, 2));
    const uint32_t division = BigEndian(R.p + 4, 2);
    if ((division & 0x8000) == 0) {
        TicksPerQuarter = int32_t(division);
        FTicksPerBeat = TicksPerQuarter;
        return true;
    }
    // SMPTE time: frames a second (the negative high byte) by ticks a frame.
    // The store counts beats: the file's times are read at the standard
    // file's tempo of 120 quarters a minute, and the store keeps the nearest
    // whole ticks per quarter of that for its own writing.
    const int fps = -int(int8_t(division >> 8)), perFrame = int(division & 0xFF);
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
        return R.Fail("the SMPTE time division gives " + std::to_string(fps) + " frames of " +
                      std::to_string(perFrame) + " ticks a second, which no file uses");
    const double frames = fps == 29 ? 30000.0 / 1001 : fps; // 29 is 29.97 drop-frame
    FTicksPerBeat = frames * perFrame / 2;
    TicksPerQuarter = std::max(1, int32_t(std::nearbyint(FTicksPerBeat)));
    return true;
}

bool TuMIDIFile::ProcessTrackChunk(TReader& R) {
    // The pending note-on of each channel and key, by event index.
    std::vector<int32_t> pending(16 * 128, -1);
    uint64_t ticks = 0;
    uint8_t running = 0;
    const double maxBeat = double(MIDIFileMaxBeats());
    while (R.end - R.p >= 2) {
        uint32_t delta;
        if (!R.VarLength(delta)) return false;
        ticks += delta;
        uint8_t status;
        if (!R.Byte(status)) return false;
        if (status >= 0x80)
            running = status;
        else {
            --R.p; // a data byte under running status
            status = running;
        }
        if (status == 0xFF) {
            uint8_t type;
            uint32_t len;
            if (!R.Byte(type) || !R.VarLength(len)) return false;
            if (type == 0x58 && len >= 2 && R.end - R.p >= 2) {
                TimeSignatureNum = R.p[0];
                TimeSignatureDeno = R.p[1] < 8 ? uint8_t(1u << R.p[1]) : 0;
            }
            if (!R.Skip(len)) return false;
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t len;
            if (!R.VarLength(len) || !R.Skip(len)) return false;
            continue;
        }
        if (status > 0xF0 || status < 0x80) continue; // no data here; a data byte before any status
        uint8_t d1 = 0, d2 = 0;
        if (!R.Byte(d1)) return false;
        const uint8_t kind = status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0 && !R.Byte(d2)) return false;
        d1 &= 0x7F;
        d2 &= 0x7F;
        if (kind == NoteOn && d2 == 0) status -= 0x10;
        if (FTicksPerBeat == 0) continue;
        const double b = double(ticks) / FTicksPerBeat;
        if (b > maxBeat) return R.Fail("an event lies beyond the largest beat allowed");
        const float beat = float(b);
        int32_t& slot = pending[size_t(status & 0x0F) * 128 + d1];
        if ((status & 0xF0) == NoteOff) {
            if (slot >= 0) {
                TEventTokenDS& on = EventsDS[size_t(slot)];
                on.duration = beat - on.beat;
                slot = -1;
            }
        } else if ((status & 0xF0) == NoteOn) {
            addEventDS(beat, 0.125f, status, d1, d2, 1, false);
            slot = int32_t(EventsDS.size()) - 1;
        } else
            addEventDS(beat, 0, status, d1, d2, 1, false);
    }
    return true;
}

bool TuMIDIFile::ReadFromBytes(const uint8_t* Data, size_t Size, const std::string& Label) {
    clear();
    Filename = Label;
    chunkType = illegal;
    FTicksPerBeat = TicksPerQuarter; // until a header says otherwise
    std::string error;
    size_t at = 0;
    while (at < Size && error.empty()) {
        if (Size - at < 8) {
            error = "the file ends inside a chunk header";
            break;
        }
        const uint8_t* h = Data + at;
        const uint32_t length = BigEndian(h + 4, 4);
        if (length > Size - at - 8) {
            error = "a chunk is longer than the rest of the file";
            break;
        }
        chunkType = std::equal(h, h + 4, "MThd") ? header : std::equal(h, h + 4, "MTrk") ? track : illegal;
        TReader r{h + 8, h + 8 + length, {}};
        if (chunkType == header && !ProcessHeaderChunk(r)) error = r.error;
        if (chunkType == track && !ProcessTrackChunk(r)) error = r.error;
        at += 8 + size_t(length);
    }
    if (!error.empty()) {
        TraceError(Translate("error_midifile_damaged") + " " + Label + " : " + error, true);
        clear();
        Filename = Label;
        DS2RT(false);
        return false;
    }
    DS2RT(true);
    return true;
}

bool TuMIDIFile::ReadFile(const std::string& fName) {
    std::ifstream in(fName, std::ios::binary);
    if (!uFileExists(fName) || !in) {
        clear();
        Filename = fName;
        TraceFileNotFound(fName);
        DS2RT(true);
        return false;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return ReadFromBytes(bytes.data(), bytes.size(), fName);
}

// ---- writing ----

void TuMIDIFile::CreateNoteOFFEvents(TEventTokenDSarray& Dest) const {
    Dest = EventsDS;
    for (const TEventTokenDS& e : EventsDS) {
        if (e.status == 0 || (e.midi.Msg & 0xF0) != NoteOn) continue;
        Dest.push_back(NoteOffFor(e));
    }
    SortEventsDS(Dest);
}

namespace {

void WriteVarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = v & 0x7F;
        v >>= 7;
    } while (v != 0);
    while (n-- > 0)
        out.push_back(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A tick of the written file: the nearest one, since beats read from a file
// are tick / ticks-per-quarter rounded to single precision and may lie just
// below their tick. Limited so that every delta fits four bytes.
uint32_t BeatToTick(float beat, int32_t Ticks) {
    const long double t = std::nearbyint((long double)beat * Ticks);
    if (!(t > 0)) return 0;
    return uint32_t(std::min(t, (long double)0x0FFFFFFF));
}

} // namespace

std::vector<uint8_t> TuMIDIFile::MIDIFileBytes() {
    // The header's ticks a quarter must be 1 to 0x7FFF (a set top bit means
    // SMPTE time): the store's own when they fit, else the nearest that does.
    const int32_t ticks = TicksPerQuarter < 1 ? DefaultTicks : std::min(TicksPerQuarter, 0x7FFF);
    // At equal position and key a note's note-off comes before a new note-on,
    // so repeated notes read back whole; a note of no length keeps its own
    // note-off after its note-on.
    struct TOut {
        TEventTokenDS e;
        int rank;
    };
    std::vector<TOut> list;
    for (const TEventTokenDS& e : EventsDS) {
        // Only channel messages: a token of another kind (from a damaged
        // text) would be read as a data byte, a SysEx or a meta event.
        if (e.status == 0 || e.midi.Msg < 0x80 || e.midi.Msg >= 0xF0) continue;
        list.push_back({e, 1});
        if ((e.midi.Msg & 0xF0) != NoteOn) continue;
        const TEventTokenDS off = NoteOffFor(e);
        list.push_back(
            {off, BeatToTick(off.beat, ticks) > BeatToTick(e.beat, ticks) ? 0 : 2});
    }
    std::stable_sort(list.begin(), list.end(), [&](const TOut& a, const TOut& b) {
        const uint32_t ta = BeatToTick(a.e.beat, ticks), tb = BeatToTick(b.e.beat, ticks);
        if (ta != tb) return ta < tb;
        if (a.e.midi.Data1 != b.e.midi.Data1) return a.e.midi.Data1 < b.e.midi.Data1;
        return a.rank < b.rank;
    });
    std::vector<uint8_t> events;
    uint32_t previous = 0;
    for (const TOut& o : list) {
        const TEventTokenDS& e = o.e;
        const uint32_t tick = BeatToTick(e.beat, ticks);
        WriteVarLen(events, tick > previous ? tick - previous : 0);
        previous = std::max(previous, tick);
        const uint8_t msg = e.midi.Msg;
        events.push_back(e.midi.Channel != 0 ? uint8_t((msg & 0xF0) + ((e.midi.Channel - 1) & 0x0F)) : msg);
        switch (msg & 0xF0) {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xB0:
        case 0xE0:
            events.push_back(e.midi.Data1 & 0x7F);
            events.push_back(e.midi.Data2 & 0x7F);
            break;
        case 0xC0:
        case 0xD0:
            events.push_back(e.midi.Data1 & 0x7F);
            break;
        default:
            break;
        }
    }
    std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1};
    PutBigEndian(out, uint32_t(ticks), 2);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBigEndian(out, uint32_t(events.size() + 4), 4);
    out.insert(out.end(), events.begin(), events.end());
    out.insert(out.end(), {0x68, 0xFF, 0x2F, 0x00});
    return out;
}

bool TuMIDIFile::SaveAsMIDIFile(const std::string& name) {
    const std::vector<uint8_t> bytes = MIDIFileBytes();
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        TraceError(Translate("error_problem_when_saving") + " " + name, true);
        return false;
    }
    TraceToPanel(Translate("trace_midifile_saved") + " " + name, false, tmTraceOnly);
    return true;
}

} // namespace tarvo
