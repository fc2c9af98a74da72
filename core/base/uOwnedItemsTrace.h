#pragma once
// The creation and release of the process-wide lists, queues and locks can be
// watched, one text per item ("create list SoloList", "free lock LockFTP",
// "stop queue threads"), so that their order can be checked. Nothing watches
// unless an observer is installed.
#include <string>

namespace tarvo {

using TOwnedItemObserver = void (*)(const std::string& Event);
void SetOwnedItemObserver(TOwnedItemObserver Observer);
// Action "create", "free" or "stop"; Kind "list", "queue", "lock" ...
void NoteOwnedItem(const char* Action, const char* Kind, const char* Name);

} // namespace tarvo
