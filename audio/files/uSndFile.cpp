#include "audio/files/uSndFile.h"

namespace tarvo {

namespace {

bool Bind(TSndFileApi& a, TLibHandle h) {
    return BindLibraryEntry(a.open, "sf_open", h) && BindLibraryEntry(a.open_virtual, "sf_open_virtual", h) &&
           BindLibraryEntry(a.close, "sf_close", h) && BindLibraryEntry(a.command, "sf_command", h) &&
           BindLibraryEntry(a.strerror, "sf_strerror", h) &&
           BindLibraryEntry(a.write_raw, "sf_write_raw", h) && BindLibraryEntry(a.seek, "sf_seek", h) &&
           BindLibraryEntry(a.readf_float, "sf_readf_float", h);
}

} // namespace

TLazyLibrary<TSndFileApi>& SndFileLibrary() {
    // Never destroyed: threads may still read or write files while the
    // process exits.
    static auto* lib =
        new TLazyLibrary<TSndFileApi>(SndFileSoname, "audio files can not be read or written", &Bind);
    return *lib;
}

} // namespace tarvo
