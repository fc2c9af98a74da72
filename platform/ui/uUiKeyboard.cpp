/*
 * Reads the modifier keys' current state from the platform and returns it as TShiftState flags.
 */
#include "platform/ui/uUiKeyboard.h"

#include <QGuiApplication>

#include "platform/ui/uUiKeys.h"

namespace tarvo {

TShiftState GetUiKeyboardModifiers() {
    if (!QGuiApplication::instance()) return 0;
    return ShiftOf(QGuiApplication::queryKeyboardModifiers());
}

} // namespace tarvo
