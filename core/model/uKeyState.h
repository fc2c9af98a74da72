#pragma once
// The computer keyboard as the patches see it. The application's key handling
// records every key event of the program's windows here; the keyboard and
// hidden-string modules poll it once per block. Key codes are the program's
// virtual key codes (Shift 16, Ctrl 17, Alt 18).
//
// Threads: the main thread records key events; any thread (patch threads
// included) reads and takes. Scalars are atomic; the held and typed keys sit
// behind a spin flag held only while a few bytes are copied. Everything here
// is real-time safe (no allocation, no blocking lock).
#include <atomic>
#include <cstdint>

namespace tarvo {

inline constexpr int32_t MaxHeldKeys = 32;
inline constexpr int32_t MaxTypedKeys = 20;

struct TKeyState {
    // Changes at every key-down and key-up (a stamp, compared for equality).
    std::atomic<double> LastKeyEventTime{0};
    // The last key pressed; 0 when it was Shift, Ctrl or Alt.
    std::atomic<uint16_t> LastKeyCode{0};
    std::atomic<bool> LastKeyWasUp{false};
    // Make the next key events count the modifier as held (every key handling).
    std::atomic<bool> ForceCtrl{false}, ForceAlt{false}, ForceShift{false};
    // The modifiers at the last key event, forced ones included.
    std::atomic<bool> CtrlDown{false}, AltDown{false}, ShiftDown{false};
};
TKeyState& KeyState();

// A key event (the main thread's key handling). Shift, Ctrl and Alt: the
// modifiers held, before the force flags are applied.
void RecordKeyDown(uint16_t Key, char32_t KeyChar, bool Shift, bool Ctrl, bool Alt);
void RecordKeyUp(uint16_t Key, bool Shift, bool Ctrl, bool Alt);
// The modifiers as the key handling counts them (held or forced).
bool IsCtrlDown();
bool IsAltDown();
bool IsShiftDown();
// The held keys in the order they were pressed; returns how many (at most Max).
int32_t CopyHeldKeys(uint16_t* Out, int32_t Max);
void ClearHeldKeys();
// True when Word (upper-case letters and digits) occurs in the last typed
// letters and digits; the typed keys are then emptied, so one typing fires once.
bool TakeTypedWord(const char* Word);
// Back to no key ever pressed (tests, a new start).
void ResetKeyState();

} // namespace tarvo
