#pragma once
// Leaving kiosk mode by typing its password. The password is kept as a slow
// salted hash, so the typed text is checked on a worker: at most one check
// runs, and a newer candidate replaces the one still waiting. A match leaves
// kiosk mode on the main thread. Typed text is never logged or traced.
//
// Threads: OfferKioskPassword on the main thread; the check on the worker.
#include <functional>
#include <string>

namespace tarvo {

// The typed string after a key: its end of the password's length is checked
// while kiosk mode is on and a hashed password with its length is set.
void OfferKioskPassword(const std::string& ATyped);

// Compares a typed candidate with the stored hash (PasswordMatches unless a
// test puts its own; null restores it). Runs on the worker.
using TKioskPasswordMatcher = std::function<bool(const std::string& AHash, const std::string& ATyped)>;
void SetKioskPasswordMatcher(TKioskPasswordMatcher AMatcher);

} // namespace tarvo
