// libFuzzer target: arbitrary bytes as a received RTTrPM datagram through the
// acceptance test and the decoder, then, for an accepted packet, the store's
// bounds checked and its trackables encoded and decoded again.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "modules/network/uRTTPrPMDefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvo;
    static TRTTrPParser parser;
    static auto store = std::make_unique<TRTTrPStore>();
    TRTTrPLog log;
    if (parser.Read(data, size, true, *store, log) != TRTTrPResult::Accepted) return 0;
    fuzz::Check(store->NumOfDataPacket >= 0 && store->NumOfDataPacket <= RTTrPMaxTrackables);
    TRTTrPWriter w;
    for (int32_t k = 0; k < store->NumOfDataPacket; ++k) {
        const TDataPacket& d = store->DataPacket[size_t(k)];
        fuzz::Check(d.numtrackedpositions >= 0 && d.numtrackedpositions <= RTTrPMaxPoints);
        fuzz::Check(d.numtrackedaccvel >= 0 && d.numtrackedaccvel <= RTTrPMaxPoints);
        w.BeginTrackable(d.name, true, d.timestamp);
        w.Centroid(0, d.centroidx, d.centroidy, d.centroidz);
    }
    static auto again = std::make_unique<TRTTrPStore>();
    fuzz::Check(parser.Read(nullptr, 0, false, *again, log) == TRTTrPResult::Ignored);
    const std::vector<uint8_t> b = w.Finish();
    // The writer cuts names to 255 bytes; a packet past 65535 bytes cannot be written.
    if (b.size() <= 65535)
        fuzz::Check(parser.Read(b.data(), b.size(), false, *again, log) == TRTTrPResult::Accepted);
    return 0;
}
