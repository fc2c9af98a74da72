/*
 * Opens the NDI library at run time, binds its functions by name and builds the texts exchanged
 * with it. Api, Opened and Version all go through Load, which does its work once under a lock and
 * remembers a failure as well as a success. Callers get the function table only after the
 * library's own initialisation succeeded. NDILibrary picks the object in use, either the process's
 * own or one set in its place.
 */
#include "modules/video/uNDILibrary.h"

#include <cstdio>

#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// Returned by reference so that SetNDILibrary can write the pointer that NDILibrary reads.
TNDILibrary*& CurrentNDILibrary() {
    static TNDILibrary* current = nullptr;
    return current;
}

// Finds the entry by name, not by position, so the order of NDIEntryNames may change freely. A
// name that is not in that list leaves AEntry null.
template <class F> void Take(F& AEntry, const TNDIApi& A, const char* AName) {
    for (size_t i = 0; i < NDIEntryNames.size(); ++i)
        if (std::string(NDIEntryNames[i]) == AName) AEntry = reinterpret_cast<F>(A.Entries[i]);
}

// Works in one pass over the input, so the "&" of an inserted entity is not escaped again: a<b
// becomes a&lt;b.
std::string EscapeAttribute(const std::string& S) {
    std::string r;
    for (char c : S) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            r += "&quot;";
            break;
        case '\'':
            r += "&apos;";
            break;
        default:
            r += c;
        }
    }
    return r;
}

} // namespace

TNDILibrary::~TNDILibrary() {
    // Never unloaded: threads of the library may outlive this object.
    if (FReady && FApi.destroy) FApi.destroy();
}

void TNDILibrary::Load() {
    std::lock_guard<std::mutex> g(FLock);
    if (FTried) return;
    // Set before the attempt, so a missing library is not searched for again on every call.
    FTried = true;
    // The first name that opens wins, so the order of FNames is the order of preference.
    for (const std::string& name : FNames)
        if ((FHandle = LoadDynamicLibrary(name))) break;
    if (!FHandle) return;
    for (size_t i = 0; i < NDIEntryNames.size(); ++i)
        FApi.Entries[i] = GetLibraryFunction(NDIEntryNames[i], FHandle);
    // These typed fields copy what the loop above stored in Entries, so they must come after it.
    Take(FApi.initialize, FApi, "NDIlib_initialize");
    Take(FApi.destroy, FApi, "NDIlib_destroy");
    Take(FApi.version, FApi, "NDIlib_version");
    Take(FApi.send_create, FApi, "NDIlib_send_create");
    Take(FApi.send_destroy, FApi, "NDIlib_send_destroy");
    Take(FApi.send_send_video_async, FApi, "NDIlib_send_send_video_async");
    Take(FApi.send_send_audio, FApi, "NDIlib_send_send_audio");
    Take(FApi.send_add_connection_metadata, FApi, "NDIlib_send_add_connection_metadata");
    Take(FApi.recv_create2, FApi, "NDIlib_recv_create2");
    Take(FApi.recv_destroy, FApi, "NDIlib_recv_destroy");
    Take(FApi.recv_capture, FApi, "NDIlib_recv_capture");
    Take(FApi.recv_free_video, FApi, "NDIlib_recv_free_video");
    Take(FApi.recv_free_audio, FApi, "NDIlib_recv_free_audio");
    Take(FApi.recv_free_metadata, FApi, "NDIlib_recv_free_metadata");
    Take(FApi.recv_set_tally, FApi, "NDIlib_recv_set_tally");
    Take(FApi.recv_add_connection_metadata, FApi, "NDIlib_recv_add_connection_metadata");
    Take(FApi.find_create, FApi, "NDIlib_find_create");
    Take(FApi.find_destroy, FApi, "NDIlib_find_destroy");
    Take(FApi.find_get_sources, FApi, "NDIlib_find_get_sources");
    // Once per process: the library's global state is shared by every module.
    FReady = FApi.initialize && FApi.initialize();
}

const TNDIApi* TNDILibrary::Api() {
    // Must run before the lock is taken: Load locks the same mutex, which is not recursive.
    Load();
    std::lock_guard<std::mutex> g(FLock);
    return FReady ? &FApi : nullptr;
}

// Can be true while Api returns null, when the library opened but did not initialise.
bool TNDILibrary::Opened() {
    Load();
    std::lock_guard<std::mutex> g(FLock);
    return FHandle != nullptr;
}

std::string TNDILibrary::Version() {
    const TNDIApi* a = Api();
    // The version entry is tested separately, because Api promises only that initialisation
    // worked.
    const char* v = a && a->version ? a->version() : nullptr;
    return v ? v : "";
}

TNDILibrary& NDILibrary() {
    static TNDILibrary own;
    TNDILibrary* c = CurrentNDILibrary();
    return c ? *c : own;
}

void SetNDILibrary(TNDILibrary* ALibrary) {
    CurrentNDILibrary() = ALibrary;
}

// Name "cam" with address "a:1" gives "cam a-1".
std::string NDISourceItem(const std::string& AName, const std::string& AAddress) {
    return AName + " " + ReplaceAllText(AAddress, ":", "-");
}

std::string NDIFormatMetadata(double ASampleRate) {
    struct TVideo {
        int x, y;
        const char* aspect;
    };
    // The aspect is given separately because it need not follow from the size: 720 by 480 is 1.5
    // in pixels but is listed as 1.77778.
    static const TVideo video[] = {
        {1920, 1080, "1.77778"}, {1280, 720, "1.77778"}, {720, 480, "1.77778"}, {640, 480, "1.33333"}};
    char rate[64];
    // This format writes a whole rate without decimals: 48000.0 becomes "48000".
    std::snprintf(rate, sizeof rate, "%.15g", ASampleRate);
    std::string s = "<ndi_format>\r\n";
    // Each size is offered at 30000/1001, about 29.97 frames a second.
    for (const TVideo& v : video)
        s += "   <video_format xres=\"" + std::to_string(v.x) + "\" yres=\"" + std::to_string(v.y) +
             "\" frame_rate_n=\"30000\" frame_rate_d=\"1001\" aspect_ratio=\"" + v.aspect +
             "\" progressive=\"true\"/>\r\n";
    for (int channels : {1, 2, 4})
        s += "   <audio_format no_channels=\"" + std::to_string(channels) + "\" sample_rate=\"" + rate +
             "\"/>\r\n";
    return s + "</ndi_format>";
}

// Only the three arguments are escaped; the fixed text already is valid attribute text and must
// stay so when edited.
std::string NDISenderMetadata(const std::string& ALongName, const std::string& ASession,
                              const std::string& AModelName) {
    return "<ndi_product long_name=\"" + EscapeAttribute(ALongName) +
           "\" short_name=\"Tarvo Send NDI\" manufacturer=\"Pendrakovist\" version=\"6.0.240701\" "
           "session=\"" +
           EscapeAttribute(ASession) + "\" model_name=\"" + EscapeAttribute(AModelName) + "\" serial=\"\"/>";
}

} // namespace tarvo
