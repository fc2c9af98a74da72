/*
 * Text helpers for the whole program, working on UTF-8 held in std::string. Case changes and
 * searches fold ASCII letters only and go byte by byte, while work that counts or maps characters
 * converts to UTF-16 and back, usually after a shortcut for pure ASCII text. Malformed UTF-8 does
 * not stop a conversion: the decoder turns a bad byte into U+FFFD and moves on by one. Larger
 * operations are built from the small ones, so a change to the decoder, to the search or to the
 * comma-text splitter reaches many callers. Most functions return a new string and keep no state;
 * StringToPAnsiChar holds a buffer per thread.
 */
#include "core/base/uStringsUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/base/uBasicUtils.h"
#include "core/base/uMaths.h"

namespace tarvo {

const std::string_view RandomStringAlphabet = "0123456789abcdefghijklmnopqrtuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {

// The gate for the byte-wise shortcuts: with every byte below 0x80, bytes, code points and UTF-16
// units are the same in number and value. An empty text counts as ASCII.
bool IsASCII(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Independent of the locale. Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they
// pass unchanged and a text can be folded byte by byte without breaking a character.
char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length in bytes of the UTF-8 sequence that starts with lead byte c.
size_t SeqLen(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    // A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up starts no sequence. The 1
    // lets callers step over it.
    return 1;
}

// Byte length of the first code point of s (at least 1 for a non-empty text).
size_t FirstCharBytes(std::string_view s) {
    if (s.empty()) return 0;
    // Clamped so that a sequence cut off by the end of the text is not read past it.
    size_t n = std::min(SeqLen(static_cast<unsigned char>(s[0])), s.size());
    // A sequence broken early ends before the first byte that is no continuation: 0xE2 followed by
    // "a" gives 1, and "a" starts the next character.
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;
    return n;
}

// Steps back over at most three continuation bytes, as a sequence has at most four, then checks
// from the front that the bytes found form one sequence. "é" (C3 A9) gives 2; "a" followed by a
// stray A9 gives 1, so that the "a" is not taken along with it.
size_t LastCharBytes(std::string_view s) {
    if (s.empty()) return 0;
    size_t i = s.size() - 1;
    size_t back = 0;
    while (i > 0 && back < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    // Only a well-formed sequence is taken as one character.
    if (FirstCharBytes(s.substr(i)) == s.size() - i) return s.size() - i;
    return 1;
}

// Encodes without checking: surrogates and values above 0x10FFFF must be kept out by the caller,
// as UTF16ToUTF8 does by replacing lone surrogates.
void AppendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at s[i], advancing i; malformed input gives U+FFFD
// and consumes one byte.
char32_t DecodeUTF8(std::string_view s, size_t& i) {
    // The caller must ensure i < s.size(). Each call advances i by at least one, which is what
    // ends the callers' loops.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t n = SeqLen(c);
    char32_t cp;
    // The smallest value that needs a sequence of this length. Anything below it is an overlong
    // form: C0 80 decodes to 0, less than 0x80, and is refused.
    char32_t minimum;
    if (n == 2) {
        cp = c & 0x1F;
        minimum = 0x80;
    } else if (n == 3) {
        cp = c & 0x0F;
        minimum = 0x800;
    } else if (n == 4) {
        cp = c & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + n > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, values past the Unicode range and encoded surrogates. Just one byte
    // is consumed, so the continuation bytes left behind each give a U+FFFD of their own: C0 80
    // yields two.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += n;
    return cp;
}

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

// Applies f to every UTF-16 code unit (the program's notion of a character).
template <typename F> std::string MapUnits(const std::string& text, F f) {
    // A character above U+FFFF reaches f as two surrogate units, so an f that replaces them yields
    // two replacements. Malformed bytes come back as U+FFFD even where f changes nothing.
    std::u16string u = UTF8ToUTF16(text);
    for (auto& c : u)
        c = f(c);
    return UTF16ToUTF8(u);
}

// Takes a UTF-16 unit. The values 0x91 and 0x93 can match only on the non-ASCII path of
// ValidFileName, since its byte path sees nothing from 0x80 up.
bool InFileNameSet(char16_t c) {
    switch (c) {
    case 0x22:
    case 0x25:
    case 0x27:
    case 0x2A:
    case 0x2F:
    case 0x3A:
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x5C:
    case 0x60:
    case 0x7B:
    case 0x7C:
    case 0x7D:
    case 0x91:
    case 0x93:
        return true;
    default:
        return false;
    }
}

bool InNameTextSet(char c) {
    return c == ' ' || c == '-' || c == '.' || c == '/' || IsDigit(c) || c == ':' || c == ';' ||
           (c >= 'A' && c <= 'Z') || c == '\\' || c == '_' || (c >= 'a' && c <= 'z');
}

// Keeps what a reader of NUL-terminated strings would see; a std::string may carry bytes beyond an
// embedded NUL.
std::string CutAtNul(const std::string& s) {
    size_t p = s.find('\0');
    return p == std::string::npos ? s : s.substr(0, p);
}

bool IsIndexSuffixChar(char c) {
    return IsDigit(c) || c == '-' || c == '_' || c == ' ';
}

// On entry p is at the opening quote; on return it is just past the closing one, or at the NUL or
// end of text if the quote is never closed, in which case what was gathered is still returned. A
// doubled quote stands for one: "a""b" in quotes gives a"b.
std::string ExtractQuoted(std::string_view s, size_t& p) {
    std::string out;
    ++p; // opening quote
    while (p < s.size() && s[p] != '\0') {
        if (s[p] == '"') {
            if (p + 1 < s.size() && s[p + 1] == '"') {
                out += '"';
                p += 2;
                continue;
            }
            ++p;
            return out;
        }
        out += s[p++];
    }
    return out;
}

} // namespace

// --- UTF-8 <-> UTF-16 ----------------------------------------------------

std::u16string UTF8ToUTF16(std::string_view s) {
    std::u16string out;
    // Enough for any input: one to three bytes give at most one unit, four bytes give two, and a
    // malformed byte gives one.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp = DecodeUTF8(s, i);
        if (cp >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and
            // its lower ten, 0x200, give 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string UTF16ToUTF8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // The pair is tested first, so that the next branch catches only surrogates without a
        // partner. They become U+FFFD, since UTF-8 has no valid form for them.
        if (IsHighSurrogate(s[i]) && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUTF8(out, c);
    }
    return out;
}

// The strict check of one sequence at i, which must lie inside s: the length 1 to 4 if well
// formed, 0 if malformed or cut off. Unlike DecodeUTF8 it leaves it to the caller how to go on
// after a bad byte.
size_t UTF8SequenceLength(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    const size_t n = s.size();
    // Starting at 0xC2 leaves out C0 and C1, which could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return (i + 1 < n && (b(i + 1) & 0xC0) == 0x80) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (i + 2 >= n) return 0;
        const unsigned char c1 = b(i + 1);
        if ((c1 & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80) return 0;
        if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c == 0xED && c1 >= 0xA0) return 0; // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (i + 3 >= n) return 0;
        const unsigned char c1 = b(i + 1);
        if ((c1 & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80 || (b(i + 3) & 0xC0) != 0x80) return 0;
        // After F0, a second byte below 0x90 would encode a value under 0x10000 (overlong); after
        // F4, one from 0x90 up would pass 0x10FFFF.
        if (c == 0xF0 && c1 < 0x90) return 0;
        if (c == 0xF4 && c1 >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Equals UTF8ToUTF16(s).size() without building the string: both walk with the same decoder, so
// malformed bytes count one each here too.
int32_t UTF16Length(std::string_view s) {
    if (IsASCII(s)) return static_cast<int32_t>(s.size());
    int32_t n = 0;
    size_t i = 0;
    while (i < s.size())
        n += DecodeUTF8(s, i) >= 0x10000 ? 2 : 1;
    return n;
}

// --- Case and search helpers ---------------------------------------------

std::string UpperCaseASCII(std::string s) {
    for (auto& c : s)
        c = UpperChar(c);
    return s;
}

std::string LowerCaseASCII(std::string s) {
    for (auto& c : s)
        c = LowerChar(c);
    return s;
}

bool SameTextASCII(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true; // the same case, as names mostly are
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    return true;
}

// Returns a byte offset, or npos. Case is ignored for ASCII letters only; "é" and "É" differ. An
// empty sub is found at from itself as long as that lies within the text or at its end.
size_t FindTextASCII(std::string_view text, std::string_view sub, size_t from) {
    if (sub.empty()) return from <= text.size() ? from : std::string::npos;
    if (text.size() < sub.size()) return std::string::npos;
    for (size_t i = from; i + sub.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < sub.size() && UpperChar(text[i + k]) == UpperChar(sub[k]))
            ++k;
        if (k == sub.size()) return i;
    }
    return std::string::npos;
}

// Cuts spaces and every control character, NUL and tab included, from both ends. The unsigned
// casts matter: where char is signed, bytes of accented letters would compare as negative and be
// trimmed as controls.
std::string TrimControls(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < '!')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < '!')
        --e;
    return std::string(s.substr(b, e - b));
}

// --- Replacement and deletion ---------------------------------------------

std::string ReplaceAllText(const std::string& text, const std::string& oldText, const std::string& newText) {
    if (oldText.empty()) return text;
    std::string out;
    size_t pos = 0;
    for (;;) {
        // The search ignores ASCII case, and goes on after the replaced piece in the source text.
        // Inserted text is never searched again, so replacing "a" by "aa" ends.
        size_t hit = FindTextASCII(text, oldText, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += newText;
        pos = hit + oldText.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string ReplaceTextIfFound(const std::string& text, const std::string& oldText,
                               const std::string& newText) {
    // This test respects case while the replacement behind it does not: "/N" alone leaves the text
    // as it is, but once a "/n" is present both are replaced.
    if (oldText.empty() || text.find(oldText) == std::string::npos) return text;
    return ReplaceAllText(text, oldText, newText);
}

std::string DeleteAllOccurrences(const std::string& sub, const std::string& text) {
    if (sub.empty()) return text;
    std::string s = text;
    // Searches from the start after each cut, so that occurrences formed by the joining ends go
    // too: deleting "ab" from "aabb" leaves nothing.
    for (size_t p = s.find(sub); p != std::string::npos; p = s.find(sub))
        s.erase(p, sub.size());
    return s;
}

std::string RemoveSpaces(const std::string& text) {
    std::string s = text;
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

std::string RemoveFirstChar(const std::string& text) {
    return text.substr(FirstCharBytes(text));
}

std::string RemoveLastChar(const std::string& text) {
    return text.substr(0, text.size() - LastCharBytes(text));
}

std::string RemoveAfterLastChar(const std::string& text, char ch) {
    if (text.size() < 2) return text;
    // The search starts at the last character but one, so a ch that ends the text is passed over:
    // "a/b/" cut at "/" gives "a". The ch found is dropped as well. A text whose only match is its
    // first character stays whole rather than becoming empty.
    size_t p = text.find_last_of(ch, text.size() - 2);
    if (p == std::string::npos || p == 0) return text;
    return text.substr(0, p);
}

std::string TextBetween(const std::string& text, const std::string& startMark, const std::string& endMark) {
    size_t a = text.find(startMark);
    if (a == std::string::npos) return {};
    // The end mark is looked for after the start mark, so both may be the same text. If either is
    // missing the result is empty, the same as for two marks side by side.
    a += startMark.size();
    size_t b = text.find(endMark, a);
    if (b == std::string::npos) return {};
    return text.substr(a, b - a);
}

std::string RemoveLineBreaks(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r') s += c;
    return s;
}

std::string LineBreaksToSpaces(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    // CR LF becomes one space, not two, because the CR is dropped and only the LF counts. A CR on
    // its own vanishes.
    for (char c : text)
        if (c == '\n')
            s += ' ';
        else if (c != '\r')
            s += c;
    return s;
}

// --- Line-break markers ------------------------------------------------------

std::string LineBreakMarkersToLF(const std::string& text) {
    // The markers followed by a space must go first, so that the space is swallowed: "a/n b" gives
    // two lines, "a" and "b". Replacing the bare marker first would leave the second line starting
    // with a space.
    std::string s = ReplaceTextIfFound(text, "\\n ", "\n");
    s = ReplaceTextIfFound(s, "/n ", "\n");
    s = ReplaceTextIfFound(s, "\\n", "\n");
    return ReplaceTextIfFound(s, "/n", "\n");
}

void MarkersToIndentedLines(std::string& text) {
    // The longer markers first here too, otherwise the space after a marker would add to the
    // indent. A marker with a space gives an indent of two, a bare one an indent of three.
    text = ReplaceTextIfFound(text, "\\n ", "\n  ");
    text = ReplaceTextIfFound(text, "/n ", "\n  ");
    text = ReplaceTextIfFound(text, "\\n", "\n   ");
    text = ReplaceTextIfFound(text, "/n", "\n   ");
}

// A text that already carries markers is taken as wrapped and returned as is. The width is counted
// in UTF-16 units, and a line breaks only at a space, so a long word stays whole.
std::string WrapTextWithMarkers(const std::string& text, int32_t width) {
    if (text.find("/n") != std::string::npos || text.find("\\n") != std::string::npos) return text;
    std::u16string u = UTF8ToUTF16(text);
    int32_t c = 0;
    // Positions are 1-based in the walk; the last character is never examined.
    for (size_t i = 1; i < u.size(); ++i) {
        char16_t ch = u[i - 1];
        if (ch == u'\r' || ch == u'\n') c = 0;
        if (c > width && ch == u' ') {
            // The marker goes in front of the space, which stays: with width 5, "abcdef gh"
            // becomes "abcdef/n gh". LineBreakMarkersToLF later removes marker and space together.
            u.insert(i - 1, u"/n");
            c = 0;
        }
        ++c;
    }
    return ReplaceTextIfFound(UTF16ToUTF8(u), "\n", "/n");
}

// --- Cleaning names ------------------------------------------------------------

std::string ValidFileName(const std::string& text, char ch) {
    if (IsASCII(text)) {
        std::string s = text;
        for (auto& c : s)
            if (InFileNameSet(static_cast<unsigned char>(c))) c = ch;
        return s;
    }
    // Replaces unit for unit, so the length in UTF-16 units stays the same. Bytes cannot be tested
    // here, as 0x91 and 0x93 also occur as continuation bytes inside other characters.
    return MapUnits(text, [ch](char16_t c) { return InFileNameSet(c) ? static_cast<char16_t>(ch) : c; });
}

std::string UpperValidFileName(const std::string& text, char ch) {
    return ValidFileName(UpperCaseASCII(text), ch);
}

bool IsValidNameText(const std::string& text) {
    // Needed because all_of is true for an empty range.
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), InNameTextSet);
}

std::string NameToIdentifier(const std::string& name) {
    // Trimming comes before the mapping, which would turn outer blanks into dashes that
    // TrimControls does not remove. "Bass é2" gives "BASS--2": the space and the "é" become a dash
    // each.
    std::string s = TrimControls(UpperCaseASCII(CutAtNul(name)));
    return MapUnits(s, [](char16_t c) {
        bool keep = c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
        return keep ? c : u'-';
    });
}

std::string StripLetters(const std::string& text) {
    std::string s = CutAtNul(text);
    // Letters become spaces instead of being removed, so numbers on either side of a letter stay
    // apart: "Osc 12b3x" gives "12 3".
    for (auto& c : s)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) c = ' ';
    return TrimControls(s);
}

// Takes off digits, dashes, underscores and spaces in any mix: "Pad-2 _3" gives "Pad". A name made
// of these alone becomes empty.
std::string RemoveTrailingIndex(const std::string& text) {
    std::string s = text;
    while (!s.empty() && IsIndexSuffixChar(s.back()))
        s.pop_back();
    return TrimControls(s);
}

std::string RemoveLeadingIndex(const std::string& text) {
    size_t b = 0;
    while (b < text.size() && IsIndexSuffixChar(text[b]))
        ++b;
    return TrimControls(std::string_view(text).substr(b));
}

// Returns 0 for a text with no digits at its end as well as for a number too large for 32 bits, so
// a caller cannot tell these from a real 0. A minus sign is not read: "a-5" gives 5.
int32_t GetTrailingNumber(const std::string& text) {
    size_t b = text.size();
    while (b > 0 && IsDigit(text[b - 1]))
        --b;
    if (b == text.size()) return 0;
    int64_t v = 0;
    for (size_t i = b; i < text.size(); ++i) {
        v = v * 10 + (text[i] - '0');
        // Tested after every digit, so v stays near ten times the 32-bit limit at most and cannot
        // overflow 64 bits however many digits follow.
        if (v > std::numeric_limits<int32_t>::max()) return 0;
    }
    return static_cast<int32_t>(v);
}

std::string UpperNoAccents(const std::string& text) {
    if (IsASCII(text)) return UpperCaseASCII(text);
    // Maps both cases of an accented letter to one plain capital, so that "é", "É" and "e" all
    // give "E". The ligatures and the c with cedilla are only raised to upper case, and what is
    // not listed passes unchanged.
    return MapUnits(text, [](char16_t c) -> char16_t {
        if (c >= u'a' && c <= u'z') return c - 32;
        if ((c >= 0xC0 && c <= 0xC5) || (c >= 0xE0 && c <= 0xE5)) return u'A';
        if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) return u'E';
        if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) return u'I';
        if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8 || (c >= 0xF2 && c <= 0xF6) || c == 0xF8) return u'O';
        if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) return u'U';
        if (c == 0xDD || c == 0xFD || c == 0xFF || c == 0x178) return u'Y';
        if (c == 0xD1 || c == 0xF1) return u'N';
        if (c == 0xD0 || c == 0xF0) return u'D';
        if (c == 0xDE || c == 0xFE) return u'P';
        if (c == 0x160 || c == 0x161) return u'S';
        if (c == 0x17D || c == 0x17E) return u'Z';
        if (c == 0xE6) return 0xC6;
        if (c == 0xE7) return 0xC7;
        if (c == 0x153) return 0x152;
        return c;
    });
}

// Joins a letter and the separate accent behind it into one character, for the pairs in the table
// only. Other pairs are left as two characters.
std::string FoldDecomposedAccents(const std::string& text) {
    if (IsASCII(text)) return text;
    struct Fold {
        char16_t base, mark, result;
    };
    // U+02FF after a vowel is taken as the diaeresis of that vowel.
    static constexpr Fold folds[] = {
        {u'e', 0x0301, 0xE9}, {u'a', 0x0300, 0xE0}, {u'e', 0x0300, 0xE8}, {u'u', 0x0300, 0xF9},
        {u'a', 0x02C6, 0xE2}, {u'e', 0x02C6, 0xEA}, {u'i', 0x02C6, 0xEE}, {u'o', 0x02C6, 0xF4},
        {u'u', 0x02C6, 0xFB}, {u'a', 0x02FF, 0xE4}, {u'e', 0x02FF, 0xEB}, {u'i', 0x02FF, 0xEF},
        {u'o', 0x02FF, 0xF6}, {u'u', 0x02FF, 0xFC}, {u'c', 0x0327, 0xE7},
    };
    std::u16string u = UTF8ToUTF16(text);
    // One pass over the text per pair. The passes do not disturb each other: a result is never an
    // ASCII letter, so it cannot be the base of a later pair.
    for (const Fold& f : folds) {
        std::u16string out;
        out.reserve(u.size());
        for (size_t i = 0; i < u.size(); ++i) {
            char16_t c = u[i];
            // Only used for the comparison. The result comes from the table and is lower case,
            // whatever the case of the base.
            char16_t lower = (c >= u'A' && c <= u'Z') ? c + 32 : c;
            if (lower == f.base && i + 1 < u.size() && u[i + 1] == f.mark) {
                out += f.result;
                ++i;
            } else {
                out += c;
            }
        }
        u.swap(out);
    }
    return UTF16ToUTF8(u);
}

// --- Filling, cutting and small conversions ---------------------------------

int32_t CountLeadingSpaces(const std::string& text) {
    size_t n = text.find_first_not_of(' ');
    return static_cast<int32_t>(n == std::string::npos ? text.size() : n);
}

// Here n counts the UTF-16 units kept, with the dots added on top: "abcdef" with n = 4 gives
// "abcd...", seven characters.
std::string TruncateWithEllipsis(const std::string& text, int32_t n) {
    if (n < 0) n = 0;
    if (IsASCII(text)) return static_cast<int32_t>(text.size()) <= n ? text : text.substr(0, n) + "...";
    std::u16string u = UTF8ToUTF16(text);
    if (static_cast<int32_t>(u.size()) <= n) return text;
    size_t cut = static_cast<size_t>(n);
    // Never leave half of a surrogate pair behind.
    if (cut > 0 && IsHighSurrogate(u[cut - 1])) --cut;
    return UTF16ToUTF8(u.substr(0, cut)) + "...";
}

std::string BoolToYesNo(bool flag) {
    return flag ? "yes" : "no";
}

std::string UpperCaseIf(const std::string& text, bool flag) {
    return flag ? UpperCaseASCII(text) : text;
}

std::string StringOfSpaces(int32_t n) {
    return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string();
}

// The character is encoded once and its bytes repeated, so n counts characters, not bytes. Zero or
// a negative n gives an empty text.
std::string StringOfCharN(char32_t ch, int32_t n) {
    std::string one;
    AppendUTF8(one, ch);
    std::string s;
    for (int32_t i = 0; i < n; ++i)
        s += one;
    return s;
}

std::string RandomString(int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i)
        s += RandomStringAlphabet[static_cast<size_t>(
            Random(static_cast<int32_t>(RandomStringAlphabet.size())))];
    return s;
}

std::string IntRangeToCommaText(int32_t a, int32_t b) {
    std::string s;
    // The counter is 64 bits wide so that the loop ends when b is the largest 32-bit value. With a
    // > b the result is empty.
    for (int64_t i = a; i <= b; ++i) {
        if (!s.empty()) s += ',';
        s += std::to_string(i);
    }
    return s;
}

std::string BytesToHexDump(const uint8_t* bytes, int32_t n) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        // No leading zero for values below 16, and a space after every byte, the last included: 05
        // and AB give "5 AB ".
        if (b >= 16) s += digits[b >> 4];
        s += digits[b & 15];
        s += ' ';
    }
    return s;
}

std::string TruncateTextToWidth(const std::string& text, const TTextWidthFunc& width, double maxWidth) {
    if (text.empty()) return {};
    try {
        size_t next = FirstCharBytes(text);
        std::string gathered = text.substr(0, next);
        // The width is measured before each addition, so the result may pass maxWidth by its last
        // character: at 10 per character and a limit of 25, "abcdef" gives "abc". The first
        // character is kept however wide it is.
        while (next < text.size() && width(gathered) < maxWidth) {
            size_t len = FirstCharBytes(std::string_view(text).substr(next));
            char c = text[next];
            if (c != '\r' && c != '\n') gathered.append(text, next, len);
            next += len;
        }
        return gathered;
    } catch (...) {
        // If the width function throws, the text is returned uncut rather than passing the
        // exception on.
        return text;
    }
}

// Drops folders from the left until the path fits. "C:/one/two/x.wav" goes through
// "C:/.../two/x.wav", "C:/.../x.wav" and ".../x.wav" to "x.wav". The file name itself is never
// cut, so the result can still be wider than maxWidth.
std::string ShortenPathToWidth(const std::string& path, const TTextWidthFunc& width, double maxWidth) {
    std::string result = path;
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name;
    if (slash != std::string::npos)
        name = path.substr(slash + 1);
    else {
        size_t bs = path.find_last_of('\\');
        name = bs == std::string::npos ? path : path.substr(bs + 1);
    }
    std::string drive;
    if (folder.size() >= 2 && folder[1] == ':') {
        drive = folder.substr(0, 2);
        // With the drive taken off, the folder part starts at its slash, which cutFirstFolder
        // takes off and puts back.
        folder.erase(0, 2);
    }
    auto cutFirstFolder = [](std::string& f) {
        if (f == "/") {
            f.clear();
            return;
        }
        bool lead = !f.empty() && f[0] == '/';
        if (lead) f.erase(0, 1);
        // Drops the ".../" left by the round before, so that the next real folder is the one
        // removed and the dots do not pile up.
        if (!f.empty() && f[0] == '.') f.erase(0, std::min<size_t>(4, f.size()));
        size_t p = f.find('/');
        if (p != std::string::npos)
            f = ".../" + f.substr(p + 1);
        else
            f.clear();
        if (lead) f = "/" + f;
    };
    try {
        while (!folder.empty() || !drive.empty()) {
            if (width(result) <= maxWidth) break;
            // When only the dots are left between drive and name, the drive goes next, together
            // with the slash in front of the dots.
            if (folder == "/.../") {
                drive.clear();
                folder = ".../";
            } else if (!folder.empty()) {
                cutFirstFolder(folder);
            } else {
                drive.clear();
            }
            result = drive + folder + name;
        }
    } catch (...) {
        return path;
    }
    return result;
}

// --- Comma texts ----------------------------------------------------------------

std::vector<std::string> SplitCommaText(const std::string& text, bool strict) {
    std::vector<std::string> items;
    std::string_view s(text);
    size_t p = 0;
    // Reads as 0 past the end, so the loops need no bounds tests; an embedded NUL therefore ends
    // the list as the end of the text does.
    auto at = [&](size_t i) -> unsigned char { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
    auto skipBlanks = [&] {
        if (!strict)
            while (at(p) >= 1 && at(p) <= ' ')
                ++p;
    };
    skipBlanks();
    while (at(p) != 0) {
        if (at(p) == '"') {
            items.push_back(ExtractQuoted(s, p));
        } else {
            size_t start = p;
            // When strict, only commas separate and blanks belong to the items; otherwise blanks
            // separate too, and "a b,c" gives three items.
            while (at(p) != 0 && (strict || at(p) > ' ') && at(p) != ',')
                ++p;
            items.emplace_back(s.substr(start, p - start));
        }
        skipBlanks();
        if (at(p) == ',') {
            // A comma at the very end stands for one more, empty item, which the outer loop would
            // miss because it stops at the end of the text: "a," gives "a" and "".
            if (at(p + 1) == 0) items.emplace_back();
            do {
                ++p;
            } while (!strict && at(p) >= 1 && at(p) <= ' ');
        }
    }
    return items;
}

// The counterpart of SplitCommaText; use the same strict value for both, as it decides whether a
// blank needs quotes.
std::string JoinCommaText(const std::vector<std::string>& items, bool strict) {
    // A list of one empty item needs the quotes, since an empty text splits into no items at all.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& it = items[i];
        bool quote = false;
        for (unsigned char c : it) {
            if (c == 0) break;
            if (c == '"' || c == ',' || (!strict && c <= ' ')) {
                quote = true;
                break;
            }
        }
        if (i) out += ',';
        if (quote) {
            out += '"';
            for (char c : it) {
                // An inner quote is doubled, which ExtractQuoted turns back into one.
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += it;
        }
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < text.size()) {
        size_t start = p;
        while (p < text.size() && text[p] != '\n' && text[p] != '\r')
            ++p;
        lines.push_back(text.substr(start, p - start));
        // CR is tested before LF, so CR LF counts as one break, as does either alone. A break at
        // the end of the text adds no empty line, while one in the middle does: "a", LF, LF, "b"
        // gives three lines.
        if (p < text.size() && text[p] == '\r') ++p;
        if (p < text.size() && text[p] == '\n') ++p;
    }
    return lines;
}

std::string CommaTextToLines(const std::string& text) {
    std::vector<std::string> items = SplitCommaText(text, true);
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += '\n';
        out += items[i];
    }
    return out;
}

std::string LinesToCommaText(const std::string& text) {
    return JoinCommaText(SplitLines(text), true);
}

void SortCommaText(std::string& text) {
    std::vector<std::string> items = SplitCommaText(text, false);
    // Items that differ only in ASCII case keep their order: "b,A,a" becomes "A,a,b". The list is
    // rewritten by the non-strict rules, so items parted by blanks come back parted by commas.
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        return LowerCaseASCII(a) < LowerCaseASCII(b);
    });
    text = JoinCommaText(items, false);
}

// --- 8-bit strings -------------------------------------------------------------

std::string StringToUTF8(const std::string& text) {
    return text;
}

std::string PAnsiCharToString(const char* p) {
    return p ? std::string(p) : std::string();
}

const char* StringToPAnsiChar(const std::string& text) {
    // One buffer per thread: the pointer holds until the next call on the same thread, so two
    // results cannot be used side by side.
    thread_local std::string buffer;
    buffer = text;
    return buffer.c_str();
}

void StrToBuffer(const std::string& text8, char* buffer, int32_t n) {
    if (!buffer) return;
    // Here n does not count the closing NUL, so the buffer needs room for n + 1 bytes. The cut is
    // made by bytes and may fall inside a UTF-8 character.
    size_t count = n > 0 ? std::min(text8.size(), static_cast<size_t>(n)) : 0;
    std::memcpy(buffer, text8.data(), count);
    buffer[count] = '\0';
}

// --- Short strings ------------------------------------------------------------

bool ShortStartsWith(const S255& prefix, const S255& s) {
    return prefix.Len <= s.Len && std::memcmp(prefix.Chars, s.Chars, prefix.Len) == 0;
}

bool ShortEndsWith(const S255& suffix, const S255& s) {
    // The length test comes first, so that the offset into s cannot be negative. An empty suffix
    // matches everything.
    return suffix.Len <= s.Len && std::memcmp(suffix.Chars, s.Chars + (s.Len - suffix.Len), suffix.Len) == 0;
}

bool ShortEquals(const S255& a, const S255& b) {
    return a.Len == b.Len && std::memcmp(a.Chars, b.Chars, a.Len) == 0;
}

void ShortRemoveTrailingSlash(S255& s) {
    if (s.Len > 0 && s.Chars[s.Len - 1] == '/') --s.Len;
}

void ShortZerosToSpaces(S255& s) {
    for (uint8_t i = 0; i < s.Len; ++i)
        if (s.Chars[i] == '\0') s.Chars[i] = ' ';
}

std::string ShortToStringNoZeros(const S255& s) {
    // Works on a copy, as ShortZerosToSpaces changes its argument.
    S255 c = s;
    ShortZerosToSpaces(c);
    return c.Str();
}

// --- Tokenizer -----------------------------------------------------------------

std::string GetNextToken(const std::string& text, std::string& rest, bool joinDecimals, bool upperCase) {
    if (text.empty()) {
        rest.clear();
        return {};
    }
    size_t b = 0;
    while (b < text.size() && static_cast<unsigned char>(text[b]) < '!')
        ++b;
    // A copy, and text is not read after it, so the caller may pass the same string as text and
    // rest to walk through a line.
    std::string work = text.substr(b);

    size_t blank = work.find(' ');
    for (char q : {'"', '\''}) {
        size_t quote = work.find(q);
        // A quote counts only if it comes before the first space; otherwise the plain word in
        // front of it is the next token.
        if (quote == std::string::npos || (blank != std::string::npos && quote > blank)) continue;
        // The first character goes whatever it is: a word with a quote inside
        // yields what lies between its first character and that quote.
        std::string after = work.substr(FirstCharBytes(work));
        size_t close = after.find(q);
        if (close != std::string::npos) {
            std::string token = after.substr(0, close);
            // Whatever follows the closing quote is left for the next call, which skips the
            // leading blanks. A closed quoted token keeps its case even when upperCase is set.
            rest = after.substr(close + 1);
            return token;
        }
        rest.clear();
        return UpperCaseIf(after, upperCase);
    }

    if (blank == std::string::npos) {
        rest.clear();
        return UpperCaseIf(work, upperCase);
    }
    std::string raw = work.substr(0, blank);
    std::string after = work.substr(blank);
    // Puts a number written with spaces round its point together again: "3 . 5 x" gives "3.5" and
    // leaves " x". The look-ahead uses its own rest2 and rest3, so if no point and integer follow,
    // rest still starts right behind the first word.
    if (joinDecimals && IsIntegerText(raw)) {
        std::string rest2, rest3;
        std::string t2 = GetNextToken(after, rest2, joinDecimals, upperCase);
        if (t2 == ".") {
            std::string t3 = GetNextToken(rest2, rest3, joinDecimals, upperCase);
            if (IsIntegerText(t3)) {
                rest = rest3;
                return UpperCaseIf(raw + "." + t3, upperCase);
            }
        }
    }
    rest = after;
    return UpperCaseIf(raw, upperCase);
}

// ---- number formats read from files ----

bool IsOneNumberFormat(const std::string& AFormat) {
    int conversions = 0;
    for (size_t i = 0; i < AFormat.size(); ++i) {
        if (AFormat[i] != '%') continue;
        if (i + 1 < AFormat.size() && AFormat[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        // The test for 0 is needed because strchr also finds the terminating NUL of its set.
        while (j < AFormat.size() && AFormat[j] != 0 && std::strchr("-+ #0", AFormat[j]))
            ++j;
        while (j < AFormat.size() && IsDigit(AFormat[j]))
            ++j;
        if (j < AFormat.size() && AFormat[j] == '.')
            for (++j; j < AFormat.size() && IsDigit(AFormat[j]);)
                ++j;
        // Only conversions that take a double pass, since FormatOneNumber supplies just that one
        // argument: "%+.2f dB" is accepted, while "%d", "%s", "%*f" and "%lf" are refused.
        if (j >= AFormat.size() || AFormat[j] == 0 || !std::strchr("fFeEgG", AFormat[j])) return false;
        ++conversions;
        i = j;
    }
    // A text without a conversion is refused too: "100%%" holds only an escaped percent sign.
    return conversions == 1;
}

std::string FormatOneNumber(const std::string& AFormat, double AValue, const char* AFallback) {
    char buf[512];
    // AFallback is used unchecked, so the caller must pass a format that fits one double. Output
    // beyond 511 characters is cut off.
    std::snprintf(buf, sizeof buf, IsOneNumberFormat(AFormat) ? AFormat.c_str() : AFallback, AValue);
    return buf;
}

} // namespace tarvo
