/*
 * Splits a command line into its word and arguments and tells number literals from names.
 */
#include "engine/commands/uInternalMessageText.h"

#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"

namespace tarvo {

const std::string& TParsedMsg::arg(int32_t i) const {
    // Static, so the returned reference stays valid; an index such as 0 or 8 gives this empty
    // string.
    static const std::string none;
    switch (i) {
    case 1:
        return arg1;
    case 2:
        return arg2;
    case 3:
        return arg3;
    case 4:
        return arg4;
    case 5:
        return arg5;
    case 6:
        return arg6;
    case 7:
        return arg7;
    default:
        return none;
    }
}

void SplitInternalMessage(const std::string& Text, TParsedMsg& Out) {
    std::string rest = Text;
    std::string* fields[] = {&Out.msg,  &Out.arg1, &Out.arg2, &Out.arg3,
                             &Out.arg4, &Out.arg5, &Out.arg6, &Out.arg7};
    // Each call leaves the remainder in rest for the next: "SET_VAR N 5" fills msg, arg1 and arg2,
    // and the other five become empty.
    for (std::string* f : fields)
        *f = GetNextToken(rest, rest, true, true);
}

bool InternalIntegerLiteral(const std::string& Text, int64_t& Value) {
    if (Text.empty()) return false;
    return TextToInt64(Text, Value);
}

bool InternalFloatLiteral(const std::string& Text, double& Value) {
    if (Text.empty() || !IsFloatText(Text)) return false;
    Value = StrToFloatSafe(Text);
    return true;
}

} // namespace tarvo
