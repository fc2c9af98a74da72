/*
 * Checks how an event's flow type decides the text it shows and how values pass between events and
 * variants, with time and number formatting tested on their own. Small builders make an event from
 * floats, a text or raw bits and then stamp the flow type on it, and tables pair each event or
 * number with the exact text expected. The time formatter is shared by the whole process, so the
 * test that installs one takes it out again before it ends. The last test reads time texts back
 * into milliseconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/model/uEVT.h"
#include "core/model/uEvtText.h"
#include "core/model/uMIDIText.h"
#include "evt_helpers.h"

using namespace tarvo;
using namespace evttest;

namespace {

TEVT Typed(uint32_t flow, std::initializer_list<float> cells) {
    TEVT e = Ev(cells);
    e.FlowType = flow;
    return e;
}

// The flow type is set after the text, so the requested type stands whatever SetText leaves there.
TEVT TypedText(uint32_t flow, const std::string& text) {
    TEVT e(nullptr, 0);
    e.SetText(text);
    e.FlowType = flow;
    return e;
}

// Stores raw 32-bit patterns, because a colour passed as a float would be converted as a number
// and its bits would change.
TEVT TypedBits(uint32_t flow, std::initializer_list<uint32_t> bits) {
    TEVT e(nullptr, 0);
    int32_t i = 0;
    for (uint32_t b : bits)
        e.SetCardinalArrayValue(i++, b);
    e.FlowType = flow;
    return e;
}

// Gives a form unlike the built-in one, so "tc:1500" proves that the installed function was
// called.
std::string Timecode(double ms) {
    return "tc:" + std::to_string(static_cast<int>(ms));
}

TEST(EventTextForms, ByFlowType) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only its address is used: a non-null pointer is what parts "video frame" from "no frame".
    int frame = 0;
    TEVT bitmap(nullptr, 0);
    bitmap.SetBitmapPointer(&frame);
    bitmap.Pvalue[2] = 1234.4f;
    bitmap.FlowType = BITMAP;
    TEVT midi(nullptr, 0);
    midi.SetMIDIArrayValue(0, TMIDI{1, 144, 60, 100});
    midi.FlowType = MIDI;
    SetSignedTimeFormatter(Timecode);

    struct Case {
        const char* name;
        TEVT e;
        int32_t maxCount;
        const char* format;
        std::string text;
    };
    // One NaN cell turns the whole array to hex, so 1 shows as $3F800000. The audio level goes by
    // the largest magnitude, even past a maxCount of 1: {0.5, -1} gives 0.0 dB, where 0.5 would
    // give about -6.0. A gain of -84 shows as -inf while -83.9 is still a number. A password of
    // six letters shows ten stars, so the count does not give its length. A format such as "%s%n"
    // is not applied, and the general form is used.
    Case cases[] = {
        {"integral float", Typed(DATA_FLOAT, {3}), 10, "", "3"},
        {"fraction", Typed(DATA_FLOAT, {2.5f}), 10, "", "2.5"},
        {"fixed decimals", Typed(DATA_FLOAT, {2.5f}), 10, "%.2f", "2.50"},
        {"fixed on an integer", Typed(DATA_FLOAT, {3}), 10, "%.2f", "3.00"},
        {"general", Typed(DATA_FLOAT, {0.1f}), 10, "%g", "0.1"},
        {"seven digits", Typed(DATA_FLOAT, {1.0f / 3.0f}), 10, "", "0.3333333"},
        {"tiny", Typed(DATA_FLOAT, {1e-10f}), 10, "", "1E-10"},
        {"not a named format", Typed(DATA_FLOAT, {2.5f}), 10, "%s%n", "2.5"},
        {"array capped", Typed(ARRAY, {1, 2, 3}), 2, "", "1;2"},
        {"array none", Typed(ARRAY, {1, 2, 3}), 0, "", ""},
        {"array with a colour cell", Typed(ARRAY, {1, nan}), 5, "", "$3F800000;$7FC00000"},
        {"array of colours by its format", TypedBits(ARRAY, {0xFF000000, 0xFF102030}), 5, "$%.8x",
         "$FF000000;$FF102030"},
        {"switch", Typed(SWITCH, {1}), 5, "", "1"},
        {"gain", Typed(GAIN, {-83.9f}), 1, "%.1f", "-83.9"},
        {"gain floor", Typed(GAIN, {-84}), 1, "%.1f", "-inf"},
        {"midinote", Typed(MIDINOTE, {60.4f}), 1, "", "60 - C3"},
        {"timecode", Typed(TIMECODE, {1500}), 1, "", "tc:1500"},
        {"audio level in dB", Typed(AUDIO, {0.5f, -1}), 1, "%.1f", "0.0"},
        {"text whole", TypedText(TEXT, "héllo, there"), 2, "", "héllo, there"},
        {"filename", TypedText(FILENAME, "/tmp/a.wav"), 2, "", "/tmp/a.wav"},
        {"password", TypedText(PASSWORD, "secret"), 99, "", "**********"},
        {"empty password", TypedText(PASSWORD, ""), 99, "", ""},
        {"colour", TypedBits(COLOR, {0xFFFF0000}), 4, "", "$FFFF0000"},
        {"bitwise list", TypedBits(BITWISE, {1, 0xABC}), 4, "", "$00000001;$00000ABC"},
        {"pointer nil", TypedBits(POINTER, {}), 4, "", "nil"},
        {"bitmap without a frame", TypedBits(BITMAP, {}), 4, "", "no frame"},
        {"bitmap: never its address", std::move(bitmap), 4, "", "video frame"},
        {"midi", std::move(midi), 4, "", " NOTE ON     60 100 CHAN= 1"},
        {"sysex", Typed(SYSEX, {0xF0, 0x7E, 0x7F, 0xF7}), 10, "", "$F0;$7E;$7F;$F7"},
        {"family value shows nothing", Typed(ALL_TEXT, {65}), 10, "", ""},
        {"MIDI2 shows nothing", Typed(MIDI2, {65}), 10, "", ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.e.ToText(c.maxCount, c.format), c.text) << c.name;
    // Taken out before the next check, which would otherwise read "tc:1500". The built-in form
    // turns the odd 500 ms into 12.5 frames, shown as 12.
    SetSignedTimeFormatter(nullptr);
    EXPECT_EQ(Typed(TIMECODE, {1500}).ToText(1, ""), "00:00:01:12"); // no synchro yet: 25 frames a second
}

// The frame number is rounded by itself and not carried into the seconds: 999 ms at 30 frames a
// second is 29.97 frames, shown as 30.
TEST(EventTextForms, SignedTimeText) {
    struct {
        double ms, rate;
        const char* text;
    } cases[] = {
        {0, 25, "00:00:00:00"},
        {1500, 25, "00:00:01:12"},               // half a second of 25 frames: 12.5 rounds half to even
        {-61000, 25, "-00:01:01:00"},            // the sign leads, the parts are of the magnitude
        {3600000.0 * 25 + 5, 30, "01:00:00:00"}, // hours modulo 24; 5 ms of 30 frames round to 0
        {59999, 30, "00:00:59:30"},              // the rounded fraction may reach the rate
        {36000000 + 600000 + 10000, 24, "10:10:10:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MsToSignedTimeString(c.ms, c.rate), c.text) << c.ms << " at " << c.rate;
}

// Seven significant digits, leading zeros not counted: 1234567 fits, 12345678 goes to an exponent
// and rounds to 1.234568E7. Small values change form between 0.0001 and 0.00001.
TEST(EventTextForms, GeneralNumberForm) {
    struct {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},           {-2.5, "-2.5"},    {1234567, "1234567"}, {12345678, "1.234568E7"},
        {0.0001, "0.0001"}, {0.00001, "1E-5"}, {100, "100"},         {-0.000123456789, "-0.0001234568"},
        {INFINITY, "INF"}};
    for (auto c : cases)
        EXPECT_EQ(FloatToStrGeneral(c.v, 7), c.text) << c.v;
}

TEST(EventVariants, StoreByFlowType) {
    TEVT i = Typed(INTEGER, {});
    EXPECT_TRUE(VariantToEVT(i, TVariant::Text("12")));
    EXPECT_EQ(Cells(i), (std::vector<float>{12}));
    EXPECT_TRUE(VariantToEVT(i, TVariant::Float(2.5)));
    EXPECT_EQ(i.Pvalue[0], 2.0f); // integers round half to even

    TEVT t = TypedText(TEXT, "old");
    EXPECT_TRUE(VariantToEVT(t, TVariant()));
    EXPECT_EQ(t.Flen, 0);
    EXPECT_TRUE(VariantToEVT(t, TVariant::Float(1.5)));
    EXPECT_EQ(t.GetText(), "1.5");

    TEVT c = Typed(COLOR, {});
    EXPECT_TRUE(VariantToEVT(c, TVariant::Cardinal(0xFFFF0000)));
    EXPECT_EQ(c.Flen, 1);
    // Read back as a cardinal so that all 32 bits survive; a float holds only 24 significant bits.
    const TVariant back = EVTToVariant(c);
    ASSERT_EQ(back.Kind(), TVariant::vkCardinal);
    EXPECT_EQ(back.CardinalValue(), 0xFFFF0000u);
    EXPECT_TRUE(VariantToEVT(c, TVariant::Text("$FF00FF00")));
    EXPECT_EQ(c.GetColorValue(), 0xFF00FF00u);

    TEVT d = Typed(DATA_FLOAT, {7, 8});
    EXPECT_FALSE(VariantToEVT(d, TVariant::Text("abc")));
    EXPECT_EQ(d.Flen, 1); // numbers: set to one cell before the conversion fails
    TEVT h = Typed(HEXA, {7, 8});
    EXPECT_FALSE(VariantToEVT(h, TVariant::Text("abc")));
    EXPECT_EQ(h.Flen, 2); // raw bits: unchanged
    TEVT p = Typed(POINTER, {7});
    // True here does not mean that something was stored, as the cell still holds 7.
    EXPECT_TRUE(VariantToEVT(p, TVariant::Float(1)));
    EXPECT_EQ(Cells(p), (std::vector<float>{7})); // no variant form: unchanged
    TEVT f = Typed(GAIN, {});
    // Spaces around the number are dropped and a comma is taken as the decimal point. 0.25 is
    // exact in a float, so plain equality holds.
    EXPECT_TRUE(VariantToEVT(f, TVariant::Text(" 0,25 ")));
    EXPECT_EQ(f.Pvalue[0], 0.25f);
}

TEST(EventVariants, ReadByFlowType) {
    // The variant carries the real text, where ToText would show stars.
    EXPECT_EQ(EVTToVariant(TypedText(PASSWORD, "pw")).TextValue(), "pw");
    EXPECT_EQ(EVTToVariant(Typed(SYSEX, {240})).FloatValue(), 240.0);
    EXPECT_EQ(EVTToVariant(Typed(BITMAP, {1, 2, 3})).Kind(), TVariant::vkEmpty);
    TEVT stale = Typed(DATA_FLOAT, {9});
    stale.setLen(0);
    EXPECT_EQ(EVTToVariant(stale).FloatValue(), 0.0); // an empty event never shows its stale cell
}

// A part past its limit is cut to the limit, not carried: 25 hours read as 24, 61 minutes as 60,
// and 30 frames at 24 a second as 24, which is 1000 ms. The round trip is exact because its 500 ms
// are 12 whole frames at 24; a time between two frames would come back rounded.
TEST(EvtText, TimecodeTextsReadBack) {
    const struct {
        const char* text;
        double fps, ms;
    } cases[] = {
        {"-01:02:03:12", 24, -(3600000.0 + 120000 + 3000 + 500)},
        {"25:00:00:00", 25, 24 * 3600000.0},
        {"00:61:00:00", 25, 60 * 60000.0},
        {"00:00:00:30", 24, 1000},
        {"00:00:05", 25, 5000},
        {"12", 25, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TimecodeTextToMs(c.text, c.fps), c.ms) << c.text;
    // The reader takes back what the time text shows.
    EXPECT_DOUBLE_EQ(TimecodeTextToMs(MsToSignedTimeString(-3723500, 24), 24), -3723500);
}

} // namespace
