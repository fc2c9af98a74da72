// Program entry: until the main form exists the entry block runs a plain event
// loop that ends on SIGINT or SIGTERM.
#include <csignal>
#include <unistd.h>

#include <climits>
#include <string>

#include "core/uBasicUtils.h"
#include "core/uGlobals.h"
#include "core/uLockers.h"
#include "core/uTrace.h"

namespace {

volatile std::sig_atomic_t gQuit = 0;
void OnQuitSignal(int) { gQuit = 1; }

std::string ApplicationRoot() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<size_t>(n));
    for (int i = 0; i < 3; ++i) p = p.substr(0, p.find_last_of('/'));
    return p;
}

} // namespace

int main() {
    using namespace tarvo;
    InitStartTime();
    TarvoSettings.ApplicationPath = ApplicationRoot();
    CreateGlobalLockers(nullptr);
    if (!StartNewLogFile()) return 1;
    TraceLog("Tarvo started in " + TarvoSettings.ApplicationPath, false);
    std::signal(SIGINT, OnQuitSignal);
    std::signal(SIGTERM, OnQuitSignal);
    while (!gQuit) ::usleep(20000);
    TraceLog("Tarvo stopped", false);
    CloseLogFile();
    FreeGlobalLockers();
    return 0;
}
