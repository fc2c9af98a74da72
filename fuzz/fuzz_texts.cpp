// Texts that come from documents, templates and the network: the command
// tokenizer, comma texts, line-break markers, stored paths and hexadecimal
// byte texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/uBinaryToHexa.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/model/uGlobals.h"
#include "fuzz/fuzz_check.h"

using namespace tarvo;

using tarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Every call must consume text, or a command loop would never end.
    std::string rest = text;
    for (int guard = 0; !rest.empty(); ++guard) {
        Check(guard <= static_cast<int>(text.size()));
        size_t before = rest.size();
        GetNextToken(rest, rest, true, true);
        Check(rest.size() < before);
    }

    for (bool strict : {false, true}) {
        auto items = SplitCommaText(text, strict);
        if (text.find('\0') == std::string::npos)
            Check(SplitCommaText(JoinCommaText(items, strict), strict) == items);
    }
    LineBreakMarkersToLF(text);
    WrapTextWithMarkers(text, 10);
    UpperNoAccents(text);
    FoldDecomposedAccents(text);
    Check(UTF16ToUTF8(UTF8ToUTF16(UTF16ToUTF8(UTF8ToUTF16(text)))) == UTF16ToUTF8(UTF8ToUTF16(text)));
    Check(HexaStringToBytes(text).size() == text.size() / 2);

    // A stored path never leaves the bundle (the process's private folder).
    const std::string& root = TarvoSettings.ApplicationPath;
    std::string expanded = uFileRelativeToAbsolute(text);
    std::string p = text;
    for (auto& c : p)
        if (c == '\\') c = '/';
    if (p.rfind("./", 0) == 0 && !expanded.empty()) {
        std::string normal = std::filesystem::path(expanded).lexically_normal().string();
        auto inside = [&normal](const std::string& root) {
            return normal == root || normal.rfind(root + "/", 0) == 0;
        };
        Check(inside(root) || inside(uFileGetWritableRoot()));
    }
    return 0;
}
