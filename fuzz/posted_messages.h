#pragma once
// The messages a fuzz input's loads post are never run: the program's main
// loop is not there. Dropped before anything is freed, they leave no queue for
// each freed control to search; dropped at the end, none outlives its input.
#include <cstdint>

#include "core/services/uMessages.h"

namespace tarvo {

inline void FuzzDropPostedMessages() {
    for (int32_t q = 0; q < MessagesQueueCount; ++q)
        if (TuMessagesHandler* h = MessagesHandler(static_cast<TMessagesQueueType>(q))) h->ClearPostedMsg();
}

} // namespace tarvo
