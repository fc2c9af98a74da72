#include "app/browser/uBrowserPanels.h"

#include <memory>

#include "app/browser/panStartPage.h"
#include "app/browser/uAddonInstall.h"
#include "app/browser/uAddonsManager.h"
#include "app/browser/uBrowserPanel.h"
#include "app/browser/uFileTreeView.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/settings/panTrash.h"
#include "controls/base/uEnabledAddons.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/files/uFiles.h"

namespace tarvo {

namespace {
TuBrowserPanelTarvo* gBrowser = nullptr;

// The trash takes a favourite out of its folder and nothing else of a tree.
bool BrowserItemOnTrash(const TDragObject& AData, bool ADrop, bool& AAccepted) {
    std::string path;
    if (!DraggedTreeItemFile(AData, path)) return false;
    auto* v = dynamic_cast<const TuControlBaseVisual*>(AData.Source);
    auto* tree = v && !v->IsDestroyed() ? dynamic_cast<TuFileTreeViewPanel*>(v->ControlBase) : nullptr;
    AAccepted = tree && IsLive(tree) && path.find("/Contents/Config/BrowserFavorite") != std::string::npos &&
                uFileExists(path, false);
    if (ADrop && AAccepted) {
        uFileDeleteFile(path);
        tree->Scan(1, false);
    }
    return true;
}

} // namespace

void RefreshBrowserTabs() {
    if (gBrowser && IsLive(gBrowser)) gBrowser->ResetAll();
}

void InstallBrowserPanels(TMainFormPanelFactories& F) {
    TrashServices().BrowserItem = BrowserItemOnTrash;
    // Snapshots, templates and the rest take add-ons from the enabled ones only.
    SetEnabledAddonsService(EnabledAddonEntries);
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
            FreeAddonsUploaderForm();
            gBrowser = nullptr;
            TrashServices().RescanBrowser = nullptr;
        });
    };
}

} // namespace tarvo
