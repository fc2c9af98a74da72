#include "core/base/uObject.h"

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

namespace tarvo {

namespace {

std::string Demangled(const char* AMangled) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(AMangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : AMangled;
    std::free(demangled);
    auto pos = name.rfind("::");
    if (pos != std::string::npos) name = name.substr(pos + 2);
    return name;
}

struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view S) const noexcept { return std::hash<std::string_view>{}(S); }
};

} // namespace

std::string TObject::ClassName() const {
    // Asked by the thousand when a workspace opens (settings and snapshot
    // names); demangled once per type and thread. Keyed by the mangled text,
    // which stays right even if a library's type data moves.
    thread_local std::unordered_map<std::string, std::string, TTextHash, std::equal_to<>> known;
    const char* mangled = typeid(*this).name();
    auto it = known.find(std::string_view(mangled));
    if (it == known.end()) it = known.emplace(mangled, Demangled(mangled)).first;
    return it->second;
}

std::string ClassNameOf(const TObject* obj) {
    return obj ? obj->ClassName() : std::string();
}

} // namespace tarvo
