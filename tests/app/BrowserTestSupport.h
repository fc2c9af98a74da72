#pragma once
// The main window's browser in tests: found among the window's panels, and
// served until none of its trees reads any more.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/browser/uBrowserPanel.h"
#include "app/browser/uFileTreeView.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFormPanels.h"

namespace tarvo::test {

// The window makes its browser when it is first used: made here if it is not yet.
inline TuBrowserPanelTarvo* MainBrowser(TMainForm& AForm) {
    TuPanelIntf* panel = AForm.PanelNamed("BrowserPanel");
    if (auto* d = dynamic_cast<TuDeferredPanelIntf*>(panel)) panel = d->Made();
    auto* p = dynamic_cast<TuControlPanelIntf*>(panel);
    return p ? dynamic_cast<TuBrowserPanelTarvo*>(p->Control) : nullptr;
}

inline void SettleBrowser(TuBrowserPanelTarvo& ABrowser) {
    auto busy = [&] {
        for (const TBrowserTab& t : ABrowser.Tabs)
            if (t.present() && t.treeView->Scanning()) return true;
        return false;
    };
    EXPECT_TRUE(PumpUntil(
        [&] {
            ServeMainWindow();
            return !busy();
        },
        std::chrono::seconds(30)));
}

// The program built as main() builds it, served until its browser has read
// its trees; the browser.
inline TuBrowserPanelTarvo* MakeMainFormWithBrowser(std::unique_ptr<TMainForm>& AForm) {
    AForm = BuildTestProgram();
    ServeMainWindow();
    TuBrowserPanelTarvo* b = MainBrowser(*AForm);
    if (b) SettleBrowser(*b);
    return b;
}

} // namespace tarvo::test
