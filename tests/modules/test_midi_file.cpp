// The MIDI event store against Standard MIDI Files that mido writes and
// reads: formats 0 and 1, running status, tempo and time-signature metas,
// SysEx, several tracks, repeated notes at odd ticks; a table of damaged
// files; the writer's bytes; the playback index.
#include <cmath>
#include <cstring>

#include "fuzz/midi_file_fuzz_body.h"
#include "core/model/uGlobals.h"
#include "modules/midi/uMidiFile.h"
#include "tests/modules/MidiFileTestSupport.h"

namespace tarvo::testing {
namespace {

// Two files made by mido: "a.mid" of format 0 at 96 ticks and "b.mid" of
// format 1 at 480 ticks with a meta track and two note tracks whose notes
// interleave, a note repeated at the tick where it ends, and odd ticks.
const char* MakeFilesSource = R"(
import sys, mido
from mido import Message as M, MetaMessage as Meta
a = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); a.tracks.append(t)
t += [Meta('time_signature', numerator=6, denominator=8, time=0),
      Meta('set_tempo', tempo=500000, time=0),
      M('note_on', note=60, velocity=100, time=0),
      M('note_on', note=64, velocity=90, time=0),
      M('sysex', data=[0x7E, 1, 2], time=5),
      M('note_on', note=60, velocity=0, time=43),
      Meta('set_tempo', tempo=250000, time=10),
      M('control_change', control=7, value=99, time=2),
      M('note_off', note=64, velocity=64, time=36),
      M('note_on', channel=3, note=67, velocity=80, time=7),
      M('pitchwheel', channel=2, pitch=0, time=0),
      M('program_change', channel=1, program=5, time=1)]
a.save(sys.argv[1] + '/a.mid')
b = mido.MidiFile(type=1, ticks_per_beat=480)
t0, t1, t2 = mido.MidiTrack(), mido.MidiTrack(), mido.MidiTrack()
b.tracks += [t0, t1, t2]
t0 += [Meta('time_signature', numerator=3, denominator=4), Meta('set_tempo', tempo=400000)]
t1 += [M('note_on', note=60, velocity=70, time=17), M('note_off', note=60, time=19),
       M('note_on', note=60, velocity=71, time=0), M('note_off', note=60, time=25),
       M('note_on', note=61, velocity=72, time=7), M('note_on', note=61, velocity=0, time=1000)]
t2 += [M('note_on', channel=1, note=62, velocity=50, time=23),
       M('control_change', channel=1, control=64, value=127, time=0),
       M('polytouch', channel=1, note=62, value=10, time=3),
       M('aftertouch', channel=1, value=33, time=5),
       M('note_off', channel=1, note=62, time=492),
       M('pitchwheel', channel=1, pitch=-8192, time=7),
       M('note_on', channel=15, note=127, velocity=127, time=5), M('note_off', channel=15, note=127, time=1)]
b.save(sys.argv[1] + '/b.mid')
)";

struct Ev {
    float beat, duration;
    int channel, msg, d1, d2;
};

// Leaves out deleted events, those of status 0, and keeps the stored order, so comparing the
// result also checks how the store sorted its events.
std::vector<Ev> Active(const TuMIDIFile& f) {
    std::vector<Ev> r;
    for (const TEventTokenDS& e : f.EventsDS)
        if (e.status != 0)
            r.push_back({e.beat, e.duration, e.midi.Channel, e.midi.Msg, e.midi.Data1, e.midi.Data2});
    return r;
}

void ExpectEvents(const std::vector<Ev>& got, const std::vector<Ev>& want) {
    // Fatal, because the loop indexes got by the size of want. It ends only this helper; the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(got[i].beat, want[i].beat);
        EXPECT_NEAR(got[i].duration, want[i].duration, 1e-6); // a difference of two beats
        EXPECT_EQ(got[i].channel, want[i].channel);
        EXPECT_EQ(got[i].msg, want[i].msg);
        EXPECT_EQ(got[i].d1, want[i].d1);
        EXPECT_EQ(got[i].d2, want[i].d2);
    }
}

class MidiFile : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so without Python or mido each test
    // of the fixture fails at this point and not on a missing file. The two files are made anew
    // for each test.
    void SetUp() override {
        ASSERT_FALSE(Dir.Root.empty());
        std::string out;
        ASSERT_TRUE(RunPython(MakeFilesSource, {Dir.Root}, out)) << "mido (python3-mido) is needed";
    }
    TMidiTempDir Dir;
};

TEST_F(MidiFile, ReadsAFormat0FileByTicksWithMetasRunningStatusAndSysEx) {
    TuMIDIFile f;
    ASSERT_TRUE(f.ReadFile(Dir / "a.mid"));
    EXPECT_EQ(f.FileFormat, ffsingle);
    EXPECT_EQ(f.numberTracks, 1);
    EXPECT_EQ(f.TicksPerQuarter, 96);
    // The file holds the denominator as a power of two, 3 for 8; the store keeps the 8 itself.
    EXPECT_EQ(f.TimeSignatureNum, 6);
    EXPECT_EQ(f.TimeSignatureDeno, 8);
    // The tempo changes move nothing; the note never switched off keeps 0.125.
    ExpectEvents(Active(f), {{0, 0.5f, 1, 0x90, 60, 100},
                             {0, 1.0f, 1, 0x90, 64, 90},
                             {60 / 96.f, 0, 1, 0xB0, 7, 99},
                             {103 / 96.f, 0, 3, 0xE0, 0, 64},
                             {103 / 96.f, 0.125f, 4, 0x90, 67, 80},
                             {104 / 96.f, 0, 2, 0xC0, 5, 0}});
    // The last note ends at 103/96 + 0.125, about beat 1.2; the whole part 1 plus 2 gives 3.
    EXPECT_EQ(f.nbBeatTot, 3);
}

TEST_F(MidiFile, MergesTracksOfAFormat1FileInTime) {
    TuMIDIFile f;
    ASSERT_TRUE(f.ReadFile(Dir / "b.mid"));
    EXPECT_EQ(f.FileFormat, ffmulti_synch);
    // The track that holds only metas counts as well.
    EXPECT_EQ(f.numberTracks, 3);
    EXPECT_EQ(f.TimeSignatureNum, 3);
    EXPECT_EQ(f.TimeSignatureDeno, 4);
    const float q = 480;
    // Note 60 ends and starts again at tick 36, so the note-off there must close the first note
    // (17 to 36) and leave the second open until tick 61. Note 62 spans events of both tracks,
    // from tick 23 to 523, and its end must be matched by channel and key. A pitch of -8192 is the
    // lowest bend, both data bytes 0.
    ExpectEvents(Active(f), {{17 / q, 19 / q, 1, 0x90, 60, 70},
                             {23 / q, 500 / q, 2, 0x90, 62, 50},
                             {23 / q, 0, 2, 0xB0, 64, 127},
                             {26 / q, 0, 2, 0xA0, 62, 10},
                             {31 / q, 0, 2, 0xD0, 33, 0},
                             {36 / q, 25 / q, 1, 0x90, 60, 71},
                             {68 / q, 1000 / q, 1, 0x90, 61, 72},
                             {530 / q, 0, 2, 0xE0, 0, 0},
                             {535 / q, 1 / q, 16, 0x90, 127, 127}});
}

// Written back as one track and read by mido, the file holds the same channel
// messages at the same ticks; read again, the same events.
TEST_F(MidiFile, WrittenFilesReadBackIdenticallyInMidoAndHere) {
    for (const char* name : {"b.mid", "a.mid"}) {
        SCOPED_TRACE(name);
        TuMIDIFile f;
        ASSERT_TRUE(f.ReadFile(Dir / name));
        const std::string out = Dir / (std::string("out-") + name);
        ASSERT_TRUE(f.SaveAsMIDIFile(out));
        std::vector<std::string> want = MidoDump(Dir / name);
        // The lines read tick, status, data 1, data 2. The note starts at tick 103, and 0.125
        // beats of 96 ticks are 12 more, so its end is at 115; 131 is 0x83, a note-off on the
        // fourth channel. The source file has no such message, which is why it is added to the
        // wanted list.
        if (std::string(name) == "a.mid") // the note never switched off ends after 0.125 beats
            want.push_back("115 131 67 0");
        std::vector<std::string> got = MidoDump(out);
        // Sorted as text on both sides, since one written track may order messages of the same
        // tick differently from the source.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        TuMIDIFile again;
        ASSERT_TRUE(again.ReadFile(out));
        // The writer makes format 1 with a single track whatever was read, so the format 0 of
        // a.mid is not kept.
        EXPECT_EQ(again.FileFormat, ffmulti_synch);
        EXPECT_EQ(again.numberTracks, 1);
        ExpectEvents(Active(again), Active(f));
    }
}

// ---- bytes made here ----

std::string Header(uint16_t Division, uint16_t Format = 0, uint16_t Tracks = 1) {
    std::string h = "MThd";
    // The length is given because a string built from the bare literal would end at its first zero
    // byte.
    h += std::string("\0\0\0\6", 4);
    // Format, track count and division follow in file order, high byte first; the parameters stand
    // in another order so that most callers need only the division.
    for (uint16_t v : {Format, Tracks, Division})
        h += char(v >> 8), h += char(v & 0xFF);
    return h;
}
// A Length of 0 or more is written in place of the body's true size, which makes a chunk that
// claims more bytes than it has. The default -1 writes the true size.
std::string Chunk(const std::string& Type, const std::string& Body, int64_t Length = -1) {
    const uint32_t n = Length < 0 ? uint32_t(Body.size()) : uint32_t(Length);
    std::string c = Type;
    for (int i = 3; i >= 0; --i)
        c += char((n >> (8 * i)) & 0xFF);
    return c + Body;
}
// Takes ints so that bytes above 127 can be listed without a narrowing error in the braces; zero
// bytes are kept, as each is appended singly.
std::string MidiBytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v)
        s += char(b);
    return s;
}

TEST(MidiFileDamaged, DamagedFilesAreRefusedOrReadAsDecided) {
    // A note-on for key 60 at tick 0 and its note-off 48 ticks later: at 96 ticks a quarter, half
    // a beat, the duration checked at the end of the loop.
    const std::string note = MidiBytes({0, 0x90, 60, 64, 48, 0x80, 60, 0});
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        size_t events;
    };
    // In the limit cases a division of 1 makes each tick a beat. The bytes BD 84 3F are 61 * 16384
    // + 4 * 128 + 63 = 999,999 beats and are read, while four deltas of 268,435,455 add up to over
    // 1e9 and are refused. Data bytes lose their top bit, so 0xBC becomes 60. With a division of 0
    // no tick can be turned into a beat, so the file is read but gives no events. No bytes at all
    // count as an empty file, not as a damaged one.
    const Case cases[] = {
        {"whole", Header(96) + Chunk("MTrk", note), true, 1},
        {"track shorter than its length", Header(96) + Chunk("MTrk", note, 20), false, 0},
        {"header cut", Header(96).substr(0, 10), false, 0},
        {"trailing bytes after the last chunk", Header(96) + Chunk("MTrk", note) + "abc", false, 0},
        {"header chunk too short", Chunk("MThd", MidiBytes({0, 1})) + Chunk("MTrk", note), false, 0},
        {"variable length of five bytes",
         Header(96) + Chunk("MTrk", MidiBytes({0x81, 0x81, 0x81, 0x81, 1, 0x90, 60, 64})), false, 0},
        {"variable length cut by the chunk", Header(96) + Chunk("MTrk", MidiBytes({0, 0x90, 60, 64, 0x81, 0x81})),
         false, 0},
        {"meta length past the chunk", Header(96) + Chunk("MTrk", MidiBytes({0, 0xFF, 1, 0x7F, 'a'})), false, 0},
        {"sysex length past the chunk", Header(96) + Chunk("MTrk", MidiBytes({0, 0xF0, 0x8F, 0x7F, 1})), false, 0},
        {"message cut by the chunk", Header(96) + Chunk("MTrk", MidiBytes({0, 0x90, 60})), false, 0},
        {"data bytes with the top bit",
         Header(96) + Chunk("MTrk", MidiBytes({0, 0x90, 0xBC, 0xC0, 48, 0x80, 0xBC, 0})), true, 1},
        {"beat 1e9", Header(1) + Chunk("MTrk", MidiBytes({0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 1,    2,    0xFF, 0xFF, 0xFF,
                                                  0x7F, 0xB0, 1,    2,    0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 1,
                                                  2,    0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 1,    2})),
         false, 0},
        {"just below the beat limit", Header(1) + Chunk("MTrk", MidiBytes({0xBD, 0x84, 0x3F, 0xB0, 1, 2})), true, 1},
        {"largest delta at 96 ticks stays inside",
         Header(96) + Chunk("MTrk", MidiBytes({0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 1, 2})), false, 0},
        {"other chunk before the track", Header(96) + Chunk("XFIL", "1234") + Chunk("MTrk", note), true, 1},
        {"division 0 skips channel messages", Header(0) + Chunk("MTrk", note), true, 0},
        {"data byte before any status", Header(96) + Chunk("MTrk", MidiBytes({0, 60, 64}) + note), true, 1},
        {"nothing", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TuMIDIFile f;
        // An event from before the read: were it kept, the count of active events would be one too
        // high, so this checks that refused files clear the store as well.
        f.addEventDS(9, 1, 0x90, 1, 1, 1, false);
        EXPECT_EQ(f.ReadFromBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.what),
                  c.ok);
        EXPECT_EQ(Active(f).size(), c.events);
        // These hold whether or not the file was accepted: the separate length matches the vector,
        // and the index has one slot for each of the nbBeatTot beats. The bound keeps a damaged
        // file from asking for a huge index.
        EXPECT_EQ(f.EventsDSLen, int32_t(f.EventsDS.size()));
        EXPECT_EQ(f.RTindex.size(), size_t(f.nbBeatTot));
        EXPECT_LE(f.nbBeatTot, DefaultMIDIFileMaxBeats + 2);
        // The cases with a lone controller also have one event; only those built on the note are
        // checked for key and length.
        if (c.events == 1 && f.EventsDS[0].midi.Msg == 0x90) {
            EXPECT_EQ(f.EventsDS[0].midi.Data1, 60);
            EXPECT_FLOAT_EQ(f.EventsDS[0].duration, 0.5f);
        }
    }
}

// An SMPTE division counts ticks of frames, read at the standard file's 120
// quarters a minute: at 25 frames of 40 ticks, tick 1000 is one second, beat
// 2. A frame rate no file uses is refused with its numbers in the message.
TEST(MidiFileSmpte, SmpteDivisionsAreReadInTimeOrRefusedClearly) {
    // The deltas are variable-length numbers: 87 68 is 7 * 128 + 104 = 1000, and 83 74 is 3 * 128
    // + 116 = 500.
    const std::string notes = MidiBytes({0x87, 0x68, 0x90, 60, 64, 0x83, 0x74, 0x80, 60, 0}); // ticks 1000, 1500
    struct Case {
        // The high byte is the frame rate as a negative number, the low byte the ticks a frame: E7
        // 28 is -25 and 40, so 1000 ticks a second, and at two quarters a second 500 a quarter.
        uint16_t Division;
        // At 29.97 frames of 100 ticks a quarter has 1498.5 ticks, kept here as 1499. The wanted
        // beats divide by the unrounded number: 1000 / 1498.5 is 0.6673, and dividing by 1499
        // would give 0.6671 and fail the comparison.
        int32_t Ticks;  // per quarter, kept
        float Beat, Duration;
    } cases[] = {
        {0xE728, 500, 2, 1},                                                        // 25 x 40
        {0xE850, 960, 1000 / 960.0f, 500 / 960.0f},                                 // 24 x 80
        {0xE364, 1499, float(1000 / (30000.0 / 1001 * 100 / 2)), float(500 / (30000.0 / 1001 * 50))}, // 29.97 x 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Division);
        const std::string file = Header(c.Division) + Chunk("MTrk", notes);
        TuMIDIFile f;
        ASSERT_TRUE(f.ReadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "smpte"));
        EXPECT_EQ(f.TicksPerQuarter, c.Ticks);
        const auto ev = Active(f);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_FLOAT_EQ(ev[0].beat, c.Beat);
        EXPECT_NEAR(ev[0].duration, c.Duration, 1e-5);
    }
    const std::string odd = Header(0xEC28) + Chunk("MTrk", notes); // 20 frames a second
    TuMIDIFile f;
    EXPECT_FALSE(f.ReadFromBytes(reinterpret_cast<const uint8_t*>(odd.data()), odd.size(), "odd.mid"));
    EXPECT_TRUE(Active(f).empty());
}

// The setup's "midi file max beats" moves the limit: 2,000 beats at one tick
// a beat pass the default and are refused under a limit of 1,000.
TEST(MidiFileDamaged, TheBeatLimitFollowsTheSetting) {
    const std::string file = Header(1) + Chunk("MTrk", MidiBytes({0x8F, 0x50, 0xB0, 1, 2}));
    // Reads into a new store at each call, so only the setting in force at that moment can change
    // the answer.
    const auto read = [&] {
        TuMIDIFile f;
        return f.ReadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "limit");
    };
    EXPECT_TRUE(read());
    TarvoSettings.MIDIFileMaxBeats = 1000;
    EXPECT_EQ(MIDIFileMaxBeats(), 1000);
    EXPECT_FALSE(read());
    // Zero stands for the default limit. The settings are global, so leaving 1000 here would also
    // bind tests that run later in the same process.
    TarvoSettings.MIDIFileMaxBeats = 0;
    EXPECT_EQ(MIDIFileMaxBeats(), DefaultMIDIFileMaxBeats);
}

TEST(MidiFileDamaged, AMissingFileLeavesAnEmptyIndexedStore) {
    TuMIDIFile f;
    // Put in first to show that a file that can't be opened still empties the store.
    f.addEventDS(1, 1, 0x90, 60, 1, 1, false);
    EXPECT_FALSE(f.ReadFile("/nonexistent/x.mid"));
    EXPECT_TRUE(f.EventsDS.empty());
    // An empty store still has two slots, both -1 for no event, so the index is never without
    // elements.
    EXPECT_EQ(f.nbBeatTot, 2);
    EXPECT_EQ(f.RTindex, (std::vector<int32_t>{-1, -1}));
}

TEST(MidiFileWrite, WritesNotesAsNoteOnAndNoteOffAndAnEmptyStoreAsAnEmptyTrack) {
    TuMIDIFile f;
    // The header says format 1, one track and 240 ticks a quarter, the store's own value, as
    // nothing here sets it. The track's length is left to each check below.
    const std::string head = MidiBytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 240, 'M', 'T', 'r', 'k'});
    auto bytes = [&] {
        const std::vector<uint8_t> v = f.MIDIFileBytes();
        return std::string(v.begin(), v.end());
    };
    // Four bytes of track: a delta of 0x68, 104 ticks, and the end-of-track meta FF 2F 00.
    EXPECT_EQ(bytes(), head + MidiBytes({0, 0, 0, 4, 0x68, 0xFF, 0x2F, 0}));
    f.addEventDS(0, 1, 0x92, 64, 100, 1, false);
    f.addEventDS(0.5f, 0, 0xC2, 7, 0, 0, false); // deleted: not written
    f.addEventDS(0.5f, 0, 0xF0, 7, 0, 1, false); // no channel message: not written
    // Pushed past addEventDS with an active status but a message value of 0x05, which has no top
    // bit and so is no status byte; the bytes below hold nothing of it.
    f.EventsDS.push_back({0.5f, 0, TMIDI{1, 0x05, 1, 1}, 1});
    // One beat is 240 ticks, written as 81 70 (128 + 112). Note-on 4 bytes, delta 2, note-off 3
    // and the track's end 4 make the length of 13. The note-off is a true 0x82, not a note-on of
    // velocity 0.
    EXPECT_EQ(bytes(),
              head + MidiBytes({0, 0, 0, 13, 0, 0x92, 64, 100, 0x81, 0x70, 0x82, 64, 0, 0x68, 0xFF, 0x2F, 0}));
    EXPECT_FALSE(f.SaveAsMIDIFile("/nonexistent/folder/x.mid"));
}

// A note repeated where the one before ends, stored out of order as an editor
// appends them, and a note of no length, read back whole.
TEST(MidiFileWrite, RepeatedNotesAndNotesOfNoLengthReadBackWhole) {
    TuMIDIFile f;
    // At 240 ticks a quarter both notes 60 meet at tick 60. There the note-off of the earlier one
    // has to be written before the next note-on, or it would end the new note at once. The note of
    // no length needs the opposite order at tick 240, its note-on before its note-off, so putting
    // all note-offs first at a tick would not do.
    f.addEventDS(0.25f, 0.25f, 0x90, 60, 80, 1, false);
    f.addEventDS(0, 0.25f, 0x90, 60, 81, 1, false);
    f.addEventDS(1, 0, 0x90, 62, 82, 1, false);
    const std::vector<uint8_t> bytes = f.MIDIFileBytes();
    TuMIDIFile g;
    ASSERT_TRUE(g.ReadFromBytes(bytes.data(), bytes.size(), "written"));
    ExpectEvents(Active(g),
                 {{0, 0.25f, 1, 0x90, 60, 81}, {0.25f, 0.25f, 1, 0x90, 60, 80}, {1, 0, 1, 0x90, 62, 82}});
}

// A patch's text may hold ticks a quarter that no file header can (a set
// top bit there means SMPTE time): the file is written at ticks it can hold
// and reads back with its notes at their beats.
TEST(MidiFileWrite, TicksBeyondWhatAHeaderHoldsAreWrittenAsTicksItCan) {
    const struct {
        // A header has 15 bits for the ticks, so larger values are cut to 0x7FFF, and zero or
        // negative ones become 240.
        int32_t Stored, Written;
    } cases[] = {{240, 240}, {0x7FFF, 0x7FFF}, {0x8000, 0x7FFF}, {44999, 0x7FFF}, {0, 240}, {-7, 240}};
    for (const auto& c : cases) {
        TuMIDIFile f;
        f.TicksPerQuarter = c.Stored;
        f.addEventDS(1, 2, 0x90, 60, 80, 1, false);
        const std::vector<uint8_t> bytes = f.MIDIFileBytes();
        ASSERT_GE(bytes.size(), 14u);
        // Bytes 12 and 13 of a file are the division, high byte first.
        EXPECT_EQ(int32_t(bytes[12]) << 8 | bytes[13], c.Written) << c.Stored;
        TuMIDIFile g;
        ASSERT_TRUE(g.ReadFromBytes(bytes.data(), bytes.size(), "written")) << c.Stored;
        EXPECT_EQ(g.TicksPerQuarter, c.Written);
        // The beats must survive the change of ticks, so the writer has to count with the ticks it
        // writes and not with the stored ones: beat 1 of a store at 44999 goes to tick 32767.
        ExpectEvents(Active(g), {{1, 2, 1, 0x90, 60, 80}});
    }
}

TEST(MidiFileIndex, EachSlotHoldsTheFirstEventStartingOrEndingThere) {
    TuMIDIFile f;
    f.addEventDS(2, 1.5f, 0x90, 64, 1, 1, false); // ends at 3.5
    f.addEventDS(0.5f, 0, 0xB0, 1, 1, 1, false);
    f.addEventDS(1.2f, 0, 0xB0, 1, 1, 0, false); // deleted
    f.DS2RT(true);
    EXPECT_EQ(f.nbBeatTot, 5);
    // Sorted by beat, the controller is event 0, the deleted one 1 and the note 2. The deleted
    // event keeps its place but is passed over, so slot 1 points at the note. Slot 3 holds 2
    // because the note ends there, at 3.5, and the last slot has 2 as well. The count of 5 is the
    // whole part of 3.5 plus 2.
    EXPECT_EQ(f.RTindex, (std::vector<int32_t>{0, 2, 2, 2, 2}));
    f.EventsDS.clear();
    f.DS2RT(false);
    EXPECT_EQ(f.RTindex, (std::vector<int32_t>{-1, -1}));
    // Beats no file could hold (set by other means) stay inside the bound.
    for (float b : {1e30f, INFINITY, NAN, -5.0f}) {
        TuMIDIFile g;
        g.addEventDS(b, 0, 0x90, 1, 1, 1, false);
        g.addEventDS(7, -3, 0x90, 1, 1, 1, false); // starts after it ends
        g.DS2RT(true);
        EXPECT_LE(g.nbBeatTot, DefaultMIDIFileMaxBeats + 2) << b;
        EXPECT_EQ(g.RTindex.size(), size_t(g.nbBeatTot));
    }
}

TEST(MidiFileDamaged, KeptFuzzInputsStayInBounds) {
    int inputs = 0;
    // The folder is found from the source tree, not from the directory the test runs in.
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_midi_file")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        FuzzMidiFileOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    // Without this a folder emptied by mistake would let the test pass with nothing run.
    EXPECT_GE(inputs, 3);
}

TEST(MidiFileEdit, DeletesPurgesAndClearsControllerLanes) {
    TuMIDIFile f;
    // The status doubles as a lane number: 1 is an ordinary event, 2 and up are controller lanes,
    // 0 is deleted. The store begins with statuses 1, 2, 3, 2.
    for (int s : {1, 2, 3, 2})
        f.addEventDS(float(s), 0, 0xB0, uint8_t(s), 0, s, false);
    f.DeleteCC(1); // below 2: no lane
    // Takes out both events of lane 2. With event 0 deleted next and the index 99 out of range and
    // ignored, only the event of status 3 outlasts the purge.
    f.DeleteCC(2);
    f.DeleteEvent(0);
    f.DeleteEvent(99);
    f.PurgeDeletedEvent();
    ASSERT_EQ(f.EventsDS.size(), 1u);
    EXPECT_EQ(f.EventsDS[0].status, 3);
    TuMIDIFile copy;
    // The copy starts with an event of its own, so the size of 1 below shows that DuplicateFrom
    // replaces the events and does not append to them.
    copy.addEventDS(0, 0, 0x90, 1, 1, 1, false);
    f.TimeSignatureNum = 7;
    f.DS2RT(false);
    copy.DuplicateFrom(f);
    EXPECT_EQ(copy.EventsDS.size(), 1u);
    EXPECT_EQ(copy.TimeSignatureNum, 7);
    EXPECT_EQ(copy.EventsDSLen, 1);
}

} // namespace
} // namespace tarvo::testing
