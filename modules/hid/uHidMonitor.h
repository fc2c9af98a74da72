#pragma once
// The HID arrival and removal watch: one thread for the process listens to
// udev for hidraw nodes coming and going and posts AId to each registered
// module on the main queue, where the module lists its devices again. The
// thread starts with the first registration and stops with the last.
//
// Threads: Watch and Unwatch on the main thread; the posts reach the modules
// on the main thread (a module destroyed meanwhile gets nothing: the queue
// finds targets again by identity).
//
// libudev is opened by soname when the watch starts, not linked; without it
// there is no watch (devices are listed on rescan only) and UdevLibraryError
// says why.
#include <cstdint>
#include <string>

namespace tarvo {

class TuComponent;

inline constexpr const char* UdevSoname = "libudev.so.1";
// Opens this library instead; false, changing nothing, once tried (tests).
bool SetUdevLibraryName(const std::string& AName);
// Why there is no watch; empty while the library is bound or not yet tried.
std::string UdevLibraryError();

void WatchHidDevices(TuComponent* AModule, intptr_t AId);
void UnwatchHidDevices(TuComponent* AModule);

} // namespace tarvo
