#pragma once
// One ICMP echo through an unprivileged datagram ping socket (the kernel
// fills the identifier and checks the reply); no raw socket and no special
// rights. Blocking, main thread.
#include <string>

namespace tarvo {

enum class TPingResult { Reply, NoReply, Unavailable };

// Sends one echo with an empty payload to the IPv4 host (a name or dotted
// text) and waits up to ATimeoutMs for the reply. Unavailable when the system
// allows no datagram ping socket for this user.
TPingResult PingOnce(const std::string& AHost, int ATimeoutMs, std::string& AReplyText);

} // namespace tarvo
