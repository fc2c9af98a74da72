// The dialog modules against the dialog layer's responder: what each dialog
// is asked, what the answer does to the outlets, and the one-block pulse of
// the questions' answers.
#include <optional>

#include "core/model/uGlobals.h"
#include "engine/commands/uInternalCommandHost.h"
#include "platform/ui/uUiDialogs.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// Swaps the real dialogs for a responder that records the request in Asked and returns Answer at
// once. A test sets Answer, presses an inlet, then compares Asked and the outlets with what that
// answer should cause. Asked is empty until the first request and then keeps the latest one, so a
// test that expects no dialog has to reset it first. Teardown removes the responder before the
// base teardown, because its lambda holds a pointer to this fixture.
class DialogModules : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        UiDialogs::SetResponder([this](const TDialogRequest& R) {
            Asked = R;
            return Answer;
        });
    }
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        // A test may leave a callback here that captures its locals by reference, so the host is
        // replaced by an empty one.
        InternalCommandHost() = {};
        TarvoSettings.SoundDir[0].clear();
        ModulesTest::TearDown();
    }
    // The user's press: reported on the asynchronous queue.
    static void Press(TuModule* M, int32_t Button) {
        T(M, Button)->SetValue(1, true);
        // Once this returns the dialog has been asked and answered, so the caller can read Asked
        // and the outlets straight after the press.
        Drain(qtAsync);
        T(M, Button)->SetValue(0, false);
    }
    static std::string Text(TuModule* M, int32_t Field) { return T(M, Field)->EVT->GetText(); }

    std::optional<TDialogRequest> Asked;
    TDialogAnswer Answer;
};

TEST_F(DialogModules, OpenFileSplitsTheChoiceAndFlashesAndACancelChangesNothing) {
    enum { tOpen, tFilename, tShort, tPath, tFilter, tCompleted, tReset };
    TarvoSettings.SoundDir[0] = "/snd/lib1/";
    TuModule* m = MakeNum(302);
    Answer = {mrOk, "", {"/Users/a/b.wav"}, ""};
    Press(m, tOpen);
    ASSERT_TRUE(Asked);
    EXPECT_EQ(Asked->Kind, TDialogKind::OpenFile);
    EXPECT_EQ(Asked->Folder, "/snd/lib1/"); // "path" empty
    EXPECT_EQ(Asked->Filter, "All files (*.*)| *.*");
    EXPECT_EQ(Text(m, tFilename), "/Users/a/b.wav");
    EXPECT_EQ(Text(m, tPath), "/Users/a/");
    EXPECT_EQ(Text(m, tShort), "b.wav");
    EXPECT_EQ(T(m, tCompleted)->EVT->Pvalue[0], 1);

    // Cleared by hand without a report, so a 1 after the second press could come only from the
    // cancelled dialog.
    T(m, tCompleted)->SetValue(0, false);
    Answer = {};
    Press(m, tOpen);
    EXPECT_EQ(Asked->Folder, "/Users/a/");
    EXPECT_EQ(Text(m, tFilename), "/Users/a/b.wav");
    EXPECT_EQ(T(m, tCompleted)->EVT->Pvalue[0], 0);

    T(m, tReset)->SetValue(1, true); // a direct report
    for (int t : {tFilename, tPath, tShort})
        EXPECT_EQ(Text(m, t), "") << t;
}

TEST_F(DialogModules, AQuestionsAnswerPulsesOnItsOutletForOneBlock) {
    struct Case {
        int32_t Num;
        TMsgDlgBtn Button;
        int32_t Outlet; // -1: none
        TMsgDlgBtn Default;
    } cases[] = {
        {794, TMsgDlgBtn::mbYes, 2, TMsgDlgBtn::mbNo},
        {794, TMsgDlgBtn::mbNo, 3, TMsgDlgBtn::mbNo},
        {797, TMsgDlgBtn::mbCancel, 4, TMsgDlgBtn::mbCancel},
        {797, TMsgDlgBtn::mbYes, 2, TMsgDlgBtn::mbCancel},
        {794, TMsgDlgBtn::mbCancel, -1, TMsgDlgBtn::mbNo}, // closed: no answer
    };
    for (const Case& c : cases) {
        TuModule* m = MakeNum(c.Num);
        const int32_t outlets = c.Num == 797 ? 3 : 2;
        // The text holds a slash and an n, not a line break; the module turns the pair into one
        // before asking.
        T(m, 1)->EVT->SetText("first/nsecond");
        Answer = {ModalResultOf(c.Button), "", {}, ""};
        m->Process();
        Press(m, 0);
        ASSERT_TRUE(Asked);
        EXPECT_EQ(Asked->Text, "first\nsecond");
        EXPECT_EQ(Asked->DefaultButton, int32_t(c.Default)) << c.Num;
        // Block 0 carries the pulse and block 1 has to be back at 0. For 797 answered with
        // mbCancel, outlet 4 reads 1 once while 2 and 3 stay 0; an Outlet of -1 matches no o, so 0
        // is expected throughout.
        for (int block = 0; block < 2; ++block) {
            m->Process();
            for (int32_t o = 2; o < 2 + outlets; ++o)
                EXPECT_EQ(T(m, o)->EVT->Pvalue[0], block == 0 && o == c.Outlet ? 1 : 0)
                    << c.Num << " answer " << int(c.Button) << " block " << block << " outlet " << o;
        }
        delete m;
    }
}

TEST_F(DialogModules, InputBoxKeepsItsResultOnCancelAndMessagesReachTheirDialogs) {
    TuModule* in = MakeNum(877);
    // Terminal 3 is both the proposal and the result, so a cancel has to leave the last accepted
    // text in it.
    T(in, 3)->EVT->SetText("proposal");
    Answer = {mrOk, "typed", {}, ""};
    Press(in, 0);
    ASSERT_TRUE(Asked);
    EXPECT_EQ(Asked->Caption, "the caption");
    EXPECT_EQ(Asked->Text, "the prompt");
    EXPECT_EQ(Asked->Value, "proposal");
    EXPECT_EQ(Text(in, 3), "typed");
    // The cancelled answer carries a text so that a module which ignored the result would show it.
    Answer = {mrCancel, "ignored", {}, ""};
    Press(in, 0);
    EXPECT_EQ(Text(in, 3), "typed");

    TuModule* box = MakeNum(795);
    Press(box, 0);
    EXPECT_EQ(Asked->Kind, TDialogKind::Message);
    EXPECT_EQ(Asked->Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(Asked->Text, "message do display\non two lines");

    std::string shown;
    int32_t timeout = 0;
    InternalCommandHost().Progress = [&](const std::string& S, bool AutoOff, int32_t OffTimeOut, int32_t) {
        shown = S;
        timeout = AutoOff ? OffTimeOut : -1;
    };
    // Still holds the request of module 795, which would hide whether 796 asks.
    Asked.reset();
    TuModule* instant = MakeNum(796);
    Press(instant, 0);
    EXPECT_FALSE(Asked); // nothing modal
    EXPECT_EQ(shown, "message do display");
    EXPECT_EQ(timeout, 3000);
}

} // namespace
} // namespace tarvo::testing
