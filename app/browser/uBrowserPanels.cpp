#include "app/browser/uBrowserPanels.h"

#include <memory>

#include "app/browser/panStartPage.h"
#include "app/browser/uBrowserPanel.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/settings/panTrash.h"

namespace tarvo {

namespace {
TuBrowserPanelTarvo* gBrowser = nullptr;
}

void InstallBrowserPanels(TMainFormPanelFactories& F) {
    if (!F.Panels.count("StartPanel"))
        F.Panels["StartPanel"] = [](TMainForm& AForm) -> std::unique_ptr<TuPanelIntf> {
            auto* page = new TuStart_Page_Panel(AForm.backPanel, 0, 0, 1000, 700);
            return std::make_unique<TuControlPanelIntf>(page, [] {});
        };
    if (F.Panels.count("BrowserPanel")) return;
    F.Panels["BrowserPanel"] = [](TMainForm& AForm) -> std::unique_ptr<TuPanelIntf> {
        auto* b = new TuBrowserPanelTarvo(AForm.backPanel, 0, 0, 480, 700);
        b->SetFloatingWindow(true);
        gBrowser = b;
        TrashServices().RescanBrowser = [] {
            if (gBrowser && IsLive(gBrowser)) gBrowser->RescanVisible();
        };
        return std::make_unique<TuControlPanelIntf>(b, [] {
            gBrowser = nullptr;
            TrashServices().RescanBrowser = nullptr;
        });
    };
}

} // namespace tarvo
