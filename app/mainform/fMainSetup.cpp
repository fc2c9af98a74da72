// TMainForm: the setup file's section "SETUP", read at loading and written
// with the application state.
#include "app/mainform/fMain.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "engine/devices/TuSetup_Panel.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

bool TMainForm::LoadSetup() {
    const std::string& file = SetupPolicy.SetupFileName;
    TuMemIniFile* overrideIni = SetupPolicy.SetupOverride.IsOn() ? SetupPolicy.SetupOverrideInifile : nullptr;
    const bool accepted =
        overrideIni || (IsFileVersionCompatible(file) && IsSaveVersionAtLeast(file, MinSetupSaveVersion));
    if (!accepted) {
        // Shown without holding up the start: the rest of the state still loads.
        const std::string text = Translate("error_setup_not_compatible") + ": " + file;
        TraceWarning(text);
        TraceLog(TraceWarningPrefix + text, false);
        QueueOnMainThread([text] { UiDialogs::ShowMessage(text); });
        // Anything but a regular file is never saved over anyway (uFiles.h).
        FRefusedSetupFile = uFileIsRegular(file) ? file : std::string();
        return false;
    }
    progress(Translate("trace_load_setup"), true, 3000, 104);
    if (overrideIni) {
        if (SetupSection) SetupSection->LoadSection(*overrideIni, "SETUP");
        return true;
    }
    std::unique_ptr<TuMemIniFile> ini = InitLoadDataWithOverride(file, AdditionalSetupFile(), true);
    if (!ini) return true;
    Step("TMainForm.LoadSetup", [&] {
        if (SetupSection) SetupSection->LoadSection(*ini, "SETUP");
    });
    FinalLoadData(ini, true);
    return true;
}

void TMainForm::SaveSetup() {
    if (SetupPolicy.SetupOverride.IsOn() || SetupPolicy.SetupFileName.empty() || !SetupSection) return;
    // A refused file removed since has nothing left to keep aside.
    if (!FRefusedSetupFile.empty() && !uFileExists(FRefusedSetupFile)) FRefusedSetupFile.clear();
    if (!FRefusedSetupFile.empty() && FRefusedSetupFile == SetupPolicy.SetupFileName) {
        // The user's keys in it may matter to another version: kept, not overwritten.
        const std::string kept = KeepAside(FRefusedSetupFile, "not-compatible");
        if (kept.empty()) {
            TraceError("setup not saved: " + FRefusedSetupFile +
                           " was not compatible and cannot be kept aside",
                       true);
            return;
        }
        TraceWarning("the setup file that was not compatible is kept as " + kept);
        FRefusedSetupFile.clear();
    }
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(SetupPolicy.SetupFileName, true);
    if (!ini) {
        ClearLoadingFlag();
        return;
    }
    Step("SaveTarvo1", [&] { SetupSection->SaveSection(*ini, "SETUP"); });
    Step("SaveTarvo1 window", [&] { SaveWindowPlace(*ini); });
    FinalSaveData(std::move(ini), "SETUP", true);
    // The setup's devices: the audio device keeps its state in the audio setup
    // file, which the start reads back.
    if (TuSetup_Panel* setup = SetupPanel())
        Step("SaveTarvo1 audio device", [&] { setup->SaveAudioDeviceOnly(); });
}

} // namespace tarvo
