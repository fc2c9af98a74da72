// libFuzzer target: arbitrary bytes as a received Art-Net datagram through the
// classifier and the ArtDmx and ArtPollReply readers; an accepted frame never
// claims more slots than arrived.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/model/uLightPackets.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvo;
    // A copy of exactly the received bytes: the sanitizer sees any read past them.
    std::vector<uint8_t> d(data, data + size);
    const uint16_t op = ArtNetOpCode(d.data(), d.size());
    TuArtNetDMXPacket f;
    if (ReadArtDmx(d.data(), d.size(), f)) {
        fuzz::Check(op == ArtOpDmx);
        fuzz::Check(size_t(f.GetSize()) <= std::min(DMXSlots, size - ArtDmxHeaderSize));
        for (size_t i = size_t(f.GetSize()); i < DMXSlots; ++i)
            fuzz::Check(f.Payload[i] == 0);
    }
    TMArtPollReplyPacket r;
    if (ReadArtPollReply(d.data(), d.size(), r)) {
        fuzz::Check(op == ArtOpPollReply);
        fuzz::Check(r.GetShortName().size() <= sizeof r.ShortName);
        fuzz::Check(r.GetLongName().size() <= sizeof r.LongName);
    }
    return 0;
}
