#pragma once
// The keyboard front end: the shared keyboard state (modifiers, the time of
// the last key, the keys held, the Escape latch), shortcut codes and their
// printable texts, and the typed string in which the kiosk password and typed
// command words (diagnostics, benchmarks, the inspector, quit ...) are found.
//
// Command words act only for keys typed in the main window while no text
// field has the focus. There is no built-in super-user word: god mode is a
// setting ("god mode") and the command word "GOD".
//
// Threads: the key entries run on the main thread; other threads read the
// state in TarvoSettings (the held keys through the list's own lock).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/base/uCommands.h"
#include "platform/ui/uUiTypes.h"

namespace tarvo {

uint16_t MakeKeyShortCut(uint16_t AKey, TShiftState AShift);
std::string KeyToText(uint16_t AKey);
std::string ShortCutToText(uint16_t AShortCut);
void PlatformKeyToVirtualKey(int32_t& AKey);
TShiftState ModifierBitsToShiftState(int32_t ABits);

// ATypedWords: the key was typed in the main window with no text field focused.
void doShortCutsDwn(uint16_t AKey, TShiftState AShift, bool ATypedWords);
void doShortCutsUp(uint16_t AKey, TShiftState AShift);
// Posted key messages (0xFAB006 down, 0xFAB007 up): platform key and modifier bits.
void ProcessKeyDownShortCut(int32_t APlatformKey, int32_t AModifierBits);
void ProcessKeyUpShortCut(int32_t APlatformKey, int32_t AModifierBits);
void HandleEscapeKey();
void ProcessHiddenStrings(uint16_t AKey);

// The command words in the order they are searched, each with its action.
// The main form fills the actions (InstallTypedCommands); a test may replace them.
struct TTypedCommand {
    std::string Word;
    std::function<void()> Action; // none: the word only empties the string
};
std::vector<TTypedCommand>& TypedCommands();
class TMainForm;
void InstallTypedCommands(TMainForm& AForm);

} // namespace tarvo
