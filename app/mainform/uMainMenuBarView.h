#pragma once
// The application's menu bar in the main window: the entries a "Main Menu"
// module describes, along the top of the window while there are any; the
// window's panels then start below it. A click on an entry is the entry's
// own click (a check entry turns its mark over). Main thread.
#include <memory>

#include "app/mainform/uMainFormPanels.h"

namespace tarvo {

class TForm;
class TMenuBar;

class TuMainMenuBarView : public TuPanelIntf {
  public:
    explicit TuMainMenuBarView(TForm& AForm);
    ~TuMainMenuBarView() override;
    // Follows the window's width.
    void Reorganize() override;
    // Shows the entries as they are now.
    void Rebuild();
    // None while there are no entries.
    TMenuBar* Bar() const { return FBar.get(); }

  private:
    TForm& FForm;
    std::unique_ptr<TMenuBar> FBar;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace tarvo
