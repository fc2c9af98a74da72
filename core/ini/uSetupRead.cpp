/*
 * Answers single setup reads through installed function pointers; each read copies both pointers
 * under the lock and calls the copy after releasing it, so a reader may itself install readers
 * without deadlock.
 */
#include "core/ini/uSetupRead.h"

#include <mutex>

namespace tarvo {

namespace {
std::mutex gGuard;
TSetupReaders gReaders;

TSetupReaders Readers() {
    std::lock_guard<std::mutex> g(gGuard);
    return gReaders;
}
} // namespace

void SetSetupReaders(const TSetupReaders& readers) {
    std::lock_guard<std::mutex> g(gGuard);
    gReaders = readers;
}

int32_t ReadSetupInteger(const std::string& key, int32_t def) {
    TSetupReaders r = Readers();
    return r.ReadInteger ? r.ReadInteger(key, def) : def;
}

std::string ReadSetupString(const std::string& key) {
    TSetupReaders r = Readers();
    return r.ReadString ? r.ReadString(key) : std::string();
}

} // namespace tarvo
