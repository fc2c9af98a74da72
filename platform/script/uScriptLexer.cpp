#include "platform/script/uScriptLexer.h"

#include "platform/script/uScriptValue.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace tarvo {

TScriptLexer::TScriptLexer(std::string_view ASource) : FSrc(ASource) {}

void TScriptLexer::Fail(const std::string& AText) { throw TScriptSyntaxError{AText, FLine, FCol}; }

void TScriptLexer::Advance(size_t n) {
    for (size_t k = 0; k < n && FPos < FSrc.size(); ++k, ++FPos) {
        if (FSrc[FPos] == '\n') {
            ++FLine;
            FCol = 1;
        } else if ((uint8_t(FSrc[FPos]) & 0xC0) != 0x80) // columns count characters, not bytes
            ++FCol;
    }
}

void TScriptLexer::SkipBlanks() {
    for (;;) {
        char c = Peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            Advance();
        } else if (c == '/' && Peek(1) == '/') {
            while (FPos < FSrc.size() && Peek() != '\n')
                Advance();
        } else if (c == '{') {
            int line = FLine, col = FCol;
            while (FPos < FSrc.size() && Peek() != '}')
                Advance();
            if (FPos >= FSrc.size())
                throw TScriptSyntaxError{"unterminated comment", line, col};
            Advance();
        } else if (c == '(' && Peek(1) == '*') {
            int line = FLine, col = FCol;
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
    SkipBlanks();
    TScriptToken t;
    t.Line = FLine;
    t.Col = FCol;
    if (FPos >= FSrc.size())
        return t;
    char c = Peek();
    if (std::isalpha(uint8_t(c)) || c == '_') {
        size_t start = FPos;
        while (std::isalnum(uint8_t(Peek())) || Peek() == '_')
            Advance();
        t.Kind = TScriptTok::Ident;
        t.Raw = std::string(FSrc.substr(start, FPos - start));
        t.Text = t.Raw;
        for (char& ch : t.Text)
            ch = char(std::tolower(uint8_t(ch)));
        return t;
    }
    if (std::isdigit(uint8_t(c)) || (c == '$' && std::isxdigit(uint8_t(Peek(1)))) ||
        (c == '%' && (Peek(1) == '0' || Peek(1) == '1'))) {
        size_t start = FPos;
        int base = 10;
        if (c == '$' || c == '%') {
            base = c == '$' ? 16 : 2;
            Advance();
            start = FPos;
        }
        bool isFloat = false;
        while (base == 16 ? std::isxdigit(uint8_t(Peek())) : std::isdigit(uint8_t(Peek())))
            Advance();
        if (base == 10 && Peek() == '.' && std::isdigit(uint8_t(Peek(1)))) {
            isFloat = true;
            Advance();
            while (std::isdigit(uint8_t(Peek())))
                Advance();
        }
        if (base == 10 && (Peek() == 'e' || Peek() == 'E') &&
            (std::isdigit(uint8_t(Peek(1))) ||
             ((Peek(1) == '-' || Peek(1) == '+') && std::isdigit(uint8_t(Peek(2)))))) {
            isFloat = true;
            Advance(2);
            while (std::isdigit(uint8_t(Peek())))
                Advance();
        }
        std::string text(FSrc.substr(start, FPos - start));
        if (isFloat) {
            t.Kind = TScriptTok::Float;
            t.FloatVal = std::strtod(text.c_str(), nullptr);
        } else {
            t.Kind = TScriptTok::Int;
            errno = 0;
            unsigned long long v = std::strtoull(text.c_str(), nullptr, base);
            if (errno == ERANGE || text.size() > 20)
                Fail("number out of range");
            t.IntVal = int64_t(v);
        }
        return t;
    }
    if (c == '\'' || c == '#') {
        t.Kind = TScriptTok::Str;
        std::string utf8;
        for (;;) {
            if (Peek() == '\'') {
                const int line = FLine, col = FCol;
                Advance();
                for (;;) {
                    if (FPos >= FSrc.size() || Peek() == '\n')
                        throw TScriptSyntaxError{"unterminated string", line, col};
                    if (Peek() == '\'') {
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
                if (start == FPos || FPos - start > 6)
                    Fail("bad character code");
                long v = std::strtol(std::string(FSrc.substr(start, FPos - start)).c_str(), nullptr, base);
                if (v > 0xFFFF)
                    Fail("bad character code");
                t.Str += char16_t(v);
            } else
                break;
        }
        t.Str += ScriptUtf8To16(utf8);
        return t;
    }
    static const char* const twoChars[] = {":=", "<=", ">=", "<>", "..", "+=", "-=", "*=", "/="};
    for (const char* s : twoChars) {
        if (c == s[0] && Peek(1) == s[1]) {
            t.Kind = TScriptTok::Sym;
            t.Text = s;
            Advance(2);
            return t;
        }
    }
    if (std::string_view("+-*/=<>()[].,;:^@").find(c) != std::string_view::npos) {
        t.Kind = TScriptTok::Sym;
        t.Text = std::string(1, c);
        Advance();
        return t;
    }
    Fail(std::string("unexpected character '") + (uint8_t(c) < 32 || uint8_t(c) > 126 ? std::string("?") : std::string(1, c)) + "'");
}

} // namespace tarvo
