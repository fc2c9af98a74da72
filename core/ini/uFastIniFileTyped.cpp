// Layout editing (comments, blank lines, sections placed among others) and the
// typed accessors of the ini engine in their fixed text forms.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uFastIniFile.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int32_t>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr int64_t DaysFrom1970To1899 = -25569; // 1899-12-30

bool ParseIntPart(std::string_view s, int32_t& out) {
    int64_t v;
    s = IniTrim(s);
    if (s.empty()) return false;
    for (char c : s)
        if ((c < '0' || c > '9') && c != '-' && c != '+') return false;
    if (!TextToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Splits on Sep into exactly Count integer parts.
bool ParseParts(std::string_view s, char sep, size_t count, int32_t* parts) {
    for (size_t k = 0; k < count; ++k) {
        const size_t p = k + 1 < count ? s.find(sep) : std::string_view::npos;
        if (k + 1 < count && p == std::string_view::npos) return false;
        if (!ParseIntPart(s.substr(0, p), parts[k])) return false;
        if (p != std::string_view::npos) s.remove_prefix(p + 1);
    }
    return true;
}

bool TryFixedDate(std::string_view s, TDateTime& out) {
    int32_t p[3];
    if (!ParseParts(s, '-', 3, p)) return false;
    const int32_t d = p[0], m = p[1], y = p[2];
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > dim[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    out = EncodeIniDate(y, m, d);
    return true;
}

bool TryFixedTime(std::string_view s, TDateTime& out) {
    int32_t p[3] = {0, 0, 0};
    if (!ParseParts(s, ':', 3, p) && !ParseParts(s, ':', 2, p)) return false;
    if (p[0] < 0 || p[0] > 23 || p[1] < 0 || p[1] > 59 || p[2] < 0 || p[2] > 59) return false;
    out = EncodeIniTime(p[0], p[1], p[2]);
    return true;
}

std::string Two(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string DateText(TDateTime v) {
    int32_t y, m, d, h, n, s;
    DecodeIniDateTime(v, y, m, d, h, n, s);
    char b[32];
    std::snprintf(b, sizeof b, "%02d-%02d-%04d", d, m, y);
    return b;
}

std::string TimeText(TDateTime v) {
    int32_t y, m, d, h, n, s;
    DecodeIniDateTime(v, y, m, d, h, n, s);
    return Two(h) + ":" + Two(n) + ":" + Two(s);
}

std::string HexText(uint32_t v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "$%0*X", digits, v);
    return b;
}

} // namespace

TDateTime EncodeIniDate(int32_t Year, int32_t Month, int32_t Day) {
    return static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) -
                               DaysFrom1970To1899);
}

TDateTime EncodeIniTime(int32_t Hour, int32_t Minute, int32_t Second) {
    return (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
}

void DecodeIniDateTime(TDateTime Value, int32_t& Year, int32_t& Month, int32_t& Day, int32_t& Hour,
                       int32_t& Minute, int32_t& Second) {
    if (!std::isfinite(Value) || std::fabs(Value) > 3e6) Value = 0;
    double days = std::trunc(Value);
    int64_t ms = std::llround(std::fabs(Value - days) * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += Value < 0 ? -1 : 1;
    }
    CivilFromDays(static_cast<int64_t>(days) + DaysFrom1970To1899, Year, Month, Day);
    const int64_t secs = ms / 1000;
    Hour = static_cast<int32_t>(secs / 3600);
    Minute = static_cast<int32_t>(secs / 60 % 60);
    Second = static_cast<int32_t>(secs % 60);
}

// ---------------------------------------------------------------- comments

std::string TFastIniFile::CommentLineText(const std::string& Comment) const {
    if (Comment.empty()) return FAllowBlankLine ? std::string() : std::string(";");
    if (Comment.front() == ';') return Comment;
    return ";" + Comment;
}

bool TFastIniFile::InsertComment(std::string_view Section, std::string_view Ident, const std::string& Comment,
                                 TInsertPosition Where, TInsertModes Mode) {
    const std::string line = CommentLineText(Comment);
    const bool create = (Mode & imCanCreateKey) != 0;
    int32_t target;
    bool before;
    switch (Where) {
    case ipBeforeSection:
    case ipAfterSection: {
        const int32_t s = FIniItems.IndexOfSection(Section, create);
        if (s < 0) return false;
        target = Where == ipBeforeSection ? s - 1 : s;
        before = Where == ipBeforeSection;
        break;
    }
    case ipBeforeIdent:
    case ipAfterIdent: {
        const int32_t i = FIniItems.IndexOfIdent(Section, Ident, create);
        if (i < 0) return false;
        target = Where == ipBeforeIdent ? i : i + 1;
        before = Where == ipBeforeIdent;
        break;
    }
    default:
        FIniItems.Add(line);
        FModified = true;
        return true;
    }
    if (Mode & imOverwriteExisting) {
        const int32_t probe = before ? target - 1 : target;
        if (probe >= 0 && probe < Count() &&
            FIniItems.FList[static_cast<size_t>(probe)].FKeyType == ikComment) {
            FIniItems.Put(probe, line);
            FModified = true;
            return true;
        }
    }
    TSectionItem* named = Where == ipAfterSection ? FIniItems.FLastSectionItem : nullptr;
    FIniItems.Insert(target, line);
    // The comment goes between the header and the section's first line.
    if (named) FIniItems.FSections.SetIndex(named, target + 1);
    FModified = true;
    return true;
}

bool TFastIniFile::InsertBlankLine(std::string_view Section, std::string_view Ident, TInsertPosition Where) {
    FAllowBlankLine = true;
    bool r = false;
    try {
        r = InsertComment(Section, Ident, "", Where, 0);
    } catch (...) {
        FAllowBlankLine = false;
        throw;
    }
    FAllowBlankLine = false;
    return r;
}

bool TFastIniFile::InlineComment(std::string_view Section, std::string_view Ident, const std::string& Comment,
                                 int32_t Where, TInsertModes Mode) {
    const int32_t i = FIniItems.IndexOfIdent(Section, Ident, (Mode & imCanCreateKey) != 0);
    if (i < 0) return false;
    TIniItem& it = FIniItems.FList[static_cast<size_t>(i)];
    std::string value = it.FValueStr;
    const size_t c = IniInlineCommentPos(value);
    if (c != std::string::npos) {
        if (!(Mode & imOverwriteExisting)) return false;
        value.resize(c);
    }
    value = std::string(IniTrim(value, true));
    const std::string line = CommentLineText(Comment);
    const int64_t g = static_cast<int64_t>(IniTrim(Ident, true).size() + value.size() + 2);
    if (g < Where)
        it.FValueStr = value + std::string(static_cast<size_t>(Where - g), ' ') + line;
    else
        it.FValueStr = value + " " + line;
    FModified = true;
    return true;
}

std::string TFastIniFile::ReadInlineComment(std::string_view Section, std::string_view Ident,
                                            const std::string& Default) {
    const int32_t i = FIniItems.IndexOfIdent(Section, Ident, false);
    if (i < 0) return Default;
    const std::string& v = FIniItems.FList[static_cast<size_t>(i)].FValueStr;
    const size_t c = IniInlineCommentPos(v);
    if (c == std::string::npos) return Default;
    return v.substr(c + 1, 255);
}

bool TFastIniFile::InsertSection(std::string_view Section, std::string_view NewSection,
                                 TInsertPosition Where) {
    if (SectionExists(NewSection)) return true;
    int32_t s = FIniItems.IndexOfSection(Section, false);
    if (s < 0) Where = ipAppend;
    if (Where == ipAfterSection) {
        int32_t next = -1;
        for (int32_t i = s; i < Count(); ++i)
            if (FIniItems.FList[static_cast<size_t>(i)].FKeyType == ikSection) {
                next = i;
                break;
            }
        if (next < 0) {
            Where = ipAppend;
        } else {
            Where = ipBeforeSection;
            s = next + 1;
        }
    }
    if (Where == ipAppend) {
        AppendSection(NewSection);
        return SectionExists(NewSection);
    }
    if (Where != ipBeforeSection) return false;
    int32_t pos = s - 1;
    while (pos > 0 && FIniItems.FList[static_cast<size_t>(pos - 1)].FKeyType == ikComment)
        --pos;
    FIniItems.Insert(pos, "");
    std::string header(1, '[');
    header.append(NewSection).push_back(']');
    FIniItems.Insert(pos, header);
    FModified = true;
    return true;
}

// ---------------------------------------------------------------- typed values

bool TFastIniFile::ReadBoolean(std::string_view Section, std::string_view Ident, bool Default) {
    return ReadBool(Section, Ident, Default);
}

void TFastIniFile::WriteBoolean(std::string_view Section, std::string_view Ident, bool Value) {
    WriteBool(Section, Ident, Value);
}

void TFastIniFile::WriteIntHex2(std::string_view Section, std::string_view Ident, int32_t Value) {
    WriteString(Section, Ident, HexText(static_cast<uint32_t>(Value) & 0xFFFF, 2));
}

void TFastIniFile::WriteIntHex3(std::string_view Section, std::string_view Ident, int32_t Value) {
    WriteString(Section, Ident, HexText(static_cast<uint32_t>(Value) & 0xFFFF, 3));
}

void TFastIniFile::WriteIntHex4(std::string_view Section, std::string_view Ident, int32_t Value) {
    WriteString(Section, Ident, HexText(static_cast<uint32_t>(Value) & 0xFFFF, 4));
}

void TFastIniFile::WriteIntHex8(std::string_view Section, std::string_view Ident, int32_t Value) {
    WriteString(Section, Ident, HexText(static_cast<uint32_t>(Value), 8));
}

void TFastIniFile::WriteReal(std::string_view Section, std::string_view Ident, double Value) {
    WriteString(Section, Ident, IniFloatToText(Value, 9));
}

void TFastIniFile::WriteRealF(std::string_view Section, std::string_view Ident, double Value,
                              int32_t MinDecimals) {
    std::string s = IniFloatToText(Value, 9);
    if (MinDecimals > 0) {
        size_t dot = s.find('.');
        if (dot == std::string::npos) {
            s += '.';
            dot = s.size() - 1;
        }
        while (s.size() - dot - 1 < static_cast<size_t>(MinDecimals))
            s += '0';
    }
    WriteString(Section, Ident, s);
}

double TFastIniFile::ReadReal(std::string_view Section, std::string_view Ident, double Default) {
    const std::string s = ReadString(Section, Ident, "?");
    double v;
    if (s == "?" || !IniTextToDouble(s, v)) return Default;
    return v;
}

void TFastIniFile::WritePoint(std::string_view Section, std::string_view Ident, TIniPoint Value) {
    WriteString(Section, Ident, std::to_string(Value.X) + "," + std::to_string(Value.Y));
}

TIniPoint TFastIniFile::ReadPoint(std::string_view Section, std::string_view Ident, TIniPoint Default) {
    const std::string s = ReadString(Section, Ident, "");
    TIniPoint r = Default;
    const size_t c = s.find(',');
    if (c == std::string::npos) {
        if (!ParseIntPart(s, r.X)) r.X = Default.X;
        return r;
    }
    if (!ParseIntPart(std::string_view(s).substr(0, std::min<size_t>(c, 255)), r.X)) r.X = Default.X;
    if (!ParseIntPart(std::string_view(s).substr(c + 1, 255), r.Y)) r.Y = Default.Y;
    return r;
}

void TFastIniFile::WriteRect(std::string_view Section, std::string_view Ident, const TIniRect& Value) {
    WriteString(Section, Ident,
                std::to_string(Value.Left) + "," + std::to_string(Value.Top) + "," +
                    std::to_string(Value.Right) + "," + std::to_string(Value.Bottom));
}

TIniRect TFastIniFile::ReadRect(std::string_view Section, std::string_view Ident, const TIniRect& Default) {
    std::string_view rest;
    const std::string s = ReadString(Section, Ident, "");
    rest = s;
    TIniRect r = Default;
    int32_t* parts[] = {&r.Left, &r.Top, &r.Right};
    const int32_t defaults[] = {Default.Left, Default.Top, Default.Right};
    for (int k = 0; k < 3; ++k) {
        const size_t c = rest.find(',');
        if (c == std::string_view::npos) return r;
        if (!ParseIntPart(rest.substr(0, c), *parts[k])) *parts[k] = defaults[k];
        rest.remove_prefix(c + 1);
        if (k == 2 && !ParseIntPart(rest, r.Bottom)) r.Bottom = Default.Bottom;
    }
    return r;
}

void TFastIniFile::ReadStrings(std::string_view Section, std::string_view Ident, TStringList& S) {
    S.clear();
    const std::string id(IniTrim(Ident, true));
    int32_t n = ReadInteger(Section, id + "Count", 0);
    // A count read from a file is bounded by the lines the file can hold.
    if (n > Count()) {
        TraceWarning("Malformed value in " + FFileName + " [" + std::string(Section) + "] " + id +
                     "Count: " + std::to_string(n));
        n = Count();
    }
    for (int32_t i = 0; i < n; ++i)
        S.push_back(ReadString(Section, id + std::to_string(i), ""));
}

void TFastIniFile::WriteStrings(std::string_view Section, std::string_view Ident, const TStringList& S) {
    const bool wasModified = FModified;
    TStringList old;
    ReadStrings(Section, Ident, old);
    const std::string id(IniTrim(Ident, true));
    for (size_t i = 0; i < old.size(); ++i)
        DeleteKey(Section, id + std::to_string(i));
    WriteInteger(Section, id + "Count", static_cast<int32_t>(S.size()));
    for (size_t i = 0; i < S.size(); ++i)
        WriteString(Section, id + std::to_string(i), S[i]);
    FModified = wasModified || CompareLists(S, old) != 0;
}

void TFastIniFile::WriteFixedDate(std::string_view Section, std::string_view Ident, TDateTime Value) {
    WriteString(Section, Ident, DateText(Value));
}

void TFastIniFile::WriteFixedDateTime(std::string_view Section, std::string_view Ident, TDateTime Value) {
    WriteString(Section, Ident, DateText(Value) + " " + TimeText(Value));
}

void TFastIniFile::WriteFixedTime(std::string_view Section, std::string_view Ident, TDateTime Value) {
    WriteString(Section, Ident, TimeText(Value));
}

TDateTime TFastIniFile::ReadFixedDate(std::string_view Section, std::string_view Ident, TDateTime Default) {
    TDateTime v;
    return TryFixedDate(ReadString(Section, Ident, ""), v) ? v : Default;
}

TDateTime TFastIniFile::ReadFixedTime(std::string_view Section, std::string_view Ident, TDateTime Default) {
    TDateTime v;
    return TryFixedTime(ReadString(Section, Ident, ""), v) ? v : Default;
}

TDateTime TFastIniFile::ReadFixedDateTime(std::string_view Section, std::string_view Ident,
                                          TDateTime Default) {
    const std::string s = ReadString(Section, Ident, "");
    const size_t blank = s.find(' ');
    if (blank == std::string::npos) return Default;
    TDateTime d, t;
    if (!TryFixedDate(std::string_view(s).substr(0, 10), d)) return Default;
    if (!TryFixedTime(std::string_view(s).substr(blank + 1, 8), t)) t = 0;
    return d + t;
}

// A light scramble that only keeps a value from being read at a glance. Kept
// for the files that hold such values; it protects nothing.
void TFastIniFile::WriteSimplePassword(std::string_view Section, std::string_view Ident,
                                       const std::string& Password) {
    const std::u16string units = UTF8ToUTF16(Password);
    uint8_t key = static_cast<uint8_t>(FPasswordSeed);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        const uint8_t b = static_cast<uint8_t>(u & 0xFF) ^ key;
        out += static_cast<char>(64 + (b & 15));
        out += static_cast<char>(64 + (b >> 4));
        key = static_cast<uint8_t>(key + static_cast<uint8_t>(FPasswordMod));
    }
    WriteString(Section, Ident, out);
}

std::string TFastIniFile::ReadSimplePassword(std::string_view Section, std::string_view Ident,
                                             const std::string& Default) {
    const std::u16string s = UTF8ToUTF16(ReadString(Section, Ident, Default));
    if (s.size() < 2) return "";
    uint8_t key = static_cast<uint8_t>(FPasswordSeed);
    std::u16string out;
    for (size_t i = 0; i < s.size(); i += 2) {
        const char16_t second = i + 1 < s.size() ? s[i + 1] : 0;
        const uint8_t b = static_cast<uint8_t>((s[i] & 15) | (second & 15) << 4);
        out += static_cast<char16_t>(static_cast<uint8_t>(b ^ key));
        key = static_cast<uint8_t>(key + static_cast<uint8_t>(FPasswordMod));
    }
    return UTF16ToUTF8(out);
}

void TFastIniFile::ReadSections(std::string_view Section, TStringList& Strings) {
    TStringList all;
    ReadSections(all);
    Strings.clear();
    const std::string prefix = std::string(Section) + "\\";
    for (const std::string& name : all)
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            Strings.push_back(name);
}

void TFastIniFile::ReadSubSections(std::string_view Section, TStringList& Strings, bool Recurse) {
    TStringList below;
    ReadSections(Section, below);
    Strings.clear();
    const size_t skip = Section.size() + 1;
    for (const std::string& name : below) {
        std::string sub = name.substr(skip);
        if (!Recurse) sub = sub.substr(0, sub.find('\\'));
        if (!sub.empty() && std::find(Strings.begin(), Strings.end(), sub) == Strings.end())
            Strings.push_back(sub);
    }
}

} // namespace tarvo
