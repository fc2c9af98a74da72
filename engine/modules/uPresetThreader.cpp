/*
 * Holds a queue of preset recalls that callers fill and a worker empties. Callers add ids under
 * FLock and then call Process to wake the worker, since adding alone does not. A pass takes the
 * whole queue, resolves each id under the preset lock and recalls what it finds.
 */
#include "engine/modules/uPresetThreader.h"

#include <atomic>

#include "core/services/uRealTimeThread.h"
#include "engine/modules/uPresetPanel.h"

namespace tarvo {

namespace {
std::atomic<TPresetThreader*> MainThreader{nullptr};
} // namespace

TPresetThreader* MainPresetThreader() {
    // Acquire pairs with the release in the setter, so a thread that sees the pointer also sees
    // the object as built.
    return MainThreader.load(std::memory_order_acquire);
}

void SetMainPresetThreader(TPresetThreader* AThreader) {
    MainThreader.store(AThreader, std::memory_order_release);
}

TPresetThreader::TPresetThreader(bool AStartThread) {
    if (AStartThread)
        Thread = std::make_unique<TuRealTimeThread>(
            "PresetThreader", [this](TuRealTimeThread*) { doRecallThread(); }, this, 0x7FFFFFFF, tpMedium);
}

TPresetThreader::~TPresetThreader() {
    // Drops the thread while the queue and mutex its callback uses still exist.
    Thread.reset();
}

void TPresetThreader::AddItem(TuPresetPanel* APanel, int32_t ANum) {
    if (APanel) AddItemByUID(APanel->UID(), ANum);
}

void TPresetThreader::AddItemBtn(TuPresetButton* ABtn, float AFadeTime, int32_t AShape) {
    if (ABtn) AddItemBtnByUID(ABtn->UID(), AFadeTime, AShape);
}

void TPresetThreader::AddItemByUID(int64_t APanelUID, int32_t ANum) {
    if (APanelUID == 0) return;
    std::lock_guard<std::mutex> g(FLock);
    ListToRecall.push_back({APanelUID, ANum, 0, 0, 0});
}

void TPresetThreader::AddItemBtnByUID(int64_t ABtnUID, float AFadeTime, int32_t AShape) {
    if (ABtnUID == 0) return;
    std::lock_guard<std::mutex> g(FLock);
    ListToRecall.push_back({0, 0, ABtnUID, AFadeTime, AShape});
}

void TPresetThreader::Process() {
    if (Thread) Thread->Restart();
}

void TPresetThreader::Clear() {
    std::lock_guard<std::mutex> g(FLock);
    ListToRecall.clear();
}

size_t TPresetThreader::Pending() {
    std::lock_guard<std::mutex> g(FLock);
    return ListToRecall.size();
}

void TPresetThreader::doRecallThread() {
    std::vector<TPresetThreaderItem> items;
    {
        std::lock_guard<std::mutex> g(FLock);
        // Swapping keeps FLock for a moment only, so callers can queue while recalls run.
        items.swap(ListToRecall);
    }
    for (const TPresetThreaderItem& it : items) {
        try {
            // Taken anew for each item and held from lookup to the end of the recall, so the
            // pointer found stays listed while it is used.
            TPresetListsScope lock;
            if (it.PresetBtn != 0) {
                if (TuPresetButton* b = FindPresetButtonByUID(it.PresetBtn))
                    b->doRecall(it.FadeTime, it.Shape);
            } else if (TuPresetPanel* p = FindPresetPanelByUID(it.PresetPanel)) {
                p->RecallPreset(it.NumtoRecall, it.FadeTime, it.Shape);
            }
        } catch (...) {
            // One failed recall does not stop the others.
        }
    }
}

} // namespace tarvo
