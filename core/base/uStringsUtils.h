#pragma once
// Text routines shared by the whole program. Texts are UTF-8 std::string;
// where a routine counts characters (widths, cuts, wrapping, cleaning) it counts
// UTF-16 code units, as the positions shown to the user do. Upper-casing changes
// the ASCII letters a to z only; comparisons are case-sensitive unless said.
// Every routine is re-entrant and may be called from any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// A short text with a length byte and room for N characters (bytes of UTF-8),
// laid out as in the records that cross to other computers and libraries.
template <size_t N> struct TShortString {
    uint8_t Len = 0;
    char Chars[N] = {};

    TShortString() = default;
    TShortString(std::string_view s) { Assign(s); }
    // Longer texts are cut to N bytes.
    void Assign(std::string_view s) {
        Len = static_cast<uint8_t>(s.size() < N ? s.size() : N);
        std::memcpy(Chars, s.data(), Len);
    }
    std::string Str() const { return std::string(Chars, Len); }
};
static_assert(sizeof(TShortString<255>) == 256);

using S255 = TShortString<255>;
using S31 = TShortString<31>;
using S4 = TShortString<4>;
using S1 = TShortString<1>;

// --- UTF-8 <-> UTF-16 at the boundaries that count code units --------------
// Malformed input becomes U+FFFD; nothing is dropped silently.
std::u16string UTF8ToUTF16(std::string_view s);
std::string UTF16ToUTF8(std::u16string_view s);
// Number of UTF-16 code units of a UTF-8 text.
int32_t UTF16Length(std::string_view s);
// Length of the well-formed UTF-8 sequence at s[i] (1 to 4), or 0 when the
// bytes there are not one (overlong forms and surrogates included).
size_t UTF8SequenceLength(std::string_view s, size_t i);

// --- Small case and search helpers (ASCII letters only) -------------------
std::string UpperCaseASCII(std::string s);
std::string LowerCaseASCII(std::string s);
bool SameTextASCII(std::string_view a, std::string_view b);
// Position of sub in text from byte offset `from`, ignoring ASCII case; npos when absent.
size_t FindTextASCII(std::string_view text, std::string_view sub, size_t from = 0);
// Characters below "!" removed at both ends.
std::string TrimControls(std::string_view s);

// --- Replacement and deletion ---------------------------------------------
// When text holds old exactly, every occurrence (any case) becomes new.
std::string ReplaceTextIfFound(const std::string& text, const std::string& oldText,
                               const std::string& newText);
std::string ReplaceAllText(const std::string& text, const std::string& oldText, const std::string& newText);
// Deletes sub again and again from the start, so occurrences formed by a deletion go too.
std::string DeleteAllOccurrences(const std::string& sub, const std::string& text);
std::string RemoveSpaces(const std::string& text);
std::string RemoveFirstChar(const std::string& text);
std::string RemoveLastChar(const std::string& text);
// Text before the last ch, the last position excluded from the search; unchanged
// when ch is absent or only first.
std::string RemoveAfterLastChar(const std::string& text, char ch);
std::string TextBetween(const std::string& text, const std::string& startMark, const std::string& endMark);
std::string RemoveLineBreaks(const std::string& text);
std::string LineBreaksToSpaces(const std::string& text);

// --- Line-break markers ("/n" inside the program, "\n" from outside) ------
std::string LineBreakMarkersToLF(const std::string& text);
void MarkersToIndentedLines(std::string& text);
std::string WrapTextWithMarkers(const std::string& text, int32_t width);

// --- Cleaning names --------------------------------------------------------
std::string ValidFileName(const std::string& text, char ch);
std::string UpperValidFileName(const std::string& text, char ch);
bool IsValidNameText(const std::string& text);
std::string NameToIdentifier(const std::string& name);
std::string StripLetters(const std::string& text);
std::string RemoveTrailingIndex(const std::string& text);
std::string RemoveLeadingIndex(const std::string& text);
// The number of the digit run at the end; 0 without one or when it does not fit 32 bits.
int32_t GetTrailingNumber(const std::string& text);
std::string UpperNoAccents(const std::string& text);
std::string FoldDecomposedAccents(const std::string& text);

// --- Filling, cutting and small conversions --------------------------------
int32_t CountLeadingSpaces(const std::string& text);
std::string TruncateWithEllipsis(const std::string& text, int32_t n);
std::string BoolToYesNo(bool flag);
std::string UpperCaseIf(const std::string& text, bool flag);
std::string StringOfSpaces(int32_t n);
std::string StringOfCharN(char32_t ch, int32_t n);
// n characters of "0123456789abcdefghijklmnopqrtuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" (no "s"),
// drawn from the shared random generator.
std::string RandomString(int32_t n);
extern const std::string_view RandomStringAlphabet;
std::string IntRangeToCommaText(int32_t a, int32_t b);
std::string BytesToHexDump(const uint8_t* bytes, int32_t n);

// Width of a text in pixels with the current font of a canvas. Painting code
// passes its canvas' measure; a throw counts as a failed measurement.
using TTextWidthFunc = std::function<double(const std::string&)>;
std::string ShortenPathToWidth(const std::string& path, const TTextWidthFunc& width, double maxWidth);
std::string TruncateTextToWidth(const std::string& text, const TTextWidthFunc& width, double maxWidth);

// --- Number formats read from files ----------------------------------------
// True when AFormat holds exactly one floating-point conversion (flags, width
// and precision allowed) and otherwise only text and "%%".
bool IsOneNumberFormat(const std::string& AFormat);
// AValue through AFormat, or through AFallback when AFormat is not one
// number's: a format string from a saved file never reaches printf unchecked.
std::string FormatOneNumber(const std::string& AFormat, double AValue, const char* AFallback);

// --- Comma texts (the string list's comma-text rules) ---------------------
// Split: "," separates, double quotes group an item ("" inside is one quote).
// Unless strict, blanks and control characters also separate.
std::vector<std::string> SplitCommaText(const std::string& text, bool strict);
// Join: items holding "," or a double quote (and, unless strict, a character
// below "!") are quoted with inner quotes doubled; a single empty item is "".
std::string JoinCommaText(const std::vector<std::string>& items, bool strict);
// Lines of a text split at LF, CR or CR LF; a final line break adds no line.
std::vector<std::string> SplitLines(const std::string& text);
std::string CommaTextToLines(const std::string& text);
std::string LinesToCommaText(const std::string& text);
void SortCommaText(std::string& text);

// --- 8-bit strings (the system code page is UTF-8 here) ---------------------
std::string StringToUTF8(const std::string& text);
std::string PAnsiCharToString(const char* p);
// Zero-terminated copy in storage of the calling thread: valid until this
// thread calls again; other threads never overwrite it.
const char* StringToPAnsiChar(const std::string& text);
// Copies at most n bytes and a terminating zero (the buffer holds n + 1 bytes).
void StrToBuffer(const std::string& text8, char* buffer, int32_t n);

// --- Short strings: a length byte, then up to 255 bytes (OSC addresses) ------
bool ShortStartsWith(const S255& prefix, const S255& s);
bool ShortEndsWith(const S255& suffix, const S255& s);
bool ShortEquals(const S255& a, const S255& b);
void ShortRemoveTrailingSlash(S255& s);
void ShortZerosToSpaces(S255& s);
std::string ShortToStringNoZeros(const S255& s);

// --- Tokenizer of the internal command language ---------------------------
// Returns the first token of text and stores what follows in rest (rest may be
// the same variable as text). Quotes group, and the quirks the command
// language relies on are kept: a quoted token drops the first character of the
// word whatever it is, and an unclosed quote takes the rest of the text.
std::string GetNextToken(const std::string& text, std::string& rest, bool joinDecimals, bool upperCase);

} // namespace tarvo
