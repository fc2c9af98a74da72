/*
 * Looks up the video library functions at run time and hands out shared tables of pointers, or
 * null when binding fails. FFmpegCalls runs Bind once and keeps its answer, so a failed attempt is
 * not repeated. FFmpegHardwareCalls goes through FFmpegCalls first, because that path opens the
 * libraries, and then fills its own table.
 */
#include "modules/video/uFFmpegBinding.h"

#include <mutex>
#include <string>

#include "core/files/uDynamicLibraries.h"
#include "core/files/uFFmpegLibraries.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// The major of a library's packed version number (major << 16 | minor << 8 | micro).
unsigned MajorOf(unsigned AVersion) {
    // A packed 0x020304 gives 2.
    return AVersion >> 16;
}

const TFFmpegCalls* Bind() {
    if (!LoadFFmpegLibraries()) return nullptr;
    static TFFmpegCalls calls;
    std::string missing;
// Missing names are gathered instead of stopping at the first, so one trace lists them all,
// separated by commas.
#define TARVO_FFMPEG_RESOLVE(lib, name)                                                                      \
    calls.name = reinterpret_cast<decltype(&::name)>(GetLibraryFunction(#name, FFmpegLibraries.lib));        \
    if (!calls.name) missing += std::string(missing.empty() ? "" : ", ") + #name;
    TARVO_FFMPEG_CALLS(TARVO_FFMPEG_RESOLVE)
#undef TARVO_FFMPEG_RESOLVE
    if (!missing.empty()) {
        TraceError("video decoding off/nmissing calls: " + missing, true);
        return nullptr;
    }
    struct TMajor {
        const char* lib;
        unsigned have, want;
    };
    // These version calls go through the table itself, so they must come after the check for
    // missing names: a null entry would be called otherwise.
    const TMajor majors[] = {{"avutil", MajorOf(calls.avutil_version()), LIBAVUTIL_VERSION_MAJOR},
                             {"avcodec", MajorOf(calls.avcodec_version()), LIBAVCODEC_VERSION_MAJOR},
                             {"avformat", MajorOf(calls.avformat_version()), LIBAVFORMAT_VERSION_MAJOR},
                             {"swscale", MajorOf(calls.swscale_version()), LIBSWSCALE_VERSION_MAJOR}};
    for (const TMajor& m : majors)
        if (m.have != m.want) {
            TraceError(std::string("video decoding off/n") + m.lib + " " + std::to_string(m.have) +
                           " installed, built for " + std::to_string(m.want),
                       true);
            return nullptr;
        }
    calls.av_log_set_level(AV_LOG_FATAL);
    return &calls;
}

} // namespace

const TFFmpegHardwareCalls* FFmpegHardwareCalls() {
    static std::once_flag once;
    static const TFFmpegHardwareCalls* bound = nullptr;
    std::call_once(once, [] {
        if (!FFmpegCalls()) return;
        static TFFmpegHardwareCalls calls;
        bool all = true;
// A gap leaves bound null without a trace, so a partly filled table is never handed out.
#define TARVO_FFMPEG_RESOLVE(lib, name)                                                                      \
    calls.name = reinterpret_cast<decltype(&::name)>(GetLibraryFunction(#name, FFmpegLibraries.lib));        \
    all = all && calls.name;
        TARVO_FFMPEG_HARDWARE_CALLS(TARVO_FFMPEG_RESOLVE)
#undef TARVO_FFMPEG_RESOLVE
        if (all) bound = &calls;
    });
    return bound;
}

const TFFmpegCalls* FFmpegCalls() {
    static std::once_flag once;
    static const TFFmpegCalls* bound = nullptr;
    std::call_once(once, [] { bound = Bind(); });
    return bound;
}

} // namespace tarvo
