/*
 * Both entry points give Walk the format, the kind of argument and a callback. Walk copies literal
 * text, has ParseDirective read the directive, asks the callback for the bare number and pads it
 * to the width. IntText and FloatText use C formats of their own and take only checked numbers
 * from the parsed directive. The result grows in a local string that moves to Out at the very end,
 * which is why a failure halfway leaves Out as it was.
 */
#include "core/base/uFormatNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/base/uBasicUtils.h"

namespace tarvo {

namespace {

struct TDirective {
    bool Left = false;
    // -1 means not given, here and in Prec. It differs from an explicit 0: "%.0f" shows no
    // decimals, "%f" shows two.
    int32_t Width = -1;
    int32_t Prec = -1;
    char Type = 0; // lower case
};

// Reads "[-][width][.prec]type" at Fmt[i] (just after '%'); i ends after the type.
bool ParseDirective(const std::string& Fmt, size_t& i, TDirective& d) {
    // The bound is tested after each digit, so v never passes 2559 and can't overflow however long
    // the digits run on: 256 already fails at its third digit.
    auto digits = [&](int32_t& v) {
        if (i >= Fmt.size() || Fmt[i] < '0' || Fmt[i] > '9') return true; // none: keeps -1
        v = 0;
        while (i < Fmt.size() && Fmt[i] >= '0' && Fmt[i] <= '9') {
            v = v * 10 + (Fmt[i] - '0');
            if (v > FormatNumberMaxWidth) return false;
            ++i;
        }
        return true;
    };
    if (i < Fmt.size() && Fmt[i] == '-') {
        d.Left = true;
        ++i;
    }
    if (!digits(d.Width)) return false;
    if (i < Fmt.size() && Fmt[i] == '.') {
        ++i;
        // A point without digits counts as precision 0, so "%.f" writes no decimals.
        d.Prec = 0;
        if (!digits(d.Prec)) return false;
    }
    if (i >= Fmt.size()) return false;
    char t = Fmt[i++];
    if (t >= 'A' && t <= 'Z') t = static_cast<char>(t - 'A' + 'a');
    d.Type = t;
    return true;
}

bool IsIntType(char t) {
    return t == 'd' || t == 'u' || t == 'x';
}
bool IsFloatType(char t) {
    return t == 'e' || t == 'f' || t == 'g' || t == 'n' || t == 'm';
}

std::string IntText(const TDirective& d, int64_t v) {
    char buf[32];
    bool neg = false;
    if (d.Type == 'd') {
        neg = v < 0;
        // Negating as unsigned gives the right magnitude even for the smallest int64_t, which has
        // no positive counterpart in that type.
        const uint64_t mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(mag));
    } else if (d.Type == 'u') {
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(static_cast<uint64_t>(v)));
    } else {
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(static_cast<uint64_t>(v)));
    }
    std::string s = buf;
    // Zeros go in before the sign, so the precision counts digits alone: -5 with "%.3d" gives
    // -005.
    if (d.Prec > static_cast<int32_t>(s.size())) s.insert(0, static_cast<size_t>(d.Prec) - s.size(), '0');
    if (neg) s.insert(0, 1, '-');
    return s;
}

std::string WithSeparator(std::string s, char Dec) {
    for (char& c : s)
        if (c == '.') c = Dec;
    return s;
}

// Fixed form with Prec decimals; thousands separators when Group.
std::string FixedText(double v, int32_t Prec, bool Group, char Dec) {
    // Whole digits of a double stay below 310; the precision is bounded.
    std::string buf(static_cast<size_t>(Prec) + 340, '\0');
    const int n = std::snprintf(buf.data(), buf.size(), "%.*f", Prec, v);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    buf = WithSeparator(buf, Dec);
    if (Group) {
        const size_t start = (!buf.empty() && buf[0] == '-') ? 1 : 0;
        size_t end = buf.find(Dec);
        if (end == std::string::npos) end = buf.size();
        const char sep = Dec == ',' ? '.' : ',';
        // Works leftwards from the end of the whole digits, so an insertion never shifts a
        // position still to come. For 1234567.89, k is 7 and then 4, which puts separators at 4
        // and 1: 1,234,567.89. The sign is not a digit: for -123, k is 4 and start + 3 is 4, so
        // nothing is inserted.
        for (size_t k = end; k > start + 3; k -= 3)
            buf.insert(k - 3, 1, sep);
    }
    return buf;
}

std::string FloatText(const TDirective& d, double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    const char dec = FormatDecimalSeparator();
    char buf[64];
    switch (d.Type) {
    case 'e': {
        // One digit stands before the point, hence digits - 1 below. The limit of 18 keeps the
        // text well inside buf.
        const int32_t digits = d.Prec < 1 ? 15 : std::min(d.Prec, 18);
        std::snprintf(buf, sizeof buf, "%.*E", digits - 1, v);
        std::string s = buf;
        // At least three exponent digits.
        const size_t e = s.find('E');
        // e + 2 is the first exponent digit, after the E and its sign: 1.5E+05 has two and becomes
        // 1.5E+005.
        if (e != std::string::npos && s.size() - (e + 2) < 3) s.insert(e + 2, 3 - (s.size() - (e + 2)), '0');
        return WithSeparator(s, dec);
    }
    case 'g': {
        const int32_t digits = d.Prec < 1 ? 15 : std::min(d.Prec, 18);
        std::snprintf(buf, sizeof buf, "%.*G", digits, v);
        return WithSeparator(buf, dec);
    }
    case 'f':
        return FixedText(v, d.Prec < 0 ? 2 : d.Prec, false, dec);
    default: // n, m
        return FixedText(v, d.Prec < 0 ? 2 : d.Prec, true, dec);
    }
}

// Walks the format; Arg writes the one directive's text. False on any fault.
template <class F> bool Walk(const std::string& Fmt, bool IntArg, F Arg, std::string& Out) {
    std::string r;
    bool used = false;
    for (size_t i = 0; i < Fmt.size();) {
        const char c = Fmt[i++];
        if (c != '%') {
            r += c;
            continue;
        }
        if (i < Fmt.size() && Fmt[i] == '%') {
            r += '%';
            ++i;
            continue;
        }
        TDirective d;
        if (used || !ParseDirective(Fmt, i, d)) return false;
        // An unknown type letter belongs to neither set, so it also fails here; ParseDirective
        // accepts any character as a type.
        if (IntArg ? !IsIntType(d.Type) : !IsFloatType(d.Type)) return false;
        used = true;
        std::string s = Arg(d);
        // The width covers the finished text, sign and separators included, and never cuts it: -42
        // with "%6d" gets three blanks, with "%2d" none.
        if (d.Width > static_cast<int32_t>(s.size())) {
            const size_t pad = static_cast<size_t>(d.Width) - s.size();
            if (d.Left)
                s.append(pad, ' ');
            else
                s.insert(0, pad, ' ');
        }
        r += s;
    }
    Out = std::move(r);
    return true;
}

} // namespace

bool FormatNumberInt(const std::string& Fmt, int64_t Value, std::string& Out) {
    return Walk(Fmt, true, [&](const TDirective& d) { return IntText(d, Value); }, Out);
}

bool FormatNumberFloat(const std::string& Fmt, double Value, std::string& Out) {
    return Walk(Fmt, false, [&](const TDirective& d) { return FloatText(d, Value); }, Out);
}

} // namespace tarvo
