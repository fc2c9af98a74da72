// Texts typed into or received by value controls (remote messages, internal
// commands, saved items): number lists, hexadecimal values, timecodes and
// mapped list items.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls/standard/uFaderValues.h"
#include "controls/standard/uListItems.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uEVT.h"
#include "core/model/uEvtText.h"
#include "fuzz/fuzz_check.h"

using namespace tarvo;

using tarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // A number list never grows the event past its tokens and keeps the range.
    TEVT e(nullptr, 1);
    e.FMin = -10;
    e.FMax = 10;
    std::string accepted;
    const int32_t n = ReadNumberListText(e, text, (size & 1) != 0, accepted);
    Check(n >= 0 && n <= static_cast<int32_t>(text.size()) + 1);
    if (n > 0) {
        Check(e.Flen == n);
        for (int32_t i = 0; i < n; ++i)
            Check(std::isnan(e.Pvalue[i]) || (e.Pvalue[i] >= -10 && e.Pvalue[i] <= 10));
    }

    uint32_t bits = 0;
    ReadCardinalText(text, bits);
    const double ms = TimecodeTextToMs(text, 25);
    Check(std::fabs(ms) <= 24 * 3600000.0 + 2 * 3600000.0);

    const auto items = SplitCommaText(text, true);
    AnalyseListMapping(items);
    for (size_t i = 0; i < items.size(); ++i)
        ListItemLabel(items[i]);
    return 0;
}
