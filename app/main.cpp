// Program entry: the entry block with the main form. Creating the main form
// runs the start-up; the event loop runs until the user quits or SIGINT or
// SIGTERM arrives; the main form's clean-up and the last start-up step follow.
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/mainform/fMain.h"
#include "app/uProgram.h"
#include "app/uStartupServices.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uBlockHeapPages.h"
#include "core/log/uLogGathering.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uThreadStarts.h"
#include "core/startup/uEntry.h"
#include "core/startup/uInitTarvo.h"
#include "engine/patch/uModuleTypeTable.h"
#include "platform/lsan_suppressions.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiFonts.h"
#include "platform/ui/uUiReadWatch.h"
#include "platform/ui/uUiTimer.h"

namespace {

using namespace tarvo;

TMainForm* gForm = nullptr;

bool PreInitialisation(int argc, char** argv) {
    MarkMainThread();
    // The start's few hundred log lines go out together, a few at a time,
    // until the first idle moment.
    BeginGatheringLogLines();
    // The engine's workers and the browser's scanners sleep until work comes:
    // they are made just after the first idle moment (CreateApplication).
    HoldThreadStarts();
    SetProgramParameters(std::vector<std::string>(argv, argv + argc));
    // A stop request ends any message the start or the loop shows, with its
    // safe answer: an unattended machine never waits for a click to stop.
    UiApplication::SetModalStop([] { return QuitRequested(); });
    InstallStartupServices();
    if (!PreInitialisationTarvo()) {
        // The program ends here: not under the families' worker.
        TModuleTypeTable::WaitForFamilies();
        return false;
    }
    TraceLog("Tarvo started in " + TarvoSettings.ApplicationPath, false);
    return true;
}

void CreateApplication() {
    // Without a display the same start-up runs on the offscreen platform.
    UiApplication::Initialize();
    // The log's gathering ends at the first idle moment, which does not wait
    // for the gathering's thread to end.
    UiApplication::RunAtFirstIdle(StopGatheringLogLines);
    UiApplication::RunAfterFirstIdle(ReleaseThreadStarts);
    // The first texts the main thread draws or measures: the panels'
    // captions in the default face (the splash's lines are drawn by its own
    // worker). What the toolkit keeps of it for all threads is loaded
    // meanwhile on a worker.
    PrepareFontsLater({TFont{}});
    if (UiApplication::IsHeadless()) TraceLog("no display: the window is drawn offscreen", false);
    gForm = BuildProgram().release();
}

int RunEventLoop() {
    // SIGINT and SIGTERM quit as the user does (the state is saved) but ask
    // nothing: a changed workspace is kept as a recovery, offered at the next
    // start. When that quit is refused (a file is loading) the loop ends anyway
    // and the recovery is written on the way out.
    // The loop wakes for it when the request's descriptor turns readable; a
    // timer looks instead only when that descriptor could not be made.
    auto quit = [] {
        if (!gForm || !gForm->QuitFromOutside()) UiApplication::Quit(0);
    };
    TUiReadWatch request(QuitRequestFd());
    request.OnReadable = [quit](TUiReadWatch* w) {
        if (!QuitRequested()) return;
        w->SetEnabled(false);
        quit();
    };
    TUiTimer watch;
    watch.SetInterval(50);
    watch.OnTimer = [quit](TUiTimer* t) {
        if (!QuitRequested()) return;
        t->SetEnabled(false);
        quit();
    };
    watch.SetEnabled(!request.Enabled());
    // TARVO_QUIT_AT_IDLE=1: the start-up is measured up to the first moment the
    // event loop has nothing to do; the program prints that moment on the
    // monotonic clock with its resident memory, and quits.
    if (const char* q = std::getenv("TARVO_QUIT_AT_IDLE"); q && *q && *q != '0')
        UiApplication::RunAtFirstIdle([] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first idle at %lld ns, %.0f KiB resident\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                        GetUsedMemoryGB() * 1048576.0);
            std::fflush(stdout);
            RequestQuit();
        });
    return UiApplication::Run();
}

void DestroyApplication() {
    // A start stopped early may find the font worker still resolving: it ends
    // before anything the toolkit made for it goes with the program's exit.
    WaitForFontWorker();
    if (int s = QuitSignal()) TraceLog(std::string("Quit requested by ") + SignalName(s), false);
    // The output windows' GL driver stays mapped for the leak check at exit,
    // which names its frames instead of counting them as unknown code.
    KeepGLDriversForTheLeakCheck();
    delete gForm;
    gForm = nullptr;
    FinalisationTarvo();
    // The application object goes last: the toolkit's own threads (the web
    // view's engine among them) end with it, before the exit takes down what
    // they use.
    UiApplication::Finalize();
    TraceLog("Tarvo stopped", false);
    CloseLogFile();
}

} // namespace

int main(int argc, char** argv) {
    // The pages the start's panels fill are backed meanwhile, off this thread:
    // the 2.9 MB of objects an empty workspace fills (one huge page, the rest
    // in small pages). What it makes beyond them, and its few values, lie in
    // small pages. Without a thread the pages come on first use.
    BlockHeapPlanFirstPages(std::size_t(2944) << 10, 0);
    try {
        std::thread([] { BlockHeapBackFirstPages(); }).detach();
    } catch (const std::exception&) {
    }
    // The first text of the window waits for the system's font configuration:
    // it is read meanwhile.
    LoadFontConfigurationEarly();
    TEntrySteps steps;
    steps.PreInitialisation = PreInitialisation;
    steps.CreateApplication = CreateApplication;
    steps.RunEventLoop = RunEventLoop;
    steps.DestroyApplication = DestroyApplication;
    const int code = RunEntryBlock(argc, argv, steps);
    // A start that ended early writes what its log still holds.
    EndGatheringLogLines();
    return code;
}
