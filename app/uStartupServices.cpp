#include "app/uStartupServices.h"

#include "app/uModuleFamilies.h"

#include "app/mainform/uInfoMessagePanel.h"
#include "app/mainform/uMainFormPanels.h"

#include "core/startup/uInitTarvo.h"
#include "engine/modules/uControlLocation.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "engine/usermodules/uModuleFiles.h"
#include "platform/ui/uUiSystem.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo {

void InstallStartupServices() {
    InstallUiCoreServices();
    InstallModuleBaseServices();
    // The module base exists: every family can now register.
    RegisterModuleFamilies();
    // The main window's own panels, unless a test stands in for them.
    TMainFormPanelFactories& f = MainFormPanelFactories();
    if (!f.QuantizePanel) f.QuantizePanel = MakeInfoMessagePanel;
    TStartupServices s = GetStartupServices();
    s.BindBlockRoutines = [] { InitVector(false); };
    s.BuildControlLocationLists = BuildControlLocationLists;
    s.RefreshModulesList = RefreshModulesList;
    SetStartupServices(s);
}

} // namespace tarvo
