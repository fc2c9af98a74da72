/*
 * Turns event cells into the text a person reads, and moves values between events and variants.
 * ToText picks a form from the flow type and hands the cells to the number, raw-bit or hexadecimal
 * writer, which join them with ";". Format strings are parsed here against a short list and never
 * reach a printf-style call. VariantToEVT and EVTToVariant choose the conversion by flow type too,
 * with the text parsers accepting what a user may type. Timecode text goes through two replaceable
 * function pointers, with built-in conversions used while they are null.
 */
#include "core/model/uEvtText.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/uBasicUtils.h"
#include "core/model/uMIDIText.h"
#include "core/model/uMix.h"
#include "core/model/uSharedCell.h"

namespace tarvo {

namespace {

// Null selects the built-in conversion. Users load a pointer once into a local, so the null test
// and the call see the same function even if another thread stores a new one in between.
std::atomic<TSignedTimeFormatter> TimeFormatter{nullptr};
std::atomic<TTimecodeTextReader> TimecodeReader{nullptr};

// The named formats; anything else is treated as the empty format (numbers) or
// the caller's default (raw bits), never passed on to a formatter.
enum class TNumFormat { General7, Fixed };

// The defaults describe the empty format, which is therefore also the result for a string that is
// not recognised.
struct TNumberFormat {
    bool empty = true; // "" : integers as %.0f, others general
    TNumFormat kind = TNumFormat::General7;
    int decimals = 0;
};

TNumberFormat ParseNumberFormat(const std::string& f) {
    TNumberFormat r;
    if (f == "%g") {
        r.empty = false;
        return r;
    }
    // Accepts exactly "%.0f" to "%.5f": "%.3f" gives three decimals, while "%.6f" falls back to
    // the empty format.
    if (f.size() == 4 && f[0] == '%' && f[1] == '.' && f[2] >= '0' && f[2] <= '5' && f[3] == 'f') {
        r.empty = false;
        r.kind = TNumFormat::Fixed;
        r.decimals = f[2] - '0';
    }
    return r;
}

std::string FixedText(double v, int decimals) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    // Large enough for the longest case, so the conversion result needs no check: a sign, 309
    // digits, a point and five decimals make 316 characters.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

std::string FormatNumber(float v, const TNumberFormat& f) {
    // With the empty format 3.0 prints as "3" and 2.5 takes the general form. NaN and infinity
    // fail the comparison and go to the general form as well.
    if (f.empty && static_cast<double>(v) == static_cast<double>(RoundClamped(v))) return FixedText(v, 0);
    if (f.kind == TNumFormat::Fixed && !f.empty) return FixedText(v, f.decimals);
    return FloatToStrGeneral(v, 7);
}

// Hexadecimal forms: a "$" prefix or not, and a minimum digit count.
struct THexFormat {
    bool dollar;
    int digits;
};

// Leaves out untouched when it returns false, so each caller then sets its own default.
bool ParseHexFormat(const std::string& f, THexFormat& out) {
    if (f == "$%.8x")
        out = {true, 8};
    else if (f == "%.8x")
        out = {false, 8};
    else if (f == "$%2.2x")
        out = {true, 2};
    else
        return false;
    return true;
}

// Digits are collected lowest first and then reversed. The loop runs at least once, so zero still
// yields a digit. The digit count is a minimum and nothing is cut: with "$%2.2x", 10 gives "$0A"
// and 300 gives "$12C".
std::string HexText(uint64_t v, const THexFormat& f) {
    static const char Hex[] = "0123456789ABCDEF";
    char digits[17];
    int n = 0;
    do {
        digits[n++] = Hex[v & 15];
        v >>= 4;
    } while (v);
    std::string out = f.dollar ? "$" : "";
    for (int i = n; i < f.digits; ++i)
        out += '0';
    while (n)
        out += digits[--n];
    return out;
}

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    // The unsigned cast keeps UTF-8 bytes above 127 from comparing as negative and being trimmed
    // like blanks.
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
        --b;
    return s.substr(a, b - a);
}

// Reads a decimal number with either a point or a comma, so " 1,5 " gives 1.5. The whole text must
// be used up: "1,234.5" becomes "1.234.5" and is refused. out is meaningful only when this returns
// true.
bool ParseFloatText(const std::string& text, double& out) {
    std::string s = Trimmed(text);
    for (char& c : s)
        if (c == ',') c = '.';
    if (s.empty()) return false;
    const char* b = s.data();
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (*b == '+') ++b;
    auto res = std::from_chars(b, s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Reads decimal, "$" or "0x" integers with an optional sign in front of the prefix: "-$10" gives
// -16 and "0x1F" gives 31. Text such as "1.5" is refused, which lets callers try ParseFloatText
// next.
bool ParseIntegerText(const std::string& text, int64_t& out) {
    std::string s = Trimmed(text);
    if (s.empty()) return false;
    bool neg = false;
    size_t p = 0;
    if (s[p] == '-' || s[p] == '+') neg = s[p++] == '-';
    int base = 10;
    if (p < s.size() && s[p] == '$') {
        base = 16;
        ++p;
    } else if (p + 1 < s.size() && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    // Parsed as unsigned so that a second sign is refused and a full 64-bit pattern fits: sixteen
    // F digits after "$" come out as -1.
    uint64_t v = 0;
    auto res = std::from_chars(s.data() + p, s.data() + s.size(), v, base);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || p == s.size()) return false;
    out = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

// The texts of cells 0..n-1, joined with ";".
template <class TCellText> std::string JoinCells(int32_t n, TCellText cellText) {
    std::string out;
    // A NULL event's length of -1 makes no pass and gives an empty text, so callers need no test
    // for it.
    for (int32_t i = 0; i < n; ++i) {
        if (i) out += ';';
        out += cellText(i);
    }
    return out;
}

} // namespace

// Writes hours, minutes, seconds and frames, with the sign taken off first and put back in front.
// At 25 frames per second -3661200 ms gives "-01:01:01:05". Hours wrap at 24.
std::string MsToSignedTimeString(double Ms, double FrameRate) {
    if (!std::isfinite(Ms)) Ms = 0;
    const bool negative = Ms < 0;
    const double total = std::fabs(Ms) / 1000.0; // seconds
    const double whole = std::floor(total);
    // The cap keeps the cast inside the 64-bit range for huge inputs.
    const int64_t seconds = static_cast<int64_t>(std::min(whole, 9.2e18));
    const int64_t frames = RoundClamped((total - whole) * FrameRate);
    auto two = [](int64_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); };
    return (negative ? "-" : "") + two((seconds / 3600) % 24) + ":" + two((seconds / 60) % 60) + ":" +
           two(seconds % 60) + ":" + two(frames);
}

void SetSignedTimeFormatter(TSignedTimeFormatter formatter) {
    TimeFormatter.store(formatter);
}

// Reads fields from the left, hours first, and missing ones stay 0, so "01:30" means one hour and
// thirty minutes. Text without a colon gives 0. At 25 frames per second "-01:00:02:05" gives
// -(3600000 + 2000 + 5 * 40) = -3602200 ms.
double TimecodeTextToMs(const std::string& AText, double AFrameRate) {
    if (AText.find(':') == std::string::npos) return 0.0;
    // The sign is taken from the text because a field such as "-00" loses it once it is a number.
    const double sign = !AText.empty() && AText[0] == '-' ? -1.0 : 1.0;
    std::string rest = AText;
    int64_t fields[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
        const size_t sep = i < 3 ? rest.find(':') : std::string::npos;
        fields[i] = StrToIntFast(rest.substr(0, sep));
        rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
    }
    // The minus is already held in sign, so the hours count by magnitude. Out-of-range fields are
    // limited rather than refused.
    const double hours = std::min<double>(std::llabs(fields[0]), 24.0);
    const double minutes = std::clamp<double>(static_cast<double>(fields[1]), 0.0, 60.0);
    const double seconds = std::clamp<double>(static_cast<double>(fields[2]), 0.0, 60.0);
    // A zero, negative or non-finite rate is replaced, since the frame length divides by it.
    const double rate = std::isfinite(AFrameRate) && AFrameRate > 0 ? AFrameRate : DefaultMasterFrameRate;
    const double frames = std::clamp<double>(static_cast<double>(fields[3]), 0.0, rate);
    return sign * (hours * 3600000.0 + minutes * 60000.0 + seconds * 1000.0 + 1000.0 / rate * frames);
}

void SetTimecodeTextReader(TTimecodeTextReader reader) {
    TimecodeReader.store(reader);
}

double ReadTimecodeText(const std::string& AText) {
    TTimecodeTextReader r = TimecodeReader.load();
    return r ? r(AText) : TimecodeTextToMs(AText, DefaultMasterFrameRate);
}

// ---- event text forms ----

// The text forms are the display's: they read the cells as the shared cell is
// read (uSharedCell.h), since a value control's first cell is stored by other
// threads (a preset fade step, an engine block) while it is shown.
std::string TEVT::EVTtoString(int32_t maxCount, const std::string& format) const {
    // The smaller of the two limits also covers NULL and empty events, which give an empty text.
    const int32_t n = std::min(maxCount, Flen);
    if (n <= 0) return std::string();
    // An array of colours says so with its format: its cells are bit patterns, not numbers.
    if (THexFormat h; ParseHexFormat(format, h) && h.digits == 8) return EVTPointerToString(maxCount, format);
    // One NaN among the shown cells switches the whole list to raw bits, whatever format was
    // asked. A colour such as $FFFF0000 is a NaN when read as a float.
    for (int32_t i = 0; i < n; ++i)
        if (std::isnan(LoadCell(*this, i))) return EVTPointerToString(maxCount, "$%.8x"); // colours or bit patterns
    const TNumberFormat f = ParseNumberFormat(format);
    return JoinCells(n, [&](int32_t i) { return FormatNumber(LoadCell(*this, i), f); });
}

// Shows the stored bits, not the value: a cell holding 1.0 prints as "$3F800000". An unknown
// format falls back to "$" with eight digits.
std::string TEVT::EVTPointerToString(int32_t maxCount, const std::string& format) const {
    THexFormat f;
    if (!ParseHexFormat(format, f)) f = {true, 8};
    return JoinCells(std::min(maxCount, Flen), [&](int32_t i) { return HexText(RawCell(i), f); });
}

// Shows the rounded number in hexadecimal, unlike EVTPointerToString: a cell holding 240.0 prints
// as "$F0".
std::string TEVT::EVTHexaToString(int32_t maxCount, const std::string& format) const {
    THexFormat f;
    if (!ParseHexFormat(format, f)) f = {true, 2};
    return JoinCells(std::min(maxCount, Flen),
                     [&](int32_t i) { return HexText(static_cast<uint64_t>(RoundClamped(LoadCell(*this, i))), f); });
}

// Not const because the audio case updates the held peak. The caller's format counts for numbers,
// gain and audio; the other forms are fixed.
std::string TEVT::ToText(int32_t maxCount, const std::string& format) {
    const uint32_t ft = FlowType;
    switch (ft) {
    case DATA_FLOAT:
    case INTEGER:
    case ALL_DATA:
    case LISTBOX:
    case SWITCH:
    case TRIGGER:
    case ARRAY:
    case ALL_NUMBER:
    case GENERIC:
        return EVTtoString(maxCount, format);
    case GAIN: {
        const float v = LoadSharedCell(*this);
        // -84 and below reads as "-inf", and so does NaN, because the comparison fails for it.
        if (v > -84.0f) return FormatNumber(v, ParseNumberFormat(format));
        return "-inf";
    }
    case MIDINOTE: {
        const int64_t n = RoundClamped(LoadSharedCell(*this));
        // The rounded value is 64 bits wide, so it is limited before narrowing to keep a huge cell
        // from wrapping to some other note.
        return NoteNumberToText(static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)));
    }
    case TIMECODE: {
        TSignedTimeFormatter f = TimeFormatter.load();
        return f ? f(LoadSharedCell(*this)) : MsToSignedTimeString(LoadSharedCell(*this));
    }
    case AUDIO:
        // Each call is also one decay step of the peak, so the shown level falls with every
        // refresh.
        return FormatNumber(GainToDB(CalcAudioPeak()), ParseNumberFormat(format));
    case TEXT:
    case FILENAME:
    case DIRECTORY:
        return GetText();
    case PASSWORD:
        // A fixed row of asterisks, so the text does not reveal the password's length.
        return Flen > 0 ? "**********" : "";
    case COLOR:
    case HEXA:
    case BITWISE:
        return EVTPointerToString(maxCount, "$%.8x");
    case POINTER:
        if (Flen <= 0) return "nil";
        // A pointer fills two cells, so it prints as two 32-bit words joined with ";".
        return EVTPointerToString(maxCount, "$%.8x");
    case BITMAP:
        // What a person reads in a row or a display; the frame's address means nothing to anyone.
        return Flen <= 0 ? "no frame" : "video frame";
    case MIDI:
        return MidiEventToText(0, *this);
    case SYSEX:
        return EVTHexaToString(maxCount, "$%2.2x");
    default:
        return std::string();
    }
}

// ---- variants ----

bool TVariant::AsFloat(double& out) const {
    switch (Kind()) {
    case vkEmpty:
        out = 0;
        return true;
    case vkInteger:
        out = static_cast<double>(IntegerValue());
        return true;
    case vkCardinal:
        out = CardinalValue();
        return true;
    case vkFloat:
        out = FloatValue();
        return true;
    case vkText: {
        int64_t i;
        // The integer reader goes first because it alone knows the "$" and "0x" prefixes: "$10"
        // gives 16, while "1,5" falls through to the float reader.
        if (ParseIntegerText(TextValue(), i)) {
            out = static_cast<double>(i);
            return true;
        }
        return ParseFloatText(TextValue(), out);
    }
    }
    return false;
}

// The common 64-bit step behind AsInteger and AsCardinal, which differ in how they narrow the
// result. Empty counts as 0 and fractions are rounded.
static bool AsInt64(const TVariant& v, int64_t& out) {
    switch (v.Kind()) {
    case TVariant::vkEmpty:
        out = 0;
        return true;
    case TVariant::vkInteger:
        out = v.IntegerValue();
        return true;
    case TVariant::vkCardinal:
        out = v.CardinalValue();
        return true;
    case TVariant::vkFloat:
        out = RoundClamped(v.FloatValue());
        return true;
    case TVariant::vkText: {
        if (ParseIntegerText(v.TextValue(), out)) return true;
        double d;
        if (!ParseFloatText(v.TextValue(), d)) return false;
        out = RoundClamped(d);
        return true;
    }
    }
    return false;
}

bool TVariant::AsInteger(int32_t& out) const {
    int64_t v;
    if (!AsInt64(*this, v)) return false;
    // Out-of-range values stop at the limits: 3000000000 becomes 2147483647.
    out = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

bool TVariant::AsCardinal(uint32_t& out) const {
    int64_t v;
    if (!AsInt64(*this, v)) return false;
    // Keeps the low 32 bits instead of clamping, so a colour given as a negative integer keeps its
    // pattern: -1 becomes $FFFFFFFF.
    out = static_cast<uint32_t>(v);
    return true;
}

std::string TVariant::AsText() const {
    switch (Kind()) {
    case vkEmpty:
        return std::string();
    case vkInteger:
        return std::to_string(IntegerValue());
    case vkCardinal:
        return std::to_string(CardinalValue());
    case vkFloat:
        return FloatToStrGeneral(FloatValue(), 15);
    case vkText:
        return TextValue();
    }
    return std::string();
}

// Returns false when the variant's text cannot be read as the number the flow type needs. Text
// types accept every variant through AsText.
bool VariantToEVT(TEVT& event, const TVariant& value) {
    switch (static_cast<uint32_t>(event.FlowType)) {
    case DATA_FLOAT:
    case GAIN:
    case TIMECODE:
    case SWITCH:
    case TRIGGER:
    case AUDIO:
    case ARRAY:
    case ALL_NUMBER:
    case MIDI:
    case GENERIC: {
        // The length is set before the value is read, so a failed conversion still leaves a number
        // event one cell long. The raw-bit types below read first and stay unchanged on failure.
        event.setLen(1);
        double d;
        if (!value.AsFloat(d)) return false;
        event.Pvalue[0] = static_cast<float>(d);
        return true;
    }
    case MIDINOTE:
    case INTEGER:
    case LISTBOX: {
        event.setLen(1);
        int32_t i;
        if (!value.AsInteger(i)) return false;
        // The cell is a 32-bit float, so integers above 16777216 in magnitude may lose their
        // lowest digits.
        event.Pvalue[0] = static_cast<float>(i);
        return true;
    }
    case TEXT:
    case FILENAME:
    case DIRECTORY:
    case PASSWORD:
        event.SetText(value.AsText());
        return true;
    case COLOR:
    case HEXA:
    case BITWISE:
    case SYSEX: {
        uint32_t c;
        if (!value.AsCardinal(c)) return false;
        event.SetCardinalValue(c);
        return true;
    }
    default:
        // Pointers and video frames have no variant form: the event stays as it is and the call
        // still reports success.
        return true;
    }
}

// For numbers and raw bits the variant carries the first cell alone, so an array is not preserved.
// An empty number event gives 0, and a flow type not listed gives an empty variant.
TVariant EVTToVariant(const TEVT& event) {
    switch (static_cast<uint32_t>(event.FlowType)) {
    case TEXT:
    case FILENAME:
    case DIRECTORY:
    case PASSWORD:
        return TVariant::Text(event.GetText());
    case COLOR:
    case HEXA:
    case BITWISE:
        return TVariant::Cardinal(event.GetCardinalValue());
    case DATA_FLOAT:
    case GAIN:
    case MIDINOTE:
    case INTEGER:
    case TIMECODE:
    case LISTBOX:
    case SWITCH:
    case TRIGGER:
    case AUDIO:
    case ARRAY:
    case ALL_NUMBER:
    case MIDI:
    case SYSEX:
    case GENERIC:
        return TVariant::Float(event.GetValue());
    default:
        return TVariant();
    }
}

} // namespace tarvo
