#pragma once
// The application's menu bar as patches see it: a tree of entries with
// caption, image, shortcut and check mark, each with a tag and a click
// handler. The main form owns the one bar of the program; main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/uCommands.h"

namespace tarvo {

class TuMenuItem {
  public:
    TuMenuItem* Add(const std::string& ACaption);
    void Clear() { Items.clear(); }
    // What a click does: a check entry that checks itself toggles, then the handler runs.
    void Click();
    TuMenuItem* Parent() const { return FParent; }
    int32_t Count() const { return int32_t(Items.size()); }
    TuMenuItem& Item(int32_t i) const { return *Items[size_t(i)]; }

    std::string Caption;
    std::string ImageName;
    int32_t ShortCut = 0; // 0 none, -1 a text the platform could not read
    bool IsCheck = false, AutoCheck = false, Checked = false;
    bool IsSeparator = false;
    int32_t Tag = -1;
    std::function<void(TuMenuItem&)> OnClick;

  private:
    TuMenuItem* FParent = nullptr;
    std::vector<std::unique_ptr<TuMenuItem>> Items;
};

// The main form's menu bar (MainMenu); its entries are the bar's top level.
TuMenuItem& ApplicationMainMenu();
// Whoever shows the bar (the main form) is told each time its entries or
// their check marks changed, on the thread that changed them; an entry's
// address is valid until the next call.
std::function<void()>& MainMenuChangedHook();
void NotifyMainMenuChanged();

// A shortcut text such as "Ctrl+Shift+S" or "⌘⇧S" as a key code with its
// modifier bits of the command shortcuts (scShift, scCtrl, scAlt), 0 for an
// empty text, -1 when the text names no key. The command sign stands for Ctrl.
int32_t TextToShortCut(const std::string& AText);

} // namespace tarvo
