#include "core/files/uFFmpegLibraries.h"

#include <dlfcn.h>

#include "core/model/uGlobals.h"

namespace tarvo {

TFFmpegLibraries FFmpegLibraries;

const char* const AVUtilSonames[] = {"libavutil.so.57", "libavutil.so.58", "libavutil.so.59", nullptr};
const char* const AVCodecSonames[] = {"libavcodec.so.59", "libavcodec.so.60", "libavcodec.so.61", nullptr};
const char* const AVFormatSonames[] = {"libavformat.so.59", "libavformat.so.60", "libavformat.so.61",
                                       nullptr};
const char* const SWScaleSonames[] = {"libswscale.so.6", "libswscale.so.7", "libswscale.so.8", nullptr};

namespace {
// The first soname the system has; only that one goes through the logged
// loader, so the log names the library in use, not every absent major.
TLibHandle LoadFirstInstalled(const char* const* sonames) {
    for (const char* const* s = sonames; *s; ++s) {
        void* probe = ::dlopen(*s, RTLD_LAZY | RTLD_NOLOAD);
        if (!probe) probe = ::dlopen(*s, RTLD_LAZY);
        if (!probe) continue;
        TLibHandle h = LoadDynamicLibrary(*s);
        ::dlclose(probe);
        return h;
    }
    return LoadDynamicLibrary(sonames[0]); // logs the failure
}
} // namespace

bool LoadFFmpegLibraries() {
    TFFmpegLibraries& L = FFmpegLibraries;
    if (!L.avutil) L.avutil = LoadFirstInstalled(AVUtilSonames);
    if (!L.avcodec) L.avcodec = LoadFirstInstalled(AVCodecSonames);
    if (!L.avformat) L.avformat = LoadFirstInstalled(AVFormatSonames);
    if (!L.swscale) L.swscale = LoadFirstInstalled(SWScaleSonames);
    bool loaded = L.avutil && L.avcodec && L.avformat && L.swscale;
    VideoPolicy.VideoFFMPEGLoaded = ToLongBool(loaded);
    return loaded;
}

} // namespace tarvo
