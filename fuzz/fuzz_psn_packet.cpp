// libFuzzer target: arbitrary bytes as a received PosiStageNet datagram through
// the decoder, into a tracker list that lives across inputs as the receiver's
// does; an accepted list is encoded and decoded again.
#include <memory>

#include "fuzz/fuzz_check.h"
#include "modules/network/uPosistageNetDefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvo;
    static TPsnParser parser;
    static std::vector<TuTracker> list;
    std::vector<TuTracker> scratch = list;
    std::vector<std::string> dumps;
    if (parser.Read(data, size, true, scratch, dumps) == TPsnResult::Refused) return 0;
    list.swap(scratch);
    if (list.size() > 4096) list.clear(); // a long run keeps the list small
    for (const TuTracker& t : list)
        fuzz::Check(t.name.size() <= 3 * PsnNameLimit); // U+FFFD may stand for one byte
    TPsnParser again;
    std::vector<TuTracker> back;
    const std::vector<uint8_t> b = PsnDataPacket({}, list);
    if (b.size() <= 0x7FFF)
        fuzz::Check(again.Read(b.data(), b.size(), false, back, dumps) == TPsnResult::Data);
    return 0;
}
