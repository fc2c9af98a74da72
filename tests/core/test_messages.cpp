#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TraceCapture.h"
#include "core/files/uFolders.h"
#include "core/model/uGlobals.h"
#include "core/services/uComponent.h"
#include "core/services/uIDList.h"
#include "core/services/uMainPumpWake.h"
#include "core/services/uMessages.h"

using namespace tarvo;
using tarvo::testing::WaitUntil;
namespace fs = std::filesystem;

namespace {

struct TCall {
    TuComponent* sender;
    intptr_t msg, w, l;
    bool operator==(const TCall&) const = default;
};

// A target that records what it receives; WParam 666 makes it fail.
class TuRecorder : public TuComponent {
  public:
    using TuComponent::TuComponent;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        {
            std::lock_guard<std::mutex> g(guard);
            calls.push_back(TCall{Sender, Msg, WParam, LParam});
        }
        if (onCall) onCall(WParam);
        if (WParam == 666) throw std::runtime_error("callback failed");
    }
    std::vector<intptr_t> WParams() {
        std::lock_guard<std::mutex> g(guard);
        std::vector<intptr_t> v;
        for (auto& c : calls)
            v.push_back(c.w);
        return v;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(guard);
        return calls.size();
    }
    std::mutex guard;
    std::vector<TCall> calls;
    std::function<void(intptr_t)> onCall;
};

TCallBackProc CB(TuRecorder* r) {
    return MakeCallBack<&TuRecorder::CallBack>(r);
}

class MessagesTest : public tarvo::testing::TraceCapture {
  protected:
    void SetUp() override {
        TraceCapture::SetUp();
        saved = GetGlobalIDList();
        SetGlobalIDList(&registry);
        savedPeriod = RefreshPeriodMs;
    }
    void TearDown() override {
        RefreshPeriodMs = savedPeriod;
        SetGlobalIDList(saved);
        TraceCapture::TearDown();
    }
    void Post(TuMessagesHandler& h, TuRecorder* t, intptr_t w, intptr_t l = 0, int32_t delay = 0,
              TuComponent* sender = nullptr) {
        h.uPostMessage(sender, t, CB(t), 0xFAB679, w, l, delay);
    }
    TuIDList registry;
    TuIDList* saved = nullptr;
    int32_t savedPeriod = 25;
};

TEST_F(MessagesTest, NilTargetOrCallbackIsNotPosted) {
    TuMessagesHandler h("main", 10);
    TuRecorder t;
    h.uPostMessage(nullptr, nullptr, CB(&t), 1, 2, 3, 0);
    h.uPostMessage(nullptr, &t, TCallBackProc{}, 1, 2, 3, 0);
    EXPECT_EQ(h.Queue.length(), 0);
}

TEST_F(MessagesTest, IdenticalMessagesAreDeliveredOnceInArrivalOrderOfTheNewest) {
    TuMessagesHandler h("main", 10);
    TuRecorder t;
    TuComponent s1, s2;
    Post(h, &t, 1); // A
    Post(h, &t, 2); // B
    Post(h, &t, 1); // A again
    Post(h, &t, 3); // C
    Post(h, &t, 4, 0, 0, &s1);
    Post(h, &t, 4, 0, 0, &s2); // differs only in the sender
    Post(h, &t, 3, 7);         // differs in LParam: kept
    h.ProcessPostedMsg();
    EXPECT_EQ(t.WParams(), (std::vector<intptr_t>{2, 1, 3, 4, 3}));
    EXPECT_EQ(t.calls[3].sender, &s2);
    EXPECT_EQ(t.calls[0].msg, 0xFAB679);
    EXPECT_EQ(h.Queue.length(), 0);
}

TEST_F(MessagesTest, LargePassesCoalesceTheSameWay) {
    TuMessagesHandler h("main", 14);
    TuRecorder t;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 2000; ++i)
            Post(h, &t, i);
    h.ProcessPostedMsg();
    auto w = t.WParams();
    ASSERT_EQ(w.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(w[size_t(i)], i);
}

TEST_F(MessagesTest, DelayedMessagesWaitTheirPasses) {
    RefreshPeriodMs = 25;
    TuMessagesHandler h("real time", 10);
    TuRecorder t;
    Post(h, &t, 500, 0, 500);
    Post(h, &t, 1, 0, 1);
    Post(h, &t, 0, 0, 0);
    std::vector<int> passOf(3, 0);
    for (int pass = 1; pass <= 30; ++pass) {
        size_t before = t.Count();
        h.ProcessPostedMsg();
        for (size_t i = before; i < t.Count(); ++i)
            passOf[size_t(t.calls[i].w == 500 ? 0 : t.calls[i].w == 1 ? 1 : 2)] = pass;
    }
    EXPECT_EQ(passOf, (std::vector<int>{21, 2, 1}));
    EXPECT_EQ(t.Count(), 3u);
}

// A request posted once waits once however often it is asked again, and can be
// asked anew as soon as it left the ring: taken by a pass, blanked by a delete,
// cleared, or dropped by an overload, it never stays refused.
TEST_F(MessagesTest, ARequestPostedOnceWaitsOnceAndCanBeAskedAgainOnceItLeftTheRing) {
    TuMessagesHandler h("graphic", 10);
    TuRecorder t, other;
    const auto once = [&](TuRecorder* r, intptr_t w, intptr_t l = 0, int32_t delay = 0) {
        h.uPostMessageOnce(nullptr, r, CB(r), 0xFAB679, w, l, delay);
    };
    for (int i = 0; i < 5000; ++i)
        once(&t, 1);
    once(&t, 1, 7);    // another LParam: another request
    once(&other, 1);   // another target
    Post(h, &t, 1);    // a plain post of the same: queued as ever
    EXPECT_EQ(h.Queue.length(), 4);
    EXPECT_EQ(h.DroppedMessages, 0);
    h.ProcessPostedMsg();
    EXPECT_EQ(t.WParams(), (std::vector<intptr_t>{1, 1})); // the plain copy coalesces with it
    EXPECT_EQ(other.Count(), 1u);

    // Taken by the pass: asked again, it waits again; asked from its own
    // callback, it waits for the next pass.
    t.onCall = [&](intptr_t w) {
        if (w == 2) once(&t, 2);
    };
    once(&t, 2);
    h.ProcessPostedMsg();
    EXPECT_EQ(h.Queue.length(), 1);
    t.onCall = nullptr;
    h.ProcessPostedMsg();
    EXPECT_EQ(t.Count(), 4u);

    // Blanked, cleared, or dropped by an overload: the next ask is queued.
    once(&t, 3);
    h.DeleteMessage(&t, 0xFAB679, 3);
    once(&t, 3);
    h.ProcessPostedMsg();
    once(&t, 4);
    h.ClearPostedMsg();
    once(&t, 4);
    h.ProcessPostedMsg();
    for (int i = 0; i < 1014; ++i) // the ring's 1024 slots but its ten spare ones
        Post(h, &other, 100 + i);
    once(&t, 5); // overloads the ring, which drops everything waiting
    once(&t, 5);
    EXPECT_EQ(h.Queue.length(), 1);
    h.ProcessPostedMsg();
    once(&t, 5);
    h.ProcessPostedMsg();
    const std::vector<intptr_t> w = t.WParams();
    EXPECT_EQ(std::vector<intptr_t>(w.begin() + 4, w.end()), (std::vector<intptr_t>{3, 4, 5, 5}));
}

// Asked again after other messages, a waiting request is delivered after them,
// where the newest copy of a plain post would be: a panel asked to lay out,
// then to resize, then to lay out again ends laid out after its resize.
TEST_F(MessagesTest, ARequestAskedAgainIsDeliveredAfterWhatWasPostedBeforeItsLastAsk) {
    TuMessagesHandler h("graphic", 10);
    TuRecorder t;
    const auto once = [&](intptr_t w) { h.uPostMessageOnce(nullptr, &t, CB(&t), 0xFAB679, w, 0, 0); };
    once(1);
    once(2);
    Post(h, &t, 3);
    once(1);
    once(4);
    once(2);
    h.ProcessPostedMsg();
    EXPECT_EQ(t.WParams(), (std::vector<intptr_t>{3, 1, 4, 2}));
    EXPECT_EQ(h.Queue.length(), 0);
    // Asked once only, they keep their order.
    once(5);
    Post(h, &t, 6);
    once(7);
    h.ProcessPostedMsg();
    const std::vector<intptr_t> w = t.WParams();
    EXPECT_EQ(std::vector<intptr_t>(w.begin() + 4, w.end()), (std::vector<intptr_t>{5, 6, 7}));
}

// A delayed request keeps waiting through the passes that put it back, and is
// not queued a second time meanwhile: delivered once, when its first delay ran out.
TEST_F(MessagesTest, ADelayedRequestPostedOnceStaysSingleThroughThePassesThatPutItBack) {
    RefreshPeriodMs = 25;
    TuMessagesHandler h("main", 10);
    TuRecorder t;
    int deliveredAt = 0;
    for (int pass = 1; pass <= 10; ++pass) {
        h.uPostMessageOnce(nullptr, &t, CB(&t), 0xFAB679, 9, 0, 100);
        EXPECT_LE(h.Queue.length(), 1) << "pass " << pass;
        const size_t before = t.Count();
        h.ProcessPostedMsg();
        if (t.Count() > before && !deliveredAt) deliveredAt = pass;
    }
    EXPECT_EQ(deliveredAt, 5);
}

// The draining thread sleeps on an empty queue until a post wakes it (never
// the whole sleep), and not at all while sleeping is refused (threads stopping).
TEST_F(MessagesTest, AnIdleDrainerSleepsUntilThePost) {
    constexpr uint32_t Long = 60000;
    TuMessagesHandler h("read wave files", 10);
    TuRecorder t;
    const auto start = std::chrono::steady_clock::now();
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Post(h, &t, 1);
    });
    EXPECT_TRUE(h.WaitForPost(Long));
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(Long / 2))
        << "woken by the post, not by the time running out";
    h.ProcessPostedMsg();
    EXPECT_EQ(t.Count(), 1u);
    h.RefuseWaiting(true);
    EXPECT_FALSE(h.WaitForPost(Long));
    h.RefuseWaiting(false);
    EXPECT_FALSE(h.WaitForPost(1)) << "nothing posted: the time runs out";
}

// The main thread's slowed pump: armed, the first post to one of its queues
// (from any thread) or a WakeMainPump turns the descriptor readable once;
// arming fails while a message already waits; other queues never wake it.
TEST_F(MessagesTest, AnArmedMainPumpWakeIsSignalledOnceByTheNextPostToAMainThreadQueue) {
    CreateMessagesHandlers();
    const int fd = MainPumpWakeFd();
    ASSERT_GE(fd, 0);
    auto readable = [fd] {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    };
    TuRecorder t;
    struct Case {
        TMessagesQueueType queue;
        bool wakes;
    };
    for (const Case c : {Case{qtMain, true}, Case{qtAsync, true}, Case{qtGraphic, true},
                         Case{qtRealTime, false}, Case{qtVideo, false}}) {
        SCOPED_TRACE(MessagesHandler(c.queue)->name);
        ASSERT_TRUE(ArmMainPumpWake());
        EXPECT_TRUE(MainPumpWakeArmed());
        EXPECT_FALSE(readable());
        std::thread([&] {
            Post(*MessagesHandler(c.queue), &t, 1);
            Post(*MessagesHandler(c.queue), &t, 2);
        }).join();
        EXPECT_EQ(readable(), c.wakes);
        uint64_t n = 0;
        if (c.wakes) {
            ASSERT_EQ(::read(fd, &n, sizeof n), ssize_t(sizeof n));
            EXPECT_EQ(n, 1u) << "one write for the two posts";
        }
        // A message waiting in a main-thread queue: nothing is armed.
        EXPECT_EQ(ArmMainPumpWake(), !c.wakes);
        EXPECT_EQ(MainPumpWakeArmed(), !c.wakes);
        ProcessMessagesQueue(c.queue);
        DisarmMainPumpWake();
        EXPECT_FALSE(readable());
    }
    // Other work wakes it the same way; unarmed, nothing is written.
    WakeMainPump();
    EXPECT_FALSE(readable());
    ASSERT_TRUE(ArmMainPumpWake());
    WakeMainPump();
    WakeMainPump();
    EXPECT_TRUE(readable());
    DisarmMainPumpWake();
    EXPECT_FALSE(readable()) << "disarming empties the descriptor";
    Post(*MessagesHandler(qtMain), &t, 3);
    EXPECT_FALSE(readable()) << "disarmed: a post writes nothing";
    FreeMessagesHandlers();
}

TEST_F(MessagesTest, MessagesForDestroyedOrReidentifiedTargetsAreDropped) {
    TuMessagesHandler h("main", 10);
    auto* gone = new TuRecorder();
    TuRecorder renamed, delayedGone;
    Post(h, gone, 1);
    Post(h, &renamed, 2);
    gone->Free();
    renamed.recreateAllID();
    h.ProcessPostedMsg();
    EXPECT_EQ(renamed.Count(), 0u);
    EXPECT_TRUE(Errors().empty());

    // A delayed message is dropped once its target is gone.
    auto* later = new TuRecorder();
    Post(h, later, 3, 0, 100);
    h.ProcessPostedMsg();
    EXPECT_EQ(h.Queue.length(), 1);
    later->Free();
    h.ProcessPostedMsg();
    EXPECT_EQ(h.Queue.length(), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MessagesTest, DeleteMessageBlanksEveryMatch) {
    TuMessagesHandler h("main", 10);
    TuRecorder t, other;
    Post(h, &t, 1, 10);
    Post(h, &t, 2, 10);
    Post(h, &t, 1, 11);
    Post(h, &other, 1, 10);
    Post(h, &t, 1, 12); // newest
    h.DeleteMessage(&t, 0xFAB679, 1);
    EXPECT_EQ(h.Queue.length(), 5); // blanked, still in the ring
    Post(h, &t, 3, 13);
    Post(h, &t, 3, 14);
    h.DeleteMessage(&t, 0xFAB679, 3, 14);
    h.ProcessPostedMsg();
    EXPECT_EQ(t.WParams(), (std::vector<intptr_t>{2, 3}));
    EXPECT_EQ(other.WParams(), (std::vector<intptr_t>{1}));
}

TEST_F(MessagesTest, DeleteAllMessagesOfTargetReachesEveryHandler) {
    CreateMessagesHandlers();
    TuRecorder t, keep;
    for (int q = 0; q < MessagesQueueCount; ++q) {
        Post(*MessagesHandler(TMessagesQueueType(q)), &t, q);
        Post(*MessagesHandler(TMessagesQueueType(q)), &keep, q);
    }
    DeleteAllMessagesOfTarget(&t);
    for (int q = 0; q < MessagesQueueCount; ++q)
        ProcessMessagesQueue(TMessagesQueueType(q));
    EXPECT_EQ(t.Count(), 0u);
    EXPECT_EQ(keep.Count(), size_t(MessagesQueueCount));
    FreeMessagesHandlers();
    EXPECT_EQ(MessagesHandler(qtMain), nullptr);
}

// A control as the framework frees it: its destruction begins (its stamp
// is withdrawn), then it deletes its messages.
class TuPostedControl : public TuRecorder {
  public:
    ~TuPostedControl() override {
        BeforeDestruction();
        DeleteAllMessagesOfTarget(this);
    }
};

// Freeing N posted controls while M messages wait costs no search of the
// queues: the work is N + M (the pass reads each message once), not N * M.
TEST_F(MessagesTest, FreeingPostedControlsSearchesNoQueue) {
    CreateMessagesHandlers();
    TuMessagesHandler& h = *MessagesHandler(qtGraphic);
    constexpr int N = 300, PerControl = 4;
    TuRecorder keep;
    std::vector<TuPostedControl*> going;
    for (int i = 0; i < N; ++i) {
        going.push_back(new TuPostedControl());
        for (int k = 0; k < PerControl; ++k)
            Post(h, going.back(), i * PerControl + k);
        Post(h, &keep, i);
    }
    const int32_t waiting = h.Queue.length();
    EXPECT_EQ(waiting, N * (PerControl + 1));
    auto searched = [] {
        int64_t n = 0;
        for (int q = 0; q < MessagesQueueCount; ++q)
            n += MessagesHandler(TMessagesQueueType(q))->SearchedMessages.load();
        return n;
    };
    for (TuPostedControl* c : going)
        c->Free();
    EXPECT_EQ(searched(), 0) << "a control that goes searches no queue";
    h.ProcessPostedMsg();
    EXPECT_EQ(h.Queue.length(), 0);
    EXPECT_EQ(keep.Count(), size_t(N)) << "the living target's messages all arrive";
    EXPECT_TRUE(Errors().empty()) << "no message reached a freed control";

    // A living target's delete still blanks its messages, reading each once.
    Post(h, &keep, 1);
    Post(h, &keep, 2);
    DeleteAllMessagesOfTarget(&keep);
    EXPECT_EQ(searched(), 2);
    h.ProcessPostedMsg();
    EXPECT_EQ(keep.Count(), size_t(N));
    FreeMessagesHandlers();
}

TEST_F(MessagesTest, FailingCallbackIsTracedAndThePassGoesOn) {
    TuMessagesHandler h("main", 10);
    TuRecorder t;
    TuComponent sender;
    Post(h, &t, 666, 0, 0, &sender);
    Post(h, &t, 5);
    h.ProcessPostedMsg();
    EXPECT_EQ(t.WParams(), (std::vector<intptr_t>{666, 5}));
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("SENDER:TuComponent TARGET:TuRecorder"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("MSG TYPE : 00FAB679"), std::string::npos) << errors[0];
}

bool CaptionOf(const TuComponent* c, std::string& caption) {
    if (!dynamic_cast<const TuRecorder*>(c)) return false;
    caption = "Fader 1";
    return true;
}

TEST_F(MessagesTest, DescriptionOfAFailingMessage) {
    SetMessageCaptionHook(&CaptionOf);
    TuRecorder sender, target;
    TuMessage m{};
    m.Sender = &sender;
    m.Target = &target;
    m.msg = 0xFAB679;
    m.WParam = 0xFABD044;
    m.LParam = 0;
    EXPECT_EQ(DescribeMessage(m), "SENDER:TuRecorder/Fader 1 TARGET:TuRecorder/Fader 1 /nMSG TYPE : 00FAB679 "
                                  "/nWPARAM TARVO :  00000044/nLPARAM : 00000000");
    m.WParam = 5;
    m.Sender = nullptr;
    EXPECT_EQ(DescribeMessage(m),
              "TARGET:TuRecorder/Fader 1 /nMSG TYPE : 00FAB679 /nWPARAM : 00000005/nLPARAM : 00000000");
    SetMessageCaptionHook(nullptr);
}

TEST_F(MessagesTest, ClearFromACallbackStopsThePass) {
    TuMessagesHandler h("main", 10);
    TuRecorder t;
    t.onCall = [&](intptr_t w) {
        if (w == 2) {
            h.ClearPostedMsg();
            Post(h, &t, 9);
        }
    };
    Post(h, &t, 1);
    Post(h, &t, 2);
    Post(h, &t, 3);
    h.ProcessPostedMsg();
    EXPECT_EQ(t.WParams(), (std::vector<intptr_t>{1, 2}));
    EXPECT_FALSE(h.abortProcess);
    h.ProcessPostedMsg();
    EXPECT_EQ(t.WParams(), (std::vector<intptr_t>{1, 2, 9}));
}

TEST_F(MessagesTest, FlushFromInsideACallbackFollowsTheReentryGuard) {
    TuMessagesHandler h("main", 10);
    TuRecorder t;
    t.onCall = [&](intptr_t w) {
        if (w != 1) return;
        Post(h, &t, 10);
        h.FlushPostedMsg(true); // only counted
        EXPECT_EQ(h.AvoidInfinitLock, 1);
        EXPECT_EQ(t.Count(), 1u);
        h.FlushPostedMsg(true); // a complete nested pass
        EXPECT_EQ(t.Count(), 2u);
    };
    Post(h, &t, 1);
    Post(h, &t, 2);
    h.ProcessPostedMsg();
    // The outer pass still delivers what it had taken, after the nested one.
    EXPECT_EQ(t.WParams(), (std::vector<intptr_t>{1, 10, 2}));
    EXPECT_FALSE(h.isProcessing);
}

TEST_F(MessagesTest, SettingValuesGoToTheControlsSetter) {
    TuMessagesHandler h("main", 10);
    TuRecorder t;
    SetSettingValueCallBackHook([](TuComponent* target, bool locked) {
        auto* r = dynamic_cast<TuRecorder*>(target);
        return r && locked ? MakeCallBack<&TuRecorder::CallBack>(r) : TCallBackProc{};
    });
    int fakeEvent = 0;
    h.uPostSettingValue(nullptr, &t, 3, reinterpret_cast<PTEVT>(&fakeEvent), true);
    h.uPostSettingValue(nullptr, &t, 4, nullptr, false); // no unlocked setter here
    h.ProcessPostedMsg();
    ASSERT_EQ(t.Count(), 1u);
    EXPECT_EQ(t.calls[0], (TCall{nullptr, MsgSetSettingValue, 3, reinterpret_cast<intptr_t>(&fakeEvent)}));
    SetSettingValueCallBackHook(nullptr);
}

class MessagesLogTest : public MessagesTest {
  protected:
    void SetUp() override {
        MessagesTest::SetUp();
        root = fs::temp_directory_path() / ("tarvo-msg-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        TarvoSettings.ApplicationPath = root.string();
        ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
    }
    void TearDown() override {
        CloseLogFile();
        fs::remove_all(root);
        MessagesTest::TearDown();
    }
    std::string LogText() {
        std::ifstream in(CurrentLogFileName());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path root;
};

TEST_F(MessagesLogTest, OverloadDropsThePendingMessagesAndSaysHowMany) {
    TuMessagesHandler h("video", 11);
    TuRecorder t;
    for (int i = 0; i < 2038; ++i)
        Post(h, &t, i);
    EXPECT_EQ(h.Queue.length(), 2038);
    Post(h, &t, 5000);
    EXPECT_EQ(h.Queue.length(), 1);
    EXPECT_EQ(h.DroppedMessages, 2038);
    h.ProcessPostedMsg();
    EXPECT_EQ(t.WParams(), (std::vector<intptr_t>{5000}));
    std::string log = LogText();
    EXPECT_NE(log.find("] video Queue size overload\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] video : 2038 messages dropped\n"), std::string::npos) << log;
}

// Producers on several threads, drained by the "real time" worker thread:
// nothing lost, and each producer's messages in order. Log lines of traces go
// through "real time other".
TEST_F(MessagesLogTest, WorkerThreadsDrainWhatManyThreadsPost) {
    RefreshPeriodMs = 5;
    CreateMessagesHandlers();
    InstallTraceLogWriter();
    StartMessageQueueThreads();
    constexpr int Producers = 4, PerProducer = 3000;
    std::vector<std::unique_ptr<TuRecorder>> targets;
    for (int p = 0; p < Producers; ++p)
        targets.push_back(std::make_unique<TuRecorder>());
    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < PerProducer; ++i)
                Post(*MessagesHandler(qtRealTime), targets[size_t(p)].get(), i);
        });
    for (auto& th : threads)
        th.join();
    WakeRealTimeQueueThread();
    for (int p = 0; p < Producers; ++p) {
        ASSERT_TRUE(WaitUntil([&] { return targets[size_t(p)]->Count() == PerProducer; }));
        auto w = targets[size_t(p)]->WParams();
        for (int i = 0; i < PerProducer; ++i)
            ASSERT_EQ(w[size_t(i)], i);
    }
    TraceAndLog("line written by the log writer thread");
    ASSERT_TRUE(WaitUntil(
        [&] { return LogText().find("line written by the log writer thread") != std::string::npos; }));
    RemoveTraceLogWriter();
    FreeMessagesHandlers();
}

} // namespace
