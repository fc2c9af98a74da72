#pragma once
// One run of the internal-command line fuzz target: arbitrary bytes split as a
// command line, every token read as a literal, and, for a line without quotes,
// the tokens joined again by spaces split back to the same tokens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/uStringsUtils.h"
#include "engine/commands/uInternalMessageText.h"
#include "fuzz/fuzz_check.h"

namespace tarvo {

inline void FuzzInternalMessageOnce(const uint8_t* data, size_t size) {
    using tarvo::fuzz::Check;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TParsedMsg m;
    SplitInternalMessage(text, m);
    std::string joined;
    for (int32_t i = 0; i <= InternalMessageArgCount; ++i) {
        const std::string& t = i == 0 ? m.msg : m.arg(i);
        Check(t.size() <= text.size());
        int64_t n = 0;
        double f = 0;
        InternalIntegerLiteral(t, n);
        InternalFloatLiteral(t, f);
        if (!t.empty()) joined += (joined.empty() ? "" : " ") + t;
    }
    if (text.find_first_of("\"'") != std::string::npos) return;
    // Unquoted tokens hold no space and are upper-cased already.
    TParsedMsg again;
    SplitInternalMessage(joined, again);
    for (int32_t i = 0; i <= InternalMessageArgCount; ++i) {
        const std::string& a = i == 0 ? m.msg : m.arg(i);
        const std::string& b = i == 0 ? again.msg : again.arg(i);
        Check(a.find(' ') == std::string::npos);
        Check(UpperCaseASCII(a) == a);
        Check(a == b);
    }
}

} // namespace tarvo
