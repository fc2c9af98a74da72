/*
 * Builds a tree of menu entries, runs their clicks, tells a hook about changes and turns shortcut
 * texts into key codes. One bar and one hook, each made at its first use, serve the whole program.
 */
#include "modules/utility/uMainMenuBar.h"

#include <cctype>

namespace tarvo {

TuMenuItem* TuMenuItem::Add(const std::string& ACaption) {
    Items.push_back(std::make_unique<TuMenuItem>());
    // The entry lives on the heap, so this pointer stays valid while Items grows, until Clear.
    TuMenuItem* m = Items.back().get();
    m->Caption = ACaption;
    m->FParent = this;
    return m;
}

void TuMenuItem::Click() {
    // Toggled before the handler runs, so the handler reads the new state.
    if (IsCheck && AutoCheck) Checked = !Checked;
    if (OnClick) OnClick(*this);
}

TuMenuItem& ApplicationMainMenu() {
    static TuMenuItem bar;
    return bar;
}

std::function<void()>& MainMenuChangedHook() {
    static std::function<void()> hook;
    return hook;
}

void NotifyMainMenuChanged() {
    if (const std::function<void()>& h = MainMenuChangedHook()) h();
}

int32_t TextToShortCut(const std::string& AText) {
    if (AText.empty()) return 0;
    // Modifier signs first, then one key.
    static const struct {
        const char* Sign;
        int32_t Code;
    } modifiers[] = {{"⌘", scCtrl},     {"⌃", scCtrl},       {"⇧", scShift}, {"⌥", scAlt},
                     {"Ctrl+", scCtrl}, {"Shift+", scShift}, {"Alt+", scAlt}},
      keys[] = {{"⌫", 8},  {"⇥", 9},  {"⎋", 27}, {"↩", 13}, {"⇞", 33}, {"⇟", 34}, {"↘", 35},
                {"⌦", 46}, {"↖", 36}, {"←", 37}, {"↑", 38}, {"→", 39}, {"↓", 40}};
    int32_t mods = 0;
    std::string rest = AText;
    // Passes repeat until one strips no sign, so the signs may come in any order: "⇧⌘s" gives
    // scShift | scCtrl | 83.
    for (bool found = true; found && !rest.empty();) {
        found = false;
        for (const auto& m : modifiers) {
            const std::string s = m.Sign;
            // The strict size test leaves at least one byte for the key, so "Ctrl+" alone ends as
            // -1.
            if (rest.size() > s.size() && rest.compare(0, s.size(), s) == 0) {
                mods |= m.Code;
                rest.erase(0, s.size());
                found = true;
            }
        }
    }
    for (const auto& k : keys)
        if (rest == k.Sign) return mods | k.Code;
    if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0])))
        return mods | std::toupper(static_cast<unsigned char>(rest[0]));
    if (rest.size() >= 2 && rest.size() <= 3 && (rest[0] == 'F' || rest[0] == 'f')) {
        int32_t n = 0;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return -1;
            n = n * 10 + (rest[i] - '0');
        }
        // "F5" gives 111 + 5 = 116; "F0" and "F25" fall through to -1.
        if (n >= 1 && n <= 24) return mods | (111 + n);
    }
    return -1;
}

} // namespace tarvo
