// Every test program gets folders of its own before main: the user's data
// and configuration folders (where the program falls back to when its
// application folder cannot be written, and where its caches then live) and
// the temporary folder. Test programs that run side by side then never share a
// cache, a settings file or a temporary name, and none of them writes into
// the user's own folders. The folders go when the program ends normally.
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Plain storage: it is written before the dynamic initialisers run.
char gRoot[4096];
pid_t gOwner = 0;

void RemoveRoot() {
    // A forked child that exits runs this too: only the owner removes.
    if (!gRoot[0] || ::getpid() != gOwner) return;
    std::error_code ec;
    std::filesystem::remove_all(gRoot, ec);
}

// Before every other initialiser of the program, which may already ask for
// a temporary folder.
__attribute__((constructor(101))) void MakePrivateHome() {
    {
        namespace fs = std::filesystem;
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && base[0] == '/' ? base : "/tmp") + "/tarvo-test-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return;
        if (tmpl.size() >= sizeof gRoot) return;
        tmpl.copy(gRoot, tmpl.size());
        gOwner = ::getpid();
        // The system's caches (the graphics driver's shader cache among them)
        // stay shared: the program keeps none there.
        const std::pair<const char*, const char*> folders[] = {
            {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"TMPDIR", "tmp"}};
        for (const auto& [name, sub] : folders) {
            const std::string dir = tmpl + "/" + sub;
            std::error_code ec;
            fs::create_directories(dir, ec);
            ::setenv(name, dir.c_str(), 1);
        }
        std::atexit(RemoveRoot);
    }
}

} // namespace
