/*
 * Records key events in two places: atomic scalars in KeyState(), and two short arrays, held keys
 * and typed characters, behind one spin flag. RecordKeyDown and RecordKeyUp change the arrays
 * first, then the scalars, and call Stamp last. A poller that sees a new stamp therefore finds
 * that event's other changes already in place. TakeTypedWord searches and empties the typed
 * characters under one hold of the flag, so two threads cannot both take the same typing.
 */
#include "core/model/uKeyState.h"

#include <cstring>

namespace tarvo {

namespace {

// The lists and their guard.
struct TKeyLists {
    std::atomic_flag Busy = ATOMIC_FLAG_INIT;
    uint16_t Held[MaxHeldKeys] = {};
    int32_t HeldCount = 0;
    // One byte longer than the limit: the text stays zero-terminated because TakeTypedWord
    // searches it with strstr.
    char Typed[MaxTypedKeys + 1] = {};
    int32_t TypedCount = 0;
};
TKeyLists& Lists() {
    static TKeyLists l;
    return l;
}
class TListsGuard {
  public:
    TListsGuard() {
        // The flag is not recursive: a function holding the guard must not call another that takes
        // it, or it spins forever.
        while (Lists().Busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~TListsGuard() { Lists().Busy.clear(std::memory_order_release); }
    TListsGuard(const TListsGuard&) = delete;
    TListsGuard& operator=(const TListsGuard&) = delete;
};

bool IsModifier(uint16_t Key) {
    return Key == 16 || Key == 17 || Key == 18;
}

void Stamp(bool Shift, bool Ctrl, bool Alt) {
    TKeyState& s = KeyState();
    s.ShiftDown = Shift || s.ForceShift;
    s.CtrlDown = Ctrl || s.ForceCtrl;
    s.AltDown = Alt || s.ForceAlt;
    // Only equality matters to the readers; a counter never repeats.
    static std::atomic<int64_t> counter{0};
    s.LastKeyEventTime = double(++counter);
}

} // namespace

TKeyState& KeyState() {
    static TKeyState s;
    return s;
}

void RecordKeyDown(uint16_t Key, char32_t KeyChar, bool Shift, bool Ctrl, bool Alt) {
    TKeyState& s = KeyState();
    {
        TListsGuard g;
        TKeyLists& l = Lists();
        if (!IsModifier(Key)) {
            bool there = false;
            for (int32_t i = 0; i < l.HeldCount; ++i)
                there = there || l.Held[i] == Key;
            // Auto-repeat sends the same key down again, so a key already listed is not added
            // twice. When the list is full the key is left out of it but still becomes
            // LastKeyCode.
            if (!there && l.HeldCount < MaxHeldKeys) l.Held[l.HeldCount++] = Key;
        }
        char c = 0;
        if (KeyChar >= U'a' && KeyChar <= U'z')
            c = char(KeyChar - U'a' + 'A');
        else if ((KeyChar >= U'A' && KeyChar <= U'Z') || (KeyChar >= U'0' && KeyChar <= U'9'))
            c = char(KeyChar);
        if (c) {
            // At 20 characters the oldest is dropped: 19 bytes move down, the new one lands at
            // index 19 and the terminator at 20.
            if (l.TypedCount == MaxTypedKeys) std::memmove(l.Typed, l.Typed + 1, size_t(--l.TypedCount));
            l.Typed[l.TypedCount++] = c;
            l.Typed[l.TypedCount] = 0;
        }
    }
    s.LastKeyCode = IsModifier(Key) ? 0 : Key;
    s.LastKeyWasUp = false;
    Stamp(Shift, Ctrl, Alt);
}

void RecordKeyUp(uint16_t Key, bool Shift, bool Ctrl, bool Alt) {
    {
        TListsGuard g;
        TKeyLists& l = Lists();
        int32_t n = 0;
        // Compacts in place and keeps the order of the remaining keys; a key that was not listed
        // changes nothing.
        for (int32_t i = 0; i < l.HeldCount; ++i)
            if (l.Held[i] != Key) l.Held[n++] = l.Held[i];
        l.HeldCount = n;
    }
    KeyState().LastKeyWasUp = true;
    Stamp(Shift, Ctrl, Alt);
}

bool IsCtrlDown() {
    // The force flag is read again here, so forcing a modifier takes effect before the next key
    // event.
    return KeyState().CtrlDown || KeyState().ForceCtrl;
}
bool IsAltDown() {
    return KeyState().AltDown || KeyState().ForceAlt;
}
bool IsShiftDown() {
    return KeyState().ShiftDown || KeyState().ForceShift;
}

int32_t CopyHeldKeys(uint16_t* Out, int32_t Max) {
    TListsGuard g;
    const int32_t n = Lists().HeldCount < Max ? Lists().HeldCount : Max;
    for (int32_t i = 0; i < n; ++i)
        Out[i] = Lists().Held[i];
    return n;
}

void ClearHeldKeys() {
    TListsGuard g;
    Lists().HeldCount = 0;
}

bool TakeTypedWord(const char* Word) {
    if (!Word || !*Word) return false;
    TListsGuard g;
    TKeyLists& l = Lists();
    if (!std::strstr(l.Typed, Word)) return false;
    l.TypedCount = 0;
    l.Typed[0] = 0;
    return true;
}

void ResetKeyState() {
    {
        TListsGuard g;
        Lists().HeldCount = Lists().TypedCount = 0;
        Lists().Typed[0] = 0;
    }
    TKeyState& s = KeyState();
    s.LastKeyCode = 0;
    s.LastKeyWasUp = false;
    s.ForceCtrl = s.ForceAlt = s.ForceShift = false;
    s.CtrlDown = s.AltDown = s.ShiftDown = false;
    // The stamp keeps counting: a module's last seen stamp stays stale.
}

} // namespace tarvo
