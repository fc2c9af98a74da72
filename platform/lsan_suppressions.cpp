// The font configuration library keeps caches for the life of the process;
// the leak checker must not count them against the program or the tests
// (linked into both; it only matters in sanitizer builds). The MIDI library's
// toolkit leaves a JACK ring buffer behind when it finds no JACK server (the
// program itself uses no JACK ring buffer).
#include "platform/lsan_suppressions.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>
#endif

namespace tarvo {

void KeepGLDriversForTheLeakCheck() {
#if defined(__SANITIZE_ADDRESS__)
    // The drivers named in the suppressions below.
    static const char* const drivers[] = {"libGLX_mesa.so", "swrast_dri.so", "libgallium"};
    std::vector<std::string> loaded;
    dl_iterate_phdr(
        [](dl_phdr_info* AInfo, size_t, void* AList) {
            const char* name = AInfo->dlpi_name;
            for (const char* d : drivers)
                if (name && std::strstr(name, d)) static_cast<std::vector<std::string>*>(AList)->push_back(name);
            return 0;
        },
        &loaded);
    // Opened again outside the walk (which holds the loader's lock), never
    // closed and marked not to be unloaded.
    for (const std::string& name : loaded)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

} // namespace tarvo

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:jack_ringbuffer_create\n"
           // Mesa's GL drivers keep their screens and compiled shaders to the end.
           "leak:libGLX_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           // The window toolkit keeps the holder of a thread's current GL
           // context in thread storage it frees as the thread ends: the main
           // thread's lasts until after the leak check.
           "leak:QOpenGLContextPrivate::setCurrentContext\n"
           // The web view's engine keeps objects of its own for the life of the process.
           "leak:libQt6WebEngineCore.so\n"
           // The message bus library keeps the buffer of the session connection
           // that the window toolkit opened until the process ends.
           "leak:libdbus-1.so\n";
}
