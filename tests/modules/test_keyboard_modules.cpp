// The keyboard and hidden-string modules on synthetic key events, recorded as
// the application's key handling records them.
#include <cctype>

#include "core/model/uKeyState.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class KeyboardModules : public ModulesTest {
  protected:
    enum {
        tKey,
        tShift,
        tCtrl,
        tAlt,
        tPressed,
        tKeyUp,
        tKeyList,
        tPanic,
        tForceShift,
        tForceCtrl,
        tForceAlt
    };
    void SetUp() override {
        ModulesTest::SetUp();
        ResetKeyState();
    }
    void TearDown() override {
        ResetKeyState();
        ModulesTest::TearDown();
    }
    static void Down(uint16_t Key, bool Shift = false) {
        RecordKeyDown(Key, char32_t(Key), Shift, false, false);
    }
    static void Up(uint16_t Key) { RecordKeyUp(Key, false, false, false); }
    static void Type(const std::string& S) {
        for (char c : S) {
            RecordKeyDown(uint16_t(std::toupper(c)), char32_t(c), false, false, false);
            RecordKeyUp(uint16_t(std::toupper(c)), false, false, false);
        }
    }
    static float V(TuModule* M, int32_t T0) { return T(M, T0)->EVT->GetValue(); }
};

TEST_F(KeyboardModules, KeyboardGivesTheLastKeyForOneBlockAndTracksHeldKeys) {
    TuModule* m = MakeNum(34);
    Down('A');
    Down('B');
    m->Process();
    EXPECT_EQ(V(m, tKey), 'B');
    EXPECT_EQ(V(m, tPressed), 1);
    EXPECT_TRUE(Equal(Out(m, tKeyList), E({'A', 'B'})));
    m->Process();
    EXPECT_EQ(V(m, tKey), 0);
    EXPECT_EQ(V(m, tPressed), 0);
    EXPECT_TRUE(Equal(Out(m, tKeyList), E({'A', 'B'}))); // kept

    // Releasing A: "key up" pulses, "key" shows the last key pressed.
    Up('A');
    m->Process();
    EXPECT_EQ(V(m, tKeyUp), 1);
    EXPECT_EQ(V(m, tPressed), 0);
    EXPECT_EQ(V(m, tKey), 'B');
    EXPECT_TRUE(Equal(Out(m, tKeyList), E({'B'})));

    // Shift alone: no key, the modifier held, the list as it was.
    RecordKeyDown(16, 0, true, false, false);
    m->Process();
    EXPECT_EQ(V(m, tKey), 0);
    EXPECT_EQ(V(m, tShift), 1);
    EXPECT_TRUE(Equal(Out(m, tKeyList), E({'B'})));

    // Panic forgets keys stuck down.
    m->CallBack(m, MsgControl, 44801, 0);
    EXPECT_EQ(V(m, tShift), 0);
    EXPECT_EQ(Out(m, tKeyList).Len, 0);
    uint16_t held[MaxHeldKeys];
    EXPECT_EQ(CopyHeldKeys(held, MaxHeldKeys), 0);

    // A forced modifier counts for the next key events of every key handling.
    T(m, tForceCtrl)->SetValue(1, false);
    m->CallBack(m, MsgControl, 44802, 0);
    EXPECT_TRUE(KeyState().ForceCtrl);
    EXPECT_FALSE(KeyState().ForceAlt);
    Down('C');
    m->Process();
    EXPECT_EQ(V(m, tCtrl), 1);
    EXPECT_EQ(V(m, tAlt), 0);
}

TEST_F(KeyboardModules, HiddenStringFiresOncePerTypingAndOnlyForWordsThatCanBeTyped) {
    TuModule* a = MakeNum(858);
    TuModule* b = MakeNum(858);
    for (TuModule* m : {a, b}) {
        T(m, 0)->EVT->SetText("go");
        m->CallBack(m, MsgControl, 0, 0);
    }
    const auto fired = [&] {
        a->Process();
        b->Process();
        return int(V(a, 1) + V(b, 1));
    };
    Type("xgo");
    EXPECT_EQ(fired(), 1); // one typing, one module
    EXPECT_EQ(fired(), 0);
    Type("GO");
    EXPECT_EQ(V(a, 1) + V(b, 1), 0);
    EXPECT_EQ(fired(), 1); // the buffer was emptied: it fires again

    struct Case {
        std::string Word, Typed;
        bool Fires;
    } cases[] = {
        {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrstu", false}, // 21: more than is kept
        {"abcdefghijklmnopqrst", "xxabcdefghijklmnopqrst", true},  // 20, oldest dropped
        {"a-b", "a-b", false},
        {"", "abc", false},
    };
    for (const Case& c : cases) {
        T(a, 0)->EVT->SetText(c.Word);
        a->CallBack(a, MsgControl, 0, 0);
        ResetKeyState(); // forget earlier typing
        Type(c.Typed);
        a->Process();
        EXPECT_EQ(V(a, 1) == 1, c.Fires) << c.Word;
    }
}

} // namespace
} // namespace tarvo::testing
