/*
 * Turns a library name into a path or soname for the system loader, opens it and looks up symbols
 * in the resulting handle. LoadDynamicLibrary opens only what ResolveLibraryPath returns, and an
 * empty result means dlopen is not called. A null handle can go straight on to the lookup and free
 * functions, which check for it.
 */
#include "core/files/uDynamicLibraries.h"

#include <dlfcn.h>

#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

bool IsSystemLibrarySoname(const std::string& name) {
    static constexpr const char* prefixes[] = {
        "libavutil.so",     "libavcodec.so", "libavformat.so", "libavdevice.so", "libswscale.so",
        "libswresample.so", "libSDL2",       "libhidapi",      "libtbbmalloc",   "libsndfile",
        "libmosquitto",     "libsodium",     "libfftw3",       "libfftw3f",      "libmodbus",
        "libltc",           "libudev",       "libcurl",        "libcrypto",      "libndi",
    };
    if (name.find('/') != std::string::npos || name.find(".so") == std::string::npos) return false;
    for (const char* p : prefixes) {
        std::string prefix = p;
        if (name.rfind(prefix, 0) != 0) continue;
        // The prefix must end the name or be followed by '.' or '-': "libSDL2-2.0.so.0" passes at
        // its '-', "libSDL2_image.so" stops at '_'. For the same reason "libfftw3f" needs its own
        // entry beside "libfftw3".
        if (name.size() == prefix.size() || name[prefix.size()] == '.' || name[prefix.size()] == '-')
            return true;
    }
    return false;
}

std::string ResolveLibraryPath(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return name[0] == '/' ? name : std::string();
    std::string bundled = TarvoSettings.ApplicationPath + "/Contents/Frameworks/" + name;
    // A bundled copy wins over a system one. With no application path the candidate would begin at
    // the root, "/Contents/Frameworks/", so it is not considered.
    if (!TarvoSettings.ApplicationPath.empty() && uFileExists(bundled, true)) return bundled;
    if (IsSystemLibrarySoname(name)) return name;
    return {};
}

TLibHandle LoadDynamicLibrary(const std::string& name) {
    TraceLog("Load library : " + name, false);
    try {
        std::string path = ResolveLibraryPath(name);
        // Under the address checker a library stays mapped once closed, so
        // that the leak check at exit names its frames and the suppressions
        // apply to them (unmapped, they are unknown code and fail the run).
#if defined(__SANITIZE_ADDRESS__)
        void* h = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NODELETE);
#else
        void* h = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_LAZY);
#endif
        if (h) {
            TraceLog(name + " loaded", false);
            return h;
        }
        // Asked only when dlopen ran; for a refused name, dlerror could return the message of an
        // unrelated earlier call.
        const char* why = path.empty() ? nullptr : ::dlerror();
        TraceLog(TraceErrorPrefix + "Can not load library : " + name, false);
        if (why) TraceLog(std::string("  ") + why, false);
        return nullptr;
    } catch (...) {
        TraceLog(TraceErrorPrefix + "Exception on load library : " + name, false);
        return nullptr;
    }
}

// Null comes back only when replacement is null too, so a caller that passes a routine can use the
// result unchecked.
void* GetLibraryFunction(const std::string& name, void* replacement, TLibHandle handle) {
    if (!handle) {
        TraceLog("  " + TraceErrorPrefix +
                     (replacement ? "Lib handle invalid use replacement function: "
                                  : "Lib handle invalid can't load function: ") +
                     name,
                 false);
        return replacement;
    }
    void* p = FindLibrarySymbol(handle, name);
    if (p == nullptr) {
        TraceLog(
            "  " + TraceErrorPrefix +
                (replacement ? "Function not found use replacement function: " : "Function not found: ") +
                name,
            false);
        return replacement;
    }
    TraceLog("  " + name + " loaded", false);
    return p;
}

void* FindLibrarySymbol(TLibHandle handle, const std::string& name) {
    if (!handle) return nullptr;
    ::dlerror();
    // The dlerror call above drops any older message, so one found after dlsym belongs to this
    // lookup.
    void* p = ::dlsym(handle, name.c_str());
    // A null address counts as missing too: calling it would crash.
    return ::dlerror() != nullptr ? nullptr : p;
}

void* GetLibraryFunction(const std::string& name, TLibHandle handle) {
    return GetLibraryFunction(name, nullptr, handle);
}

void FreeDynamicLibrary(TLibHandle handle) {
    // dlclose drops one reference; after the last, pointers obtained through the handle must no
    // longer be called.
    if (handle) ::dlclose(handle);
}

} // namespace tarvo
