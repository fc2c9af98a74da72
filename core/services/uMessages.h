#pragma once
// Message queues: work posted from any thread as a callback with three integer
// arguments, run later by the thread that drains the queue. Seven named
// handlers: "main", "async" and "graphic" are drained on the main thread (by
// the main loop calling ProcessMessagesQueue), "video" on "QueueVideoThreader",
// "real time" and "real time other" on their worker threads every refresh
// period, "read wave files" every 5 ms. A worker whose queue is empty (and
// "video" without a video step) sleeps until the next post instead.
//
// Delivery rules: identical messages (same target stamp, target, msg, WParam,
// LParam and callback) taken in one pass are delivered once, in the arrival
// order of the newest copy; a delayed message is re-queued each pass until its
// delay has run out; before a callback runs, its target is found again in the
// id registry by the identity stamp recorded at posting, so a message for a
// destroyed or re-identified target is dropped without touching the target.
//
// Threads: posting, clearing and deleting may be done from any thread; a post
// holds the ring's lock only while the record is copied. Passes of one handler
// never overlap; callbacks run without any queue lock held and may post (also to
// the handler being drained: those wait for the next pass).
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/uObject.h"
#include "core/model/uLockers.h"
#include "core/model/uRingQueue.h"
#include "core/services/uComponent.h"

namespace tarvo {

struct TEVT;
using PTEVT = TEVT*;

enum TMessagesQueueType : int32_t {
    qtVideo = 0,
    qtMain,
    qtGraphic,
    qtAsync,
    qtRealTime,
    qtRealTimeOther,
    qtReadWaveFiles
};
inline constexpr int32_t MessagesQueueCount = 7;

// Message ids of panels and controls (in WParam) start here.
inline constexpr intptr_t TarvoMessageIdBase = 0xFABD000;
// msg of a posted settings value.
inline constexpr intptr_t MsgSetSettingValue = 0xFAB67C;

// One posted message, copied by value into and out of the ring. The fields from
// TargetOriginalUID through CallBackproc are its identity for coalescing.
struct TuMessage {
    int64_t TargetOriginalUID;
    TuComponent* Target;
    intptr_t msg;
    intptr_t WParam;
    intptr_t LParam;
    TCallBackProc CallBackproc; // nil code: never delivered
    TuComponent* Sender;
    intptr_t ReportTime; // delay still to wait, ms; <= 0 means now
    bool DisplayOnly;    // refreshes a display only (uPostDisplayMessage)
    bool Once;           // posted by uPostMessageOnce: counted in the handler's pending set
};
using PTuMessage = TuMessage*;

// Messages of one pass; keeps its storage between passes and grows by 500.
class TuListMessages {
  public:
    explicit TuListMessages(std::string AName) : name(std::move(AName)) {}
    void Add(const TuMessage& Msg);
    // Adds M unless its callback is nil or an identical message is already in.
    void AddIfNotExists(const TuMessage& M);
    void Clear();

    std::vector<TuMessage> ArrayMsg;
    int64_t Count = 0;
    int32_t Capacity = 0;
    std::string name;

  private:
    struct TIndex;
    std::shared_ptr<TIndex> FIndex; // identity lookup for large passes
};

class TuMessagesHandler : public TObject {
  public:
    // ASize: ring size in index bits (2^ASize slots).
    TuMessagesHandler(const std::string& AName, int32_t ASize);
    ~TuMessagesHandler() override;
    TuMessagesHandler(const TuMessagesHandler&) = delete;
    TuMessagesHandler& operator=(const TuMessagesHandler&) = delete;

    // Posts one message (param1 -> WParam, param2 -> LParam, AReportTime ms of
    // delay). Ignored without a target or callback code. A ring 10 slots short
    // of full is emptied first, and the drop is written to the log.
    void uPostMessage(TuComponent* Sender, TuComponent* Target, const TCallBackProc& CallBackProc,
                      intptr_t msg, intptr_t param1, intptr_t param2, int32_t AReportTime);
    // As uPostMessage, unless an identical message (same target, msg, WParam,
    // LParam and callback, posted this way) already waits: for requests whose
    // repeats say nothing new (lay a panel out again, a line's reaction after
    // a load), so that building thousands of controls posts each once instead
    // of once per child or line. A delayed request keeps the delay of the
    // copy that waits.
    void uPostMessageOnce(TuComponent* Sender, TuComponent* Target, const TCallBackProc& CallBackProc,
                          intptr_t msg, intptr_t param1, intptr_t param2, int32_t AReportTime);
    // Posts the delivery of a new value to settings line AIndex of a control,
    // to its locked or unlocked setter (see SetSettingValueCallBackHook).
    void uPostSettingValue(TuComponent* Sender, TuComponent* Target, int32_t AIndex, PTEVT AEVT,
                           bool ALocked);
    // A post that only refreshes a display: delivered at the drainer's next
    // pass, whatever its pace; it does not wake the main thread's slowed pump
    // and does not count as work for it (HasWorkWaiting).
    void uPostDisplayMessage(TuComponent* Sender, TuComponent* Target, const TCallBackProc& CallBackProc,
                             intptr_t msg, intptr_t param1, intptr_t param2);
    // A message other than a display-only one waits.
    bool HasWorkWaiting() const {
        return Queue.length() > std::max<int32_t>(0, FDisplayOnlyWaiting.load());
    }

    // One pass on the calling thread: takes every pending message and delivers.
    void ProcessPostedMsg();
    // ProcessPostedMsg unless a pass is running; with Aforce in any case.
    void FlushPostedMsg(bool Aforce);
    // Drops every pending message; a running pass stops delivering.
    void ClearPostedMsg();
    // Drops the pending messages whose target AKeep does not keep (a target
    // no longer alive is never asked); the others wait on, delays and all,
    // and a running pass goes on.
    void ClearPostedMsgExcept(const std::function<bool(const TuComponent&)>& AKeep);
    // Blanks waiting messages that match (they stay in the ring, skipped later).
    void DeleteMessage(TuComponent* Target, intptr_t MSG, intptr_t WPARAM);
    void DeleteMessage(TuComponent* Target, intptr_t MSG, intptr_t WPARAM, intptr_t LPARAM);
    void DeleteAllMessages(TuComponent* Target);

    // For the thread that drains this handler: sleeps until a message is
    // posted or WakeWaiter is called, at most AMaxMs; returns at once when a
    // message is waiting, or while sleeping is refused. True when a message
    // waits on return.
    bool WaitForPost(uint32_t AMaxMs);
    // Wakes the thread sleeping in WaitForPost (a post does it by itself).
    void WakeWaiter();
    // While refused (threads stopping), WaitForPost returns at once.
    void RefuseWaiting(bool ARefuse);
    // While on, each post wakes the main thread's pump (uMainPumpWake.h).
    void SignalPumpOnPost(bool AOn) { FSignalPump.exchange(AOn ? 1u : 0u, std::memory_order_acq_rel); }

    std::atomic<bool> isProcessing{false};
    std::atomic<bool> abortProcess{false};
    int32_t AvoidInfinitLock = 0; // calls that found a pass already running
    const std::string name;
    TGFlQueue<TuMessage> Queue;
    TuLocker* Locker = nullptr; // guards taking messages out of the ring and clearing it
    // Messages dropped by overloads and full rings since creation.
    std::atomic<int64_t> DroppedMessages{0};
    // Pending messages read by the deletes (DeleteMessage, DeleteAllMessages)
    // since creation: what searching the ring for a target has cost.
    std::atomic<int64_t> SearchedMessages{0};
    // Moves each time a waiting message may have gone undelivered (blanked by
    // a delete, cleared, dropped): a poster that keeps one message pending
    // posts again only when this moved since its post.
    uint64_t Withdrawals() const { return FWithdrawals.load(std::memory_order_acquire); }
    // The message being delivered (for the error description).
    const TuMessage* M2 = nullptr;

  private:
    std::atomic<uint64_t> FWithdrawals{0};
    // The messages posted once that wait (uPostMessageOnce); its lock is
    // taken last, after the handler's and the ring's.
    struct TOncePending;
    std::unique_ptr<TOncePending> FOnce;
    template <class Match> void Blank(Match match);
    void Overload();
    // False when the ring was full (the message is dropped and counted).
    bool Push(TuComponent* Sender, TuComponent* Target, const TCallBackProc& CallBackProc, intptr_t msg,
              intptr_t WParam, intptr_t LParam, intptr_t ReportTime, bool ADisplayOnly = false,
              bool AOnce = false);
    void Deliver(TuMessage& M);
    void Repost(const TuMessage& M);
    bool TargetAlive(const TuMessage& M) const;

    struct TPassLists {
        TuListMessages MessagesListToFilter;
        TuListMessages FilteredMessages;
    };
    // One pair of lists per nesting level, so that a pass run from inside a
    // callback never reuses the lists of the pass that is delivering.
    std::vector<std::unique_ptr<TPassLists>> FPassLists;
    int32_t FDepth = 0;
    std::recursive_mutex FPassLock; // passes of one handler never overlap
    // The drainer's sleep: a post that finds FWaiting set wakes it. The
    // post reads each flag with a read-modify-write, and the sleeper (or the
    // pump that arms) sets it with one: of two such operations on one flag
    // the later reads what the earlier wrote, so either the post sees the
    // flag set or the sleeper sees the message (no fence is needed, and the
    // race checker follows it).
    std::atomic<uint32_t> FWaiting{0};
    std::atomic<uint32_t> FSignalPump{0};
    // Display-only messages in the ring (counted before they are published,
    // uncounted as they are taken out).
    std::atomic<int32_t> FDisplayOnlyWaiting{0};
    std::mutex FWaitGuard;
    std::condition_variable FWaitCond;
    bool FWoken = false;   // under FWaitGuard
    bool FRefused = false; // under FWaitGuard
};

// The seven handlers, indexed by TMessagesQueueType; null before start-up and
// after shutdown.
extern std::array<std::atomic<TuMessagesHandler*>, MessagesQueueCount> MessagesHandlers;

// The handler of a queue, or null when it does not exist.
TuMessagesHandler* MessagesHandler(TMessagesQueueType AType);
// Drains one queue on the calling thread (the main loop's per-tick step).
void ProcessMessagesQueue(TMessagesQueueType AType);
// Blanks the messages of a target in every handler (controls call it from
// their destructor). Nothing to search once the target's destruction has
// begun (or it was never posted to): no pass delivers to it any more, and
// its messages are dropped as the passes take them.
void DeleteAllMessagesOfTarget(TuComponent* Target);

// Start-up and shutdown, in the documented orders.
void CreateMessagesHandlers();
void FreeMessagesHandlers();

// Display refresh period in ms (5, 25, 50, 80 or 150), set by the setup. Delayed
// messages lose this much of their delay at every pass; the two real-time queue
// threads use it as their period.
extern std::atomic<int32_t> RefreshPeriodMs;

// The worker threads that drain "video", "real time", "real time other" and
// "read wave files". Started once the handlers exist; stopped before they go.
void StartMessageQueueThreads();
void StopMessageQueueThreads();
// Early wake-ups (loading, clearing and saving documents).
void WakeVideoQueueThread();
void WakeRealTimeQueueThread();
// Runs on "QueueVideoThreader" after each drain of "video", under LockVideoEngine
// (the video job pool installs it).
void SetVideoQueueStep(void (*AStep)());
// Period of "QueueVideoThreader" (one video frame); set by the video engine.
void SetVideoQueuePeriod(uint32_t AMs);

// Text of a message for the error trace of a failing callback.
std::string DescribeMessage(const TuMessage& M);

// Hooks the control framework installs:
// the caption of a control (false for components that are not controls);
using TMessageCaptionHook = bool (*)(const TuComponent* AComp, std::string& ACaption);
void SetMessageCaptionHook(TMessageCaptionHook AHook);
// the locked or unlocked settings-value setter of a control (nil code when the
// target is not a control).
using TSettingValueCallBackHook = TCallBackProc (*)(TuComponent* Target, bool ALocked);
void SetSettingValueCallBackHook(TSettingValueCallBackHook AHook);

// Routes log lines of traces to the "real time other" queue, written by its
// worker thread (needs the id registry and the handlers). Remove before shutdown.
void InstallTraceLogWriter();
void RemoveTraceLogWriter();

} // namespace tarvo
