#pragma once
// The network video library, opened by name at run time and never linked: the
// system is built and runs without it, and its modules then stay idle. Every
// entry point is bound by name once; an entry that is missing stays nil and
// is never called. The library is initialised once per process (the first
// module asking for it) and destroyed when the process ends, never while
// another module may still use it.
//
// Threads: Api() may be called from any thread; the first call opens and
// binds under a lock, the entries never change afterwards.
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "core/files/uDynamicLibraries.h"
#include "modules/video/uNDIRecords.h"

namespace tarvo {

// The entries in binding order.
inline constexpr std::array<const char*, 44> NDIEntryNames = {
    "NDIlib_initialize",
    "NDIlib_destroy",
    "NDIlib_version",
    "NDIlib_send_create",
    "NDIlib_send_destroy",
    "NDIlib_send_send_video",
    "NDIlib_send_send_video_async",
    "NDIlib_send_send_audio",
    "NDIlib_send_send_metadata",
    "NDIlib_send_capture",
    "NDIlib_send_free_metadata",
    "NDIlib_send_get_tally",
    "NDIlib_send_get_no_connections",
    "NDIlib_send_clear_connection_metadata",
    "NDIlib_send_add_connection_metadata",
    "NDIlib_recv_create2",
    "NDIlib_recv_create",
    "NDIlib_recv_destroy",
    "NDIlib_recv_capture",
    "NDIlib_recv_free_video",
    "NDIlib_recv_free_audio",
    "NDIlib_recv_free_metadata",
    "NDIlib_recv_send_metadata",
    "NDIlib_recv_set_tally",
    "NDIlib_recv_get_performance",
    "NDIlib_recv_get_queue",
    "NDIlib_recv_clear_connection_metadata",
    "NDIlib_recv_add_connection_metadata",
    "NDIlib_util_send_send_audio_interleaved_16s",
    "NDIlib_util_audio_to_interleaved_16s",
    "NDIlib_util_audio_from_interleaved_16s",
    "NDIlib_find_create",
    "NDIlib_find_destroy",
    "NDIlib_find_get_sources",
    "NDIlib_recv_ptz_is_supported",
    "NDIlib_recv_ptz_zoom",
    "NDIlib_recv_ptz_zoom_speed",
    "NDIlib_recv_ptz_pan_tilt",
    "NDIlib_recv_ptz_pan_tilt_speed",
    "NDIlib_recv_ptz_store_preset",
    "NDIlib_recv_ptz_recall_preset",
    "NDIlib_recv_ptz_auto_focus",
    "NDIlib_recv_ptz_focus",
    "NDIlib_recv_ptz_focus_speed",
};

// The file names tried in turn.
inline const std::vector<std::string> NDILibraryNames = {"libndi.so.6", "libndi.so.5", "libndi.so"};

// The entries the modules call; nil when unresolved.
struct TNDIApi {
    bool (*initialize)() = nullptr;
    void (*destroy)() = nullptr;
    const char* (*version)() = nullptr;
    void* (*send_create)(const TNDIlib_send_create*) = nullptr;
    void (*send_destroy)(void*) = nullptr;
    void (*send_send_video_async)(void*, const TNDIlib_video_frame*) = nullptr;
    void (*send_send_audio)(void*, const TNDIlib_audio_frame*) = nullptr;
    void (*send_add_connection_metadata)(void*, const TNDIlib_metadata_frame*) = nullptr;
    void* (*recv_create2)(const TNDIlib_recv_create*) = nullptr;
    void (*recv_destroy)(void*) = nullptr;
    TNDIlib_frame_type_e (*recv_capture)(void*, TNDIlib_video_frame*, TNDIlib_audio_frame*,
                                         TNDIlib_metadata_frame*, uint32_t) = nullptr;
    void (*recv_free_video)(void*, const TNDIlib_video_frame*) = nullptr;
    void (*recv_free_audio)(void*, const TNDIlib_audio_frame*) = nullptr;
    void (*recv_free_metadata)(void*, const TNDIlib_metadata_frame*) = nullptr;
    void (*recv_set_tally)(void*, const TNDIlib_tally*) = nullptr;
    void (*recv_add_connection_metadata)(void*, const TNDIlib_metadata_frame*) = nullptr;
    void* (*find_create)(const TNDIlib_find_create*) = nullptr;
    void (*find_destroy)(void*) = nullptr;
    const TNDIlib_source* (*find_get_sources)(void*, uint32_t*, uint32_t) = nullptr;
    // Every entry by its index in NDIEntryNames, bound or nil.
    std::array<void*, NDIEntryNames.size()> Entries{};
};

class TNDILibrary {
  public:
    explicit TNDILibrary(std::vector<std::string> ANames = NDILibraryNames) : FNames(std::move(ANames)) {}
    // The library's own end, when it was initialised.
    ~TNDILibrary();
    TNDILibrary(const TNDILibrary&) = delete;
    TNDILibrary& operator=(const TNDILibrary&) = delete;

    // Opens and binds on the first call; nothing afterwards.
    void Load();
    // The entries once the library is open and initialised; nil when it is
    // missing, lacks its initialisation entry or refused to initialise.
    const TNDIApi* Api();
    // The library's version text; empty without it.
    std::string Version();
    bool Opened();

  private:
    std::mutex FLock;
    std::vector<std::string> FNames;
    bool FTried = false, FReady = false;
    TLibHandle FHandle = nullptr;
    TNDIApi FApi;
};

// The library the modules use: the process's own unless a test set another.
TNDILibrary& NDILibrary();
// Replaces it (nil: the process's own again); for tests, with no module alive.
void SetNDILibrary(TNDILibrary* ALibrary);

// The texts the modules exchange with the library.
// A source's list item: its name, a space and its address with every ":" as "-".
std::string NDISourceItem(const std::string& AName, const std::string& AAddress);
// The formats a receiver asks its source for, at the engine rate ASampleRate.
std::string NDIFormatMetadata(double ASampleRate);
// A sender's description of itself; values are escaped for attributes.
std::string NDISenderMetadata(const std::string& ALongName, const std::string& ASession,
                              const std::string& AModelName);

} // namespace tarvo
