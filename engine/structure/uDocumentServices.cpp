/*
 * Holds the process-wide table of user-interface callbacks, wraps two of them so that an unset one
 * is harmless to call, and turns captions into file names.
 */
#include "engine/structure/uDocumentServices.h"

#include "core/log/uTrace.h"

namespace tarvo {

TDocumentServices& DocumentServices() {
    static TDocumentServices s;
    return s;
}

bool DocumentConfirm(const std::string& AText) {
    const auto& ask = DocumentServices().Confirm;
    return ask && ask(AText);
}

void DocumentInfoLine(const std::string& AText, int32_t AMs) {
    if (const auto& show = DocumentServices().InfoLine) show(AText, AMs);
}

// Works on bytes, so UTF-8 letters pass unchanged. For example "../a:b." becomes ".._a_b.", then
// "._a_b.", and loses its outer dots to give "_a_b". A caption of separators only, such as "//",
// becomes "__" and counts as empty; AFallback is then returned as it is.
std::string SafeDocumentFileName(const std::string& ACaption, const std::string& AFallback) {
    std::string out;
    out.reserve(ACaption.size());
    for (const char ch : ACaption) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || ch == '/' || ch == '\\' || ch == ':')
            out += '_';
        else
            out += ch;
    }
    // No ".." anywhere, and no leading dot: nothing reads as a step up or hides.
    for (size_t p = out.find(".."); p != std::string::npos; p = out.find(".."))
        out.erase(p, 1);
    size_t first = out.find_first_not_of(". ");
    out = first == std::string::npos ? std::string() : out.substr(first);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (out.find_first_not_of('_') == std::string::npos) out.clear();
    if (out.size() > 200) out.resize(200);
    return out.empty() ? AFallback : out;
}

} // namespace tarvo
