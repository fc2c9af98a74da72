// Start-up of every fuzz target that links the core.
//
// The program's folders are the process's private folder: the application
// root (and so the writable root with its config, snapshot and cache folders),
// the temporary folder, and the home and XDG folders the fallbacks derive
// from. A fuzz run never reads or writes the user's own files.
//
// The trace ring is filled once. Its slots take their memory at their first
// line, so until the ring has wrapped every input that traces keeps a little
// more than it frees, and the fuzzer takes each such input for a possible leak
// and scans the whole heap after it. Full, the ring only replaces lines.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "fuzz/private_folder.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    const std::string& root = tarvo::fuzz::PrivateFolder();
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        ::setenv(v, root.c_str(), 1);
    tarvo::TarvoSettings.ApplicationPath = root;
    tarvo::TarvoSettings.ApplicationPathAnsi = root;
    const std::string temp = root + "/Temp/";
    std::error_code ec;
    std::filesystem::create_directories(temp, ec);
    tarvo::fuzz::Check(!ec);
    tarvo::TarvoSettings.TempPath = temp;
    tarvo::TarvoSettings.TempPathAnsi = temp;

    const std::string line(64, '-');
    for (int32_t i = 0; i < tarvo::TraceRingSize; ++i)
        tarvo::TraceToPanel(line, false, tarvo::tmTraceOnly);
    return 0;
}
