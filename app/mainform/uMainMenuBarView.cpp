/*
 * Shows the application's menu tree as a menu bar on the form and moves the form's content down by
 * the bar's height. A change in the tree calls the hook, which queues a rebuild on the main
 * thread; the rebuild refills the bar from the tree and then redoes the layout. Clicks go back to
 * the tree's own entries, after a check that the entry is still there.
 */
#include "app/mainform/uMainMenuBarView.h"

#include <string>

#include "controls/base/uCommands.h"
#include "modules/utility/uMainMenuBar.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiMenuBar.h"

namespace tarvo {

namespace {

// An entry's key code with its modifier bits, as the menu shows it; empty
// for none or a key it cannot name.
std::string ShortCutText(int32_t ACode) {
    // The low twelve bits hold the key and the modifiers are tested separately. Key 83 with scCtrl
    // and scShift gives "Ctrl+Shift+S"; the modifier order is fixed. A key with no name gives an
    // empty text even when modifiers are set.
    if (ACode <= 0) return {};
    const int32_t key = ACode & 0xFFF;
    std::string name;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        name = std::string(1, char(key));
    } else {
        static const struct {
            int32_t Key;
            const char* Name;
        } named[] = {{8, "Backspace"}, {9, "Tab"},  {13, "Return"}, {27, "Esc"},  {33, "PgUp"},
                     {34, "PgDown"},   {35, "End"}, {36, "Home"},   {37, "Left"}, {38, "Up"},
                     {39, "Right"},    {40, "Down"}, {46, "Del"}};
        for (const auto& n : named)
            if (n.Key == key) name = n.Name;
    }
    if (name.empty()) return {};
    std::string mods;
    if (ACode & scCtrl) mods += "Ctrl+";
    if (ACode & scShift) mods += "Shift+";
    if (ACode & scAlt) mods += "Alt+";
    return mods + name;
}

// Searches the whole tree below AParent, not AParent itself. It compares addresses and never reads
// through AItem, so the pointer may belong to an entry that no longer exists.
bool Holds(const TuMenuItem& AParent, const TuMenuItem* AItem) {
    for (int32_t i = 0; i < AParent.Count(); ++i)
        if (&AParent.Item(i) == AItem || Holds(AParent.Item(i), AItem)) return true;
    return false;
}

// A click on an entry that is still in the bar's tree: the tree may have
// been rebuilt since the menu was shown.
std::function<void()> ClickOf(TuMenuItem* AItem) {
    // The search runs at the click, not when the menu is filled; an entry that is gone makes the
    // click do nothing.
    return [AItem] {
        if (Holds(ApplicationMainMenu(), AItem)) AItem->Click();
    };
}

// The order of the tests matters: an entry with children becomes a submenu even if it is also a
// check entry, and then has no mark, shortcut or click of its own.
void AddEntries(TMenuBar& ABar, int32_t AMenu, const TuMenuItem& AParent) {
    for (int32_t i = 0; i < AParent.Count(); ++i) {
        TuMenuItem& e = AParent.Item(i);
        if (e.IsSeparator)
            ABar.AddSeparator(AMenu);
        else if (e.Count() > 0)
            AddEntries(ABar, ABar.AddSubMenu(AMenu, e.Caption), e);
        else if (e.IsCheck)
            ABar.AddCheckItem(AMenu, e.Caption, ShortCutText(e.ShortCut), e.Checked, ClickOf(&e));
        else
            ABar.AddItem(AMenu, e.Caption, ShortCutText(e.ShortCut), ClickOf(&e));
    }
}

} // namespace

TuMainMenuBarView::TuMainMenuBarView(TForm& AForm) : FForm(AForm) {
    // Changes come from the module's thread too: shown on the main thread.
    MainMenuChangedHook() = [alive = std::weak_ptr<bool>(FAlive), this] {
        QueueOnMainThread([alive, this] {
            if (alive.lock()) Rebuild();
        });
    };
    Rebuild();
}

TuMainMenuBarView::~TuMainMenuBarView() {
    MainMenuChangedHook() = nullptr;
}

void TuMainMenuBarView::Rebuild() {
    const TuMenuItem& root = ApplicationMainMenu();
    if (root.Count() == 0) {
        FBar.reset();
    } else {
        if (!FBar) FBar = std::make_unique<TMenuBar>(&FForm);
        // Emptied before refilling, since the bar is reused between rebuilds and would otherwise
        // show the old entries beside the new ones.
        FBar->Clear();
        for (int32_t i = 0; i < root.Count(); ++i) {
            TuMenuItem& e = root.Item(i);
            if (e.IsSeparator) continue;
            // A top entry without children becomes a directly clickable item on the bar; top-level
            // separators are skipped.
            if (e.Count() == 0)
                FBar->AddBarItem(e.Caption, ClickOf(&e));
            else
                AddEntries(*FBar, FBar->AddMenu(e.Caption), e);
        }
    }
    // Needed in both branches: when the bar has gone, this is what takes the top padding back to
    // 0.
    Reorganize();
}

void TuMainMenuBarView::Reorganize() {
    // The layout comes first because the height read below sets the padding: a height of 24 gives
    // a top padding of 24, no bar gives 0. The padding is written only when the top differs, and
    // that write sets the other three sides to 0.
    if (FBar) FBar->Layout();
    if (TControl* r = FForm.Root()) {
        const float top = FBar ? FBar->Height() : 0;
        if (r->Padding().Top != top) r->SetPadding({0, top, 0, 0});
    }
}

} // namespace tarvo
