// Program entry. Until the main form exists, the entry block runs with a
// stand-in main window: its creation runs the second start-up step, its
// clean-up the last, and a plain event loop between them ends on SIGINT or
// SIGTERM.
#include <string>
#include <vector>

#include "app/uStartupServices.h"
#include "core/base/uBasicUtils.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/startup/uEntry.h"
#include "core/startup/uInitTarvo.h"

namespace {

using namespace tarvo;

bool PreInitialisation(int argc, char** argv) {
    MarkMainThread();
    SetProgramParameters(std::vector<std::string>(argv, argv + argc));
    InstallStartupServices();
    if (!PreInitialisationTarvo()) return false;
    TraceLog("Tarvo started in " + TarvoSettings.ApplicationPath, false);
    return true;
}

void CreateApplication() {
    InitialisationTarvo();
}

void DestroyApplication() {
    if (int s = QuitSignal()) TraceLog(std::string("Quit requested by ") + SignalName(s), false);
    FinalisationTarvo();
    TraceLog("Tarvo stopped", false);
    CloseLogFile();
}

} // namespace

int main(int argc, char** argv) {
    TEntrySteps steps;
    steps.PreInitialisation = PreInitialisation;
    steps.CreateApplication = CreateApplication;
    steps.DestroyApplication = DestroyApplication;
    return RunEntryBlock(argc, argv, steps);
}
