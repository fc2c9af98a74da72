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
using TKnownNames = std::unordered_map<std::string, std::string, TTextHash, std::equal_to<>>;

// This thread's names, or null once the thread is ending (its thread-local
// objects go before the program's static ones, whose destructors may still
// ask for a class name). The plain pointer and flag live as long as the thread.
thread_local TKnownNames* KnownNames = nullptr;
thread_local bool KnownNamesGone = false;
struct TKnownNamesOwner {
    TKnownNames Names;
    TKnownNamesOwner() { KnownNames = &Names; }
    ~TKnownNamesOwner() {
        KnownNames = nullptr;
        KnownNamesGone = true;
    }
};
TKnownNames* ThreadKnownNames() {
    if (KnownNames || KnownNamesGone) return KnownNames;
    thread_local TKnownNamesOwner owner;
    return KnownNames;
}

} // namespace

std::string TObject::ClassName() const {
    // Asked by the thousand when a workspace opens (settings and snapshot
    // names); demangled once per type and thread. Keyed by the mangled text,
    // which stays right even if a library's type data moves.
    const char* mangled = typeid(*this).name();
    TKnownNames* known = ThreadKnownNames();
    if (!known) return Demangled(mangled);
    auto it = known->find(std::string_view(mangled));
    if (it == known->end()) it = known->emplace(mangled, Demangled(mangled)).first;
    return it->second;
}

std::string ClassNameOf(const TObject* obj) {
    return obj ? obj->ClassName() : std::string();
}

} // namespace tarvo
