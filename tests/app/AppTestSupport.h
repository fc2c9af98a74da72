#pragma once
// What the application tests share: a headless application object, a bundle
// of their own for a full start-up, probes that record the calls the main
// form makes, and waiting with a limit.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log/uMainThread.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "modules/video/uVideoOutWindow.h"
#include "platform/ui/uUiApplication.h"
#include "tests/support/keep_globals.h"

namespace tarvo::test {

// How many times slower a sanitizer build runs. Waits for another process to
// reach a state (show its window, end after a signal) are stretched by it;
// the plain build keeps the bounds the program must meet.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr int SanitizerSlowdown = 10;
#else
inline constexpr int SanitizerSlowdown = 1;
#endif

inline void EnsureHeadlessApplication() {
    if (UiApplication::Exists()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    UiApplication::Initialize();
}

// Runs the event loop's pending work until pred holds or limit passes.
inline bool PumpUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Names of the calls, in the order they were made (any thread).
class TCallRecorder {
  public:
    void Add(const std::string& s) {
        std::lock_guard<std::mutex> g(FGuard);
        FCalls.push_back(s);
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> g(FGuard);
        return std::exchange(FCalls, {});
    }
    size_t Count(const std::string& s) {
        std::lock_guard<std::mutex> g(FGuard);
        return size_t(std::count(FCalls.begin(), FCalls.end(), s));
    }

  private:
    std::mutex FGuard;
    std::vector<std::string> FCalls;
};

// A fresh private folder under the system's temporary folder; empty on failure.
inline std::string MakeTempFolderForApp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-app-XXXXXX").string();
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// The modifier keys as the last key event left them: a test's synthetic
// Ctrl+F is released without the release of Ctrl that a keyboard sends.
inline void KeepModifierKeys(testing::TKeptGlobals& AKept) {
    AKept.Keep(TarvoSettings.ShiftPressed, TarvoSettings.AltPressed, TarvoSettings.CtrlPressed);
}

// A private application folder with what a start-up reads (the colour set).
// A start-up there changes the program's state for the whole process: the
// settings' paths, the language, the setup's values (the program settings,
// the kiosk, expert, network, touch, light, video and web service switches,
// the engine format), the window factory of the video outputs and the
// modifier keys its key events leave. Make keeps them and Remove puts them
// back.
class TAppFolder {
  public:
    bool Make() {
        namespace fs = std::filesystem;
        Root = MakeTempFolderForApp();
        if (Root.empty()) return false;
        fs::create_directories(Root + "/Contents/Resources");
        fs::create_directories(Root + "/Contents/Config");
        fs::copy_file(std::string(TARVO_TEST_SOURCE_DIR) + "/resources/colorset.ini",
                      Root + "/Contents/Resources/colorset.ini");
        KeepWhatAStartChanges();
        return true;
    }
    void Remove() {
        FKept.Restore();
        // The language the program loaded from the folder goes with it: the
        // process had none before (tests outside a start-up read the keys).
        SetGlobalTranslator(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    std::string Root;

  private:
    void KeepWhatAStartChanges() {
        TTarvoSettings& S = TarvoSettings;
        FKept.Keep(S.ApplicationPath, S.TempPath, S.LanguageIndex, S.LanguagePrefix);
        KeepModifierKeys(FKept);
        testing::KeepTheSetup(FKept);
        // A video module the test made switches the video engine on, a light
        // workspace it opened DMX.
        FKept.Keep(VideoPolicy.VideoActive, LightPolicy.LightDMXActive, VideoOutWindowFactory());
    }

    testing::TKeptGlobals FKept;
};

inline int32_t ThreadCount() {
    int32_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The ids of the process's threads, sorted.
inline std::vector<std::string> ThreadIds() {
    std::vector<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ids.push_back(e.path().filename().string());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// How many threads that ABefore does not hold are still listed once they
// have gone, or after a second: a joined thread can stay listed for a moment
// while the system releases it. Threads an earlier test of the process left
// (a pool's idle workers) may end meanwhile and count for nothing.
inline int32_t ThreadsLeftSince(const std::vector<std::string>& ABefore) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    auto left = [&] {
        const std::vector<std::string> now = ThreadIds();
        std::vector<std::string> added;
        std::set_difference(now.begin(), now.end(), ABefore.begin(), ABefore.end(), std::back_inserter(added));
        return int32_t(added.size());
    };
    int32_t n = left();
    while (n != 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = left();
    }
    return n;
}

// The thread count once it has not changed for 50 ms (or after a second): a
// thread just joined can stay listed for a moment.
inline int32_t SteadyThreadCount() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int32_t c = ThreadCount();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end &&
           std::chrono::steady_clock::now() - since < std::chrono::milliseconds(50)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int32_t n = ThreadCount();
        if (n != c) {
            c = n;
            since = std::chrono::steady_clock::now();
        }
    }
    return c;
}

// Runs what the main window posted to itself: its queues and the pending
// interface events, a few rounds so that work posted by work runs too.
inline void ServeMainWindow() {
    for (int i = 0; i < 5; ++i) {
        ProcessMessagesQueue(qtMain);
        ProcessMessagesQueue(qtAsync);
        ProcessMessagesQueue(qtGraphic);
        ProcessMessages();
    }
}

// Runs the event loop until it first waits: what the program does at its
// first idle moment and just after it runs, as at a real start.
inline void ServeFirstIdle() {
    UiApplication::Quit(0);
    UiApplication::Run();
    ServeMainWindow();
}

} // namespace tarvo::test
