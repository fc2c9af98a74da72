#pragma once
// The video decoding libraries, opened at run time by soname. Video features
// stay off (VideoFFMPEGLoaded of the video policy off) when one is missing.
//
// The four bring about a hundred libraries with them (a quarter of a second
// and some 25 MiB here): the start-up only finds them, and they open on first
// use.
//
// Threads: found at start-up on the main thread; opened by the first user (any
// thread), whose callers then read the handles.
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

// Whether the dynamic loader would find the library of this soname (in
// LD_LIBRARY_PATH, its cache or the system folders), without opening it.
bool DynamicLoaderFinds(const std::string& Soname);

// Finds the four libraries without opening them and sets VideoFFMPEGLoaded
// when all four are installed (start-up).
bool FindFFmpegLibraries();

// Opens the four libraries (each through LoadDynamicLibrary, so every attempt
// is logged) and sets VideoFFMPEGLoaded when all four are open, off when one
// fails. A second call keeps the libraries already open. Any thread.
bool LoadFFmpegLibraries();

} // namespace tarvo
