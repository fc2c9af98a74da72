#pragma once
// The text form of an internal command line: a command word and up to seven
// arguments, split by the shared tokenizer with number joining and
// upper-casing on (quoted arguments keep their case and spaces), and the
// literal tests that decide how an argument is read.
//
// Threads: pure functions, any thread. Needs core alone, so the fuzz target
// builds it on its own.
#include <array>
#include <cstdint>
#include <string>

namespace tarvo {

inline constexpr int32_t InternalMessageArgCount = 7;

struct TParsedMsg {
    std::string msg; // the command word
    std::string arg1, arg2, arg3, arg4, arg5, arg6, arg7;
    // Argument i, from 1 to 7.
    const std::string& arg(int32_t i) const;
};

// Fills the command word and the seven arguments; missing tokens are empty and
// text after the eighth token is ignored.
void SplitInternalMessage(const std::string& Text, TParsedMsg& Out);

// The whole text is an integer literal (decimal, "$" or "0x" hexadecimal).
bool InternalIntegerLiteral(const std::string& Text, int64_t& Value);
// The whole text is a float literal, "," or "." as decimal separator.
bool InternalFloatLiteral(const std::string& Text, double& Value);

} // namespace tarvo
