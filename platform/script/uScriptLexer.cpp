/*
 * Turns script text into tokens, one for each call of Next, which first skips blanks and comments
 * and then picks the token's kind from its first character or two. The cursor is FPos with FLine
 * and FCol, and the three must move together: Advance keeps them in step for any text, while the
 * hot paths update them by hand where the bytes are known to be ASCII. Errors leave as
 * TScriptSyntaxError with a line and column. The character tables are built at compile time and
 * only read afterwards.
 */
#include "platform/script/uScriptLexer.h"

#include "platform/script/uScriptValue.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <locale.h>

namespace tarvo {

TScriptLexer::TScriptLexer(std::string_view ASource) : FSrc(ASource) {}

// Reports the cursor's present place, which may lie past the start of the faulty token; code that
// wants the opening place throws by itself.
void TScriptLexer::Fail(const std::string& AText) { throw TScriptSyntaxError{AText, FLine, FCol}; }

namespace {

// Character classes of the ASCII range, one table look-up each (bytes from
// 128 on belong to none: names and numbers are ASCII).
enum : uint8_t { ccBlank = 1, ccNameStart = 2, ccName = 4, ccDigit = 8, ccSym = 16 };
struct TCharClasses {
    uint8_t Of[256] = {};
    char Lower[256] = {};
    constexpr TCharClasses() {
        for (int c = 0; c < 256; ++c) {
            Lower[c] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            const bool digit = c >= '0' && c <= '9';
            // A digit may continue a name but not start one, so "x1" is one name while "1x" gives
            // the number 1 and then the name x.
            Of[c] = uint8_t((c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' ? ccBlank : 0) |
                            (alpha ? ccNameStart | ccName : 0) | (digit ? ccName | ccDigit : 0) |
                            (std::string_view("+-*/=<>()[].,;:^@").find(char(c)) != std::string_view::npos ? ccSym : 0));
        }
    }
};
constexpr TCharClasses kClasses;

bool IsA(char c, uint8_t AClass) {
    // The cast matters: where char is signed, a byte from 128 on would index before the table.
    return (kClasses.Of[uint8_t(c)] & AClass) != 0;
}

} // namespace

// Stops quietly at the end of the source. UTF-8 continuation bytes move FPos but not FCol, so a
// two-byte letter takes one column.
void TScriptLexer::Advance(size_t n) {
    for (size_t k = 0; k < n && FPos < FSrc.size(); ++k, ++FPos) {
        if (FSrc[FPos] == '\n') {
            ++FLine;
            FCol = 1;
        } else if ((uint8_t(FSrc[FPos]) & 0xC0) != 0x80) // columns count characters, not bytes
            ++FCol;
    }
}

// Inline in Next: the line and column it leaves are read at once from
// registers (read back from memory as one word, they would wait for the two
// stores of its last step).
[[gnu::always_inline]] inline void TScriptLexer::SkipBlanks() {
    // Loops because blanks and comments may follow each other in any order; a lone "/" or "(" is
    // left for Next.
    for (;;) {
        char c = Peek();
        if (IsA(c, ccBlank)) {
            // A run of blanks at once: only a line feed moves to the next line.
            const size_t n = FSrc.size();
            do {
                if (FSrc[FPos] == '\n') {
                    ++FLine;
                    FCol = 1;
                } else
                    ++FCol;
                ++FPos;
            } while (FPos < n && IsA(FSrc[FPos], ccBlank));
        } else if (c == '/' && Peek(1) == '/') {
            // Stops before the line feed, which the next round takes as a blank and so counts the
            // line.
            while (FPos < FSrc.size() && Peek() != '\n')
                Advance();
        } else if (c == '{') {
            // Keeps the opening place, so that an unterminated comment is reported there and not
            // at the end of the source. Comments do not nest: the first closing brace ends this
            // one.
            int line = FLine, col = FCol;
            while (FPos < FSrc.size() && Peek() != '}')
                Advance();
            if (FPos >= FSrc.size())
                throw TScriptSyntaxError{"unterminated comment", line, col};
            Advance();
        } else if (c == '(' && Peek(1) == '*') {
            int line = FLine, col = FCol;
            // Both opening characters go first, so that in "(*)" the star cannot also serve as the
            // start of the closing pair.
            Advance(2);
            while (FPos < FSrc.size() && !(Peek() == '*' && Peek(1) == ')'))
                Advance();
            if (FPos >= FSrc.size())
                throw TScriptSyntaxError{"unterminated comment", line, col};
            Advance(2);
        } else
            return;
    }
}

TScriptToken TScriptLexer::Next() {
    TScriptToken t;
    Next(t);
    return t;
}

void TScriptLexer::Next(TScriptToken& t) {
    SkipBlanks();
    // The place first, while the compiler still holds it in registers.
    t.Line = FLine;
    t.Col = FCol;
    // End is the default kind, so at the end of the source every further call gives End again.
    t.Kind = TScriptTok::End;
    t.Text.clear();
    t.Raw.clear();
    t.Str.clear();
    t.IntVal = 0;
    t.FloatVal = 0;
    if (FPos >= FSrc.size())
        return;
    char c = Peek();
    if (IsA(c, ccNameStart)) {
        // ASCII only: no line break inside, one column a byte.
        const size_t start = FPos, n = FSrc.size();
        while (FPos < n && IsA(FSrc[FPos], ccName))
            ++FPos;
        FCol += int(FPos - start);
        t.Kind = TScriptTok::Ident;
        t.Raw.assign(FSrc.data() + start, FPos - start);
        // Text gets the lower-case form and Raw keeps the spelling: "Begin" and "BEGIN" both have
        // the Text "begin".
        t.Text.resize(t.Raw.size());
        for (size_t k = 0; k < t.Raw.size(); ++k)
            t.Text[k] = kClasses.Lower[uint8_t(t.Raw[k])];
        return;
    }
    // "$" and "%" open a number only when a fitting digit follows; otherwise they fall through to
    // the error at the end.
    if (std::isdigit(uint8_t(c)) || (c == '$' && std::isxdigit(uint8_t(Peek(1)))) ||
        (c == '%' && (Peek(1) == '0' || Peek(1) == '1'))) {
        size_t start = FPos;
        int base = 10;
        if (c == '$' || c == '%') {
            base = c == '$' ? 16 : 2;
            Advance();
            // The digits start after the prefix, because from_chars accepts none.
            start = FPos;
        }
        bool isFloat = false;
        while (base == 16 ? std::isxdigit(uint8_t(Peek())) : std::isdigit(uint8_t(Peek())))
            Advance();
        // The point needs a digit after it, so "1..5" reads as 1, ".." and 5.
        if (base == 10 && Peek() == '.' && std::isdigit(uint8_t(Peek(1)))) {
            isFloat = true;
            Advance();
            while (std::isdigit(uint8_t(Peek())))
                Advance();
        }
        // Without a digit after it, or after its sign, the "e" is not an exponent: "2e" gives 2
        // and then the name e.
        if (base == 10 && (Peek() == 'e' || Peek() == 'E') &&
            (std::isdigit(uint8_t(Peek(1))) ||
             ((Peek(1) == '-' || Peek(1) == '+') && std::isdigit(uint8_t(Peek(2)))))) {
            isFloat = true;
            Advance(2);
            while (std::isdigit(uint8_t(Peek())))
                Advance();
        }
        // Read with the point whatever the process's locale says (strtod
        // would stop at "." where the locale writes a comma).
        const char* first = FSrc.data() + start;
        const char* last = FSrc.data() + FPos;
        if (isFloat) {
            t.Kind = TScriptTok::Float;
            double v = 0;
            const auto r = std::from_chars(first, last, v);
            if (r.ec == std::errc::result_out_of_range) { // beyond the range: what strtod gives in "C"
                static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
                // from_chars leaves v unchanged when out of range, whereas strtod gives infinity
                // for 1e999. The copy supplies the closing zero that strtod needs.
                v = strtod_l(std::string(first, last).c_str(), nullptr, c);
            }
            t.FloatVal = v;
        } else {
            t.Kind = TScriptTok::Int;
            unsigned long long v = 0;
            const auto r = std::from_chars(first, last, v, base);
            if (r.ec == std::errc::result_out_of_range || last - first > 20)
                Fail("number out of range");
            // Read as unsigned and then cast, so $FFFFFFFFFFFFFFFF becomes -1. A minus sign is
            // never part of the number; it comes as a symbol of its own.
            t.IntVal = int64_t(v);
        }
        return;
    }
    if (c == '\'' || c == '#') {
        t.Kind = TScriptTok::Str;
        std::string utf8;
        // Adjoining quoted pieces and character codes form one token: 'a'#13#10'b' is a string of
        // four characters.
        for (;;) {
            if (Peek() == '\'') {
                const int line = FLine, col = FCol;
                Advance();
                for (;;) {
                    if (FPos >= FSrc.size() || Peek() == '\n')
                        throw TScriptSyntaxError{"unterminated string", line, col};
                    if (Peek() == '\'') {
                        // A doubled quote stands for one quote: 'it''s' gives it's.
                        if (Peek(1) == '\'') {
                            utf8 += '\'';
                            Advance(2);
                            continue;
                        }
                        Advance();
                        break;
                    }
                    utf8 += Peek();
                    Advance();
                }
            } else if (Peek() == '#') {
                // Converts the pending text before the code is added, which keeps the order. Text
                // is gathered as whole runs because a multi-byte character cannot be converted
                // byte by byte.
                t.Str += ScriptUtf8To16(utf8);
                utf8.clear();
                Advance();
                int base = 10;
                if (Peek() == '$') {
                    base = 16;
                    Advance();
                }
                size_t start = FPos;
                while (base == 16 ? std::isxdigit(uint8_t(Peek())) : std::isdigit(uint8_t(Peek())))
                    Advance();
                // At most six digits, leading zeros included, which keeps strtol far from
                // overflow.
                if (start == FPos || FPos - start > 6)
                    Fail("bad character code");
                long v = std::strtol(std::string(FSrc.substr(start, FPos - start)).c_str(), nullptr, base);
                // One code is one UTF-16 unit; a character above $FFFF takes two codes, as in
                // #$D83D#$DE00.
                if (v > 0xFFFF)
                    Fail("bad character code");
                t.Str += char16_t(v);
            } else
                break;
        }
        t.Str += ScriptUtf8To16(utf8);
        return;
    }
    // The two-character symbols: := <= >= <> .. += -= *= /=
    const char d = Peek(1);
    // Pairs are tried before single symbols, or "<=" would come out as "<" and "=".
    const bool two = d == '=' ? (c == ':' || c == '<' || c == '>' || c == '+' || c == '-' || c == '*' || c == '/')
                              : (c == '<' && d == '>') || (c == '.' && d == '.');
    if (two) {
        t.Kind = TScriptTok::Sym;
        t.Text.assign({c, d});
        FPos += 2;
        FCol += 2;
        return;
    }
    if (IsA(c, ccSym)) {
        t.Kind = TScriptTok::Sym;
        t.Text.assign(1, c);
        ++FPos;
        ++FCol;
        return;
    }
    // Bytes outside printable ASCII appear as "?", so the message never carries a fragment of a
    // UTF-8 character.
    Fail(std::string("unexpected character '") + (uint8_t(c) < 32 || uint8_t(c) > 126 ? std::string("?") : std::string(1, c)) + "'");
}

} // namespace tarvo
