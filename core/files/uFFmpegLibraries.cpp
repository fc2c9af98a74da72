#include "core/files/uFFmpegLibraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "core/files/uFiles.h"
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

namespace {
// The cache's string table holds each soname as a zero-ended key.
std::string ReadLoaderCache() {
    std::string table;
    if (!uFileReadAllBytes("/etc/ld.so.cache", table)) table.clear();
    return table;
}

bool LoaderFinds(const std::string& Soname, const std::string& CacheTable) {
    if (Soname.empty() || Soname.find('/') != std::string::npos) return false;
    auto in = [&](const std::string& folder) {
        return !folder.empty() && ::access((folder + "/" + Soname).c_str(), R_OK) == 0;
    };
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
        std::istringstream folders(path);
        for (std::string f; std::getline(folders, f, ':');)
            if (in(f)) return true;
    }
    // The table is full of zero bytes: a search that stops at each of them
    // cost the start about two milliseconds for the dozen names.
    const std::string key = std::string(1, '\0') + Soname + std::string(1, '\0');
    if (::memmem(CacheTable.data(), CacheTable.size(), key.data(), key.size()))
        return true;
    for (const char* f :
         {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"})
        if (in(f)) return true;
    return false;
}
} // namespace

bool DynamicLoaderFinds(const std::string& Soname) {
    return LoaderFinds(Soname, ReadLoaderCache());
}

bool FindFFmpegLibraries() {
    // The cache is read once for every soname tried (it is tens of kilobytes).
    const std::string cache = ReadLoaderCache();
    bool found = true;
    for (const char* const* sonames : {AVUtilSonames, AVCodecSonames, AVFormatSonames, SWScaleSonames}) {
        bool one = false;
        for (const char* const* s = sonames; *s && !one; ++s)
            one = LoaderFinds(*s, cache);
        found = found && one;
    }
    VideoPolicy.VideoFFMPEGLoaded = ToLongBool(found);
    return found;
}

bool LoadFFmpegLibraries() {
    static std::mutex guard;
    std::lock_guard<std::mutex> g(guard);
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
