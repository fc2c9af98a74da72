// libFuzzer target: arbitrary bytes as a fragment shader whose ISF header is
// searched and read, and as the header's JSON text itself. What comes out is
// pasted into GLSL, so every inlet must carry a name GLSL accepts as its own
// identifier, and there are never more inlets than callback ids.
#include <cstdint>
#include <string>

#include "modules/video/uISFHeader.h"

namespace {

void Check(const tarvo::TISFParse& R) {
    using namespace tarvo;
    if (int32_t(R.Controls.size()) > ISFMaxControls) __builtin_trap();
    for (const TISFControl& c : R.Controls)
        if (!IsISFUniformName(c.Uniform)) __builtin_trap();
    for (const char ch : R.Declarations)
        if (ch == '\r' || ch == '\0') __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvo;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TISFHeaderText h = FindISFHeader(text);
    if (h.Found) Check(ParseISF(h.Json));
    Check(ParseISF(text));
    return 0;
}
