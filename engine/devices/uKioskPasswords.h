#pragma once
// The kiosk password is typed on the keyboard, whose typed text is upper
// case: it is kept as a salted hash of the upper-cased word, with the word's
// length beside it in the setup ("kiosk password length"), so the typed text
// is checked only at that length.
#include <cstdint>

#include "core/base/uShared.h"

namespace tarvo {

TShared<int32_t>& KioskPasswordLength();

// Hashes the kiosk and master patch passwords where they are still clear
// text (main thread: it takes a noticeable time on purpose).
void HashKioskPassword();

} // namespace tarvo
