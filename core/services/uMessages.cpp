#include "core/services/uMessages.h"

#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "core/base/uOwnedItemsTrace.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "core/services/uMainPumpWake.h"
#include "core/services/uRealTimeThread.h"

namespace tarvo {

static_assert(std::is_trivially_copyable_v<TuMessage> && std::is_standard_layout_v<TuMessage>,
              "messages are copied and compared as raw records");

namespace {

// The identity fields are compared as raw bytes; ring slots are zero-filled
// before a message is written, so no stale byte takes part.
constexpr size_t IdentityBytes = offsetof(TuMessage, Sender);

bool SameIdentity(const TuMessage& a, const TuMessage& b) {
    return std::memcmp(&a, &b, IdentityBytes) == 0;
}

struct TIdentityHash {
    size_t operator()(const TuMessage& m) const { return (*this)(&m); }
    size_t operator()(const TuMessage* m) const {
        uint64_t words[IdentityBytes / 8];
        std::memcpy(words, m, IdentityBytes);
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint64_t w : words)
            h = (h ^ w) * 0x100000001b3ull ^ (w >> 29);
        return static_cast<size_t>(h);
    }
};
struct TIdentityEqual {
    bool operator()(const TuMessage& a, const TuMessage& b) const { return SameIdentity(a, b); }
    bool operator()(const TuMessage* a, const TuMessage* b) const { return SameIdentity(*a, *b); }
};

// Below this many kept messages a linear scan beats hashing.
constexpr int64_t LinearScanLimit = 48;

std::atomic<TMessageCaptionHook> gCaptionHook{nullptr};
std::atomic<TSettingValueCallBackHook> gSettingValueHook{nullptr};

std::string Hex8(intptr_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8" PRIX64, static_cast<uint64_t>(static_cast<int64_t>(v)));
    return buf;
}

} // namespace

std::atomic<int32_t> RefreshPeriodMs{25};
std::array<std::atomic<TuMessagesHandler*>, MessagesQueueCount> MessagesHandlers{};

// ---- TuListMessages ----

struct TuListMessages::TIndex {
    // Pointers into ArrayMsg; rebuilt when the storage moves.
    std::unordered_set<const TuMessage*, TIdentityHash, TIdentityEqual> Set;
    const TuMessage* Base = nullptr;
};

void TuListMessages::Add(const TuMessage& Msg) {
    if (Count >= Capacity) {
        Capacity += 500;
        ArrayMsg.resize(static_cast<size_t>(Capacity));
    }
    ArrayMsg[static_cast<size_t>(Count)] = Msg;
    ++Count;
}

void TuListMessages::AddIfNotExists(const TuMessage& M) {
    if (!M.CallBackproc) return;
    if (Count < LinearScanLimit) {
        for (int64_t i = 0; i < Count; ++i)
            if (SameIdentity(ArrayMsg[static_cast<size_t>(i)], M)) return;
        Add(M);
        return;
    }
    // Large pass: index the kept messages so the pass stays linear.
    if (!FIndex) FIndex = std::make_shared<TIndex>();
    if (FIndex->Base != ArrayMsg.data() || FIndex->Set.size() != static_cast<size_t>(Count)) {
        FIndex->Set.clear();
        for (int64_t i = 0; i < Count; ++i)
            FIndex->Set.insert(&ArrayMsg[static_cast<size_t>(i)]);
        FIndex->Base = ArrayMsg.data();
    }
    if (FIndex->Set.count(&M)) return;
    Add(M);
    if (FIndex->Base != ArrayMsg.data()) return; // storage moved: rebuilt on the next call
    FIndex->Set.insert(&ArrayMsg[static_cast<size_t>(Count - 1)]);
}

void TuListMessages::Clear() {
    Count = 0;
    if (FIndex) {
        FIndex->Set.clear();
        FIndex->Base = nullptr;
    }
}

// ---- TuMessagesHandler ----

struct TuMessagesHandler::TOncePending {
    std::mutex Guard;
    // Identity fields only (the rest zero), as the ring's slots hold them;
    // each with the number of messages pushed when it was last asked again
    // (0: not asked again), where a pass delivers it: asked after other
    // messages, it comes after them, as a plain post's newest copy would.
    std::unordered_map<TuMessage, uint64_t, TIdentityHash, TIdentityEqual> Waiting;
    // Messages pushed into the ring (counted under its lock, so in its order)
    // and taken out of it: the ring's i-th waiting message is push number
    // Popped + 1 + i.
    std::atomic<uint64_t> Pushed{0};
    uint64_t Popped = 0; // under Guard
    // A pass's requests taken later than their ring place (index taken, the
    // push count at their last ask), and the order they make; kept between passes.
    std::vector<std::pair<size_t, uint64_t>> Moved;
    std::vector<std::pair<uint64_t, size_t>> Order;
    std::vector<TuMessage> Sorted;
    static TuMessage Key(const TuMessage& M) {
        TuMessage k{};
        std::memcpy(static_cast<void*>(&k), &M, IdentityBytes); // the identity fields lead the record
        return k;
    }
};

TuMessagesHandler::TuMessagesHandler(const std::string& AName, int32_t ASize)
    : name(AName), Queue(ASize), FOnce(std::make_unique<TOncePending>()) {
    // Sized for the bursts of a large workspace's open; what such a burst
    // wrote goes back once it has been delivered.
    Queue.GiveBackAfterBacklogs();
    CreateLocker(Locker, this, "");
    Locker->doNotTrace = true;
    FPassLists.push_back(std::make_unique<TPassLists>(
        TPassLists{TuListMessages("to filter-" + AName), TuListMessages("filtered-" + AName)}));
}

TuMessagesHandler::~TuMessagesHandler() {
    FreeLocker(Locker);
}

void TuMessagesHandler::Overload() {
    int64_t pending = Queue.length();
    ClearPostedMsg();
    DroppedMessages += pending;
    TraceLog(name + " Queue size overload", false);
    TraceLog(name + " : " + std::to_string(pending) + " messages dropped", false);
}

void TuMessagesHandler::uPostMessage(TuComponent* Sender, TuComponent* Target,
                                     const TCallBackProc& CallBackProc, intptr_t msg, intptr_t param1,
                                     intptr_t param2, int32_t AReportTime) {
    if (!Target || !CallBackProc) return;
    if (Queue.length() >= Queue.SizeMax - 10) Overload();
    Push(Sender, Target, CallBackProc, msg, param1, param2, AReportTime);
}

void TuMessagesHandler::uPostDisplayMessage(TuComponent* Sender, TuComponent* Target,
                                            const TCallBackProc& CallBackProc, intptr_t msg, intptr_t param1,
                                            intptr_t param2) {
    if (!Target || !CallBackProc) return;
    if (Queue.length() >= Queue.SizeMax - 10) Overload();
    Push(Sender, Target, CallBackProc, msg, param1, param2, 0, true);
}

bool TuMessagesHandler::Push(TuComponent* Sender, TuComponent* Target, const TCallBackProc& CallBackProc,
                             intptr_t msg, intptr_t WParam, intptr_t LParam, intptr_t ReportTime,
                             bool ADisplayOnly, bool AOnce) {
    {
        // The slot stays locked until it is complete (it was zero-filled
        // first); it is published when the handle goes, before the waiter
        // is looked at, so a woken drainer always finds the message.
        auto slot = Queue.getpush();
        if (!slot) {
            // Still full: other threads filled the ten spare slots meanwhile.
            ++DroppedMessages;
            FWithdrawals.fetch_add(1, std::memory_order_acq_rel);
            return false;
        }
        Target->MessagesPosted.store(true, std::memory_order_release);
        slot->TargetOriginalUID = Target->OriginalUID.load(std::memory_order_acquire);
        slot->Sender = Sender;
        slot->CallBackproc = CallBackProc;
        slot->msg = msg;
        slot->WParam = WParam;
        slot->LParam = LParam;
        slot->Target = Target;
        slot->ReportTime = ReportTime;
        slot->DisplayOnly = ADisplayOnly;
        slot->Once = AOnce;
        if (ADisplayOnly) FDisplayOnlyWaiting.fetch_add(1);
        FOnce->Pushed.fetch_add(1, std::memory_order_relaxed);
    }
    // Pairs with WaitForPost: either the drainer sees the message or this sees it waiting.
    if (FWaiting.fetch_or(0, std::memory_order_acq_rel)) WakeWaiter();
    if (FSignalPump.fetch_or(0, std::memory_order_acq_rel) && !ADisplayOnly) WakeMainPump();
    return true;
}

void TuMessagesHandler::uPostMessageOnce(TuComponent* Sender, TuComponent* Target,
                                         const TCallBackProc& CallBackProc, intptr_t msg, intptr_t param1,
                                         intptr_t param2, int32_t AReportTime) {
    if (!Target || !CallBackProc) return;
    TuMessage key{};
    key.TargetOriginalUID = Target->OriginalUID.load(std::memory_order_acquire);
    key.Target = Target;
    key.msg = msg;
    key.WParam = param1;
    key.LParam = param2;
    key.CallBackproc = CallBackProc;
    if (Queue.length() >= Queue.SizeMax - 10) Overload();
    {
        std::lock_guard<std::mutex> g(FOnce->Guard);
        const auto [it, fresh] = FOnce->Waiting.try_emplace(key, 0);
        if (!fresh) {
            // The same request waits already: it is delivered after what was posted until now.
            it->second = FOnce->Pushed.load(std::memory_order_relaxed);
            return;
        }
    }
    if (!Push(Sender, Target, CallBackProc, msg, param1, param2, AReportTime, false, true)) {
        std::lock_guard<std::mutex> g(FOnce->Guard);
        FOnce->Waiting.erase(key);
    }
}

bool TuMessagesHandler::WaitForPost(uint32_t AMaxMs) {
    std::unique_lock<std::mutex> g(FWaitGuard);
    FWaiting.exchange(1, std::memory_order_acq_rel);
    if (!FRefused && Queue.length() == 0)
        FWaitCond.wait_for(g, std::chrono::milliseconds(AMaxMs), [this] { return FWoken || FRefused; });
    FWoken = false;
    FWaiting.store(0);
    return Queue.length() != 0;
}

void TuMessagesHandler::WakeWaiter() {
    {
        std::lock_guard<std::mutex> g(FWaitGuard);
        FWoken = true;
    }
    FWaitCond.notify_all();
}

void TuMessagesHandler::RefuseWaiting(bool ARefuse) {
    {
        std::lock_guard<std::mutex> g(FWaitGuard);
        FRefused = ARefuse;
    }
    FWaitCond.notify_all();
}

void TuMessagesHandler::uPostSettingValue(TuComponent* Sender, TuComponent* Target, int32_t AIndex,
                                          PTEVT AEVT, bool ALocked) {
    if (!Target || (Target->ComponentState() & csDestroying)) return;
    TSettingValueCallBackHook hook = gSettingValueHook.load();
    TCallBackProc cb = hook ? hook(Target, ALocked) : TCallBackProc{};
    if (!cb) return;
    Push(Sender, Target, cb, MsgSetSettingValue, AIndex, reinterpret_cast<intptr_t>(AEVT), 0);
    if (Queue.length() >= Queue.SizeMax - 10) TraceLog(name + " Queue size overload", false);
}

namespace {
// Whether a pass may still deliver to ATarget the messages posted under
// AStamp: it is found again by that stamp and is not being destroyed. A
// target that was destroyed (its memory maybe reused) or re-identified is not
// found; once false, never true again (stamps are never given twice).
bool Deliverable(const TuComponent* ATarget, int64_t AStamp) {
    TuIDList* reg = GetGlobalIDList();
    if (!reg || !ATarget) return false;
    const TuComponent* found = reg->FindByOriginalUID(AStamp);
    return found == ATarget && !found->IsDestroyed();
}
} // namespace

bool TuMessagesHandler::TargetAlive(const TuMessage& M) const {
    return Deliverable(M.Target, M.TargetOriginalUID);
}

void TuMessagesHandler::Repost(const TuMessage& M) {
    if (Queue.length() >= Queue.SizeMax - 10) Overload();
    auto slot = Queue.getpush();
    if (!slot) {
        ++DroppedMessages;
        FWithdrawals.fetch_add(1, std::memory_order_acq_rel);
        if (M.Once) {
            std::lock_guard<std::mutex> g(FOnce->Guard);
            FOnce->Waiting.erase(TOncePending::Key(M));
        }
        return;
    }
    *slot = M;
    FOnce->Pushed.fetch_add(1, std::memory_order_relaxed);
    if (M.DisplayOnly) FDisplayOnlyWaiting.fetch_add(1);
    if (M.Once) {
        std::lock_guard<std::mutex> g(FOnce->Guard);
        FOnce->Waiting.try_emplace(TOncePending::Key(M), 0);
    }
}

void TuMessagesHandler::Deliver(TuMessage& M) {
    if (!M.CallBackproc) return;
    if (M.ReportTime > 0) {
        M.ReportTime -= RefreshPeriodMs.load(std::memory_order_relaxed);
        if (TargetAlive(M)) Repost(M);
        return;
    }
    if (!TargetAlive(M)) return;
    TCallBackProc cb = M.CallBackproc;
    M.CallBackproc = TCallBackProc{};
    cb(M.Sender, M.msg, M.WParam, M.LParam);
}

namespace {
// Passes of any handler the calling thread is inside of.
thread_local int tPassesHeld = 0;
} // namespace

void TuMessagesHandler::ProcessPostedMsg() {
    // A message may drain other queues (a modal loop, a flush before a panel
    // shows), in whatever order: inside a pass, another handler's pass is only
    // tried, so two threads never wait for each other's passes. A handler busy
    // on another thread is being drained there.
    std::unique_lock<std::recursive_mutex> pass(FPassLock, std::defer_lock);
    if (tPassesHeld == 0)
        pass.lock();
    else if (!pass.try_lock())
        return;
    struct THeld {
        THeld() { ++tPassesHeld; }
        ~THeld() { --tPassesHeld; }
    } held;
    if (Queue.length() != 0) {
        if (isProcessing && AvoidInfinitLock <= 10) {
            ++AvoidInfinitLock;
        } else {
            isProcessing = true;
            AvoidInfinitLock = 0;
            if (static_cast<size_t>(FDepth) >= FPassLists.size())
                FPassLists.push_back(std::make_unique<TPassLists>(
                    TPassLists{TuListMessages("to filter-" + name), TuListMessages("filtered-" + name)}));
            TPassLists& lists = *FPassLists[static_cast<size_t>(FDepth)];
            ++FDepth;
            TuListMessages& staging = lists.MessagesListToFilter;
            TuListMessages& kept = lists.FilteredMessages;

            Lock(Locker, this);
            staging.Clear();
            kept.Clear();
            Lock(Queue.locker, this);
            {
                // What is taken out no longer waits: the same request posted
                // from now on is queued again.
                std::lock_guard<std::mutex> g(FOnce->Guard);
                TOncePending& once = *FOnce;
                once.Moved.clear();
                const uint64_t first = once.Popped + 1; // the push number of the first one taken
                size_t taken = 0;
                while (const TuMessage* p = Queue.getpopNoLock()) {
                    if (p->DisplayOnly) FDisplayOnlyWaiting.fetch_sub(1);
                    if (p->Once)
                        if (auto it = once.Waiting.find(*p); it != once.Waiting.end()) {
                            if (it->second >= first + taken) once.Moved.emplace_back(taken, it->second);
                            once.Waiting.erase(it);
                        }
                    staging.Add(*p);
                    ++taken;
                }
                once.Popped += taken;
                if (!once.Moved.empty()) {
                    // Twice its push number: a request asked again after push
                    // number N takes the odd place just after that message.
                    once.Order.clear();
                    for (size_t i = 0; i < taken; ++i)
                        once.Order.emplace_back(2 * (first + i), i);
                    for (const auto& [at, asked] : once.Moved)
                        once.Order[at].first = 2 * asked + 1;
                    std::stable_sort(once.Order.begin(), once.Order.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
                    once.Sorted.clear();
                    for (const auto& [place, at] : once.Order)
                        once.Sorted.push_back(staging.ArrayMsg[at]);
                    std::copy(once.Sorted.begin(), once.Sorted.end(), staging.ArrayMsg.begin());
                }
            }
            UnLock(Queue.locker);
            // Newest first, so that of identical messages the newest is kept.
            for (int64_t i = staging.Count - 1; i >= 0; --i)
                kept.AddIfNotExists(staging.ArrayMsg[size_t(i)]);
            UnLock(Locker);

            if (TarvoSettings.TraceMessagesCapacity.IsOn())
                TraceToPanel("[" + name + "] capacity=" + std::to_string(staging.Capacity) + " count=" +
                                 std::to_string(staging.Count) + "-->" + std::to_string(kept.Count),
                             true, tmTraceOnly);

            // Oldest kept message first.
            for (int64_t n = kept.Count - 1; n >= 0 && !abortProcess; --n) {
                TuMessage& m = kept.ArrayMsg[size_t(n)];
                M2 = &m;
                try {
                    Deliver(m);
                } catch (const std::exception&) {
                    TraceError(Translate("error_callback") + " " + DescribeMessage(m), true);
                } catch (...) {
                    TraceError(Translate("error_callback") + " " + DescribeMessage(m), true);
                }
            }
            M2 = nullptr;
            --FDepth;
        }
    }
    isProcessing = false;
    abortProcess = false;
}

void TuMessagesHandler::FlushPostedMsg(bool Aforce) {
    if (Aforce || !isProcessing) ProcessPostedMsg();
}

void TuMessagesHandler::ClearPostedMsg() {
    Lock(Locker, this);
    if (Queue.length() > 0) FWithdrawals.fetch_add(1, std::memory_order_acq_rel);
    Queue.clear();
    FDisplayOnlyWaiting.store(0);
    {
        std::lock_guard<std::mutex> g(FOnce->Guard);
        FOnce->Waiting.clear();
        FOnce->Popped = FOnce->Pushed.load(std::memory_order_relaxed);
    }
    if (isProcessing) abortProcess = true;
    UnLock(Locker);
}

template <class Match> void TuMessagesHandler::Blank(Match match) {
    Lock(Locker, this);
    // Holding the ring's lock too keeps posters off the slots being inspected.
    Lock(Queue.locker, this);
    int32_t n = Queue.length();
    SearchedMessages.fetch_add(n, std::memory_order_relaxed);
    bool blanked = false;
    for (int32_t i = 0; i < n; ++i) {
        TuMessage* m = Queue.getElementNoLock(i);
        if (match(*m)) {
            if (m->Once) {
                std::lock_guard<std::mutex> g(FOnce->Guard);
                FOnce->Waiting.erase(*m);
                m->Once = false;
            }
            m->msg = 0;
            m->WParam = -1;
            m->CallBackproc = TCallBackProc{};
            blanked = true;
        }
    }
    if (blanked) FWithdrawals.fetch_add(1, std::memory_order_acq_rel);
    UnLock(Queue.locker);
    UnLock(Locker);
}

void TuMessagesHandler::ClearPostedMsgExcept(const std::function<bool(const TuComponent&)>& AKeep) {
    Blank([&](const TuMessage& m) { return m.CallBackproc && !(TargetAlive(m) && AKeep(*m.Target)); });
}

void TuMessagesHandler::DeleteMessage(TuComponent* Target, intptr_t MSG, intptr_t WPARAM) {
    Blank([&](const TuMessage& m) { return m.Target == Target && m.msg == MSG && m.WParam == WPARAM; });
}

void TuMessagesHandler::DeleteMessage(TuComponent* Target, intptr_t MSG, intptr_t WPARAM, intptr_t LPARAM) {
    Blank([&](const TuMessage& m) {
        return m.Target == Target && m.msg == MSG && m.WParam == WPARAM && m.LParam == LPARAM;
    });
}

void TuMessagesHandler::DeleteAllMessages(TuComponent* Target) {
    Blank([&](const TuMessage& m) { return m.Target == Target && m.CallBackproc; });
}

// ---- unit-level operations ----

TuMessagesHandler* MessagesHandler(TMessagesQueueType AType) {
    if (AType < 0 || AType >= MessagesQueueCount) return nullptr;
    return MessagesHandlers[static_cast<size_t>(AType)].load(std::memory_order_acquire);
}

void ProcessMessagesQueue(TMessagesQueueType AType) {
    if (TuMessagesHandler* h = MessagesHandler(AType)) h->ProcessPostedMsg();
}

void DeleteAllMessagesOfTarget(TuComponent* Target) {
    // Each scan locks a queue and reads every pending message: freeing many
    // components would cost their number times the queues' lengths. None is
    // needed for a component never posted to, nor for one whose destruction
    // has begun: its stamp is withdrawn, so every pass already drops what
    // waits for it, and freeing a workspace stays proportional to its
    // components and the messages waiting, whatever their numbers.
    if (!Target || !Target->MessagesPosted.load(std::memory_order_acquire)) return;
    if (!Deliverable(Target, Target->OriginalUID.load(std::memory_order_acquire))) return;
    for (int32_t i = 0; i < MessagesQueueCount; ++i)
        if (TuMessagesHandler* h = MessagesHandler(static_cast<TMessagesQueueType>(i)))
            h->DeleteAllMessages(Target);
}

void CreateMessagesHandlers() {
    struct {
        TMessagesQueueType type;
        const char* name;
        int32_t bits;
    } const order[] = {{qtMain, "main", 19},
                       {qtAsync, "async", 14},
                       {qtGraphic, "graphic", 18},
                       {qtVideo, "video", 11},
                       {qtRealTime, "real time", 17},
                       {qtReadWaveFiles, "read wave files", 12},
                       {qtRealTimeOther, "real time other", 16}};
    for (const auto& q : order)
        if (!MessagesHandler(q.type)) {
            MessagesHandlers[size_t(q.type)].store(new TuMessagesHandler(q.name, q.bits));
            NoteOwnedItem("create", "queue", q.name);
        }
}

void FreeMessagesHandlers() {
    StopMessageQueueThreads();
    for (TMessagesQueueType t :
         {qtVideo, qtRealTime, qtMain, qtAsync, qtGraphic, qtReadWaveFiles, qtRealTimeOther})
        if (TuMessagesHandler* h = MessagesHandlers[size_t(t)].exchange(nullptr)) {
            const std::string name = h->name;
            delete h;
            NoteOwnedItem("free", "queue", name.c_str());
        }
}

std::string DescribeMessage(const TuMessage& M) {
    TuIDList* reg = GetGlobalIDList();
    auto alive = [&](const TuComponent* c) { return c && reg && reg->IsRegistered(c) && !c->IsDestroyed(); };
    auto part = [&](const char* label, const TuComponent* c) {
        std::string s = std::string(label) + c->ClassName();
        std::string caption;
        TMessageCaptionHook hook = gCaptionHook.load();
        if (hook && hook(c, caption)) s += "/" + caption;
        return s + " ";
    };
    std::string s;
    if (alive(M.Sender)) s += part("SENDER:", M.Sender);
    if (alive(M.Target)) s += part("TARGET:", M.Target);
    s += "/nMSG TYPE : " + Hex8(M.msg) + " ";
    if (M.WParam >= TarvoMessageIdBase)
        s += "/nWPARAM TARVO :  " + Hex8(M.WParam - TarvoMessageIdBase);
    else
        s += "/nWPARAM : " + Hex8(M.WParam);
    s += "/nLPARAM : " + Hex8(M.LParam);
    return s;
}

void SetMessageCaptionHook(TMessageCaptionHook AHook) {
    gCaptionHook.store(AHook);
}
void SetSettingValueCallBackHook(TSettingValueCallBackHook AHook) {
    gSettingValueHook.store(AHook);
}

// ---- worker threads ----

namespace {

struct TQueueThreads {
    TuRealTimeThread* Video = nullptr;
    TuRealTimeThread* RealTime = nullptr;
    TuRealTimeThread* RealTimeOther = nullptr;
    TuRealTimeThread* ReadWaveFiles = nullptr;
};
std::mutex gThreadsGuard;
TQueueThreads gThreads;
std::atomic<void (*)()> gVideoStep{nullptr};
std::atomic<uint32_t> gVideoPeriodMs{40};

bool Closing() {
    return TarvoSettings.Quiting.IsOn();
}

// An idle worker sleeps until a post, a video step or the stop wakes it: with
// its queue empty nothing needs it meanwhile (49 days, no time-out in effect).
constexpr uint32_t IdleSleepMs = TuEvent::UntilSet;

// One pass; with the queue then empty (no delayed message waits either) the
// worker sleeps until the next post and drains it at once, instead of polling.
// AIntoModules: the queue's posts run into modules, so each pass holds
// LockVideoEngine, which a patch holds while it frees modules: none goes
// while a post that found it alive still runs (the sleep is outside it).
void DrainOrSleep(TMessagesQueueType qt, bool AIntoModules = false) {
    if (Closing()) return;
    TuMessagesHandler* h = MessagesHandler(qt);
    if (!h) return;
    auto pass = [&] {
        if (AIntoModules)
            CallLocked(Lockers.LockVideoEngine, nullptr, [&] { h->ProcessPostedMsg(); });
        else
            h->ProcessPostedMsg();
    };
    pass();
    if (h->Queue.length() == 0 && h->WaitForPost(IdleSleepMs) && !Closing()) pass();
}

void DrainEveryRefreshPeriod(TuRealTimeThread* th, TMessagesQueueType qt, bool AIntoModules = false) {
    th->TimeOut = static_cast<uint32_t>(std::max<int32_t>(5, RefreshPeriodMs.load()));
    DrainOrSleep(qt, AIntoModules);
}

// The handlers of the worker threads: their sleeps are refused while the
// threads stop.
void RefuseWorkerSleeps(bool ARefuse) {
    for (TMessagesQueueType qt : {qtVideo, qtRealTime, qtRealTimeOther, qtReadWaveFiles})
        if (TuMessagesHandler* h = MessagesHandler(qt)) h->RefuseWaiting(ARefuse);
}

} // namespace

void StartMessageQueueThreads() {
    std::lock_guard<std::mutex> g(gThreadsGuard);
    if (gThreads.Video) return;
    RefuseWorkerSleeps(false);
    uint32_t period = static_cast<uint32_t>(std::max<int32_t>(5, RefreshPeriodMs.load()));
    gThreads.Video = new TuRealTimeThread(
        "QueueVideoThreader",
        [](TuRealTimeThread* th) {
            th->TimeOut = gVideoPeriodMs.load();
            if (Closing()) return;
            TuMessagesHandler* h = MessagesHandler(qtVideo);
            void (*step)() = gVideoStep.load();
            if ((!h || h->Queue.length() == 0) && !step) {
                // Nothing to run until a post or a video step arrives.
                if (!h || !h->WaitForPost(IdleSleepMs) || Closing()) return; // a step runs next period
                step = gVideoStep.load();
            }
            CallLocked(Lockers.LockVideoEngine, nullptr, [&] {
                if (h && h->Queue.length() > 0) h->ProcessPostedMsg();
                if (step) step();
            });
        },
        nullptr, gVideoPeriodMs.load(), tpIDLE);
    gThreads.RealTime = new TuRealTimeThread(
        "RealTimeQueueThreader", [](TuRealTimeThread* th) { DrainEveryRefreshPeriod(th, qtRealTime); },
        nullptr, period, tpIDLE);
    gThreads.RealTimeOther = new TuRealTimeThread(
        "RealTimeOtherQueueThreader",
        // A video mapping grid posts its cell tables' rebuild here.
        [](TuRealTimeThread* th) { DrainEveryRefreshPeriod(th, qtRealTimeOther, true); }, nullptr, period,
        tpIDLE);
    gThreads.ReadWaveFiles = new TuRealTimeThread(
        "ReadWaveFilesQueueThreader", [](TuRealTimeThread*) { DrainOrSleep(qtReadWaveFiles); }, nullptr, 5,
        tpIDLE);
}

void StopMessageQueueThreads() {
    TQueueThreads t;
    {
        std::lock_guard<std::mutex> g(gThreadsGuard);
        t = gThreads;
        gThreads = TQueueThreads{};
    }
    RefuseWorkerSleeps(true);
    delete t.Video;
    delete t.RealTime;
    delete t.RealTimeOther;
    delete t.ReadWaveFiles;
    NoteOwnedItem("stop", "queue", "threads");
}

void WakeVideoQueueThread() {
    std::lock_guard<std::mutex> g(gThreadsGuard);
    if (gThreads.Video) gThreads.Video->Restart();
    if (TuMessagesHandler* h = MessagesHandler(qtVideo)) h->WakeWaiter();
}

void WakeRealTimeQueueThread() {
    std::lock_guard<std::mutex> g(gThreadsGuard);
    if (gThreads.RealTime) gThreads.RealTime->Restart();
    if (TuMessagesHandler* h = MessagesHandler(qtRealTime)) h->WakeWaiter();
}

void SetVideoQueueStep(void (*AStep)()) {
    gVideoStep.store(AStep);
    if (TuMessagesHandler* h = MessagesHandler(qtVideo)) h->WakeWaiter();
}
void SetVideoQueuePeriod(uint32_t AMs) {
    gVideoPeriodMs.store(std::max<uint32_t>(1, AMs));
}

// ---- log writer ----

namespace {

// The target of posted log lines: writes one trace slot to the log file.
class TTraceLogWriter : public TuComponent {
  public:
    void CallBack(TuComponent*, intptr_t, intptr_t WParam, intptr_t) override {
        CallBackTraceLog(static_cast<int32_t>(WParam));
    }
};

std::atomic<TTraceLogWriter*> gLogWriter{nullptr};

void PostTraceLogLine(int32_t slot) {
    TTraceLogWriter* w = gLogWriter.load();
    TuMessagesHandler* h = MessagesHandler(qtRealTimeOther);
    if (!w || !h) {
        CallBackTraceLog(slot);
        return;
    }
    h->uPostMessage(nullptr, w, MakeCallBack<&TTraceLogWriter::CallBack>(w), 0, slot, 0, 0);
}

} // namespace

void InstallTraceLogWriter() {
    if (gLogWriter.load()) return;
    gLogWriter.store(new TTraceLogWriter());
    TTraceHooks hooks = GetTraceHooks();
    hooks.PostToLogWriter = &PostTraceLogLine;
    SetTraceHooks(hooks);
}

void RemoveTraceLogWriter() {
    TTraceHooks hooks = GetTraceHooks();
    if (hooks.PostToLogWriter == &PostTraceLogLine) {
        hooks.PostToLogWriter = nullptr;
        SetTraceHooks(hooks);
    }
    if (TTraceLogWriter* w = gLogWriter.exchange(nullptr)) {
        DeleteAllMessagesOfTarget(w);
        w->Free();
    }
}

} // namespace tarvo
