// Number formats from wires and patch files: any bytes as a format, with an
// integer and a float argument taken from the input. The formatter must never
// crash, never write more than its bounds allow, and leave the output alone
// when it refuses a format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/uFormatNumber.h"
#include "fuzz/fuzz_check.h"

using namespace tarvo;

using tarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t i = 0;
    double d = 0;
    if (size >= 16) {
        std::memcpy(&i, data, 8);
        std::memcpy(&d, data + 8, 8);
        data += 16;
        size -= 16;
    }
    const std::string fmt(reinterpret_cast<const char*>(data), size);
    // A width or precision adds at most FormatNumberMaxWidth characters, and
    // the number itself (fixed form of a double) stays below 400.
    const size_t bound = fmt.size() + 2 * static_cast<size_t>(FormatNumberMaxWidth) + 400;
    std::string out = "kept";
    if (FormatNumberInt(fmt, i, out))
        Check(out.size() <= bound);
    else
        Check(out == "kept");
    out = "kept";
    if (FormatNumberFloat(fmt, d, out))
        Check(out.size() <= bound);
    else
        Check(out == "kept");
    return 0;
}
