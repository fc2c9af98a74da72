#pragma once
// The browser's place in the main window: the factory of its "BrowserPanel"
// (created hidden at start, shown by the browser command of the left menu),
// and the trash's request to rescan it. Main thread, at start-up.
namespace tarvo {

struct TMainFormPanelFactories;

void InstallBrowserPanels(TMainFormPanelFactories& F);

} // namespace tarvo
