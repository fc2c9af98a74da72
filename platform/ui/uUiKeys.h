#pragma once
// Inside the user-interface layer: translation between the toolkit's keys and
// the virtual key codes that key events carry.
#include <QKeyEvent>

#include "platform/ui/uUiTypes.h"

namespace tarvo {

uint16_t VirtualKeyOf(int QtKey);
int QtKeyOf(uint16_t VirtualKey);
TShiftState ShiftOf(Qt::KeyboardModifiers M);
Qt::KeyboardModifiers ModifiersOf(TShiftState S);
// Key and character of a key event; the character is 0 for non-printing keys.
void TranslateKey(const QKeyEvent& E, uint16_t& Key, char32_t& KeyChar, TShiftState& Shift);

} // namespace tarvo
