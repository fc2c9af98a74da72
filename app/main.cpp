// Program entry. Until the start-up units and the main form exist, the entry
// block runs with stand-in steps: the application root and the log file, the
// global locks, and a plain event loop that ends on SIGINT or SIGTERM.
#include "core/uBasicUtils.h"
#include "core/uEntry.h"
#include "core/uGlobals.h"
#include "core/uLockers.h"
#include "core/uTrace.h"

namespace {

using namespace tarvo;

bool PreInitialisation(int, char**) {
    InitStartTime();
    MarkMainThread();
    TarvoSettings.ApplicationPath = ExecutableApplicationRoot();
    if (!StartNewLogFile()) return false;
    TraceLog("Tarvo started in " + TarvoSettings.ApplicationPath, false);
    return true;
}

void CreateApplication() { CreateGlobalLockers(nullptr); }

void DestroyApplication() {
    if (int s = QuitSignal()) TraceLog(std::string("Quit requested by ") + SignalName(s), false);
    TraceLog("Tarvo stopped", false);
    FreeGlobalLockers();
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
