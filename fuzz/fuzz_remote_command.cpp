// libFuzzer target: arbitrary bytes as a command from a remote page, read
// against a fixed identifier, shown as it would be traced, and read as a
// status to pass on.
#include <string_view>

#include "app/mainform/uRemoteCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view id = "QZ7XK2PW";
    const tarvo::TRemoteCommand c = tarvo::ParseRemoteCommand(text, id);
    if (c.HasSection && !c.Accepted) __builtin_trap();
    if (c.Accepted && tarvo::RemoteCommandForTrace(text).find("\"id\":\"***\"") == std::string::npos)
        __builtin_trap();
    (void)tarvo::RemoteStatusForClient(std::string(text));
    return 0;
}
