// libFuzzer target: arbitrary bytes as a received OSC datagram, decoded into
// the ring the OSC modules read, and each message encoded again.
#include "core/model/uOscPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<tarvo::TTarvoOscMessage> out;
    tarvo::OscDecode(data, size, out);
    for (const tarvo::TTarvoOscMessage& m : out)
        tarvo::OscEncode(m.address, m.values.data(), int32_t(m.values.size()), false);
    tarvo::OscInRing().PushPacket(data, size, "127.0.0.1", 9000);
    return 0;
}
