// Comma texts as they arrive from wires and patch files: the reader under both
// rules, and the writer given any items (quotes, commas, blanks, control
// characters, empty items), cut from the input at line feeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/uStringsUtils.h"
#include "fuzz/fuzz_check.h"

using namespace tarvo;

using tarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool hasNul = text.find('\0') != std::string::npos;
    for (bool strict : {true, false}) {
        // Reading never yields more items than the text has commas, plus one (plus
        // the items a closing quote starts without a comma).
        const std::vector<std::string> items = SplitCommaText(text, strict);
        size_t bytes = 0;
        for (const std::string& it : items)
            bytes += it.size();
        Check(bytes <= text.size());
        // What the writer makes of a read list reads back the same and writes the same.
        const std::string once = JoinCommaText(items, strict);
        if (!hasNul) {
            Check(SplitCommaText(once, strict) == items);
            Check(JoinCommaText(SplitCommaText(once, strict), strict) == once);
        }
    }
    // Any list of items survives the strict writer and reader (no item holds a
    // NUL, which ends a text). A single empty item is the quote pair; the empty
    // list the empty text.
    if (!hasNul) {
        std::vector<std::string> list;
        size_t p = 0;
        while (p <= text.size() && !text.empty()) {
            const size_t lf = text.find('\n', p);
            list.push_back(text.substr(p, lf == std::string::npos ? std::string::npos : lf - p));
            if (lf == std::string::npos) break;
            p = lf + 1;
        }
        Check(SplitCommaText(JoinCommaText(list, true), true) == list);
    }
    return 0;
}
