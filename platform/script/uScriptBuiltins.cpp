// The run-time library every script sees: strings, conversions, maths and
// dates, declared by their headers like host routines.
#include "platform/script/uScriptCompilerImpl.h"
#include "platform/script/uScriptRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace tarvo {

// Rounds to the nearest integer and saturates instead of overflowing: 2.5 gives 2, 3.5 gives 4,
// and 1e30 gives INT64_MAX. The script's Round, DecodeTime and the variant-to-integer conversion
// depend on the rounding; Floor and Ceil pass values that are already whole and use it just for
// the range check.
int64_t ScriptRound(double AValue) {
    // Half to even, the default rounding mode.
    double r = std::nearbyint(AValue);
    // The test is written negated so that NaN, for which both comparisons are false, also lands
    // here; it then fails r > 0 and comes out as INT64_MIN. Casting a NaN or an out-of-range
    // double to int64_t would be undefined behaviour, so this has to come before the cast.
    if (!(r > -9.2e18 && r < 9.2e18))
        return r > 0 ? INT64_MAX : INT64_MIN;
    return int64_t(r);
}

namespace {

using S = TScriptSlot;
using C = TScriptCallCtx;

const std::u16string& Txt(const S& s) { return ScriptSlotText(s); }
// Stores a text result in a slot, charged to the call's memory accounting. A quota overrun arrives
// as a C++ exception and is turned into a script failure here, so natives that build strings
// should store them through this function rather than call ScriptSetText themselves.
void SetTxt(C& c, S& s, std::u16string t) {
    try {
        ScriptSetText(s, std::move(t), c.Mem());
    } catch (const TScriptMemoryError&) {
        c.Fail("script memory quota exceeded");
    }
}
std::u16string U(const std::string& s) { return ScriptUtf8To16(s); }
// Gives a slot's text as UTF-8, the form the number parsers and the failure messages work in.
std::string A8(const S& s) { return ScriptUtf16To8(Txt(s)); }

// Formats with 15 significant digits, so binary noise disappears: 0.1 + 0.2 prints as 0.3. The
// exponent is then shortened, so 1e20 becomes 1E20 and 1.5e-7 becomes 1.5E-7. Variant comparison
// against a string uses this text too, so a change of format also changes which variants count as
// equal.
std::string FloatText(double v) {
    // NaN and the infinities get fixed spellings before printf sees them. ParseFloat rejects these
    // words, so they do not convert back.
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string s = buf;
    // %G switches to an exponent below 1E-4 and from 1E15 upwards; other values contain no E and
    // pass through unchanged.
    size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), ex = s.substr(e + 1);
        bool neg = !ex.empty() && ex[0] == '-';
        if (!ex.empty() && (ex[0] == '+' || ex[0] == '-'))
            ex.erase(0, 1);
        // printf pads the exponent to at least two digits, so 07 is cut to 7. The size test keeps
        // the last digit whatever it is.
        while (ex.size() > 1 && ex[0] == '0')
            ex.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + ex;
    }
    return s;
}

// Strips spaces alone, not tabs or line breaks, so a number with a tab beside it is rejected by
// both parsers. The script's own Trim is wider and removes every unit up to and including the
// space.
std::string Trimmed(const std::string& AText) {
    size_t b = AText.find_first_not_of(' '), e = AText.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : AText.substr(b, e - b + 1);
}

// Reads an optional sign, then decimal digits or hex digits after $ or 0x: " -$10 " gives -16. The
// whole trimmed text must be used up. On failure AOut is left untouched.
bool ParseInt(const std::string& AText, int64_t& AOut) {
    const std::string t = Trimmed(AText);
    if (t.empty())
        return false;
    int base = 10;
    size_t k = 0;
    bool neg = false;
    // Indexing t[k] is fine here because the empty text has already returned; the later
    // look-aheads check the size first, since the sign may have been the last character.
    if (t[k] == '-' || t[k] == '+')
        neg = t[k++] == '-';
    if (k < t.size() && t[k] == '$') {
        base = 16;
        ++k;
    } else if (k + 1 < t.size() && t[k] == '0' && (t[k + 1] == 'x' || t[k + 1] == 'X')) {
        base = 16;
        k += 2;
    }
    // Catches a sign or prefix with no digits after it, such as "-", "$" or "0x", which would
    // otherwise pass as zero.
    if (k >= t.size())
        return false;
    // The magnitude is gathered unsigned and the sign applied at the end, because the lowest
    // int64_t has a magnitude one larger than the highest.
    uint64_t v = 0;
    for (; k < t.size(); ++k) {
        int d;
        char ch = t[k];
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            return false;
        // Checks before multiplying that v * base + d still fits in 64 bits; afterwards the
        // wrapped value could look valid.
        if (v > (UINT64_MAX - uint64_t(d)) / uint64_t(base))
            return false;
        v = v * uint64_t(base) + uint64_t(d);
    }
    // Allows one more on the negative side: -9223372036854775808 is accepted, while
    // 9223372036854775808 is refused.
    if (v > uint64_t(INT64_MAX) + (neg ? 1 : 0))
        return false;
    // Negating in unsigned arithmetic avoids the signed overflow that the lowest value would
    // cause.
    AOut = neg ? int64_t(0 - v) : int64_t(v);
    return true;
}

// Unlike ParseInt, this may write AOut even when it returns false, since strtod stores whatever
// prefix it could read. Callers must therefore set their fallback after the call, as StrToFloatDef
// does.
bool ParseFloat(const std::string& AText, double& AOut) {
    const std::string t = Trimmed(AText);
    if (t.empty())
        return false;
    // The character filter keeps out forms strtod would accept but the language does not, such as
    // "nan", "inf" and hex floats. The cast to uint8_t is needed because isdigit is undefined for
    // negative char values, which UTF-8 bytes can be.
    for (char ch : t)
        if (!(std::isdigit(uint8_t(ch)) || ch == '.' || ch == 'e' || ch == 'E' || ch == '-' || ch == '+'))
            return false;
    char* end = nullptr;
    AOut = std::strtod(t.c_str(), &end);
    // Requires strtod to have reached the end: "1.5.2" stops at the second point and is refused,
    // and a lone "-" fails because nothing was consumed.
    return end && *end == '\0';
}

// Folds the letters A to Z and nothing else, so accented letters keep their case. CompareText and
// SameText compare through this, and so distinguish É from é.
std::u16string Lower16(std::u16string s) {
    for (auto& ch : s)
        if (ch >= u'A' && ch <= u'Z')
            ch = char16_t(ch + 32);
    return s;
}
std::u16string Upper16(std::u16string s) {
    for (auto& ch : s)
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - 32);
    return s;
}

// Days since 1899-12-30, the date serial of the language.
double DateSerial(int y, int m, int d) {
    // days from civil (Howard Hinnant's algorithm)
    y -= m <= 2;
    // Years are counted from March, which puts the leap day last, and grouped into eras of 400
    // years, each 146097 days long. Subtracting 399 first makes the division round down for
    // negative years.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day within the March-based year; the 153/5 step reproduces the pattern of 31 and 30 day
    // months. For 1 January the shifted month is 10, giving (1530 + 2) / 5 + 1 - 1 = 306.
    const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = int64_t(era) * 146097 + int64_t(doe) - 719468; // since 1970-01-01
    // 25569 is the serial of 1970-01-01, so that date, with days at 0, returns 25569.
    return double(days + 25569);
}
// The inverse of DateSerial for the whole-day part: 25569 becomes day 719468, era 4, year of era
// 369 and day of year 306, which is 1 January 1970.
void SerialToDate(double ASerial, int& y, int& m, int& d) {
    // Rounds down rather than towards zero, so -0.5 belongs to day -1. DecodeTime takes its
    // fraction against the same floor, which keeps date and time consistent for negative serials.
    int64_t z = int64_t(std::floor(ASerial)) - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the previous March-based year, so one is added back for them.
    y = int(yoe) + int(era) * 400 + (m <= 2);
}
// Local time, not UTC, as a serial: whole days plus milliseconds of the day over 86400000, so noon
// adds 0.5. Seconds and milliseconds come from one clock reading and cannot disagree.
double NowSerial() {
    auto now = std::chrono::system_clock::now();
    std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&tt, &lt);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return DateSerial(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
           (lt.tm_hour * 3600000.0 + lt.tm_min * 60000.0 + lt.tm_sec * 1000.0 + double(ms)) / 86400000.0;
}

// One generator per thread with a fixed starting seed, so a fresh thread yields the same sequence
// until Randomize is called on it. Randomize reseeds the calling thread's generator alone.
std::mt19937& Rng() {
    thread_local std::mt19937 rng(5489u);
    return rng;
}

// Pairs a routine's declaration, in the script language, with its native body. The compiler is
// given the header text, so the parameter order there must match the slots the body reads.
struct TBuiltin {
    const char* Header;
    TScriptNativeFn Fn;
};

// The lambda captures nothing; a body reaches its data through the call context and the slots. The
// unused marks are there because some bodies need just one of the two.
#define NATIVE []([[maybe_unused]] C & c, [[maybe_unused]] S * a)

// Slot layout: a function has its result in a[0] and its arguments from a[1], while a procedure's
// arguments start at a[0]. A var parameter's slot holds a pointer p to the caller's slot, so
// Insert edits *a[1].p. Integers, characters and Booleans travel in i, floats in d and strings in
// o. Changing a header between function and procedure shifts every index in its body.
const TBuiltin kBuiltins[] = {
    // conversions
    {"function IntToStr(Value: Int64): string;", NATIVE { SetTxt(c, a[0], U(std::to_string(a[1].i))); }},
    {"function FloatToStr(Value: Extended): string;", NATIVE { SetTxt(c, a[0], U(FloatText(a[1].d))); }},
    {"function BoolToStr(Value: Boolean): string;", NATIVE { SetTxt(c, a[0], a[1].i ? u"True" : u"False"); }},
    {"function IntToHex(Value: Int64; Digits: Integer): string;",
     NATIVE {
         char buf[32];
         int digits = int(std::clamp<int64_t>(a[2].i, 0, 16));
         std::snprintf(buf, sizeof buf, "%0*llX", digits, (unsigned long long)a[1].i);
         SetTxt(c, a[0], U(buf));
     }},
    {"function StrToInt(S: string): Int64;",
     NATIVE {
         if (!ParseInt(A8(a[1]), a[0].i))
             c.Fail("'" + A8(a[1]) + "' is not a valid integer value");
     }},
    {"function StrToIntDef(S: string; Default: Int64): Int64;",
     NATIVE {
         if (!ParseInt(A8(a[1]), a[0].i))
             a[0].i = a[2].i;
     }},
    {"function StrToFloat(S: string): Extended;",
     NATIVE {
         if (!ParseFloat(A8(a[1]), a[0].d))
             c.Fail("'" + A8(a[1]) + "' is not a valid floating point value");
     }},
    {"function StrToFloatDef(S: string; Default: Extended): Extended;",
     NATIVE {
         if (!ParseFloat(A8(a[1]), a[0].d))
             a[0].d = a[2].d;
     }},
    // strings (positions count UTF-16 units from 1)
    {"function UpperCase(S: string): string;", NATIVE { SetTxt(c, a[0], Upper16(Txt(a[1]))); }},
    {"function LowerCase(S: string): string;", NATIVE { SetTxt(c, a[0], Lower16(Txt(a[1]))); }},
    {"function UpCase(Ch: Char): Char;", NATIVE { a[0].i = (a[1].i >= 'a' && a[1].i <= 'z') ? a[1].i - 32 : a[1].i; }},
    {"function Trim(S: string): string;",
     NATIVE {
         const auto& s = Txt(a[1]);
         size_t b = 0, e = s.size();
         while (b < e && s[b] <= u' ')
             ++b;
         while (e > b && s[e - 1] <= u' ')
             --e;
         SetTxt(c, a[0], s.substr(b, e - b));
     }},
    {"function TrimLeft(S: string): string;",
     NATIVE {
         const auto& s = Txt(a[1]);
         size_t b = 0;
         while (b < s.size() && s[b] <= u' ')
             ++b;
         SetTxt(c, a[0], s.substr(b));
     }},
    {"function TrimRight(S: string): string;",
     NATIVE {
         const auto& s = Txt(a[1]);
         size_t e = s.size();
         while (e > 0 && s[e - 1] <= u' ')
             --e;
         SetTxt(c, a[0], s.substr(0, e));
     }},
    {"function Copy(S: string; Index, Count: Int64): string;",
     NATIVE {
         const auto& s = Txt(a[1]);
         int64_t i = std::max<int64_t>(a[2].i, 1), n = a[3].i;
         if (i > int64_t(s.size()) || n <= 0) {
             // Leaving early also protects substr, which throws when the start lies beyond the
             // end. Otherwise the count is cut to what remains: Copy('hello', 4, 10) takes min(10,
             // 5 - 4 + 1) = 2 units, 'lo'. An Index below 1 is raised to 1 without reducing Count.
             a[0].o.reset();
             return;
         }
         SetTxt(c, a[0], s.substr(size_t(i - 1), size_t(std::min<int64_t>(n, int64_t(s.size()) - i + 1))));
     }},
    {"function Pos(SubStr, S: string): Integer;",
     NATIVE {
         const auto& sub = Txt(a[1]);
         const auto& s = Txt(a[2]);
         if (sub.empty()) {
             // find would report an empty pattern at offset 0, which would become position 1; the
             // script gets 0, not found, instead.
             a[0].i = 0;
             return;
         }
         size_t p = s.find(sub);
         a[0].i = p == std::u16string::npos ? 0 : int64_t(p) + 1;
     }},
    {"procedure Delete(var S: string; Index, Count: Int64);",
     NATIVE {
         S& str = *a[0].p;
         std::u16string s = Txt(str);
         int64_t i = a[1].i, n = a[2].i;
         if (i < 1 || i > int64_t(s.size()) || n <= 0)
             return;
         s.erase(size_t(i - 1), size_t(std::min<int64_t>(n, int64_t(s.size()) - i + 1)));
         SetTxt(c, str, std::move(s));
     }},
    {"procedure Insert(Source: string; var S: string; Index: Int64);",
     NATIVE {
         S& str = *a[1].p;
         std::u16string s = Txt(str);
         int64_t i = std::clamp<int64_t>(a[2].i, 1, int64_t(s.size()) + 1);
         s.insert(size_t(i - 1), Txt(a[0]));
         SetTxt(c, str, std::move(s));
     }},
    {"function StringReplace(S, OldPattern, NewPattern: string): string;",
     NATIVE {
         std::u16string s = Txt(a[1]);
         const auto& o = Txt(a[2]);
         const auto& n = Txt(a[3]);
         if (!o.empty())
             for (size_t p = s.find(o); p != std::u16string::npos; p = s.find(o, p + n.size()))
                 s.replace(p, o.size(), n);
         SetTxt(c, a[0], std::move(s));
     }},
    {"function CompareText(S1, S2: string): Integer;",
     NATIVE {
         int r = Lower16(Txt(a[1])).compare(Lower16(Txt(a[2])));
         a[0].i = r < 0 ? -1 : r > 0;
     }},
    {"function SameText(S1, S2: string): Boolean;", NATIVE { a[0].i = Lower16(Txt(a[1])) == Lower16(Txt(a[2])); }},
    {"function StringOfChar(Ch: Char; Count: Integer): string;",
     NATIVE {
         if (a[2].i > (1 << 24))
             c.Fail("string too long");
         SetTxt(c, a[0], std::u16string(size_t(std::max<int64_t>(a[2].i, 0)), char16_t(a[1].i)));
     }},
    // maths
    {"function Abs(X: Int64): Int64; overload;", NATIVE { a[0].i = a[1].i < 0 ? int64_t(0 - uint64_t(a[1].i)) : a[1].i; }},
    {"function Abs(X: Extended): Extended; overload;", NATIVE { a[0].d = std::fabs(a[1].d); }},
    {"function Sqr(X: Int64): Int64; overload;", NATIVE { a[0].i = int64_t(uint64_t(a[1].i) * uint64_t(a[1].i)); }},
    {"function Sqr(X: Extended): Extended; overload;", NATIVE { a[0].d = a[1].d * a[1].d; }},
    {"function Min(A, B: Int64): Int64; overload;", NATIVE { a[0].i = std::min(a[1].i, a[2].i); }},
    {"function Min(A, B: Extended): Extended; overload;", NATIVE { a[0].d = a[1].d < a[2].d ? a[1].d : a[2].d; }},
    {"function Max(A, B: Int64): Int64; overload;", NATIVE { a[0].i = std::max(a[1].i, a[2].i); }},
    {"function Max(A, B: Extended): Extended; overload;", NATIVE { a[0].d = a[1].d > a[2].d ? a[1].d : a[2].d; }},
    {"function Round(X: Extended): Int64;", NATIVE { a[0].i = ScriptRound(a[1].d); }},
    {"function Trunc(X: Extended): Int64;",
     NATIVE {
         double t = std::trunc(a[1].d);
         a[0].i = (t > -9.2e18 && t < 9.2e18) ? int64_t(t) : (t > 0 ? INT64_MAX : INT64_MIN);
     }},
    {"function Floor(X: Extended): Int64;", NATIVE { a[0].i = ScriptRound(std::floor(a[1].d)); }},
    {"function Ceil(X: Extended): Int64;", NATIVE { a[0].i = ScriptRound(std::ceil(a[1].d)); }},
    {"function Frac(X: Extended): Extended;", NATIVE { a[0].d = a[1].d - std::trunc(a[1].d); }},
    {"function Sqrt(X: Extended): Extended;", NATIVE { a[0].d = std::sqrt(a[1].d); }},
    {"function Sin(X: Extended): Extended;", NATIVE { a[0].d = std::sin(a[1].d); }},
    {"function Cos(X: Extended): Extended;", NATIVE { a[0].d = std::cos(a[1].d); }},
    {"function Tan(X: Extended): Extended;", NATIVE { a[0].d = std::tan(a[1].d); }},
    {"function ArcTan(X: Extended): Extended;", NATIVE { a[0].d = std::atan(a[1].d); }},
    {"function ArcTan2(Y, X: Extended): Extended;", NATIVE { a[0].d = std::atan2(a[1].d, a[2].d); }},
    {"function ArcSin(X: Extended): Extended;", NATIVE { a[0].d = std::asin(a[1].d); }},
    {"function ArcCos(X: Extended): Extended;", NATIVE { a[0].d = std::acos(a[1].d); }},
    {"function Exp(X: Extended): Extended;", NATIVE { a[0].d = std::exp(a[1].d); }},
    {"function Ln(X: Extended): Extended;", NATIVE { a[0].d = std::log(a[1].d); }},
    {"function Log10(X: Extended): Extended;", NATIVE { a[0].d = std::log10(a[1].d); }},
    {"function Power(Base, Exponent: Extended): Extended;", NATIVE { a[0].d = std::pow(a[1].d, a[2].d); }},
    {"function Pi: Extended;", NATIVE { a[0].d = M_PI; }},
    {"function Odd(X: Int64): Boolean;", NATIVE { a[0].i = (a[1].i & 1) != 0; }},
    {"function Sign(X: Extended): Integer;", NATIVE { a[0].i = a[1].d > 0 ? 1 : a[1].d < 0 ? -1 : 0; }},
    {"function Random(Range: Integer): Integer; overload;",
     NATIVE {
         a[0].i = a[1].i <= 0 ? 0 : int64_t(std::uniform_int_distribution<int64_t>(0, a[1].i - 1)(Rng()));
     }},
    {"function Random: Extended; overload;", NATIVE { a[0].d = std::uniform_real_distribution<double>(0, 1)(Rng()); }},
    {"procedure Randomize;", NATIVE { Rng().seed(std::random_device{}()); }},
    // dates: days since 1899-12-30, the time of day as the fraction
    {"function Now: TDateTime;", NATIVE { a[0].d = NowSerial(); }},
    {"function Date: TDateTime;", NATIVE { a[0].d = std::floor(NowSerial()); }},
    {"function Time: TDateTime;",
     NATIVE {
         double n = NowSerial();
         a[0].d = n - std::floor(n);
     }},
    {"function EncodeDate(Year, Month, Day: Integer): TDateTime;",
     NATIVE {
         if (a[2].i < 1 || a[2].i > 12 || a[3].i < 1 || a[3].i > 31 || a[1].i < 1 || a[1].i > 9999)
             c.Fail("invalid date");
         a[0].d = DateSerial(int(a[1].i), int(a[2].i), int(a[3].i));
     }},
    {"function EncodeTime(Hour, Min, Sec, MSec: Integer): TDateTime;",
     NATIVE {
         if (a[1].i < 0 || a[1].i > 23 || a[2].i < 0 || a[2].i > 59 || a[3].i < 0 || a[3].i > 59 || a[4].i < 0 ||
             a[4].i > 999)
             c.Fail("invalid time");
         a[0].d = (a[1].i * 3600000.0 + a[2].i * 60000.0 + a[3].i * 1000.0 + double(a[4].i)) / 86400000.0;
     }},
    {"procedure DecodeDate(DateTime: TDateTime; var Year, Month, Day: Word);",
     NATIVE {
         int y, m, d;
         SerialToDate(a[0].d, y, m, d);
         a[1].p->i = y;
         a[2].p->i = m;
         a[3].p->i = d;
     }},
    {"procedure DecodeTime(DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);",
     NATIVE {
         double f = a[0].d - std::floor(a[0].d);
         int64_t ms = ScriptRound(f * 86400000.0);
         a[1].p->i = ms / 3600000;
         a[2].p->i = ms / 60000 % 60;
         a[3].p->i = ms / 1000 % 60;
         a[4].p->i = ms % 1000;
     }},
    {"function DayOfWeek(DateTime: TDateTime): Integer;",
     NATIVE { a[0].i = (int64_t(std::floor(a[1].d)) - 1) % 7 + 1 + (int64_t(std::floor(a[1].d)) < 1 ? 7 : 0); }},
};

#undef NATIVE

} // namespace

// Converts the variant in a[1] to text in a[0]. This and the other variant helpers cast the object
// without checking its type, so the slot must hold a variant or nothing.
void ScriptVarToString(C& c, S* a) {
    auto* v = static_cast<TScriptVariant*>(a[1].o.get());
    // An unassigned variant has no object and converts to the empty string; the numeric
    // conversions below turn it into 0.
    if (!v) {
        a[0].o.reset();
        return;
    }
    switch (v->VarKind) {
    case TScriptVariant::vkString:
        SetTxt(c, a[0], v->S);
        break;
    case TScriptVariant::vkFloat:
        SetTxt(c, a[0], U(FloatText(v->D)));
        break;
    case TScriptVariant::vkBool:
        SetTxt(c, a[0], v->I ? u"True" : u"False");
        break;
    default:
        SetTxt(c, a[0], U(std::to_string(v->I)));
    }
}

void ScriptVarToFloat(C& c, S* a) {
    auto* v = static_cast<TScriptVariant*>(a[1].o.get());
    if (!v)
        a[0].d = 0;
    else if (v->VarKind == TScriptVariant::vkFloat)
        a[0].d = v->D;
    else if (v->VarKind == TScriptVariant::vkString) {
        // The text follows the same rules as StrToFloat, so surrounding spaces are accepted and an
        // empty string fails rather than giving 0.
        if (!ParseFloat(ScriptUtf16To8(v->S), a[0].d))
            c.Fail("could not convert variant to a number");
    } else
        a[0].d = double(v->I);
}

// A float variant is rounded half to even, so 2.5 gives 2, but a string must already be an
// integer: '2.5' fails here although the float 2.5 converts.
void ScriptVarToInt(C& c, S* a) {
    auto* v = static_cast<TScriptVariant*>(a[1].o.get());
    if (!v)
        a[0].i = 0;
    else if (v->VarKind == TScriptVariant::vkFloat)
        a[0].i = ScriptRound(v->D);
    else if (v->VarKind == TScriptVariant::vkString) {
        if (!ParseInt(ScriptUtf16To8(v->S), a[0].i))
            c.Fail("could not convert variant to an integer");
    } else
        a[0].i = v->I;
}

void ScriptVarEqual(C&, S* a) {
    auto* l = static_cast<TScriptVariant*>(a[1].o.get());
    auto* r = static_cast<TScriptVariant*>(a[2].o.get());
    // Two unassigned variants are equal; an unassigned one differs from every assigned one,
    // including 0 and the empty string.
    if (!l || !r) {
        a[0].i = !l && !r;
        return;
    }
    bool ls = l->VarKind == TScriptVariant::vkString, rs = r->VarKind == TScriptVariant::vkString;
    // One string operand is enough to make this a comparison of texts: the integer 1 equals '1',
    // and so does the float 1.0, which prints as 1, but neither equals '1.0'.
    if (ls || rs) {
        auto text = [](const TScriptVariant* v) {
            if (v->VarKind == TScriptVariant::vkString)
                return v->S;
            if (v->VarKind == TScriptVariant::vkFloat)
                return ScriptUtf8To16(FloatText(v->D));
            return ScriptUtf8To16(std::to_string(v->I));
        };
        a[0].i = text(l) == text(r);
        return;
    }
    // With no string involved both sides are compared as doubles, so the integer 2 equals the
    // float 2.0.
    double x = l->VarKind == TScriptVariant::vkFloat ? l->D : double(l->I);
    double y = r->VarKind == TScriptVariant::vkFloat ? r->D : double(r->I);
    a[0].i = x == y;
}

// Counts UTF-16 units, in line with the positions Copy and Pos use; a character outside the basic
// plane counts as two.
void ScriptStrLength(C&, S* a) { a[0].i = int64_t(ScriptSlotText(a[1]).size()); }

// Resizes the caller's string through the pointer in a[1]; a[0] is not used. A negative length is
// treated as 0, growth is filled with spaces, and the upper limit is 67108864 units.
void ScriptStrSetLength(C& c, S* a) {
    S& str = *a[1].p;
    int64_t n = std::max<int64_t>(a[2].i, 0);
    if (n > (1 << 26))
        c.Fail("string too long");
    // Works on a copy and stores it back through SetTxt, so the new size goes through the quota
    // check.
    std::u16string s = ScriptSlotText(str);
    s.resize(size_t(n), u' ');
    SetTxt(c, str, std::move(s));
}

// Registers every table entry under its own header; overloads such as the two forms of Abs are
// separate entries, so adding a routine takes no more than a new row in the table.
void ScriptDeclareBuiltins(TScriptCompiler& ACompiler) {
    for (const TBuiltin& b : kBuiltins)
        ACompiler.addGlobalFunc(b.Header, b.Fn);
}

} // namespace tarvo
