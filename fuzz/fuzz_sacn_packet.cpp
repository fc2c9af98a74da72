// libFuzzer target: arbitrary bytes as a received sACN datagram through the
// checker and the conversion to a frame; an accepted packet is built again
// from what was read and must read back the same.
#include <cstring>
#include <vector>

#include "core/model/uLightPackets.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvo;
    std::vector<uint8_t> d(data, data + size);
    TSACNData s;
    if (CheckSACNPacket(d.data(), d.size(), s) != E131_ERR_NONE) return 0;
    fuzz::Check(s.SlotCount <= DMXSlots && s.SlotCount + SACNHeaderSize <= size);
    TuArtNetDMXPacket f;
    f.Create();
    SACNPacketToArtNetPacket(s, f);
    fuzz::Check(f.GetSize() == 512);
    if (s.Universe < 1 || s.Universe > SACNUniverseMax || s.SlotCount == 0) return 0;
    TSACNPacket p;
    fuzz::Check(BuildSACNPacket(p, {}, s.Universe, s.Slots.data(), s.Sequence, s.Priority, s.SlotCount) == 0);
    TSACNData back;
    fuzz::Check(CheckSACNPacket(p.Bytes.data(), SACNHeaderSize + s.SlotCount, back) == E131_ERR_NONE);
    fuzz::Check(back.Universe == s.Universe && back.SlotCount == s.SlotCount &&
                std::memcmp(back.Slots.data(), s.Slots.data(), s.SlotCount) == 0);
    return 0;
}
