/*
 * Key presses and releases are turned into the shared keyboard state in TarvoSettings, into
 * readable shortcut names and into commands started by typing a word. doShortCutsDwn and
 * doShortCutsUp update the modifiers, the time, the current key, the list of held keys and the
 * shortcut code; ProcessKeyDownShortCut and ProcessKeyUpShortCut first translate platform codes
 * and then call them. Typed letters and digits collect in HiddenKeyString, which
 * ProcessHiddenStrings compares with the list that TypedCommands holds. That list is empty until
 * InstallTypedCommands has filled it for the main form.
 */
#include "app/mainform/uDebugTools.h"

#include "app/mainform/fInspector.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uBenchmark.h"
#include "app/mainform/uKioskPassword.h"
#include "controls/base/uControlBase.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uTracePanel.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLists.h"
#include "core/services/uIDList.h"
#include "platform/ui/uUiKeyCodes.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo {

namespace {

// The longest word that can be recognised: a longer one never fits in the string whole.
// LOCKTIMEOUT, with 11 letters, leaves room.
constexpr size_t TypedLength = 20;
constexpr double TypedPauseMs = 4000;

// Key code, text and character of a key event into the shared state.
void StoreKey(uint16_t AKey, TShiftState AShift) {
    TTarvoSettings& S = TarvoSettings;
    S.KeyShortCut = MakeKeyShortCut(AKey, AShift);
    const std::string one(1, char(AKey & 0xFF));
    // Any held modifier gives an empty text; without one, 'a' and 'A' both give "A".
    S.KeyShortCutChar = AShift == 0 ? UpperCaseASCII(one) : std::string();
}

void TraceCommand(const std::string& AText) {
    TraceToPanel(AText, false, tmTraceAndLog);
}

void ShowTracePanel(bool AOn) {
    TMainForm* m = TheMainForm();
    // The form may still point to a panel that has been freed, hence the IsLive test before any
    // use.
    if (!m || !m->TracePanel || !IsLive(m->TracePanel)) return;
    m->TracePanel->SetCanShow(AOn);
    m->TracePanel->SetVisible(AOn);
}

} // namespace

uint16_t MakeKeyShortCut(uint16_t AKey, TShiftState AShift) {
    uint32_t code = AKey;
    if (AShift & ssShift) code += scShift;
    if (AShift & ssCtrl) code += scCtrl;
    if (AShift & ssAlt) code += scAlt;
    if (AShift & ssCommand) code += scCommand;
    return uint16_t(code); // wraps at 16 bits
}

namespace {

// A key's name as this platform's menus print it: glyphs on macOS, words elsewhere.
struct TKeyName {
    int32_t Key;
    const char* Glyph;
    const char* Word;
};
constexpr TKeyName KeyNames[] = {
    {8, "⌫", "Backspace"}, {9, "⇥", "Tab"},      {13, "↵", "Enter"}, {27, "⎋", "Esc"},
    {32, "Space", "Space"}, {33, "⇞", "PgUp"},     {34, "⇟", "PgDown"}, {35, "↘", "End"},
    {36, "↖", "Home"},     {37, "←", "Left"},     {38, "↑", "Up"},      {39, "→", "Right"},
    {40, "↓", "Down"},     {46, "⌦", "Del"},      {144, "⌧", "NumLock"},
};

#if defined(__APPLE__)
constexpr bool KeyGlyphs = true;
#else
constexpr bool KeyGlyphs = false;
#endif

} // namespace

// Works on the low byte alone, so a full shortcut code can be passed with its modifier bits. The
// table is searched first because Backspace, Tab, Enter and Esc would otherwise fall through to
// the control pictures near the end. Codes are read as virtual keys, not characters: 99 gives
// "Num3" and 116 gives "F5".
std::string KeyToText(uint16_t AKey) {
    const int32_t k = AKey & 0xFF;
    if (k == 0) return {};
    for (const TKeyName& n : KeyNames)
        if (n.Key == k) return KeyGlyphs ? n.Glyph : n.Word;
    if (k >= 96 && k <= 105) return "Num" + std::to_string(k - 96);
    if (k >= 106 && k <= 111) return std::string("Num") + "*+,-./"[k - 106];
    if (k >= 112 && k <= 135) return "F" + std::to_string(k - 111);
    // The code is an index into the string: 188 - 186 = 2 picks the comma. The range and the
    // string length have to change together.
    if (k >= 186 && k <= 192) return std::string(1, ";=,-./~"[k - 186]);
    if (k >= 219 && k <= 222) return std::string(1, "[\\]'"[k - 219]);
    // Unnamed codes up to 32 become a visible symbol from the Unicode control pictures: 1 gives
    // U+2401.
    if (k <= 32) return UTF16ToUTF8(std::u16string(1, char16_t(0x2400 + k)));
    return UTF16ToUTF8(std::u16string(1, char16_t(k)));
}

std::string ShortCutToText(uint16_t AShortCut) {
    // These codes are the arrow keys 37 to 40 plus 200, alone or with 8192 for shift or 16384 for
    // ctrl: 8429 = 237 + 8192. They need their own names because KeyToText would read the low byte
    // 237 as the letter "í".
    switch (AShortCut) {
    case 237:
        return "arrow left";
    case 238:
        return "arrow up";
    case 239:
        return "arrow right";
    case 240:
        return "arrow down";
    case 8429:
        return "shift arrow left";
    case 8430:
        return "shift arrow up";
    case 8431:
        return "shift arrow right";
    case 8432:
        return "shift arrow down";
    case 16622:
        return "ctrl arrow up";
    case 16624:
        return "ctrl arrow down";
    default:
        break;
    }
    const std::string t = KeyToText(AShortCut);
    // A code with modifier bits but a zero low byte names no key, so it gives an empty text rather
    // than a bare "Ctrl+".
    if (t.empty()) return {};
    std::string out;
    // The same shortcut, S with shift and command, reads "⇧⌘S" on macOS and "Ctrl+Shift+S"
    // elsewhere.
    if (KeyGlyphs) {
        if (AShortCut & scCtrl) out += "⌃";
        if (AShortCut & scAlt) out += "⌥";
        if (AShortCut & scShift) out += "⇧";
        if (AShortCut & scCommand) out += "⌘";
        return out + t;
    }
    // One key plays both the command and the control key here.
    if (AShortCut & (scCtrl | scCommand)) out += "Ctrl+";
    if (AShortCut & scAlt) out += "Alt+";
    if (AShortCut & scShift) out += "Shift+";
    return out + t;
}

// Changes AKey in place and leaves codes it does not know as they are. The codes from 0xF704 to
// 0xF70B become 112 to 119, which KeyToText names F1 to F8; 0xF702 becomes 37, the left arrow.
void PlatformKeyToVirtualKey(int32_t& AKey) {
    if (AKey == 127)
        AKey = 8;
    else if (AKey >= 0xF704 && AKey <= 0xF70B)
        AKey = 112 + (AKey - 0xF704);
    else if (AKey == 0xF700)
        AKey = 38;
    else if (AKey == 0xF701)
        AKey = 40;
    else if (AKey == 0xF702)
        AKey = 37;
    else if (AKey == 0xF703)
        AKey = 39;
}

// The bits are independent and add up: 9 is 8 + 1, command with shift.
TShiftState ModifierBitsToShiftState(int32_t ABits) {
    TShiftState s = 0;
    if (ABits & 1) s |= ssShift;
    if (ABits & 2) s |= ssCtrl;
    if (ABits & 4) s |= ssAlt;
    if (ABits & 8) s |= ssCommand;
    return s;
}

void HandleEscapeKey() {
    // Set in any case; the policy below decides only whether Escape also switches the automation
    // recording off.
    TarvoSettings.ESCPressedAsked = true;
    if (TMainForm* m = TheMainForm(); m && !KioskPolicy.ModeNoRecAutomation.IsOn() &&
                                      m->RecAutomationSwitch && IsLive(m->RecAutomationSwitch))
        m->RecAutomationSwitch->SetOFFValue();
}

void ProcessHiddenStrings(uint16_t AKey) {
    TTarvoSettings& S = TarvoSettings;
    const char c = char(AKey & 0xFF);
    auto append = [&](S31& AString) {
        std::string s = AString.Str();
        // Keeps the last 20 characters: at 20, one is removed from the front before the new one is
        // added.
        if (s.size() >= TypedLength) s.erase(0, s.size() - TypedLength + 1);
        s += c;
        AString.Assign(UpperCaseASCII(s));
    };
    append(S.HiddenKeyString);
    // Comes before the policy test, so switching the typed commands off does not stop the kiosk
    // password from being offered.
    OfferKioskPassword(S.HiddenKeyString.Str());
    if (ExpertPolicy.DisableHiddenStrings.IsOn()) return;
    // A word matches anywhere in the string, so "XGOD" starts GOD. The first match in list order
    // wins, and a word that begins with a shorter listed one cannot be completed: LOG would fire,
    // and clear the string, before LOGIN was typed.
    for (const TTypedCommand& cmd : TypedCommands())
        if (S.HiddenKeyString.Str().find(cmd.Word) != std::string::npos) {
            // Cleared before the action runs: if the action throws, the word is gone and the next
            // key does not start it again. The action must not install the list anew, since cmd
            // refers to an entry in it.
            S.HiddenKeyString.Assign("");
            if (cmd.Action) cmd.Action();
            return; // the string is empty: no other word can match
        }
}

void doShortCutsDwn(uint16_t AKey, TShiftState AShift, bool ATypedWords) {
    TTarvoSettings& S = TarvoSettings;
    try {
        // Read before KeyCurrentTime is overwritten below; it is needed to measure the pause.
        // Releases and modifier keys also move that time, so the pause counts from the last key
        // event, not from the last letter.
        const double before = S.KeyCurrentTime;
        UpdateModifierKeys(
            {(AShift & ssShift) != 0, (AShift & ssAlt) != 0, (AShift & (ssCtrl | ssCommand)) != 0});
        S.KeyUp = false;
        S.KeyCurrentTime = GetElapsedMs();
        const uint16_t code = MakeKeyShortCut(AKey, AShift);
        if (S.TraceKeyIn.IsOn())
            TraceToPanel("key:" + ShortCutToText(code) + " - " + std::to_string(code), false, tmTraceAndLog);
        // Key 0 still updates the modifiers and the time, but is not stored as a pressed key.
        if (AKey == 0) return;
        const uint8_t low = uint8_t(AKey & 0xFF);
        const bool typed =
            (low >= '0' && low <= '9') || (low >= 'A' && low <= 'Z') || (low >= 'a' && low <= 'z');
        if (typed && ATypedWords) {
            // A pause starts the typed string again.
            if (S.KeyCurrentTime - before > TypedPauseMs) S.HiddenKeyString.Assign("");
            ProcessHiddenStrings(AKey);
        }
        if (AKey == 27 || AKey == 227) HandleEscapeKey();
        // A modifier alone is not a current key and does not enter the pressed list; its state is
        // already held by UpdateModifierKeys.
        if (IsModifierKey(AKey) || !S.KeyPressedList) {
            S.KeyCurrentKey = 0;
            return;
        }
        S.KeyPressedList->AddUniqueThreadSafe(AKey);
        S.KeyCurrentKey = AKey;
        StoreKey(AKey, AShift);
    } catch (const std::exception&) {
        TraceLog("error doShortCutsDwn", false);
    }
}

void doShortCutsUp(uint16_t AKey, TShiftState AShift) {
    TTarvoSettings& S = TarvoSettings;
    try {
        UpdateModifierKeys(
            {(AShift & ssShift) != 0, (AShift & ssAlt) != 0, (AShift & (ssCtrl | ssCommand)) != 0});
        S.KeyCurrentTime = GetElapsedMs();
        // Releasing a modifier leaves KeyUp and the stored shortcut untouched.
        if (IsModifierKey(AKey)) {
            S.KeyCurrentKey = 0;
            return;
        }
        StoreKey(AKey, AShift);
        S.KeyUp = true;
        if (S.KeyPressedList) S.KeyPressedList->RemoveThreadSafe(AKey);
        // StoreKey has just set this code. After the release it ends at 0, while KeyShortCutChar
        // keeps what StoreKey put there.
        S.KeyShortCut = 0;
    } catch (const std::exception&) {
        TraceLog("error doShortCutsUp", false);
    }
}

void ProcessKeyDownShortCut(int32_t APlatformKey, int32_t AModifierBits) {
    PlatformKeyToVirtualKey(APlatformKey);
    // The final false keeps keys that arrive this way out of HiddenKeyString, so they start no
    // typed command; Escape and the pressed list work as usual.
    doShortCutsDwn(uint16_t(APlatformKey), ModifierBitsToShiftState(AModifierBits), false);
}

void ProcessKeyUpShortCut(int32_t APlatformKey, int32_t AModifierBits) {
    PlatformKeyToVirtualKey(APlatformKey);
    doShortCutsUp(uint16_t(APlatformKey), ModifierBitsToShiftState(AModifierBits));
}

std::vector<TTypedCommand>& TypedCommands() {
    // Built at the first call, so it can be used however early that comes. Callers get the list
    // itself and can change it.
    static std::vector<TTypedCommand> commands;
    return commands;
}

void InstallTypedCommands(TMainForm& AForm) {
    TMainForm* f = &AForm;
    // The list is static and can outlive the form. The pointer is therefore compared with the
    // current main form before use, and the command does nothing when they differ.
    auto form = [f]() -> TMainForm* { return TheMainForm() == f ? f : nullptr; };
    // Assigning replaces the whole list, so installing twice makes no duplicates. Words must be
    // upper case and made of letters and digits, because the typed string is upper-cased and other
    // keys are not added to it.
    TypedCommands() = {
        {"GOD",
         [] {
             ExpertPolicy.GodMode = !ExpertPolicy.GodMode.IsOn();
             TraceCommand("Trace God mode: " + BoolToYesNo(ExpertPolicy.GodMode.IsOn()));
         }},
        {"CONSOLE",
         [] {
             ToggleInspectorConsole();
             TraceCommand("Console: " + BoolToYesNo(IsConsoleTraceOn()));
         }},
        {"LOG",
         [] {
             ToggleInspectorLog();
             TraceCommand("Log: " + BoolToYesNo(IsInspectorLogOn()));
         }},
        {"TRACE",
         [form] {
             TMainForm* m = form();
             if (!m || !m->TracePanel || !IsLive(m->TracePanel)) return;
             const bool show = !m->TracePanel->GetCanShow();
             ShowTracePanel(show);
             TraceCommand("Trace: " + BoolToYesNo(m->TracePanel->GetVisible()));
         }},
        {"BENCHMONO", [] { BenchmarkMonoCore(); }},
        {"BENCHMULTI", [] { BenchmarkMulti(); }},
        {"BENCHBLOC", [] { BenchBloc(); }},
        {"UVECTOR",
         [] {
             RefreshTracePanel();
             TraceCommand("init uVector");
             InitVector(true);
         }},
        {"CPUSTRESS", [] { CpuStress(); }},
        {"DEFAULTSIZE",
         [form] {
             if (TMainForm* m = form()) m->setDefaultSize();
         }},
        {"QUIT",
         [form] {
             // Typed, it asks nothing, but keeps the setup and any unsaved
             // change (as a recovery) the way every other quit does.
             TarvoSettings.LoadingOrSaving = false;
             if (TMainForm* m = form()) m->QuitFromOutside();
         }},
        {"SETUP",
         [form] {
             if (TMainForm* m = form()) m->ToggleShowSetup();
         }},
        {"UPDATE", nullptr},
        {"REBOOT", nullptr},
        {"SHUTDOWN", nullptr},
        {"MAINON",
         [form] {
             if (TMainForm* m = form()) m->MainOn();
         }},
        {"MAINOFF",
         [form] {
             if (TMainForm* m = form()) m->MainOff();
         }},
        {"MESSAGES",
         [] {
             ShowTracePanel(true);
             TarvoSettings.TraceMessagesCapacity = !TarvoSettings.TraceMessagesCapacity.IsOn();
         }},
        {"INSPECTOR", [] { ToggleInspector(); }},
        {"IDERRORS",
         [] {
             ShowTracePanel(true);
             if (TuIDList* l = GetGlobalIDList()) l->testErrors<TuControlBase>();
         }},
        {"LOCKTIMEOUT",
         [] {
             TarvoSettings.LockTimeout = true;
             TraceCommand("Locktimeout: " + BoolToYesNo(TarvoSettings.LockTimeout.IsOn()));
         }},
    };
}

} // namespace tarvo
