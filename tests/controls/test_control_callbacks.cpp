// Change delivery through the four slots, the control's own dispatch, paint
// coalescing and key notifications.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "ControlTestSupport.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "tests/core/log_lines.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

using CallBackTest = ControlTest;

// The callback is made from the base class method, and virtual dispatch leads it to the recording
// override, so each delivery shows up in r.Got().
TCallBackProc CB(TuRecControl& r) {
    return MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&r));
}

// Which slots a control has set, and where a report of each kind must land.
struct TSlotCase {
    const char* name;
    bool direct, video, async, main;
    // index of the receiver: 0 direct, 1 video, 2 async, 3 main, -1 none
    int report; // doCallBack3
    int notify; // Notify never uses the video slot
    // Where the report must wait before the drain. When the report runs directly or has no
    // receiver, this queue is expected to stay empty.
    TMessagesQueueType reportQueue;
};

// Each row runs as a test of its own, with a fresh registry and empty queues.
class SlotTest : public CallBackTest, public ::testing::WithParamInterface<TSlotCase> {};

TEST_P(SlotTest, FirstSetSlotTakesTheReport) {
    const TSlotCase& tc = GetParam();
    // The order matches the receiver indices in TSlotCase, so deliveredTo() can be compared with
    // the expected numbers directly.
    TuRecControl rx[4] = {TuRecControl(nullptr), TuRecControl(nullptr), TuRecControl(nullptr),
                          TuRecControl(nullptr)};
    TuRecControl c(nullptr);
    c.CallBackID = 7;
    c.DirectCallBackProc = tc.direct ? CB(rx[0]) : TCallBackProc{};
    c.VideoCallBackProc = tc.video ? CB(rx[1]) : TCallBackProc{};
    c.AsyncCallBackProc = tc.async ? CB(rx[2]) : TCallBackProc{};
    c.CallBackProc = tc.main ? CB(rx[3]) : TCallBackProc{};

    // Returns the index of the one receiver that got exactly one correct report, or -1 when none
    // did. It forgets what it found, so the Notify round below starts from empty records.
    auto deliveredTo = [&]() {
        int who = -1;
        for (int i = 0; i < 4; ++i)
            if (!rx[i].Got().empty()) {
                EXPECT_EQ(who, -1) << "delivered twice";
                EXPECT_EQ(rx[i].Got(), (std::vector<TReceived>{{&c, MsgControl, 7, 42}}));
                who = i;
                rx[i].Forget();
            }
        return who;
    };

    c.doCallBack1(42);
    // Checked before any drain, since a direct report must already have arrived when doCallBack1
    // returns.
    if (tc.report == 0) {
        EXPECT_EQ(deliveredTo(), 0) << "direct runs synchronously";
    }
    // Receivers 1 to 3 are reached through a queue, so one message waits; 0 (already delivered)
    // and -1 (no slot set) leave nothing.
    EXPECT_EQ(Pending(tc.reportQueue), tc.report > 0 ? 1 : 0);
    for (TMessagesQueueType q : {qtVideo, qtAsync, qtMain})
        Drain(q);
    if (tc.report != 0) {
        EXPECT_EQ(deliveredTo(), tc.report);
    }

    // The same control may answer differently here. In the "video" row the report went to receiver
    // 1 but Notify goes to 2; in "videoOnly" Notify finds no slot it uses and reaches nobody.
    c.Notify(42);
    for (TMessagesQueueType q : {qtVideo, qtAsync, qtMain})
        Drain(q);
    EXPECT_EQ(deliveredTo(), tc.notify);
}

// The rows take slots away from the front, which shows the precedence direct, video, async, main.
// The name field becomes part of the test name, so it must be unique and made of characters
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Slots, SlotTest,
                         ::testing::Values(TSlotCase{"all", true, true, true, true, 0, 0, qtMain},
                                           TSlotCase{"video", false, true, true, true, 1, 2, qtVideo},
                                           TSlotCase{"videoOnly", false, true, false, false, 1, -1, qtVideo},
                                           TSlotCase{"async", false, false, true, true, 2, 2, qtAsync},
                                           TSlotCase{"main", false, false, false, true, 3, 3, qtMain},
                                           TSlotCase{"none", false, false, false, false, -1, -1, qtMain}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two copies differ in their sender: the owner sees the control, while the module sees itself.
// Both carry the control's CallBackID.
TEST_F(CallBackTest, NotifyAlsoTellsTheModuleOnTheMainQueue) {
    TuRecControl module(nullptr), owner(nullptr);
    TuRecControl c(nullptr);
    c.FModuleParent = &module;
    c.AsyncCallBackProc = CB(owner);
    c.CallBackID = 9;
    c.Notify(ncDblClick);
    Drain(qtAsync);
    Drain(qtMain);
    EXPECT_EQ(owner.Got(), (std::vector<TReceived>{{&c, MsgControl, 9, ncDblClick}}));
    EXPECT_EQ(module.Got(), (std::vector<TReceived>{{&module, MsgControl, 9, ncDblClick}}));
}

// No slot is set here: creating the control with an owner is enough for its reports to reach that
// owner. The join ends all posting before the drain, so a single pass must deliver the three in
// order.
TEST_F(CallBackTest, ValueReportsOffTheMainThreadArriveOnItInOrder) {
    TuRecControl owner(nullptr);
    auto* c = new TuRecControl(&owner);
    c->CallBackID = 1;
    std::thread([&] {
        for (intptr_t i = 0; i < 3; ++i)
            c->doCallBack1(i);
    }).join();
    Drain(qtMain);
    EXPECT_EQ(owner.Got(),
              (std::vector<TReceived>{{c, MsgControl, 1, 0}, {c, MsgControl, 1, 1}, {c, MsgControl, 1, 2}}));
}

// The same code with LParam 1 must leave the flag alone; only 0 makes it a command to the control
// itself.
TEST_F(CallBackTest, TableEntriesNeedLParamZero) {
    TuRecControl c(nullptr);
    c.Hilited = LongBoolTrue;
    c.CallBack(&c, MsgControl, idHiliteEnd, 1);
    EXPECT_TRUE(c.Hilited.IsOn());
    c.CallBack(&c, MsgControl, idHiliteEnd, 0);
    EXPECT_FALSE(c.Hilited.IsOn());

    const int64_t uid = c.UID();
    c.CallBack(&c, MsgControl, idRecreateAllID, 0);
    EXPECT_NE(c.UID(), uid);
}

TEST_F(CallBackTest, CaptionFontIndexPicksFromTheFontList) {
    TStringList fonts{"Default", "Alpha", "Beta"};
    TStringList* saved = TarvoSettings.FontList;
    TarvoSettings.FontList = &fonts;
    TuRecControl c(nullptr);
    const struct {
        // Index 0 is the "Default" entry and gives an empty name, as do -1 and 3, which lie
        // outside the three-entry list. The "stale" name set before each case proves that the
        // empty result is really written.
        int32_t index;
        const char* font;
    } cases[] = {{1, "Alpha"}, {2, "Beta"}, {0, ""}, {-1, ""}, {3, ""}};
    for (const auto& tc : cases) {
        c.FCaptionFontName = "stale";
        c.FCaptionFontIndex = tc.index;
        c.CallBack(&c, MsgControl, idCaptionFontIndexChanged, 0);
        EXPECT_EQ(c.FCaptionFontName, tc.font) << tc.index;
    }
    // The list is a local of this test, so the global pointer must not outlive it.
    TarvoSettings.FontList = saved;
}

TEST_F(CallBackTest, RepaintRequestsAreMerged) {
    UseVisuals();
    TuRecControl c(nullptr);
    c.SetVisible(true);
    // Clears what showing the control queued, so that the count below covers the ten requests
    // alone.
    Drain(qtGraphic);
    for (int i = 0; i < 10; ++i)
        c.uFullPaint();
    EXPECT_EQ(Pending(qtGraphic), 1);
    Drain(qtGraphic);
    EXPECT_EQ(FakeOf(c)->Paints, 1);
    // The fake's Invalidate has put PaintAsked back to 0, so a request after a delivered paint
    // posts again.
    c.uFullPaint();
    EXPECT_EQ(Pending(qtGraphic), 1);
    Drain(qtGraphic);
    EXPECT_EQ(FakeOf(c)->Paints, 2);
}

TEST_F(CallBackTest, HiddenControlsAndChildrenOfARepaintingParentPostNothing) {
    UseVisuals();
    TuRecControl parent(nullptr);
    auto* child = new TuRecControl(&parent);
    child->uFullPaint();
    EXPECT_EQ(Pending(qtGraphic), 0);
    // Nothing is queued while hidden, but the need to repaint is kept in these flags.
    EXPECT_TRUE(child->NeedFullRepaint.IsOn());
    EXPECT_TRUE(child->NeedUpdate.IsOn());

    parent.SetVisible(true);
    Drain(qtGraphic);
    // With no paint asked on either control, the single message below can only stem from the
    // requests that follow.
    parent.PaintAsked = 0;
    child->PaintAsked = 0;
    parent.uFullPaint();
    child->uFullPaint(); // merged into the parent's repaint
    EXPECT_EQ(Pending(qtGraphic), 1);
    // A move asks the parent to repaint and waits for it.
    Drain(qtGraphic);
    child->SetLeft(12);
    child->uFullPaint();
    EXPECT_EQ(Pending(qtGraphic), 1);
}

TEST_F(CallBackTest, HiliteFlashesForAbout100ms) {
    UseVisuals();
    TuRecControl c(nullptr);
    c.Hilite(true); // hidden: nothing
    EXPECT_FALSE(c.Hilited.IsOn());
    c.SetVisible(true);
    c.Hilite(false);
    EXPECT_TRUE(c.Hilited.IsOn());
    Drain(qtGraphic); // the repaint; the end of the flash waits 100 ms of passes
    EXPECT_TRUE(c.Hilited.IsOn());
    // The delay counts down by passes of the queue, so a few more passes end the flash without
    // sleeping.
    Drain(qtGraphic, 6);
    EXPECT_FALSE(c.Hilited.IsOn());

    // With this policy on, Hilite(false) posts nothing, while Hilite(true) still posts one message
    // but leaves the flag off. The policy is global and the fixture does not reset it, hence the 0
    // at the end.
    ExpertPolicy.DisableRemoteHilite = LongBoolTrue;
    c.Hilite(false);
    EXPECT_EQ(Pending(qtGraphic), 0);
    c.Hilite(true);
    EXPECT_FALSE(c.Hilited.IsOn());
    EXPECT_EQ(Pending(qtGraphic), 1);
    ExpertPolicy.DisableRemoteHilite = 0;
}

TEST_F(CallBackTest, KeyNotificationsCarryTheNormalisedKey) {
    TuRecControl owner(nullptr);
    auto* c = new TuRecControl(&owner);
    const struct {
        uint16_t key;
        char32_t ch;
        intptr_t sent;
    } cases[] = {{37, 0, 237}, {40, 0, 240}, {65, U'a', 'A'}, {37, U'a', 'A'}, {0, U'1', '1'}, {13, 0, 13}};
    for (const auto& tc : cases) {
        owner.Forget();
        c->NotifyKeyDown(c, tc.key, tc.ch, TKeyModifiers{true, false, false});
        c->NotifyKeyUp(c, tc.key, tc.ch, TKeyModifiers{});
        Drain(qtMain);
        EXPECT_EQ(owner.Got(), (std::vector<TReceived>{{c, MsgControl, idKeyDown, tc.sent},
                                                       {c, MsgControl, idKeyUp, tc.sent}}))
            << tc.key;
    }
    EXPECT_FALSE(TarvoSettings.ShiftPressed);
}

TEST_F(CallBackTest, KeysGoToASelectedModuleWhenNoCallbackIsSet) {
    class TuModule : public TuRecControl {
      public:
        using TuRecControl::TuRecControl;
        // The module is asked for this control, and its selected state decides whether the module
        // gets the keys.
        TuControlBase* GetPanCtrl() const override { return Pan; }
        TuControlBase* Pan = nullptr;
    };
    TuModule module(nullptr);
    TuRecControl pan(nullptr), c(nullptr);
    module.Pan = &pan;
    c.FModuleParent = &module;
    // The control has neither owner nor slot, so the module is the only possible receiver, and it
    // gets nothing until pan is selected.
    c.NotifyKeyDown(&c, 37, 0, {});
    Drain(qtMain);
    EXPECT_TRUE(module.Got().empty());
    pan.SetSelected(true);
    c.NotifyKeyDown(&c, 37, 0, {});
    Drain(qtMain);
    EXPECT_EQ(module.Got(), (std::vector<TReceived>{{&module, MsgControl, idKeyDown, 237}}));
}

} // namespace

namespace {

// A lock taken for a control and held too long: the time-out line names the
// control by its caption, as the error trace of a failing callback does.
TEST_F(CallBackTest, ALocksTimeOutLineNamesTheControlItWasTakenFor) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("tarvo-lockcaption-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const std::string savedPath = TarvoSettings.ApplicationPath;
    TarvoSettings.ApplicationPath = root.string();
    ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
    TuRecControl control(nullptr, 0, 0, 100, 50, "Stage Left");
    TuLocker* L = nullptr;
    Lock(L, &control);
    // Called directly while the lock is held, so the test need not wait for a real time-out.
    TraceLockTimeOut(L);
    UnLock(L);
    FreeLocker(L);
    // The name is fetched while the log is still open, and the file is closed before its lines are
    // read.
    const std::string log = CurrentLogFileName();
    CloseLogFile();
    bool named = false;
    // A match at position 0 means the line begins with the time-out text; the caption may stand
    // anywhere in it.
    for (const std::string& line : test::LogLines(log))
        named = named || (line.rfind("LockTimeOut : ", 0) == 0 && line.find("Stage Left") != std::string::npos);
    EXPECT_TRUE(named);
    TarvoSettings.ApplicationPath = savedPath;
    fs::remove_all(root);
}

} // namespace
