// The application object and the main-thread services: running work on the
// main thread, pending events, timers, descriptor watches, the event loop with exceptions nobody
// caught, windows, the clipboard, the screen and the in-place editor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "UiTestSupport.h"
#include "core/base/uBasicUtils.h"
#include "core/log/uMainThread.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiReadWatch.h"
#include "platform/ui/uUiSynth.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {
namespace {
using namespace uitest;

// Exercises the services that hang on the main thread and its event loop, mostly by posting work
// or raising an event, pumping the loop until a flag or counter shows the effect, and then
// checking the outcome. The application object outlives a single test, so tests call EnsureApp or
// make a form first, and those that set a main form or an exception handler take it back before
// their locals die. Handlers capture locals by reference, which holds only while the loop is
// pumped inside the test. The later tests call forms, the clipboard and the memo directly and read
// the result back.
TEST(UiMainThread, RunOnMainThreadFromAWorkerAndFromTheMainThread) {
    EnsureApp();
    EXPECT_TRUE(IsMainThread());
    // From the main thread: runs at once, no deadlock.
    bool ran = false;
    RunOnMainThreadAndWait([&] { ran = IsMainThread(); });
    EXPECT_TRUE(ran);

    // Atomic because both threads use them. workerIsMain starts as true so that the check passes
    // only if the worker really wrote false.
    std::atomic<bool> done{false}, onMain{false}, workerIsMain{true};
    std::string rethrown;
    std::thread worker([&] {
        workerIsMain = IsMainThread();
        RunOnMainThreadAndWait([&] { onMain = IsMainThread(); });
        try {
            // The exception is thrown on the main thread but must arrive in the worker that waits
            // for the call.
            RunOnMainThreadAndWait([] { throw std::runtime_error("failed on main"); });
        } catch (const std::exception& e) {
            rethrown = e.what();
        }
        // Nested: the main thread, running the worker's procedure, asks again.
        RunOnMainThreadAndWait([&] { RunOnMainThreadAndWait([&] { onMain = onMain && IsMainThread(); }); });
        ProcessMessages(); // waits for the main thread to serve its events
        done = true;
    });
    // Pump before joining: the worker waits for the main thread, so a join here first would block
    // both for good.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(rethrown, "failed on main");
}

TEST(UiMainThread, QueuedWorkAndTimers) {
    EnsureApp();
    std::vector<std::string> order;
    // The main thread sits in join and serves nothing meanwhile, so this also shows that queuing
    // does not wait for the work to run.
    std::thread([&] { QueueOnMainThread([&] { order.push_back("queued"); }); }).join();
    QueueOnMainThread([&] { order.push_back("delayed"); }, 30);
    EXPECT_TRUE(PumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"queued", "delayed"}));

    TUiTimer timer;
    int ticks = 0;
    timer.SetInterval(5);
    timer.OnTimer = [&](TUiTimer* T) {
        // The timer switches itself off from its own handler, and no fourth tick may follow.
        if (++ticks == 3) T->SetEnabled(false);
    };
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return !timer.Enabled(); }));
    EXPECT_EQ(ticks, 3);
}

TEST(UiMainThread, AReadWatchRunsWhenItsDescriptorTurnsReadableAndNotOnceDisabled) {
    EnsureApp();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    {
        // The inner scope ends the watch before the descriptors it looks at are closed.
        TUiReadWatch watch(fds[0]);
        EXPECT_TRUE(watch.Enabled());
        watch.OnReadable = [&](TUiReadWatch* W) {
            char c;
            // Takes one byte per call, so unread bytes keep the pipe readable and bring the next
            // call.
            ASSERT_EQ(read(fds[0], &c, 1), 1);
            if (++calls == 2) W->SetEnabled(false);
        };
        // Written from another thread: the sleeping loop wakes for it.
        std::thread([&] { ASSERT_EQ(write(fds[1], "a", 1), 1); }).join();
        EXPECT_TRUE(PumpUntil([&] { return calls == 1; }));
        // Two bytes, but the handler disables the watch after reading b; c stays in the pipe for
        // the check below.
        ASSERT_EQ(write(fds[1], "bc", 2), 2);
        EXPECT_TRUE(PumpUntil([&] { return calls == 2; }));
        EXPECT_FALSE(watch.Enabled());
        // Still readable, but disabled: no call.
        PumpUntil([] { return false; }, 50);
        EXPECT_EQ(calls, 2);
    }
    EXPECT_FALSE(TUiReadWatch(-1).Enabled());
    close(fds[0]);
    close(fds[1]);
}

TEST(UiApplicationLoop, UncaughtExceptionsAreShownAndTheLoopGoesOn) {
    EnsureApp();
    TUiTimer failing;
    failing.SetInterval(1);
    int fired = 0;
    failing.OnTimer = [&](TUiTimer* T) {
        // Switched off before the throw; otherwise the timer would go on firing and fired would
        // pass 1.
        T->SetEnabled(false);
        ++fired;
        throw std::runtime_error("timer went wrong");
    };
    failing.SetEnabled(true);
    QueueOnMainThread([] { throw std::runtime_error("queued work went wrong"); });
    // The delay lets both failures happen first. Getting 7 back from Run shows that Quit ended the
    // loop and the exceptions did not.
    QueueOnMainThread([] { UiApplication::Quit(7); }, 50);
    EXPECT_EQ(UiApplication::Run(), 7);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(TraceRingHolds("timer went wrong"));
    EXPECT_TRUE(TraceRingHolds("queued work went wrong"));

    // A handler of its own replaces the default display.
    std::vector<std::string> shown;
    UiApplication::SetExceptionHandler([&](const std::string& M) { shown.push_back(M); });
    QueueOnMainThread([] { throw std::logic_error("shown by the handler"); });
    // Queued without a delay behind the throwing work, so the handler has already been called when
    // the loop ends.
    QueueOnMainThread([] { UiApplication::Quit(0); });
    EXPECT_EQ(UiApplication::Run(), 0);
    // The handler refers to the local vector, so it must be removed before the test returns.
    UiApplication::SetExceptionHandler(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"shown by the handler"}));
}

// Qt's own start leaves the upper halves of the AVX registers in use, which
// makes SSE code calling the maths library's AVX routines pay a state change
// on every call; the application is handed over with that state cleared.
TEST(UiApplicationLoop, TheMainThreadLeavesTheApplicationsStartWithCleanVectorRegisters) {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Reading the in-use state needs the second form of XGETBV.
    if (!__builtin_cpu_supports("avx") || !__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || !(a & 4u))
        GTEST_SKIP() << "no AVX state to read";
    // Only the application's first start can be measured; code run since then may have used the
    // registers again.
    if (UiApplication::Exists()) GTEST_SKIP() << "the application was made by an earlier test";
    EnsureApp();
    unsigned lo = 0, hi = 0;
    // With 1 in ECX, XGETBV reports which enabled register states are in use; bit 2, mask 4,
    // stands for the upper halves of the AVX registers.
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    EXPECT_EQ(lo & 4u, 0u) << "the upper halves of the AVX registers are still marked in use";
#else
    GTEST_SKIP() << "x86 only";
#endif
}

TEST(UiForms, WindowPropertiesAndClosing) {
    auto main = NewForm(400, 300);
    UiApplication::SetMainForm(main.get());
    main->SetCaption("Tarvo");
    EXPECT_EQ(main->Caption(), "Tarvo");
    EXPECT_EQ(main->Root()->Width(), 400);
    int resized = 0;
    main->OnResize = [&](TForm*) { ++resized; };
    main->SetClientSize(500, 320);
    EXPECT_EQ(main->ClientWidth(), 500);
    EXPECT_EQ(main->Root()->Height(), 320);
    // At least one, since the number of resize events for one change is left open.
    EXPECT_GE(resized, 1);
    main->SetPosition(100, 50);
    main->Show();
    EXPECT_TRUE(main->Visible());
    EXPECT_EQ(main->Left(), 100);

    // Declared after its owner, so it is destroyed before it.
    TForm tool(main.get());
    tool.SetBorderStyle(TFormBorderStyle::ToolWindow);
    tool.SetBorderIcons(biSystemMenu);
    tool.SetClientSize(100, 80);
    tool.PositionKind = TFormPosition::MainFormCenter;
    tool.Show();
    EXPECT_EQ(tool.Owner(), main.get());
    EXPECT_EQ(tool.ClientWidth(), 100);
    tool.BringToFront();

    bool allow = false;
    int closed = 0;
    // Reads allow at each call, so the same handler first refuses the close and later permits it.
    // A refused close must not reach OnClose.
    tool.OnCloseQuery = [&](TForm*, bool& CanClose) { CanClose = allow; };
    tool.OnClose = [&](TForm*, TCloseAction&) { ++closed; };
    tool.Close();
    EXPECT_TRUE(tool.Visible());
    EXPECT_EQ(closed, 0);
    allow = true;
    tool.Close();
    EXPECT_FALSE(tool.Visible()); // closing hides by default; the form lives on
    EXPECT_EQ(closed, 1);
    // The main form is about to be destroyed, so the application must not keep pointing to it.
    UiApplication::SetMainForm(nullptr);
}

TEST(UiServices, ClipboardScreenAndCursor) {
    EnsureApp();
    ClipboardSetText("fader 1 = 0.5");
    EXPECT_EQ(ClipboardGetText(), "fader 1 = 0.5");
    TPointF screen = GetUiScreenSize();
    // Sizes depend on the machine's display, so only their bounds are checked.
    EXPECT_GT(screen.X, 0);
    EXPECT_GT(screen.Y, 0);
    EXPECT_GE(GetUiScreenScale(), 1);
    TRectF work = GetUiScreenWorkArea();
    EXPECT_LE(work.Width(), screen.X);
    SetOverrideCursor(TCursor::crHourGlass);
    RestoreOverrideCursor();
}

TEST(UiMemo, TypingValidationAndCancel) {
    auto form = NewForm(300, 200);
    form->Show();
    TMemo memo(form.get());
    std::vector<std::string> seen;
    std::string applied;
    bool closed = false;
    memo.OnChangeTracking = [&](TMemo* M) { seen.push_back(M->Text()); };
    memo.OnKeyDown = [&](TMemo* M, uint16_t& Key, char32_t& Ch, TShiftState Shift) {
        if (Shift & ssShift) return; // Shift+Return enters a new line
        if (Key == vkReturn) {
            applied = M->Text();
            // Clearing both key and character keeps the memo from handling Return itself, which
            // would add a line break after the text is applied.
            Key = 0, Ch = 0;
        } else if (Key == vkEscape) {
            closed = true;
            Key = 0, Ch = 0;
        }
    };
    memo.SetBounds({10, 20, 90, 60});
    memo.SetText("Gain");
    memo.Show();
    memo.SetFocus();
    // With everything selected, the first typed character replaces "Gain" instead of joining it.
    memo.SelectAll();
    EXPECT_EQ(memo.SelectedText(), "Gain");
    EXPECT_EQ(memo.Bounds(), TRectF(10, 20, 90, 60));
    UiSynth::MemoKey(memo, 'V', U'V');
    UiSynth::MemoKey(memo, 'O', U'o');
    // The handler returns early for Shift and leaves the key as it is, so the memo enters the line
    // break.
    UiSynth::MemoKey(memo, vkReturn, 0, ssShift);
    UiSynth::MemoKey(memo, 'L', U'l');
    EXPECT_EQ(memo.Text(), "Vo\nl");
    UiSynth::MemoKey(memo, vkReturn, 0);
    EXPECT_EQ(applied, "Vo\nl");
    EXPECT_EQ(memo.Text(), "Vo\nl"); // Return was swallowed
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "Vo\nl");
    // Escape only sets the flag in the handler; the memo is hidden by the explicit call further
    // down.
    UiSynth::MemoKey(memo, vkEscape, 0);
    EXPECT_TRUE(closed);
    memo.ResetSelection();
    EXPECT_EQ(memo.SelectedText(), "");
    memo.Hide();
    EXPECT_FALSE(memo.Visible());
}

} // namespace
} // namespace tarvo
