#pragma once
// TPresetThreader: the process's preset thread ("PresetThreader"). The grid,
// on the engine thread, queues the presets its elements activate and wakes
// the thread; the thread then clicks them (recall, or store while the panel's
// "rewrite" is on) at medium priority, off the engine block. The thread has
// no period: it runs only when woken.
//
// Threads: AddItem, AddItemBtn, Process and Clear from any thread (the queue
// is guarded by its own mutex and taken whole at the start of a pass, so an
// item queued during a pass waits for the next one). Items name their panel
// or button by id: the pass looks them up under the preset lock, so a preset
// deleted meanwhile is skipped, never used.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo {

class TuPresetPanel;
class TuPresetButton;
class TuRealTimeThread;

struct TPresetThreaderItem {
    int64_t PresetPanel = 0; // id of the panel to recall on (when PresetBtn is 0)
    int32_t NumtoRecall = 0;
    int64_t PresetBtn = 0; // id of the preset button to click; 0 for a panel item
    float FadeTime = 0;    // ms
    int32_t Shape = 0;
};

class TPresetThreader {
  public:
    // CreateThreader: starts the thread (AStartThread false: the queue alone,
    // run by calling doRecallThread).
    explicit TPresetThreader(bool AStartThread = true);
    ~TPresetThreader();
    TPresetThreader(const TPresetThreader&) = delete;
    TPresetThreader& operator=(const TPresetThreader&) = delete;

    // Queue a recall of number ANum on a panel, or a click of a preset
    // button at AFadeTime ms and shape AShape. The pointer forms read the id
    // on the calling thread, so the caller must know the panel or button
    // alive (main thread, or under the preset lock); a holder of ids (a grid
    // element on the engine thread) queues the id itself, and an id whose
    // preset is gone by the pass is skipped.
    void AddItem(TuPresetPanel* APanel, int32_t ANum);
    void AddItemBtn(TuPresetButton* ABtn, float AFadeTime, int32_t AShape);
    void AddItemByUID(int64_t APanelUID, int32_t ANum);
    void AddItemBtnByUID(int64_t ABtnUID, float AFadeTime, int32_t AShape);
    // Wakes the thread.
    void Process();
    void Clear();
    // One pass: every queued item in order (the thread's work).
    void doRecallThread();
    size_t Pending();

  private:
    std::mutex FLock;
    std::vector<TPresetThreaderItem> ListToRecall;
    std::unique_ptr<TuRealTimeThread> Thread;
};

// The program's preset thread, null before the main form makes it and after.
TPresetThreader* MainPresetThreader();
void SetMainPresetThreader(TPresetThreader* AThreader);

} // namespace tarvo
