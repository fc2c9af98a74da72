#pragma once
// The browser's and the start page's places in the main window: the factory
// of the "BrowserPanel" (created hidden at start, shown by the browser command
// of the left menu), the trash's request to rescan it, and the factory of the
// "StartPanel" the main window shows while no workspace is shown. Main
// thread, at start-up.
namespace tarvo {

struct TMainFormPanelFactories;

void InstallBrowserPanels(TMainFormPanelFactories& F);
// The browser's tabs read again (after add-ons were installed or removed).
void RefreshBrowserTabs();

} // namespace tarvo
