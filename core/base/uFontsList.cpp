#include "core/base/uFontsList.h"

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/base/uStringsUtils.h"

namespace tarvo {

namespace {
std::atomic<TFontFamiliesProc> gProvider{nullptr};

// The list being filled, under gPendingLock; the worker touches only its own
// result, handed over by the future. gPendingSet is off once the list is
// complete (released after the fill, so a reader that sees it off sees the list).
std::mutex gPendingLock;
std::atomic<bool> gPendingSet{false};
struct TPendingFonts {
    std::future<std::vector<std::string>> Families;
    std::vector<std::string>* List = nullptr;
    std::string* CommaText = nullptr;
};
TPendingFonts gPending;

void Fill(std::vector<std::string>& List, std::string& CommaText, std::vector<std::string> Families) {
    List.clear();
    List.push_back("Default");
    List.insert(List.end(), Families.begin(), Families.end());
    CommaText = JoinCommaText(List, false);
}
} // namespace

void SetFontFamiliesProvider(TFontFamiliesProc provider) {
    gProvider.store(provider);
}

void FillFontsList(std::vector<std::string>& list) {
    list.push_back("Default");
    if (TFontFamiliesProc p = gProvider.load()) {
        std::vector<std::string> families = p();
        list.insert(list.end(), families.begin(), families.end());
    }
}

namespace {
// Starts the worker of the pending list, under gPendingLock; false without a thread.
bool StartPendingWorker(TFontFamiliesProc p) {
    if (!gPending.List || gPending.Families.valid()) return true;
    try {
        gPending.Families = std::async(std::launch::async, p);
        return true;
    } catch (const std::system_error&) {
        return false; // no thread to be had: the reader reads them
    }
}
} // namespace

void FillFontsListLater(std::vector<std::string>& List, std::string& CommaText,
                        const std::function<bool(std::function<void()>)>& AHoldStart) {
    CompleteFontsList();
    std::lock_guard<std::mutex> g(gPendingLock);
    List.clear();
    CommaText.clear();
    TFontFamiliesProc p = gProvider.load();
    if (p) {
        gPending.List = &List;
        gPending.CommaText = &CommaText;
        gPendingSet.store(true, std::memory_order_release);
        const auto start = [p] {
            std::lock_guard<std::mutex> g2(gPendingLock);
            StartPendingWorker(p);
        };
        if ((AHoldStart && AHoldStart(start)) || StartPendingWorker(p)) return;
        gPending.List = nullptr;
        gPending.CommaText = nullptr;
        gPendingSet.store(false, std::memory_order_release);
    }
    Fill(List, CommaText, p ? p() : std::vector<std::string>{});
}

void CompleteFontsList() {
    if (!gPendingSet.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> g(gPendingLock);
    if (!gPending.List) return;
    std::vector<std::string> families;
    if (gPending.Families.valid()) {
        try {
            families = gPending.Families.get();
        } catch (...) {
            // the provider failed on the worker: asked again below
        }
    }
    // Given nothing off the main thread, or its worker not started yet: read
    // here (the provider may need this thread).
    if (families.empty())
        if (TFontFamiliesProc p = gProvider.load()) families = p();
    std::vector<std::string>* list = std::exchange(gPending.List, nullptr);
    std::string* text = std::exchange(gPending.CommaText, nullptr);
    Fill(*list, *text, std::move(families));
    gPendingSet.store(false, std::memory_order_release);
}

void EndFontsList() {
    if (!gPendingSet.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> g(gPendingLock);
    if (gPending.Families.valid()) gPending.Families.wait();
    gPending = {};
    gPendingSet.store(false, std::memory_order_release);
}

} // namespace tarvo
