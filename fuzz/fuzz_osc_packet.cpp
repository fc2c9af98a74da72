// libFuzzer target: arbitrary bytes as a received OSC datagram, decoded into
// the ring the OSC modules read, each message encoded again, and the ring
// walked the way a receive module reads every argument.
#include <cstring>

#include "core/model/uOscPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<tarvo::TTarvoOscMessage> out;
    tarvo::OscDecode(data, size, out);
    for (const tarvo::TTarvoOscMessage& m : out)
        tarvo::OscEncode(m.address, m.values.data(), int32_t(m.values.size()), false);
    tarvo::OscInRing().PushPacket(data, size, "127.0.0.1", 9000, 9001);
    static int32_t position = 0;
    size_t seen = 0;
    tarvo::OscInRing().Walk(position, [&](tarvo::TTarvoOscMessage& m) {
        for (const tarvo::TOscArg& a : m.args) {
            float f = 0;
            for (float v : a.values)
                std::memcpy(&f, &v, 4);
            seen += a.text.size() + size_t(f != 0);
        }
        if (m.args.size() > size_t(tarvo::OscMaxValues)) __builtin_trap();
    });
    return 0;
}
