#pragma once
// A window's menu bar: menus of items, each with a caption ("&" marks the
// access key), an optional shortcut ("Ctrl+O", "Ctrl+Alt+S") and what a click
// does. It lies along the top of the window's client area; the window's
// other contents start below Height(). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvo {

class TForm;

class TMenuBar {
  public:
    explicit TMenuBar(TForm* AParent);
    ~TMenuBar();
    TMenuBar(const TMenuBar&) = delete;
    TMenuBar& operator=(const TMenuBar&) = delete;

    // A new menu at the right of the others; its index. OnOpen, when given,
    // is the menu's own click: it runs each time the menu opens.
    int32_t AddMenu(const std::string& Caption, std::function<void()> OnOpen = {});
    void AddItem(int32_t Menu, const std::string& Caption, const std::string& ShortCut,
                 std::function<void()> OnClick);
    // An item on the bar itself, right of the menus: a click runs OnClick.
    void AddBarItem(const std::string& Caption, std::function<void()> OnClick);
    // A menu inside menu Menu; its index, as AddMenu gives.
    int32_t AddSubMenu(int32_t Menu, const std::string& Caption);
    // An item with a check mark, shown as AChecked; a click turns the mark
    // over and runs OnClick.
    void AddCheckItem(int32_t Menu, const std::string& Caption, const std::string& ShortCut, bool AChecked,
                      std::function<void()> OnClick);
    void AddSeparator(int32_t Menu);
    // No menus any more.
    void Clear();
    // The item chosen as a click chooses it (captions without their "&"); an
    // empty Item opens the menu itself. False when there is no such item.
    bool Click(const std::string& Menu, const std::string& Item);
    // The shortcut text of an item, in the form given; empty for none or no item.
    std::string ShortCutOf(const std::string& Menu, const std::string& Item) const;
    // A key (virtual key code and Shift, Alt, Ctrl) that matches an item's
    // shortcut chooses that item: true then.
    bool DialogKey(uint16_t Key, uint32_t Shift);
    float Height() const;
    // Follows the window's width; the window calls it when it is resized.
    void Layout();

    struct Impl;

  private:
    TForm* FParent;
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
