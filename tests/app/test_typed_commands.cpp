// The keyboard front end: shortcut texts, platform key conversion, the held
// keys and the Escape latch, and the typed command words on a table of key
// sequences (typed in the main window, or with a text field focused).
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "AppTestSupport.h"
#include "app/mainform/uDebugTools.h"
#include "app/mainform/uKioskPassword.h"
#include "core/base/uPolicies.h"
#include "core/files/uPasswordHash.h"
#include "core/model/uGlobals.h"
#include "core/model/uLists.h"
#include "engine/devices/uKioskPasswords.h"

namespace tarvo {
namespace {

// Checks keyboard handling from shortcut codes up to typed command words. The first two tests call
// pure conversion functions; the others feed key presses and releases through doShortCutsDwn and
// doShortCutsUp and then read the global TarvoSettings, which holds the typed string, the held
// keys and the modifier flags. Because that state is global, the fixtures reset it around a test
// and swap in command words that merely record their name. The kiosk fixture adds a password check
// that runs on a worker thread, so its tests pump the main loop until the result takes effect.
TEST(ShortCutTexts, LinuxModifierNamesThenTheKeysNameAndTheFixedArrowNames) {
    struct Case {
        uint16_t Code;
        const char* Text;
    } cases[] = {
        {8257, "Shift+A"},
        {0x1000 + 'S', "Ctrl+S"},
        {0x4000 + 0x2000 + 116, "Ctrl+Shift+F5"},
        {0x2000, ""},
        {0, ""},
        {237, "arrow left"},
        {16622, "ctrl arrow up"},
        {16621, "Ctrl+í"},
        {96, "Num0"},
        {107, "Num+"},
        {135, "F24"},
        {186, ";"},
        {220, "\\"},
        {5, "␅"},
        {27, "Esc"},
        {32, "Space"},
        {0x8000 + 46, "Alt+Del"},
        {'7', "7"},
        {0x1000 + 0x8000 + 'R', "Ctrl+Alt+R"},
        {8, "Backspace"},
        {0x4000 + 'Z', "Ctrl+Z"},
    };
    // A code is a key in the low byte plus modifier bits: 8257 is 0x2000 + 65, so "Shift+A". Both
    // 0x1000 and 0x4000 print as "Ctrl". The arrow names match whole codes, which is why 237 gives
    // "arrow left" while 16621, the same key plus 0x4000, falls back to the character "í".
    for (const Case& c : cases)
        EXPECT_EQ(ShortCutToText(c.Code), c.Text) << c.Code;
    // The four modifiers set four separate bits, 0x1000, 0x2000, 0x4000 and 0x8000, which add up
    // to 0xF000.
    EXPECT_EQ(MakeKeyShortCut('A', ssShift | ssCtrl | ssAlt | ssCommand), 'A' + 0xF000);
}

TEST(ShortCutTexts, PlatformKeysAndModifierBitsBecomeVirtualKeysAndShiftStates) {
    for (auto [in, out] : std::map<int32_t, int32_t>{{127, 8},
                                                     {0xF704, 112},
                                                     {0xF70B, 119},
                                                     {0xF700, 38},
                                                     {0xF701, 40},
                                                     {0xF702, 37},
                                                     {0xF703, 39},
                                                     {65, 65}}) {
        // The conversion rewrites its argument in place, so it needs a mutable copy; the map's key
        // is const. Function keys run in sequence: 0xF704 gives 112 and 0xF70B, seven further on,
        // gives 119. A code outside the table's special keys, such as 65, comes back unchanged.
        int32_t k = in;
        PlatformKeyToVirtualKey(k);
        EXPECT_EQ(k, out) << in;
    }
    EXPECT_EQ(ModifierBitsToShiftState(1 | 4), TShiftState(ssShift | ssAlt));
    EXPECT_EQ(ModifierBitsToShiftState(2 | 8), TShiftState(ssCtrl | ssCommand));
}

// Replaces the program's command table with words that append their own name to Fired, so a test
// can compare which words acted and in what order.
class TypedWords : public ::testing::Test {
  protected:
    void SetUp() override {
        Saved = TypedCommands();
        TypedCommands().clear();
        // The lambda copies the pointer w, which stays valid after the loop because it points to a
        // string literal.
        for (const char* w : {"GOD", "CONSOLE", "LOG", "QUIT", "BENCHMONO", "LOCKTIMEOUT"})
            TypedCommands().push_back({w, [this, w] { Fired.push_back(w); }});
        TarvoSettings.HiddenKeyString.Assign("");
        // Another part of the program may already have supplied the list of held keys. The fixture
        // creates and owns one just when there is none, and Held remembers that.
        if (!TarvoSettings.KeyPressedList) {
            Held = std::make_unique<TuList<uint16_t>>();
            TarvoSettings.KeyPressedList = Held.get();
        }
        TarvoSettings.KeyPressedList->Clear();
    }
    void TearDown() override {
        TypedCommands() = Saved;
        ExpertPolicy.DisableHiddenStrings = 0;
        // Clears the global pointer before Held frees the list, or it would dangle. A list that
        // the fixture did not create is left in place.
        if (Held) TarvoSettings.KeyPressedList = nullptr;
    }
    // Sends a press and a release per character, so no key stays held between letters. Lower-case
    // letters become their upper-case key codes ('g' 103 becomes 71), and other characters pass as
    // they are. No Shift state is sent.
    void Type(const std::string& AKeys, bool AMainWindow = true) {
        for (char c : AKeys) {
            const uint16_t key = c >= 'a' && c <= 'z' ? uint16_t(c - 32) : uint16_t(c);
            doShortCutsDwn(key, 0, AMainWindow);
            doShortCutsUp(key, 0);
        }
    }
    std::vector<TTypedCommand> Saved;
    std::vector<std::string> Fired;
    std::unique_ptr<TuList<uint16_t>> Held;
};

TEST_F(TypedWords, AWordActsOnceWhenItsLastLetterIsTypedInTheMainWindow) {
    struct Case {
        const char* Keys;
        bool MainWindow;
        std::vector<std::string> Fired;
    } cases[] = {
        {"quit", true, {"QUIT"}},
        {"XXGODYY", true, {"GOD"}},
        {"GODGOD", true, {"GOD", "GOD"}},
        {"GO D", true, {"GOD"}},     // space never enters the typed string
        {"G.O-D", true, {"GOD"}},    // nor punctuation
        {"CONSOLOG", true, {"LOG"}}, // "LOG" completes first
        {"BENCHMONOLOG", true, {"BENCHMONO", "LOG"}},
        {"god", false, {}}, // a text field has the keys
        {"LOCKTIMEOUT", true, {"LOCKTIMEOUT"}},
    };
    for (const Case& c : cases) {
        // Empties the typed string between cases; otherwise letters left by one case could
        // complete a word in the next.
        SetUp();
        Type(c.Keys, c.MainWindow);
        EXPECT_EQ(Fired, c.Fired) << c.Keys;
        Fired.clear();
    }
}

TEST_F(TypedWords, TheStringKeepsTwentyCharactersAndAPauseStartsItAgain) {
    Type("QUI");
    Type(std::string(17, 'Z'));
    Type("T"); // the 21st character drops the Q
    EXPECT_TRUE(Fired.empty());
    EXPECT_EQ(TarvoSettings.HiddenKeyString.Str().size(), 20u);
    Type("GO");
    // Moves the stored time of the last key back instead of sleeping. The next key then sees a
    // long pause, so "GO" is dropped and "D" starts a new string.
    TarvoSettings.KeyCurrentTime = TarvoSettings.KeyCurrentTime - 4500;
    Type("D");
    EXPECT_TRUE(Fired.empty());
    EXPECT_EQ(TarvoSettings.HiddenKeyString.Str(), "D");
    ExpertPolicy.DisableHiddenStrings = LongBoolTrue;
    Type("GOD");
    EXPECT_TRUE(Fired.empty());
}

TEST_F(TypedWords, HeldKeysEscapeAndModifiersUpdateTheSharedState) {
    TuList<uint16_t>& held = *TarvoSettings.KeyPressedList;
    doShortCutsDwn('A', ssShift, true);
    doShortCutsDwn('A', ssShift, true); // auto-repeat
    EXPECT_EQ(held.Count(), 1);
    EXPECT_TRUE(TarvoSettings.ShiftPressed);
    EXPECT_EQ(TarvoSettings.KeyShortCut.load(), uint16_t('A' + 0x2000));
    EXPECT_EQ(TarvoSettings.KeyShortCutChar, "");
    // A modifier pressed by itself updates the flags but does not join the held keys, so the count
    // stays at 1 for 'A'.
    doShortCutsDwn(17, ssCtrl | ssShift, true); // Ctrl alone
    EXPECT_EQ(held.Count(), 1);
    EXPECT_EQ(TarvoSettings.KeyCurrentKey.load(), 0);
    EXPECT_TRUE(TarvoSettings.CtrlPressed);
    // The release carries shift state 0, and the modifier flags follow that state: ShiftPressed
    // clears although no Shift release was sent.
    doShortCutsUp('A', 0);
    EXPECT_EQ(held.Count(), 0);
    EXPECT_TRUE(TarvoSettings.KeyUp);
    EXPECT_EQ(TarvoSettings.KeyShortCut.load(), 0);
    EXPECT_FALSE(TarvoSettings.ShiftPressed);
    // The latch is global, so it is lowered first to prove that this key press raises it, and
    // lowered again for later tests.
    TarvoSettings.ESCPressedAsked = false;
    ProcessKeyDownShortCut(27, 0);
    EXPECT_TRUE(TarvoSettings.ESCPressedAsked);
    TarvoSettings.ESCPressedAsked = false;
}

// The kiosk password, set as the setup sets it (a salted hash), is checked
// on a worker while kiosk mode is on; a match leaves kiosk mode on the main thread.
class KioskPasswordTyped : public TypedWords {
  protected:
    void SetUp() override {
        TypedWords::SetUp();
        test::EnsureHeadlessApplication();
        KioskPolicy.Password = "Open1";
        // Replaces the plain password in KioskPolicy with its hash, so the password has to be
        // assigned before this call.
        HashKioskPassword();
        KioskPolicy.State = LongBoolTrue;
        // The real check, recording what it was given.
        SetKioskPasswordMatcher([this](const std::string& AHash, const std::string& ATyped) {
            const bool ok = PasswordMatches(AHash, ATyped);
            // The matcher runs on the worker while the test reads Checked on the main thread;
            // Guard covers both sides. The slow hash comparison stays outside the lock.
            std::lock_guard<std::mutex> g(Guard);
            Checked.push_back(ATyped);
            return ok;
        });
    }
    void TearDown() override {
        // The matcher captures the fixture, so it is uninstalled before the rest is taken down.
        SetKioskPasswordMatcher(nullptr);
        KioskPolicy.State = 0;
        KioskPolicy.Password.clear();
        HashKioskPassword();
        TypedWords::TearDown();
    }
    bool WasChecked(const std::string& ATyped) {
        std::lock_guard<std::mutex> g(Guard);
        return std::find(Checked.begin(), Checked.end(), ATyped) != Checked.end();
    }
    size_t CheckedCount() {
        std::lock_guard<std::mutex> g(Guard);
        return Checked.size();
    }
    std::mutex Guard;
    std::vector<std::string> Checked;
};

TEST_F(KioskPasswordTyped, TypingThePasswordLeavesKioskModeAWrongOneDoesNot) {
    ASSERT_TRUE(IsPasswordHash(KioskPolicy.Password));
    Type("xxopen2");
    ASSERT_TRUE(test::PumpUntil([&] { return WasChecked("OPEN2"); }));
    // The predicate is never true, so this just pumps for 100 ms, giving a wrongly accepted
    // password time to end kiosk mode.
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(KioskPolicy.State.IsOn());
    // Keys arrive as "OPEN1" while the password was set as "Open1", so the match must ignore case.
    Type("open1");
    EXPECT_TRUE(KioskPolicy.State.IsOn()) << "left on the main thread, later";
    ASSERT_TRUE(test::PumpUntil([] { return !KioskPolicy.State.IsOn(); }));
    EXPECT_EQ(TarvoSettings.HiddenKeyString.Str(), "");
    // Out of kiosk mode the typed text is not checked at all.
    const size_t before = CheckedCount();
    Type("open1");
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(CheckedCount(), before);
}

TEST_F(KioskPasswordTyped, KeysNeverWaitForACheckAndTheNewestCandidateReplacesTheWaitingOne) {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    SetKioskPasswordMatcher([&](const std::string&, const std::string& ATyped) {
        {
            // Guard is released before the wait below. Held across it, WasChecked would block the
            // main thread and the gate would never open.
            std::lock_guard<std::mutex> g(Guard);
            Checked.push_back(ATyped);
        }
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return open; });
        return ATyped == "OPEN1";
    });
    Type("abcde");
    ASSERT_TRUE(test::PumpUntil([&] { return WasChecked("ABCDE"); }));
    Type("open1"); // returns while that check is held
    EXPECT_TRUE(KioskPolicy.State.IsOn());
    {
        // Setting the flag under the mutex that the wait uses keeps the worker from missing the
        // notification.
        std::lock_guard<std::mutex> l(m);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(test::PumpUntil([] { return !KioskPolicy.State.IsOn(); }));
    std::lock_guard<std::mutex> g(Guard);
    // Keys typed during the held check form candidates such as "BCDEO", but each newer one
    // overwrites the one waiting, so just the last, "OPEN1", is checked next.
    EXPECT_EQ(Checked, (std::vector<std::string>{"ABCDE", "OPEN1"}));
}

} // namespace
} // namespace tarvo
