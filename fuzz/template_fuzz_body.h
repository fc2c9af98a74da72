#pragma once
// One run of the template-file fuzz target: arbitrary bytes read as a template
// file. A template is either refused with its error or accepted whole, and an
// accepted one written out the way learned templates are reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/commands/uTemplates.h"
#include "fuzz/fuzz_check.h"

namespace tarvo {

inline void FuzzTemplateOnce(const uint8_t* data, size_t size) {
    using tarvo::fuzz::Check;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TTemplateRec r;
    const bool ok = ReadTemplateText(text, r);
    if (!ok) {
        Check(r.commands.empty() || !r.Error.empty());
        return;
    }
    Check(r.Error.empty());
    Check(r.termIO >= 0 && r.termIO <= 2);
    for (const std::string& c : r.commands)
        Check(!c.empty() && c.find('\n') == std::string::npos);
    TTemplateRec back;
    Check(ReadTemplateText(TemplateFileText(r), back));
    Check(back.version == r.version && back.termIO == r.termIO && back.commands == r.commands);
}

} // namespace tarvo
