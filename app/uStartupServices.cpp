#include "app/uStartupServices.h"

#include "app/uModuleFamilies.h"

#include "app/browser/uBrowserPanels.h"
#include "app/form/uDialogs.h"
#include "app/mainform/fInspector.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/mainform/uNetworkManager.h"
#include "app/mainform/uServerAPI.h"
#include "app/panels/fVideoOutNative.h"
#include "app/settings/uLocateFile.h"
#include "audio/files/uAudioFile.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "engine/modules/uModule.h"

#include "core/model/uGeometry.h"
#include "core/startup/uEntry.h"
#include "core/startup/uInitTarvo.h"
#include "engine/modules/uControlLocation.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "engine/structure/uBusRegistry.h"
#include "engine/usermodules/uMasterInfo.h"
#include "engine/usermodules/uModuleFiles.h"
#include "modules/globalarrays/uGlobalArrayHostCallbacks.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"
#include "modules/panels/papgDrawMapperCurve.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiSystem.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo {

namespace {

// The screen, canvas and menus are those of the user-interface layer, asked
// once the application object exists (the start-up describes them then).
void InstallScreenServices(TStartupServices& s) {
    TScreenService screen;
    screen.GetMainScreenSize = [](float& w, float& h) {
        if (!UiApplication::Exists()) return false;
        const TPointF p = GetUiScreenSize();
        w = p.X;
        h = p.Y;
        return true;
    };
    screen.GetMainScreenScale = [](float& scale) {
        if (!UiApplication::Exists()) return false;
        scale = GetUiScreenScale();
        return true;
    };
    SetScreenService(screen);
    s.CanvasClassName = [] {
        return std::string(GlobalUseSkia ? "accelerated (OpenGL) canvas" : "QPainter canvas");
    };
    // Menus are the toolkit's own wherever a display is.
    s.MenuService = []() -> void* {
        static int menus = 0;
        return UiApplication::Exists() && !UiApplication::IsHeadless() ? &menus : nullptr;
    };
}

// The sample objects find moved files, trace into their module and show their
// progress through the main window.
void InstallAudioFileServices() {
    TAudioFileServices& a = AudioFileServices();
    a.LocateFile = [](std::string& AFileName, TuComponent* AModule) {
        // The missing-file prompt only where a dialog can be shown.
        LocateFile(AFileName, AModule, !IsMainThread());
    };
    a.TraceErrorModule = [](TuComponent* AModule, const std::string& AMsg, const std::string& ADetail) {
        if (auto* m = dynamic_cast<TuModule*>(AModule); m && !m->IsDestroyed())
            m->TraceErrorModule(AMsg, ADetail);
        else
            TraceError(AMsg + ADetail, true);
    };
    a.Progress = [](const std::string& AText) {
        if (TMainForm* f = TheMainForm()) f->progress(AText, true, 3000, 104);
    };
    a.ProgressPercent = [](float APercent) {
        if (TMainForm* f = TheMainForm()) f->progresspc(APercent);
    };
    a.ProgressTick = [] {
        if (TMainForm* f = TheMainForm()) f->incProgresspc();
    };
    // The recorder's "send by email" and the cloud upload go to the web
    // service named in the setup; without one the person is told so at once.
    a.CloudRefused = []() -> std::string {
        if (WebServiceSet()) return {};
        if (IsMainThread() && UiApplication::Exists())
            UiDialogs::ShowMessage(NoWebServiceText);
        return NoWebServiceText;
    };
    a.UploadCloudFile = [](const std::string& APath) { ServerUploadCloudFiles(APath); };
    a.SendCloudMail = [](const std::string& AMail, const std::string& AFileName) {
        ServerSendCloudMail(AMail, AFileName);
    };
}

// The instance network carries the global arrays both ways (the network
// manager of the panel set connects the arriving side).
void InstallNetworkGlobalArrays() {
    BusServices().SendBusToSharedComputers = [](const std::string& ACommand, const std::string& AName,
                                                const TEVT& AValues) {
        if (TuNetworkManager* n = TuNetworkManager::Shared())
            n->SendBusToSharedComputers(ACommand, AName, 0, &AValues);
    };
    InstallGlobalArrayNetworkSenders();
}

} // namespace

void ConnectGlobalArraysToNetwork(TNetworkManagerHost& AHost) {
    AHost.ArrayFromNetwork = [](const std::string& AName, uint64_t AHash, const TEVT& AValues, uint32_t AIndex,
                                uint32_t ATotal, bool ALast) {
        const int32_t i = globalArrayFind(AName, AHash, true);
        if (i >= 0) globalArraySetFromNetwork(AHash, i, AValues, int32_t(AIndex), int32_t(ATotal), ALast);
        return i >= 0;
    };
    AHost.ArrayCheck = [](const std::string& AName, uint64_t AHash, const std::string& ADigest) {
        const int32_t i = globalArrayFind(AName, AHash, true);
        if (i >= 0) globalArrayCheckCRC(AHash, i, ADigest);
        return i >= 0;
    };
    AHost.ArrayInconsistency = [](const std::string& AName, uint64_t AHash) {
        const int32_t i = globalArrayFind(AName, AHash, true);
        if (i >= 0) globalArrayInconsistency(AHash, i);
        return i >= 0;
    };
    AHost.SendAllArrays = globalArraySendAllToNetwork;
}

void InstallGlobalArrayNetworkSenders() {
    TGlobalArrayNetwork& g = GlobalArrayNetwork();
    g.SendBusToSharedComputers = [](const std::string& AName, uint64_t AHash, const TEVT& AValues) {
        if (TuNetworkManager* n = TuNetworkManager::Shared())
            n->SendBusToSharedComputers("UARRAY", AName, AHash, &AValues);
    };
    g.SendCheckGlobalArrayCRCToSharedComputers = [](const std::string& AShareName, const TEVT& AValues) {
        if (TuNetworkManager* n = TuNetworkManager::Shared())
            n->SendCheckGlobalArrayCRCToSharedComputers(AShareName, AValues);
    };
    g.SendGlobalArrayCRCErrorToSharedComputers = [](const std::string& AShareName) {
        if (TuNetworkManager* n = TuNetworkManager::Shared())
            n->SendGlobalArrayCRCErrorToSharedComputers(AShareName);
    };
    g.SendAllGlobalArrayCommand = [] {
        if (TuNetworkManager* n = TuNetworkManager::Shared()) n->SendAllGlobalArrayCommand();
    };
}

void InstallStartupServices() {
    InstallUiCoreServices();
    InstallModuleBaseServices();
    // The remote settings of every control draw their transfer curve on a
    // step panel, which the control framework asks for through its hook.
    InstallMapperCurveServices();
    // The module base exists: every family can now register, on a worker
    // while the start goes on (the main form waits for them).
    StartModuleFamilies();
    // The main window's panels are the program's (BuildProgram): here only
    // the services that the start reads before the main form exists. The
    // inspector's and the browser's installers bring their services with
    // their panels; the panel set puts those panels in again.
    InstallInspectorForm();
    InstallGlobalArrayHostCallbacks();
    // User modules ask their questions through the program's dialogs.
    SetSDKDialogCallbacks({.OpenDialog = &OpenDialog,
                           .SaveDialog = &SaveDialog,
                           .DialogConfirmationYesNoCancel = &DialogConfirmationYesNoCancel,
                           .DialogConfirmationYesNo = &DialogConfirmationYesNo,
                           .DialogInformationOk = &DialogInformationOk,
                           .DialogConfirmationOKCancel = &DialogConfirmationOKCancel,
                           .DialogInputBoxAnsi = &DialogInputBoxAnsi});
    InstallNetworkGlobalArrays();
    InstallVideoOutWindow();
    InstallAudioFileServices();
    InstallBrowserPanels(MainFormPanelFactories());
    TStartupServices s = GetStartupServices();
    s.BindBlockRoutines = [] { InitVector(false); };
    InstallScreenServices(s);
    s.BuildControlLocationLists = BuildControlLocationLists;
    SetStartupServices(s);
}

} // namespace tarvo
