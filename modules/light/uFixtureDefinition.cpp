/*
 * Turns the bytes of a fixture definition into UTF-8 lines and takes those lines apart. A file
 * passes through ReadFixtureDefinitionFile to FixtureDefinitionLines, which refuses or converts
 * the bytes before it splits them. ClassifyFixtureLine produces the trimmed, lower-cased text that
 * ParseFixtureValueLine expects for a value line. GetDMXFileDescription uses the reading half and
 * does its own test for value lines. No state is kept between calls.
 */
#include "modules/light/uFixtureDefinition.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string TrimBlanks(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a]))
        ++a;
    while (b > a && IsBlank(s[b - 1]))
        --b;
    return std::string(s.substr(a, b - a));
}

// Goes by byte patterns: the lead byte gives the length of the sequence and each byte after it
// must be 10xxxxxx. The Latin-1 text E9 61 fails, since E9 announces three bytes and two are
// there.
bool ValidUTF8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = uint8_t(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Latin-1 codes equal the first 256 Unicode code points, so a byte from 0x80 up becomes two: E9
// gives C3 (C0 | 3) and A9 (80 | 29).
std::string Latin1ToUTF8(const std::string& s) {
    std::string r;
    r.reserve(s.size() * 2);
    for (char ch : s) {
        const auto c = uint8_t(ch);
        if (c < 0x80) {
            r += ch;
        } else {
            r += char(0xC0 | (c >> 6));
            r += char(0x80 | (c & 0x3F));
        }
    }
    return r;
}

// The whole trimmed field must be one integer that fits int64_t: "12x" and an empty field fail.
// Its low byte is kept, so 300 gives 44 and -1 gives 255.
bool ParseInt(const std::string& AField, int32_t& AValue) {
    const std::string t = TrimBlanks(AField);
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || b == e) return false;
    AValue = int32_t(uint8_t(v & 0xFF));
    return true;
}

} // namespace

bool FixtureDefinitionLines(const std::string& ABytes, std::vector<std::string>& ALines,
                            std::string& AError) {
    ALines.clear();
    if (ABytes.size() > FixtureDefinitionMaxBytes) {
        AError = "fixture definition over 1 MiB";
        return false;
    }
    if (ABytes.find('\0') != std::string::npos) {
        AError = "fixture definition holds binary data";
        return false;
    }
    std::string text = ValidUTF8(ABytes) ? ABytes : Latin1ToUTF8(ABytes);
    // A byte order mark left in place would stick to the first line and hide a leading ';' from
    // ClassifyFixtureLine.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    ALines = SplitLines(text);
    return true;
}

bool ReadFixtureDefinitionFile(const std::string& AFileName, std::vector<std::string>& ALines,
                               std::string& AError) {
    ALines.clear();
    std::ifstream f(AFileName, std::ios::binary);
    if (!f) {
        AError = "cannot read " + AFileName;
        return false;
    }
    std::string bytes;
    // One byte over the limit is enough for FixtureDefinitionLines to refuse a larger file,
    // without reading the rest of it.
    bytes.resize(FixtureDefinitionMaxBytes + 1);
    f.read(bytes.data(), std::streamsize(bytes.size()));
    // A shorter file ends the read early and sets the stream's fail bit; gcount still tells how
    // many bytes arrived.
    bytes.resize(size_t(f.gcount()));
    if (!FixtureDefinitionLines(bytes, ALines, AError)) {
        AError += ": " + AFileName;
        return false;
    }
    return true;
}

std::vector<std::string> SplitFixtureDefinition(const std::string& ACommaText) {
    const std::string t = TrimBlanks(ACommaText);
    if (t.empty()) return {};
    return SplitCommaText(t, true);
}

TFixtureLineKind ClassifyFixtureLine(const std::string& ALine, std::string& ALower) {
    ALower = LowerCaseASCII(TrimBlanks(ALine));
    if (ALower.empty()) return TFixtureLineKind::Empty;
    // Tested before the value tags, which count wherever they stand in the line: "; d,0,10" is a
    // comment.
    if (ALower[0] == ';' || ALower.compare(0, 2, "//") == 0) return TFixtureLineKind::Comment;
    for (const char* k : {"d,", "v,", "s,", "f,", "b,"})
        if (ALower.find(k) != std::string::npos) return TFixtureLineKind::Value;
    return TFixtureLineKind::Channel;
}

// Text after the third comma is the label, further commas and blanks included: "d,0,127,open,
// slow" gives d, 0, 127 and "open, slow". AOut may be partly filled when the result is false.
bool ParseFixtureValueLine(const std::string& ALower, TFixtureValueLine& AOut) {
    const size_t c1 = ALower.find(',');
    if (c1 == std::string::npos) return false;
    const size_t c2 = ALower.find(',', c1 + 1);
    if (c2 == std::string::npos) return false;
    const size_t c3 = ALower.find(',', c2 + 1);
    AOut.kind = ALower.substr(0, c1);
    if (!ParseInt(ALower.substr(c1 + 1, c2 - c1 - 1), AOut.low)) return false;
    const std::string high =
        c3 == std::string::npos ? ALower.substr(c2 + 1) : ALower.substr(c2 + 1, c3 - c2 - 1);
    if (!ParseInt(high, AOut.high)) return false;
    AOut.label = c3 == std::string::npos ? std::string() : ALower.substr(c3 + 1);
    return true;
}

std::string GetDMXFileDescription(const std::string& AFileName) {
    std::string r;
    std::vector<std::string> lines;
    std::string error;
    if (!ReadFixtureDefinitionFile(AFileName, lines, error)) {
        TraceExceptionProc("GetDMXFileDescription", std::runtime_error(error));
        return r;
    }
    for (const std::string& l : lines) {
        // The lower-cased copy serves the test only; the description takes the line as it was
        // read. Comment lines without a value tag go in too.
        const std::string t = LowerCaseASCII(TrimControls(l));
        bool value = false;
        for (const char* k : {"d,", "v,", "s,", "f,", "b,"})
            value = value || t.find(k) != std::string::npos;
        if (!value) r += " " + l + ",";
    }
    return r;
}

} // namespace tarvo
