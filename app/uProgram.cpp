/*
 * Builds the main form from a shared table of factories, one entry for each panel, service or
 * state section that the form asks for. The table is emptied, filled with the shipped set and
 * handed to the caller for replacements, and only then is the form constructed. That order
 * matters, because the form's creation is the start-up itself and takes its panels from the table.
 */
#include "app/uProgram.h"

#include "app/browser/uBrowserPanels.h"
#include "app/mainform/fColors.h"
#include "app/mainform/fInspector.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uContextualMenu.h"
#include "app/mainform/uConvolverPanel.h"
#include "app/mainform/uInfoMessagePanel.h"
#include "app/mainform/uInspectorPanels.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/mainform/uNetworkManager.h"
#include "app/mainform/uPreListen.h"
#include "app/mainform/uProgressFormPanel.h"
#include "app/mainform/uTemplatesPanel.h"
#include "app/toolbox/panToolBox.h"
#include "app/uLightEngine.h"
#include "app/uStartupServices.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"

namespace tarvo {

namespace {

// Every panel and keeper that the areas above the main form bring.
void InstallProgramPanelSet(TMainFormPanelFactories& f) {
    f.QuantizePanel = MakeInfoMessagePanel;
    f.WavePool = MakePreListen;
    f.ProgressForm = MakeProgressForm;
    f.ColorChooser = MakeColorChooser;
    f.StateSections["COLORS"] = MakeColorsStateSection;
    // Light HTP writes of the global arrays merge at the start of each engine block.
    f.GlobalArrayProcessHTP = globalArrayProcessHTP;
    // What other computers send reaches the global arrays.
    f.NetworkManager = [](TMainForm& AForm) -> std::unique_ptr<TuNetworkManagerIntf> {
        // The array callbacks have to be in the host before it is moved into the manager, since h
        // is given up there.
        TNetworkManagerHost h = TuNetworkManager::HostOf(AForm);
        ConnectGlobalArraysToNetwork(h);
        return std::make_unique<TuNetworkManager>(std::move(h));
    };
    InstallLightEngine(f);
    f.RemotePanel = [](TMainForm& AForm) { return AForm.MakeRemotePanel(); };
    f.BindsPanel = [](TMainForm& AForm) { return AForm.MakeBindsPanel(); };
    f.DevicesPanel = [](TMainForm& AForm) { return AForm.MakeDevicesPanel(); };
    f.DirectToDiskPanel = [](TMainForm& AForm) { return AForm.MakeDirectToDiskPanel(); };
    // The workspaces' own files.
    f.WorkspaceFiles = [](TMainForm&) { return std::make_unique<TuWorkspaceFilesIntf>(); };
    f.Panels["ContextualMenu"] = MakeContextualMenu;
    f.Panels["TemplatesPanel"] = MakeTemplatesPanel;
    f.Panels["ConvolverPanel"] = MakeConvolverPanel;
    f.StateSections["CONVOL"] = MakeConvolverStateSection;
    InstallInspectorForm();
    InstallInspectorPanels(f);
    InstallBrowserPanels(f);
    InstallToolBoxPanel(f);
}

} // namespace

std::unique_ptr<TMainForm> BuildProgram(const TProgramStandIns& AStandIns) {
    TMainFormPanelFactories& f = MainFormPanelFactories();
    // InstallStartupServices has already put the browser panels into this same table; clearing
    // drops them too, and InstallProgramPanelSet installs them again.
    f = {};
    InstallProgramPanelSet(f);
    if (AStandIns) AStandIns(f);
    return std::make_unique<TMainForm>();
}

} // namespace tarvo
