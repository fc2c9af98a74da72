// The font configuration library keeps caches for the life of the process;
// the leak checker must not count them against the program or the tests
// (linked into both; it only matters in sanitizer builds). The MIDI library's
// toolkit leaves a JACK ring buffer behind when it finds no JACK server (the
// program itself uses no JACK ring buffer).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:jack_ringbuffer_create\n"
           // Mesa's GL drivers keep their screens and compiled shaders to the end.
           "leak:libGLX_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           // The web view's engine keeps objects of its own for the life of the process.
           "leak:libQt6WebEngineCore.so\n"
           // The message bus library keeps the buffer of the session connection
           // that the window toolkit opened until the process ends.
           "leak:libdbus-1.so\n";
}
