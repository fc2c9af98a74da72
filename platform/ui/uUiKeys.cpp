/*
 * Translates keys both ways between Qt's codes and virtual key codes, and modifiers both ways
 * between Qt's flags and TShiftState. Both key directions search one table first, then compute
 * digits, letters and function keys as offsets within their ranges. TranslateKey applies the key
 * and modifier translations to a whole key event.
 */
#include "platform/ui/uUiKeys.h"

namespace tarvo {

namespace {
struct TKeyPair {
    int Qt;
    uint16_t Vk;
};
// Order matters for the way back: Return and Enter both map to 13, and QtKeyOf takes the first
// match, so 13 gives Key_Return.
constexpr TKeyPair KeyTable[] = {
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},      {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},    {Qt::Key_Control, 17}, {Qt::Key_Alt, 18},    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},  {Qt::Key_Space, 32},  {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},     {Qt::Key_Home, 36},   {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},       {Qt::Key_Right, 39},   {Qt::Key_Down, 40},   {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},   {Qt::Key_Meta, 91},
};
} // namespace

uint16_t VirtualKeyOf(int QtKey) {
    for (auto& k : KeyTable)
        if (k.Qt == QtKey) return k.Vk;
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return uint16_t('0' + (QtKey - Qt::Key_0));
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return uint16_t('A' + (QtKey - Qt::Key_A));
    // F1 to F24 become 112 to 135, so F5 gives 116.
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return uint16_t(112 + (QtKey - Qt::Key_F1));
    return 0;
}

int QtKeyOf(uint16_t Vk) {
    for (auto& k : KeyTable)
        if (k.Vk == Vk) return k.Qt;
    if (Vk >= '0' && Vk <= '9') return Qt::Key_0 + (Vk - '0');
    if (Vk >= 'A' && Vk <= 'Z') return Qt::Key_A + (Vk - 'A');
    if (Vk >= 112 && Vk < 136) return Qt::Key_F1 + (Vk - 112);
    return Qt::Key_unknown;
}

TShiftState ShiftOf(Qt::KeyboardModifiers M) {
    TShiftState s = 0;
    if (M & Qt::ShiftModifier) s |= ssShift;
    if (M & Qt::AltModifier) s |= ssAlt;
    if (M & Qt::ControlModifier) s |= ssCtrl;
    if (M & Qt::MetaModifier) s |= ssCommand;
    return s;
}

Qt::KeyboardModifiers ModifiersOf(TShiftState S) {
    Qt::KeyboardModifiers m;
    if (S & ssShift) m |= Qt::ShiftModifier;
    if (S & ssAlt) m |= Qt::AltModifier;
    if (S & ssCtrl) m |= Qt::ControlModifier;
    if (S & ssCommand) m |= Qt::MetaModifier;
    return m;
}

void TranslateKey(const QKeyEvent& E, uint16_t& Key, char32_t& KeyChar, TShiftState& Shift) {
    Key = VirtualKeyOf(E.key());
    KeyChar = 0;
    QString t = E.text();
    if (!t.isEmpty()) {
        char32_t c = t.toUcs4().value(0);
        // Control characters, such as the 13 that Return carries, and 127 leave KeyChar at 0; such
        // a key is told by its code alone.
        if (c >= 32 && c != 127) KeyChar = c;
    }
    Shift = ShiftOf(E.modifiers());
}

} // namespace tarvo
