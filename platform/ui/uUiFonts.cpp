#include "platform/ui/uUiFonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ui/uUiPrivate.h"

namespace tarvo {

namespace {

// The worker, joined before the application object goes and at exit.
struct TFontWorker {
    std::mutex Guard;
    std::thread Thread;
    std::atomic<bool> Done{true};
    std::vector<std::string> Families; // the worker's, read once Done

    ~TFontWorker() { Join(); }
    void Join() {
        std::lock_guard<std::mutex> g(Guard);
        if (Thread.joinable()) Thread.join();
    }
};

TFontWorker& Worker() {
    static TFontWorker w;
    return w;
}

// The worker reading the font configuration, joined with the font worker.
TFontWorker& ConfigurationWorker() {
    static TFontWorker w;
    return w;
}

} // namespace

void PrepareFontsLater(std::vector<TFont> Fonts) {
    TFontWorker& w = Worker();
    std::lock_guard<std::mutex> g(w.Guard);
    if (w.Thread.joinable()) w.Thread.join();
    w.Families.clear();
    w.Done.store(false);
    try {
        w.Thread = std::thread([&w, Fonts = std::move(Fonts)] {
            WaitForFontConfiguration();
            std::vector<std::string> families;
            for (const TFont& f : Fonts) {
                const QFont font = ToQFont(f);
                // Shaping a word also loads what the text engine keeps for all threads.
                QFontMetricsF(font).horizontalAdvance(QStringLiteral("Tarvo"));
                families.push_back(FromQString(QFontInfo(font).family()));
            }
            w.Families = std::move(families);
            w.Done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // no thread to be had: the main thread resolves them when it draws
        w.Done.store(true);
    }
}

void LoadFontConfigurationEarly() {
    // The library comes with the toolkit's own libraries: looked up, not linked.
    using TInit = int (*)();
    const auto init = reinterpret_cast<TInit>(::dlsym(RTLD_DEFAULT, "FcInit"));
    if (!init) return;
    TFontWorker& w = ConfigurationWorker();
    std::lock_guard<std::mutex> g(w.Guard);
    if (w.Thread.joinable()) return;
    try {
        w.Thread = std::thread([init] { init(); });
    } catch (const std::system_error&) {
        // the font database reads it when it is first needed
    }
}

void WaitForFontConfiguration() {
    ConfigurationWorker().Join();
}

void WaitForFontWorker() {
    Worker().Join();
    ConfigurationWorker().Join();
}

std::vector<std::string> PreparedFontFamilies() {
    TFontWorker& w = Worker();
    if (!w.Done.load(std::memory_order_acquire)) return {};
    std::lock_guard<std::mutex> g(w.Guard);
    return w.Families;
}

} // namespace tarvo
