#pragma once
// The video decoding libraries, opened at run time by soname. Video features
// stay off (VideoFFMPEGLoaded of the video policy off) when one is missing.
//
// Threads: loaded once at start-up on the main thread; the handles are read
// afterwards by the video units.
#include <string>

#include "core/files/uDynamicLibraries.h"

namespace tarvo {

struct TFFmpegLibraries {
    TLibHandle avutil = nullptr;
    TLibHandle avcodec = nullptr;
    TLibHandle avformat = nullptr;
    TLibHandle swscale = nullptr;
};
extern TFFmpegLibraries FFmpegLibraries;

// Sonames tried for each library, the Debian 12 majors first, then newer ones.
extern const char* const AVUtilSonames[];
extern const char* const AVCodecSonames[];
extern const char* const AVFormatSonames[];
extern const char* const SWScaleSonames[];

// Opens the four libraries (each through LoadDynamicLibrary, so every attempt
// is logged) and sets VideoFFMPEGLoaded when all four are open. A second call
// keeps the libraries already open.
bool LoadFFmpegLibraries();

} // namespace tarvo
