#pragma once
// The main menu module.
#include <atomic>
#include <string>
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuMenuItem;

// A shortcut text of the menu description ("Cmd+Shift+S", "Ctrl + O") as a
// shortcut code: 0 for none, -1 when no key is named.
int32_t MenuShortCutFromText(const std::string& AText);

class TpgMain_Menu : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgMain_Menu() override;
    void CreateControls() override;
    void CreateSettings() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;

    // Main thread.
    void ParseMainMenu();
    void MenuItemClick(TuMenuItem& Item);
    void SetMenuItemChecked(int32_t Index);

    std::string MenuText;
    std::vector<TuSwitch*> outlets;
    // Written by the click handler (main thread), taken by the block.
    std::atomic<int32_t> lastClicked{-1};
    int32_t needOFF = -1; // patch thread

  private:
    void BuildMenu();
    bool Parsing = false;
    std::vector<std::string> NoSavedLines;
    std::vector<TuMenuItem*> OutletItems; // the entry of each outlet
    std::vector<bool> OutletIsCheck;
    // The check mark of each check entry as the block reads it.
    std::vector<std::atomic<bool>> OutletChecked;
};

} // namespace tarvo
