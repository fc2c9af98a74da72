/*
 * Holds one observer in an atomic pointer. NoteOwnedItem loads it once, so a change meanwhile
 * can't make it null between test and call.
 */
#include "core/base/uOwnedItemsTrace.h"

#include <atomic>

namespace tarvo {

namespace {
std::atomic<TOwnedItemObserver> gObserver{nullptr};
} // namespace

void SetOwnedItemObserver(TOwnedItemObserver Observer) {
    gObserver.store(Observer);
}

void NoteOwnedItem(const char* Action, const char* Kind, const char* Name) {
    TOwnedItemObserver o = gObserver.load();
    if (o) o(std::string(Action) + " " + Kind + " " + Name);
}

} // namespace tarvo
