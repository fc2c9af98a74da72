#pragma once
// The interface the listeners of modules bind to, from the setup's
// "listen address": empty for every interface, a dotted IPv4 address, or the
// name of a network interface ("eth0") whose address is taken. Anything else
// is traced and every interface stays. The main form applies it before the
// first workspace loads; the info line then says which ports opened.
//
// Threads: main thread.
#include <cstdint>
#include <string>

namespace tarvo {

// The address (host byte order, 0: every interface); false when ASetting
// names nothing usable.
bool ParseListenAddress(const std::string& ASetting, uint32_t& AAddress);
void ApplyListenAddressSetting(const std::string& ASetting);

} // namespace tarvo
