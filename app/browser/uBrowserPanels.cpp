#include "app/browser/uBrowserPanels.h"

#include <atomic>
#include <memory>
#include <thread>

#include "app/browser/panStartPage.h"
#include "app/browser/uAddonInstall.h"
#include "app/browser/uAddonsManager.h"
#include "app/browser/uBrowserPanel.h"
#include "app/browser/uFileTreeView.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uServerAPI.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/settings/panTrash.h"
#include "controls/base/uEnabledAddons.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/files/uPackageFiles.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"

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

// The start page while it is shown.
TuStart_Page_Panel* ShownStartPage() {
    TMainForm* f = TheMainForm();
    auto* p = f ? dynamic_cast<TuControlPanelIntf*>(f->PanelNamed("StartPanel")) : nullptr;
    auto* page = p ? dynamic_cast<TuStart_Page_Panel*>(p->Control) : nullptr;
    return page && IsLive(page) && page->GetVisible() ? page : nullptr;
}

// The main window's internet worker: the release note fetched on a thread of
// its own (only when connected: GetReleaseNote says so otherwise), shown on
// the start page, then the start page's add-on column rebuilt on the main
// thread. Joined before the window goes.
class TInternetWorker {
  public:
    TInternetWorker() : FLive(std::make_shared<std::atomic<bool>>(true)) {
        FThread = std::thread([live = FLive] {
            const std::string note = GetReleaseNote();
            if (!*live) return;
            QueueOnMainThread([live, note] {
                if (!*live) return;
                TarvoSettings.CurrentVersionInfo = note;
                if (TuStart_Page_Panel* page = ShownStartPage()) page->SetCurrentVersionInfo();
                // Without a connection the service has nothing new for the add-on column.
                if (KioskPolicy.ModeNoAddons.IsOn() || CountDeployedWorkspaces() > 0 ||
                    !NetworkPolicy.IsConnectedToInternet.IsOn())
                    return;
                if (TAddonsUploaderForm* m = AddonsUploaderForm()) m->doGetAddonsListFromInternet();
                if (TuStart_Page_Panel* page = ShownStartPage()) page->BuiltAddonsList();
            });
        });
    }
    ~TInternetWorker() {
        *FLive = false;
        if (FThread.joinable()) FThread.join();
    }

  private:
    std::shared_ptr<std::atomic<bool>> FLive;
    std::thread FThread;
};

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
    if (!F.InternetWorker)
        F.InternetWorker = []() -> std::shared_ptr<void> {
            if (KioskPolicy.ModeNoInternet.IsOn() || CountDeployedWorkspaces() > 0) return nullptr;
            return std::make_shared<TInternetWorker>();
        };
    if (F.Panels.count("BrowserPanel")) return;
    // The first frame does not show the browser: it is made when it is first
    // used or just after the start's first idle moment, whichever comes first,
    // with the tabs of the modes as they are when the window is built.
    F.Panels["BrowserPanel"] = [](TMainForm& AForm) -> std::unique_ptr<TuPanelIntf> {
        auto panel = std::make_unique<TuDeferredPanelIntf>(
            [&AForm, leftOut = TuBrowserPanelTarvo::LeftOutTabs()]() -> std::unique_ptr<TuPanelIntf> {
                auto* b = new TuBrowserPanelTarvo(AForm.backPanel, 0, 0, 480, 700, leftOut);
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
            });
        UiApplication::RunAfterFirstIdle(panel->MakeLater());
        return panel;
    };
}

} // namespace tarvo
