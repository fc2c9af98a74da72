/*
 * Checks how flow types connect, classify themselves, find their captions and choose their wire
 * colours. A table of type pairs drives the compatibility test, while the other tests wrap a raw
 * value in TFlowType and question it directly. The colour test writes to the global PaletteColors,
 * so it saves the entries first and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "core/model/uFlowTypes.h"

using namespace tarvo;

namespace {

// One row of the table: two flow types, the expected answer and a label that is printed when the
// row fails.
struct Pair {
    uint32_t a, b;
    bool compatible;
    const char* why;
};

// One or more instances of every compatible pair of the table, and ends that
// must stay apart. Each is checked both ways round.
const Pair Pairs[] = {
    {AUDIO, DATA_FLOAT, true, "audio-data"},
    {AUDIO, GAIN, true, "audio-data"},
    {AUDIO, ALL_NUMBER, true, "audio-number"},
    {AUDIO, ARRAY, true, "audio-array"},
    {INTEGER, SWITCH, true, "data-discrete"},
    {TIMECODE, TRIGGER, true, "data-discrete"},
    {MIDINOTE, ALL_NUMBER, true, "data-number"},
    {GAIN, ARRAY, true, "data-array"},
    {DATA_FLOAT, LISTBOX, true, "data-listbox"},
    {BITWISE, COLOR, true, "bitwise-cardinal"},
    {BITWISE, HEXA, true, "bitwise-cardinal"},
    {TRIGGER, DATA_FLOAT, true, "discrete-data"},
    {SWITCH, ALL_NUMBER, true, "discrete-number"},
    {TRIGGER, ARRAY, true, "discrete-array"},
    {ALL_NUMBER, ARRAY, true, "number-array"},
    {DATA_FLOAT, SWITCH, true, "data-switch"},
    {LISTBOX, TRIGGER, true, "listbox-discrete"},
    {LISTBOX, SWITCH, true, "listbox-switch"},
    {LISTBOX, ALL_NUMBER, true, "listbox-number"},
    {LISTBOX, ARRAY, true, "listbox-array"},
    {LISTBOX, INTEGER, true, "listbox-integer"},
    {INTEGER, TIMECODE, true, "data-data"},
    {TEXT, PASSWORD, true, "text-text"},
    {FILENAME, DIRECTORY, true, "text-text"},
    {SWITCH, TRIGGER, true, "switch-trigger"},
    {ARRAY, SYSEX, true, "array-sysex"},
    {MIDI, GENERIC, true, "generic"},
    {BITMAP, GENERIC, true, "generic"},
    {POINTER, POINTER, true, "equal"},
    {MIDI2, MIDI2, true, "equal"},
    {AUDIO, SWITCH, false, "audio-switch"},
    {AUDIO, TRIGGER, false, "audio-trigger"},
    {AUDIO, TEXT, false, "audio-text"},
    {COLOR, HEXA, false, "colour-hexa"},
    {MIDI, MIDI2, false, "midi-midi2"},
    {MIDI, DATA_FLOAT, false, "midi-data"},
    {POINTER, BITMAP, false, "pointer-bitmap"},
    {BITMAP, AUDIO, false, "video-audio"},
    {TEXT, DATA_FLOAT, false, "text-data"},
    {SYSEX, DATA_FLOAT, false, "sysex-data"},
    {COLOR, DATA_FLOAT, false, "colour-data"},
    {MIDI, ARRAY, false, "midi-array"},
};

TEST(FlowTypes, CompatibilityTableBothWaysRound) {
    for (const auto& p : Pairs) {
        EXPECT_EQ(FlowTypesCompatible(p.a, p.b), p.compatible)
            << p.why << " " << TFlowType(p.a).getCaption() << " -> " << TFlowType(p.b).getCaption();
        // The swapped order has an expectation of its own, so a rule that holds in one direction
        // only fails here even when the first order passed.
        EXPECT_EQ(FlowTypesCompatible(p.b, p.a), p.compatible) << p.why << " reversed";
    }
}

TEST(FlowTypes, TypeTestsAndSets) {
    EXPECT_TRUE(TFlowType(TEXT).isType(ALL_TEXT));
    EXPECT_TRUE(TFlowType(NONE).isType(NONE));
    EXPECT_FALSE(TFlowType(NONE).isType(DATA_FLOAT));
    EXPECT_TRUE(TFlowType(AUDIO).isNotType(ALL_DATA));
    // Nothing is a member of an empty set, so isInSet must say no and isNotInSet yes, keeping the
    // two opposites of each other.
    EXPECT_FALSE(TFlowType(AUDIO).isInSet({}));
    EXPECT_TRUE(TFlowType(AUDIO).isNotInSet({}));
    // A set may name whole groups: COLOR is not listed itself, but ALL_CARDINAL covers it. With
    // that group gone, as on the next line, COLOR falls outside.
    EXPECT_TRUE(TFlowType(COLOR).isInSet({TEXT, ALL_CARDINAL}));
    EXPECT_TRUE(TFlowType(COLOR).isNotInSet({TEXT, AUDIO}));
}

TEST(FlowTypes, TableLookupsByExactValue) {
    EXPECT_EQ(TFlowType(ALL).getCaption(), "ALL");
    EXPECT_EQ(TFlowType(0x3).getCaption(), "");
    // Two types combined have no row of their own, and the lookup must not settle for the row of
    // either part.
    EXPECT_EQ(TFlowType(TEXT | FILENAME).getHelpStr(), "");
    EXPECT_EQ(TFlowType(GENERIC).getHelpStr(), TFlowType(ALL).getHelpStr());
    EXPECT_EQ(GetFlowTypeHelpStr(BITMAP), "Type: video");
    EXPECT_EQ(TFlowType(ALL_DATA).getCaption(), "ALL_DATA");
    // Captions are unique and every row's value finds its own row.
    std::set<std::string> captions;
    for (const auto& row : FlowTypeTable) {
        EXPECT_TRUE(captions.insert(row.caption).second) << row.caption;
        // This also catches two rows with the same flowtype: the lookup gives one caption for
        // both, so the other row would fail.
        EXPECT_EQ(TFlowType(row.flowtype).getCaption(), row.caption);
    }
    EXPECT_EQ(static_cast<int>(cl3DModules), ColorSetCount - 1);
}

// Puts the entry's index under an opaque top byte, so entry 5 gives 0xFF000005. Each entry gets a
// different colour that is never 0, and a result shows which entry it was read from.
TAlphaColor TestPalette(TColorSet entry) {
    return 0xFF000000u | static_cast<uint32_t>(entry);
}

TEST(FlowTypes, WireColoursComeFromThePalette) {
    std::array<TAlphaColor, ColorSetCount> saved;
    for (int32_t i = 0; i < ColorSetCount; ++i)
        saved[i] = PaletteColors[i].exchange(0);
    EXPECT_EQ(TFlowType(AUDIO).getFlowColor(), 0u); // no colour set loaded yet
    for (int32_t i = 0; i < ColorSetCount; ++i)
        PaletteColors[i] = TestPalette(static_cast<TColorSet>(i));
    EXPECT_EQ(TFlowType(AUDIO).getFlowColor(), TestPalette(clAudioFlow));
    EXPECT_EQ(TFlowType(AUDIO).getLiteFlowColor(), TestPalette(clLiterAUDIOflow));
    // A value without a row still gets a colour, that of the data flow.
    EXPECT_EQ(TFlowType(0x3).getFlowColor(), TestPalette(clDataFlow));
    EXPECT_EQ(TFlowType(0x3).getLiteFlowColor(), TestPalette(clLiterDATAflow));
    EXPECT_EQ(TFlowType(GENERIC).getFlowColor(), TestPalette(clg10));
    // The checks above are EXPECTs, which carry on after a failure, so this loop is still reached.
    // An ASSERT would return early and leave the test colours in the global palette.
    for (int32_t i = 0; i < ColorSetCount; ++i)
        PaletteColors[i] = saved[i];
}

} // namespace
