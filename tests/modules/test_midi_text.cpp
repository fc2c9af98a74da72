// The event store's text form: the keys and the byte image of an event, the
// round trip through a section and a stand-alone file, damaged "EVTS" texts
// and counts, the old per-beat layout and the refused old file format.
#include <fstream>

#include "core/ini/uMemIniFile.h"
#include "modules/midi/uMidiFile.h"
#include "tests/modules/MidiFileTestSupport.h"

namespace tarvo::testing {
namespace {

// Checks that events survive being written as hexadecimal text and read back, in a section and in
// a file of their own, and that the loader copes with damaged and older input. The tests build a
// TuMIDIFile or write the section's keys by hand, load them into a TuMIDIFile, and compare its
// event list and timing fields. This one token serves as the reference text in most of them, so
// its digits must match the event added with the same values.
const char* OneNote = "0000803F0000003F01903C6401000000"; // key 60 at beat 1 for 0.5, channel 1, velocity 100

TEST(MidiText, SavesEventsAsTheirByteImagesAndLoadsThemBack) {
    TuMIDIFile f;
    f.addEventDS(1, 0.5f, 0x90, 60, 100, 1, false);
    f.addEventDS(2, 0, 0xB3, 7, 9, 4, true);
    // Deleting clears the event's status but leaves its entry in the list, so the count stays at
    // 2.
    f.DeleteEvent(1); // deleted events are saved too
    f.TicksPerQuarter = 96;
    f.TimeSignatureNum = 6;
    f.TimeSignatureDeno = 8;
    f.Filename = "/a/b.mid";
    EXPECT_EQ(TuMIDIFile::EventToken2String(f.EventsDS[0]), OneNote);
    TuMemIniFile ini("");
    f.SaveData(ini, "PR");
    // Each event takes 32 digits with nothing between them, floats with the lowest byte first. The
    // second event was added with message 0xB3 and channel 4: the channel is stored apart as 04
    // and the message as B0. Its status byte is 00, for deleted, and the next byte is 01, for
    // selected.
    EXPECT_EQ(ini.ReadString("PR", "EVTS", ""), std::string(OneNote) + "0000004000000000"
                                                                       "04B0070900010000");
    EXPECT_EQ(ini.ReadInteger("PR", "NBEVT", 0), 2);
    TuMIDIFile g;
    // An event already present before the load shows that loading replaces the list and does not
    // add to it.
    g.addEventDS(5, 5, 0x90, 1, 1, 1, false);
    g.LoadData(ini, "PR");
    ASSERT_EQ(g.EventsDS.size(), 2u);
    // 32 bytes are two events of 16 bytes, so status and selection are compared too.
    EXPECT_EQ(std::memcmp(g.EventsDS.data(), f.EventsDS.data(), 32), 0);
    EXPECT_EQ(g.TicksPerQuarter, 96);
    EXPECT_EQ(g.TimeSignatureNum, 6);
    EXPECT_EQ(g.TimeSignatureDeno, 8);
    EXPECT_EQ(g.Filename, "/a/b.mid");
    EXPECT_EQ(g.nbBeatTot, 3);

    TuMIDIFile empty;
    TuMemIniFile e("");
    empty.SaveData(e, "E");
    EXPECT_EQ(e.ReadString("E", "EVTS", "x"), "");
    // The default of -1 tells a stored count of 0 from a key that was not written.
    EXPECT_EQ(e.ReadInteger("E", "NBEVT", -1), 0);
    g.LoadData(e, "E");
    EXPECT_TRUE(g.EventsDS.empty());
    EXPECT_EQ(g.RTindex, (std::vector<int32_t>{-1, -1}));
}

TEST(MidiText, DamagedEventTextsLoadAsDecided) {
    struct Case {
        const char* what;
        std::string evts;
        int64_t count;
        // The count decides the size and the text decides what is active: one token with a count
        // of 3 gives three entries, two of them with status 0. A bad digit makes its whole event
        // inactive, even where beat and duration were readable. A negative count gives no entries,
        // and a huge one stops at 1 << 20, which is 1048576.
        size_t size, active;
    };
    std::string lower = OneNote;
    for (char& c : lower)
        c = char(std::tolower(c));
    const Case cases[] = {
        {"lower-case digits", lower, 1, 1, 1},
        {"shorter than the count", OneNote, 3, 3, 1},
        {"longer than the count", std::string(OneNote) + OneNote, 1, 1, 1},
        {"not hexadecimal halfway", std::string(OneNote).substr(0, 16) + "zz" + std::string(14, '0'), 1, 1,
         0},
        {"negative count", OneNote, -4, 0, 0},
        {"count no memory could hold", OneNote, 2000000000, 1 << 20, 1},
        {"selection byte beyond 1", std::string(OneNote).substr(0, 26) + "FF0000", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TuMemIniFile ini("");
        ini.WriteString("S", "EVTS", c.evts);
        ini.WriteInt64("S", "NBEVT", c.count);
        TuMIDIFile f;
        f.LoadData(ini, "S");
        EXPECT_EQ(f.EventsDS.size(), c.size);
        size_t active = 0;
        for (const TEventTokenDS& e : f.EventsDS)
            if (e.status != 0) {
                ++active;
                EXPECT_FLOAT_EQ(e.beat, 1.0f);
                EXPECT_EQ(e.midi.Data1, 60);
            }
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(f.TicksPerQuarter, 240); // defaults for the keys not there
        EXPECT_EQ(f.TimeSignatureNum, 4);
    }
}

// A token of the old layout: tick, beat, five unread fields, then the message.
std::string OldToken(int32_t Tick, int32_t Beat, uint8_t Channel, uint8_t Msg, uint8_t D1, uint8_t D2) {
    std::string s;
    // Writes the lowest byte first, so 120 becomes 78000000.
    auto le = [&](uint32_t v) {
        // Eight digits and the terminator; each snprintf writes two digits and a terminator that
        // the next one overwrites.
        char b[9];
        for (int i = 0; i < 4; ++i)
            std::snprintf(b + 2 * i, 3, "%02X", (v >> (8 * i)) & 0xFF);
        s += b;
    };
    le(uint32_t(Tick));
    le(uint32_t(Beat));
    for (int i = 0; i < 5; ++i)
        le(0xDEAD);
    char m[9];
    std::snprintf(m, sizeof m, "%02X%02X%02X%02X", Channel, Msg, D1, D2);
    return s + m;
}

TEST(MidiText, ReadsTheOldPerBeatLayout) {
    for (int64_t ticks : {int64_t(240), int64_t(0)}) { // 0 reads as the default, not as a division by 0
        SCOPED_TRACE(ticks);
        TuMemIniFile ini("");
        ini.WriteInteger("P", "TICKS", int32_t(ticks));
        // Beat 1 gets no section of its own; the loader has to pass over it and go on to beat 2.
        ini.WriteInteger("P", "NBBEAT", 3);
        ini.WriteInteger("P-BEAT0", "LEN", 2);
        ini.WriteString("P-BEAT0", "TOK-0", OldToken(0, 0, 0, 0x90, 60, 100)); // channel 0 counts as 1
        ini.WriteString("P-BEAT0", "TOK-1", OldToken(120, 0, 2, 0xB0, 7, 5));
        ini.WriteInteger("P-BEAT2", "LEN", 4000000); // more than the section holds
        ini.WriteString("P-BEAT2", "TOK-0", OldToken(60, 2, 1, 0x80, 60, 0));
        ini.WriteString("P-BEAT2", "TOK-1",
                        OldToken(9999, 2, 1, 0x90, 61, 1)); // tick beyond: end of its beat
        ini.WriteString("P-BEAT2", "TOK-2", "short");       // no message: not read
        TuMIDIFile f;
        f.LoadData(ini, "P");
        EXPECT_EQ(f.TicksPerQuarter, 240);
        std::vector<std::tuple<float, float, int, int, int>> got;
        for (const TEventTokenDS& e : f.EventsDS)
            got.emplace_back(e.beat, e.duration, e.midi.Channel, e.midi.Msg, e.midi.Data1);
        // The note-off at beat 2, tick 60 becomes no event but ends the first note: 2 + 60 / 240 =
        // 2.25 beats. Key 61 has its tick held to the end of beat 2, hence 3, and with no note-off
        // it gets a length of 0.125.
        const std::vector<std::tuple<float, float, int, int, int>> want{
            {0, 2.25f, 1, 0x90, 60}, {0.5f, 0, 2, 0xB0, 7}, {3, 0.125f, 1, 0x90, 61}};
        EXPECT_EQ(got, want);
    }
}

TEST(MidiText, StandAloneFilesRoundTripAndTheOldFormatIsRefused) {
    TMidiTempDir dir;
    TuMIDIFile f;
    f.addEventDS(1, 0.5f, 0x90, 60, 100, 1, false);
    f.DS2RT(true);
    ASSERT_TRUE(f.SaveToTarvoFile(dir / "m.txt"));
    EXPECT_EQ(f.Filename, dir / "m.txt");
    TuMIDIFile g;
    EXPECT_TRUE(g.ReadTarvoFile(dir / "m.txt"));
    ASSERT_EQ(g.EventsDS.size(), 1u);
    EXPECT_EQ(TuMIDIFile::EventToken2String(g.EventsDS[0]), OneNote);

    // The temporary stream is closed at the end of the statement, so the text is on disk before it
    // is read.
    std::ofstream(dir / "old.txt") << "[TARVOMIDI]\nTICKS=96\n";
    // The old format returns true although nothing is loaded: ticks stay at 240, not 96. A caller
    // can't take true as proof that the events changed.
    EXPECT_TRUE(g.ReadTarvoFile(dir / "old.txt"));
    EXPECT_EQ(g.EventsDS.size(), 1u); // unchanged
    EXPECT_EQ(g.TicksPerQuarter, 240);
    std::ofstream(dir / "other.txt") << "[SOMETHING]\nA=1\n";
    EXPECT_FALSE(g.ReadTarvoFile(dir / "other.txt"));
    EXPECT_FALSE(g.ReadTarvoFile(dir / "missing.txt"));
    // A failed read also leaves the events loaded earlier in place.
    EXPECT_EQ(g.EventsDS.size(), 1u);
}

} // namespace
} // namespace tarvo::testing
