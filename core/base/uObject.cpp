#include "core/base/uObject.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace tarvo {

std::string TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    auto pos = name.rfind("::");
    if (pos != std::string::npos) name = name.substr(pos + 2);
    return name;
}

std::string ClassNameOf(const TObject* obj) {
    return obj ? obj->ClassName() : std::string();
}

} // namespace tarvo
