/*
 * Turns MIDI messages, note numbers and raw bytes into display text. The fixed tables at the top
 * drive it: a status byte is reduced to an index, and the matching name is joined with formatted
 * data bytes. Name lookup and the quoted list also depend on a flag that start-up sets and
 * shutdown clears, so before InitMidiMessageTable runs they give their fallback results. The long
 * message form hands SysEx blocks to the two dump functions, which can also be called directly.
 */
#include "core/model/uMIDIText.h"

#include <atomic>
#include <cstdio>

namespace tarvo {

namespace {

// The order here is the order of the quoted list and of MidiMessageEntry's index, so moving a row
// changes both. Statuses 244, 245, 246, 249 and 253 have no row and come out as "UNKNOW".
const TMidiMessageName MidiMessageTableData[MidiMessageCount] = {
    {"note ON", 144},        {"note OFF", 128},       {"key after touch", 160},
    {"control change", 176}, {"program change", 192}, {"chan after touch", 208},
    {"pitch bend", 224},     {"begin sysex", 240},    {"MTC quarter frame", 241},
    {"song pos PTR", 242},   {"song select", 243},    {"end sysex", 247},
    {"timing clock", 248},   {"start", 250},          {"continue", 251},
    {"stop", 252},           {"active sensing", 254}, {"system reset", 255},
};

// The table is filled once at start-up; readers only see it after that.
std::atomic<bool> TableFilled{false};
// Published through TableFilled: written before the flag is set, and read only after the flag is
// seen set.
std::string MessageListText;

// Indexed by note number modulo 12, starting at C. The black keys are spelled with a mix of sharps
// and flats.
const char* const NoteNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

// Indexed by (status - 128) / 16, so 176 gives 3, "CTRL CHG". Every entry is padded to nine
// characters to keep the columns after it aligned.
const char* const ChannelShortNames[8] = {"NOTE OFF ", "NOTE ON  ", "KEY AFT  ", "CTRL CHG ",
                                          "PROG CHG ", "CHAN AFT ", "PITCH BND", "SYS      "};

// Indexed by the low four bits of a status from 240 up: 250 gives 10, "Start".
const char* const SystemNames[16] = {"Begin SysEx",  "MTC Quarter Frame", "Song Pos",       "Song Select",
                                     "Undefined",    "Undefined",         "Tune Request",   "End SysEx",
                                     "Timing Clock", "Undefined",         "Start",          "Continue",
                                     "Stop",         "Undefined",         "Active Sensing", "System Reset"};

// Same index as SystemNames. The empty entries make MidiEventToText return an empty text for 244,
// 245, 246, 249 and 253.
const char* const SystemShortTexts[16] = {" SYS       ",
                                          " TIMECODE  ",
                                          " SONG POP  ",
                                          " SONG SEL  ",
                                          "",
                                          "",
                                          "",
                                          " END SYS   ",
                                          " CLOCK     ",
                                          "",
                                          " START     ",
                                          " CONTINUE  ",
                                          " STOP      ",
                                          "",
                                          " ACTIV SENS",
                                          " SYS RESET "};

// snprintf returns the length the full text would have had, not what it stored. The result is
// therefore cut to the 159 characters that fit in the buffer, and a formatting error gives an
// empty string.
std::string Fmt(const char* format, auto... args) {
    char buf[160];
    int n = std::snprintf(buf, sizeof buf, format, args...);
    if (n < 0) return std::string();
    return std::string(buf, static_cast<size_t>(n < int(sizeof buf) ? n : int(sizeof buf) - 1));
}

// The fixed single-byte mapping of the character dump: ISO 8859-1.
void AppendLatin1(std::string& out, uint8_t b) {
    if (b < 0x80) {
        out += static_cast<char>(b);
    } else {
        // Values from 128 up need two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (b >> 6));
        out += static_cast<char>(0x80 | (b & 0x3F));
    }
}

} // namespace

void InitMidiMessageTable() {
    std::string list;
    for (int32_t i = 0; i < MidiMessageCount; ++i) {
        if (i) list += ',';
        list += '"';
        list += MidiMessageTableData[i].name;
        list += '"';
    }
    // The text must be complete before the release store below, so that a reader whose acquire
    // load sees true also sees the whole list.
    MessageListText = list;
    TableFilled.store(true, std::memory_order_release);
}

TMidiMessageName MidiMessageEntry(int32_t index) {
    // The blank entry's name is an empty string, not null, so a caller can use it without a test.
    if (index < 0 || index >= MidiMessageCount) return {"", 0};
    return MidiMessageTableData[index];
}

// Readers must have finished by now: one that has already seen the flag set may still be copying
// the list while it is cleared.
void FinalizeMidiMessageTable() {
    TableFilled.store(false, std::memory_order_release);
    MessageListText.clear();
}

std::string MidiMessageList() {
    return TableFilled.load(std::memory_order_acquire) ? MessageListText : std::string();
}

std::string MidiStatusName(int32_t status) {
    if (TableFilled.load(std::memory_order_acquire))
        for (const auto& e : MidiMessageTableData)
            if (e.status == status) return e.name;
    return "UNKNOW";
}

std::string NoteNumberToText(int32_t n) {
    // Notes 0 to 11 get no name, just the number and a dash. Higher ones count octaves from -1 at
    // note 12, so 60 gives "60 - C3".
    if (n <= 11) return std::to_string(n) + "-";
    if (n >= 128) return "-";
    return std::to_string(n) + " - " + NoteNames[n % 12] + std::to_string(n / 12 - 2);
}

bool IsWhiteKey(int32_t n) {
    switch (n % 12) { // the remainder carries the sign of n
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return false;
    default:
        return true;
    }
}

std::string MidiEventToText(int32_t index, const TEVT& event) {
    const TMIDI m = *event.GetMIDIArrayValue(index);
    if (m.Msg == 0) return std::string();
    if (m.Msg >= 240) return SystemShortTexts[m.Msg - 240];
    // A value below 128 is not a status byte; raising it to 128 keeps the table index from going
    // negative.
    const int32_t s = m.Msg < 128 ? 128 : m.Msg;
    return std::string(" ") + ChannelShortNames[(s - 128) / 16] +
           Fmt(" %4d%4d CHAN=%2d", int(m.Data1), int(m.Data2), int(m.Channel));
}

std::string MidiBytesToText(TMIDI message, int32_t length, const uint8_t* data) {
    std::string s = std::to_string(message.Msg);
    // A nonzero length selects the dump, and the message's own bytes are then left out of the
    // text. With null data the length shown is 0.
    if (length != 0) {
        if (!data) length = 0;
        return Fmt("[%d] ", int(length)) + BytesToHexText(data, length) + "/n" +
               BytesToCharText(data, length);
    }
    const int msg = message.Msg, d1 = message.Data1, d2 = message.Data2;
    // The mask drops the low four bits, so 145 is handled like 144, while the text still shows the
    // full value 145.
    switch (msg & 0xF0) {
    case 128:
    case 144:
    case 160:
    case 176:
    case 224:
        s = Fmt("%s (%3d)  DATA1=%3d  DATA2=%3d", ChannelShortNames[(msg - 128) / 16], msg, d1, d2);
        break;
    // Program change and channel after touch carry one data byte, so Data2 is not shown.
    case 192:
    case 208:
        s = Fmt("%s (%3d)  DATA1=%3d", ChannelShortNames[(msg - 128) / 16], msg, d1);
        break;
    case 240:
        if (msg == 240)
            s = Fmt("Begin Sysex (%d): ", 0) + BytesToHexText(data, 0);
        else if (msg == 241 || msg == 243)
            s = Fmt("%s (%3d)  DATA1=%3d", SystemNames[msg % 16], msg, d1);
        else if (msg == 242)
            s = Fmt("%s (%3d)  DATA1=%3d  DATA2=%3d", SystemNames[msg % 16], msg, d1, d2);
        else
            s = Fmt("%s (%3d)", SystemNames[msg % 16], msg);
        break;
    default:
        break; // a data byte: its decimal text stays
    }
    // Channel 0 is treated as having no channel, and nothing is appended.
    if (message.Channel != 0) s += "  CHAN= " + std::to_string(message.Channel);
    return s;
}

std::string BytesToHexText(const uint8_t* data, int32_t count) {
    const uint32_t n = static_cast<uint16_t>(count);
    std::string out;
    if (!data) return out;
    const uint32_t shown = n > 1024 ? 1024 : n;
    static const char Hex[] = "0123456789ABCDEF";
    // Three characters per byte, plus room for the closing dots.
    out.reserve(shown * 3 + 3);
    for (uint32_t i = 0; i < shown; ++i) {
        out += Hex[data[i] >> 4];
        out += Hex[data[i] & 15];
        out += ' ';
    }
    if (n > 1024) out += "...";
    return out;
}

std::string BytesToCharText(const uint8_t* data, int32_t count) {
    const uint32_t n = static_cast<uint16_t>(count);
    std::string out;
    if (!data) return out;
    const uint32_t shown = n > 1024 ? 1024 : n;
    for (uint32_t i = 0; i < shown; ++i) {
        // Control characters become dots so that a line break or tab in the data cannot upset the
        // one-line display.
        if (data[i] < 32)
            out += '.';
        else
            AppendLatin1(out, data[i]);
    }
    if (n > 1024) out += "...";
    return out;
}

} // namespace tarvo
