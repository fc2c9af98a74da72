#pragma once
// The HID arrival and removal watch: one thread for the process listens to
// udev for hidraw nodes coming and going and posts AId to each registered
// module on the main queue, where the module lists its devices again. The
// thread starts with the first registration and stops with the last.
//
// Threads: Watch and Unwatch on the main thread; the posts reach the modules
// on the main thread (a module destroyed meanwhile gets nothing: the queue
// finds targets again by identity).
#include <cstdint>

namespace tarvo {

class TuComponent;

void WatchHidDevices(TuComponent* AModule, intptr_t AId);
void UnwatchHidDevices(TuComponent* AModule);

} // namespace tarvo
