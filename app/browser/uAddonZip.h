#pragma once
// Unpacking a ZIP archive from outside (an add-on package) into a folder:
// every entry is checked before anything is written, sizes are bounded and
// counted as unpacked, and a failure leaves nothing behind. Any thread.
#include <cstdint>
#include <string>

namespace tarvo {

struct TZipLimits {
    uint32_t MaxEntries = 20000;
    uint64_t MaxEntryBytes = 1ull << 30; // unpacked
    uint64_t MaxTotalBytes = 2ull << 30; // unpacked
};

// Unpacks the archive into ATarget (made if missing). Every entry is checked
// before anything is written: an absolute name, a ".." part, a link or an
// encrypted entry refuses the whole archive. A failure removes what was
// written. False with the reason in AError.
bool UnzipInside(const std::string& AZip, const std::string& ATarget, const TZipLimits& ALimits,
                 std::string& AError);

} // namespace tarvo
