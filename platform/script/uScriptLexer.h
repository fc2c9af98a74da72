#pragma once
// Tokens of the script language. Identifiers and keywords are case-
// insensitive; comments are { }, (* *) and //; {$...} directives are read
// and skipped. Strings are UTF-16: 'it''s' with #nn and #$hh characters
// glued to them.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

enum class TScriptTok : uint8_t {
    End,
    Ident,
    Int,
    Float,
    Str,
    Sym, // punctuation, in Text
};

struct TScriptToken {
    TScriptTok Kind = TScriptTok::End;
    std::string Text;   // identifiers lower-cased; symbols as written
    std::string Raw;    // identifiers as written
    std::u16string Str; // string literals
    int64_t IntVal = 0;
    double FloatVal = 0;
    int Line = 1, Col = 1;
};

struct TScriptSyntaxError {
    std::string Text;
    int Line, Col;
};

class TScriptLexer {
  public:
    explicit TScriptLexer(std::string_view ASource);
    // Reads the next token; throws TScriptSyntaxError on a bad character or
    // an unterminated string or comment.
    TScriptToken Next();
    // The same into a token that exists, keeping its strings' storage.
    void Next(TScriptToken& AToken);

  private:
    void SkipBlanks();
    [[noreturn]] void Fail(const std::string& AText);
    char Peek(size_t k = 0) const { return FPos + k < FSrc.size() ? FSrc[FPos + k] : '\0'; }
    void Advance(size_t n = 1);
    std::string_view FSrc;
    size_t FPos = 0;
    int FLine = 1, FCol = 1;
};

} // namespace tarvo
