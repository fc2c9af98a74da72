/*
 * Checks how MIDI data is turned into text: status names, note names, short and long message
 * descriptions, and byte dumps. The status names live in a process-wide table that
 * InitMidiMessageTable fills and FinalizeMidiMessageTable empties, so the first test empties it
 * both before and after its own checks. Most of the other checks walk small tables of inputs and
 * compare whole strings, so padding and double spaces count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/uMIDIText.h"

using namespace tarvo;

namespace {

TEST(MidiText, MessageTableAndList) {
    FinalizeMidiMessageTable();               // start-up, run by other tests of this process, fills it
    EXPECT_EQ(MidiStatusName(144), "UNKNOW"); // nothing before the table is filled
    EXPECT_EQ(MidiMessageList(), "");
    InitMidiMessageTable();
    EXPECT_EQ(MidiStatusName(144), "note ON");
    EXPECT_EQ(MidiStatusName(145), "UNKNOW");
    EXPECT_EQ(MidiStatusName(0), "UNKNOW");
    EXPECT_EQ(MidiStatusName(254), "active sensing");
    const std::string list = MidiMessageList();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(list.rfind("\"note ON\",\"note OFF\",\"key after touch\"", 0), 0u);
    // The 16 characters are the quote closing the previous name, a comma and the quoted last name,
    // so the list has no trailing comma.
    EXPECT_EQ(list.substr(list.size() - 16), "\",\"system reset\"");
    FinalizeMidiMessageTable();
    EXPECT_EQ(MidiStatusName(144), "UNKNOW");
}

TEST(MidiText, NotesAndKeys) {
    // From 12 up the octave is n / 12 - 2: 60 gives 5 - 2 = 3 with remainder 0, hence C3. Below 12
    // the name is left out, and 128 is past the range.
    struct {
        int32_t n;
        const char* text;
    } notes[] = {{5, "5-"},        {11, "11-"},      {-3, "-3-"},       {12, "12 - C-1"}, {60, "60 - C3"},
                 {61, "61 - C#3"}, {70, "70 - Bb3"}, {127, "127 - G8"}, {128, "-"}};
    for (auto c : notes)
        EXPECT_EQ(NoteNumberToText(c.n), c.text) << c.n;
    EXPECT_TRUE(IsWhiteKey(60));
    // Modulo 12 these are 1, 3, 6, 8 and 10, the five black keys of an octave.
    for (int n : {61, 63, 66, 68, 70})
        EXPECT_FALSE(IsWhiteKey(n)) << n;
    EXPECT_TRUE(IsWhiteKey(-1)); // a negative remainder counts as white
}

TEST(MidiText, ShortFormOfEventCells) {
    struct {
        TMIDI m;
        const char* text;
    } cases[] = {
        {{1, 144, 60, 100}, " NOTE ON     60 100 CHAN= 1"},
        {{16, 128, 60, 0}, " NOTE OFF    60   0 CHAN=16"},
        {{1, 100, 5, 6}, " NOTE OFF     5   6 CHAN= 1"}, // a data byte reads as note off
        {{3, 224, 0, 64}, " PITCH BND    0  64 CHAN= 3"},
        {{0, 248, 0, 0}, " CLOCK     "},
        {{0, 255, 0, 0}, " SYS RESET "},
        {{0, 244, 0, 0}, ""},
        {{5, 0, 60, 100}, ""},
    };
    for (auto c : cases) {
        TEVT e(nullptr, 0);
        e.SetMIDIArrayValue(0, c.m);
        EXPECT_EQ(MidiEventToText(0, e), c.text) << int(c.m.Msg);
    }
    TEVT empty(nullptr, 0);
    EXPECT_EQ(MidiEventToText(0, empty), "");
}

TEST(MidiText, LongFormOfRawMessages) {
    struct {
        TMIDI m;
        const char* text;
    } cases[] = {
        {{1, 176, 7, 127}, "CTRL CHG  (176)  DATA1=  7  DATA2=127  CHAN= 1"},
        {{0, 192, 5, 0}, "PROG CHG  (192)  DATA1=  5"},
        {{2, 208, 90, 0}, "CHAN AFT  (208)  DATA1= 90  CHAN= 2"},
        {{0, 240, 0, 0}, "Begin Sysex (0): "},
        {{0, 241, 33, 0}, "MTC Quarter Frame (241)  DATA1= 33"},
        {{0, 242, 1, 2}, "Song Pos (242)  DATA1=  1  DATA2=  2"},
        {{0, 248, 0, 0}, "Timing Clock (248)"},
        {{0, 253, 0, 0}, "Undefined (253)"},
        {{0, 100, 0, 0}, "100"},
    };
    for (auto c : cases)
        EXPECT_EQ(MidiBytesToText(c.m, 0, nullptr), c.text) << int(c.m.Msg);
    const uint8_t sysex[] = {0xF0, 0x41, 0xF7};
    // The literal is split because a hex escape takes in every hex digit after it, so the A would
    // join \xB0. Bytes F0 and F7 appear as two-byte UTF-8 characters.
    EXPECT_EQ(MidiBytesToText(TMIDI{1, 240, 0, 0}, 3, sysex), "[3] F0 41 F7 /n\xC3\xB0"
                                                              "A\xC3\xB7");
}

TEST(MidiText, Dumps) {
    std::vector<uint8_t> data(2000, 0xAB);
    const std::string hex = BytesToHexText(data.data(), 2000);
    // The dump stops after 1024 bytes at three characters each, then adds three dots.
    EXPECT_EQ(hex.size(), 1024u * 3 + 3);
    EXPECT_EQ(hex.substr(hex.size() - 6), "AB ...");
    const uint8_t bytes[] = {0x00, 0x1F, 0x20, 'z', 0x7F};
    EXPECT_EQ(BytesToCharText(bytes, 5), ".. z\x7F");
    // 0x10002 keeps only its low 16 bits, 2, so the five-byte array is not overrun.
    EXPECT_EQ(BytesToHexText(bytes, 0x10002), "00 1F "); // the count is a 16-bit number
    EXPECT_EQ(BytesToHexText(nullptr, 4), "");
}

} // namespace
