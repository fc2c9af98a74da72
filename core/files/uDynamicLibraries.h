#pragma once
// Optional libraries opened at run time and bound entry point by entry point.
// A missing library or entry point is never an error: it is written to the log
// and the caller gets nil or its own replacement routine.
//
// Where libraries are looked for: a bare file name is opened from the bundle's
// "Contents/Frameworks" folder by its absolute path, never through the loader's
// search path; only the system libraries named by soname (the FFmpeg libraries,
// SDL2, hidapi, tbbmalloc, libsndfile, libmosquitto, libcurl, libcrypto, libndi ...) are left to the system loader. A full path (the
// user-module host's) is opened as given; a relative path with folders is refused.
// Runs on the caller's thread; keeps no state.
#include <string>

namespace tarvo {

using TLibHandle = void*;

TLibHandle LoadDynamicLibrary(const std::string& name);
void* GetLibraryFunction(const std::string& name, void* replacement, TLibHandle handle);
void* GetLibraryFunction(const std::string& name, TLibHandle handle);
// The address of an exported symbol, or nil; writes nothing (for optional entries).
void* FindLibrarySymbol(TLibHandle handle, const std::string& name);
// Closes a handle that LoadDynamicLibrary returned; nil is ignored.
void FreeDynamicLibrary(TLibHandle handle);

// Binds one entry of an opened library to a typed pointer; false (and the
// pointer nil) when it is missing.
template <class F> bool BindLibraryEntry(F& entry, const char* name, TLibHandle handle) {
    entry = reinterpret_cast<F>(FindLibrarySymbol(handle, name));
    return entry != nullptr;
}

// Typed form: binds a function pointer, with the built-in routine as replacement.
template <class F> F GetLibraryFunctionAs(const std::string& name, F replacement, TLibHandle handle) {
    return reinterpret_cast<F>(GetLibraryFunction(name, reinterpret_cast<void*>(replacement), handle));
}

// What LoadDynamicLibrary passes to the loader for a name; empty when refused.
std::string ResolveLibraryPath(const std::string& name);
// True for the sonames of the system libraries that the loader may find itself.
bool IsSystemLibrarySoname(const std::string& name);

} // namespace tarvo
