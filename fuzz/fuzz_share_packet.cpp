// libFuzzer target: arbitrary bytes as a datagram of the instance network:
// named, unwrapped when compressed (under a small limit), split into text
// fields with their hexadecimal values, and read as array and MIDI packets.
#include "app/mainform/uShareProtocol.h"

namespace {

void Read(const uint8_t* data, size_t size, tarvo::TEVT& values) {
    const std::string name = tarvo::ReadNetworkCommandName(data, size);
    if (size > 0 && data[0] == 'U') {
        const tarvo::TShareFields f(data, size);
        for (size_t i = 0; i < f.Count() && i < 4; ++i)
            tarvo::HexToEVT(f.Field(i), 1 << 16, values);
    }
    tarvo::TShareArrayHeader h;
    size_t n = 0;
    if (tarvo::ReadShareArrayPacket(data, size, 1 << 16, h, n) == tarvo::srOk) {
        if (tarvo::ShareArrayHeaderSize + 4 * n > size || h.DataIndex + n > h.TotalSize) __builtin_trap();
        tarvo::ShareArrayValues(data, n, values);
    }
    tarvo::TMIDI m{};
    tarvo::ReadShareMidiPacket(data, size, m);
    (void)name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::TEVT values(nullptr, 0);
    Read(data, size, values);
    std::vector<uint8_t> out;
    if (tarvo::ReadNetworkCommandName(data, size) == "UCOMPRESS" &&
        tarvo::ShareDecompress(data, size, 1 << 20, out)) {
        if (out.size() > (1u << 20)) __builtin_trap();
        Read(out.data(), out.size(), values);
    }
    return 0;
}
