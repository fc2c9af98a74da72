// The query form: its layout for a list and for sliders, its buttons, list
// confirmation and keys, and the two callers that show it modally.
#include <gtest/gtest.h>

#include <memory>

#include "AppTestSupport.h"
#include "app/mainform/uCaption.h"
#include "app/mainform/uQueryInputForm.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uControlVisuals.h"
#include "core/ini/uTranslate.h"
#include "core/model/uEVT.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/modules/uModuleServices.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiSynth.h"

namespace tarvo {
namespace {

// The tests reach the form three ways: control messages passed straight to its callback, synthetic
// keys and mouse events, and the two services that show it modally. Only the last way needs
// InstallQueryInputForms; the other tests build the form themselves and never show it.
class QueryFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        InstallControlVisuals();
    }
    // Runs after each test, also those that never installed the query forms, so a test that does
    // install them needs no cleanup of its own.
    void TearDown() override {
        RemoveQueryInputForms();
        RemoveControlVisuals();
    }
    // The comma-separated text gives one list entry per part, and Default is the index that
    // QueryResult1 starts with. Both slider questions are left blank, so no fader is made.
    static std::unique_ptr<TQueryInputForm> ListQuery(int32_t Default = 1) {
        return std::make_unique<TQueryInputForm>(nullptr, "pick", "choose one", "a,b,c", Default, "", 0, 0, 0,
                                                 "", 0, 0, 0);
    }
    // An empty list text selects the slider layout. Each question is followed by its two bounds
    // and its default; the second set is deliberately reversed and its default lies outside the
    // range.
    static std::unique_ptr<TQueryInputForm> SliderQuery() {
        return std::make_unique<TQueryInputForm>(nullptr, "sizes", "", "", 0, "inputs", 1, 16, 4, "outputs",
                                                 9, 2, 40);
    }
    // Passes the message a control would send, without a sender or any mouse position. LParam
    // matters for idQueryList, where it tells a confirmation (2) from a mere selection (0).
    static void Click(TQueryInputForm& F, intptr_t Id, intptr_t LParam = 0) {
        F.CallBack(nullptr, MsgControl, Id, LParam);
    }
};

TEST_F(QueryFormTest, LaysOutAListOrTwoSlidersWithTheButtonsUnder) {
    auto l = ListQuery();
    ASSERT_NE(l->LBChoix1, nullptr);
    EXPECT_EQ(l->FaderChoix1, nullptr);
    EXPECT_EQ(l->LBChoix1->GetHeight(), 300);
    EXPECT_EQ(l->LBChoix1->Count(), 3);
    // 331 in all: the list's height of 300, 21 above it, and the gap of 10 that the sliders also
    // keep above the buttons.
    EXPECT_EQ(l->btnOk->GetTop(), 21 + 300 + 10);
    EXPECT_EQ(l->btnCancel->GetLeft(), 25 + 75 + 10);
    EXPECT_EQ(l->Form().ClientWidth(), 222);
    EXPECT_EQ(l->Form().ClientHeight(), int32_t(l->btnOk->GetTop() + l->btnOk->GetHeight() + 8));
    EXPECT_EQ(l->QueryResult1, 1);
    EXPECT_EQ(l->Form().FormStyle(), TFormStyle::StayOnTop);

    auto s = SliderQuery();
    ASSERT_NE(s->FaderChoix2, nullptr);
    EXPECT_EQ(s->LBChoix1, nullptr);
    EXPECT_EQ(s->FaderChoix2->GetTop(), s->FaderChoix1->GetTop() + s->FaderChoix1->GetHeight() + 2);
    EXPECT_EQ(s->FaderChoix2->GetWidth(), s->FaderChoix1->GetWidth());
    EXPECT_EQ(s->FaderChoix2->GetLeft(), s->FaderChoix1->GetLeft());
    EXPECT_EQ(s->btnOk->GetTop(), s->FaderChoix2->GetTop() + s->FaderChoix2->GetHeight() + 10);
    // The second range is given high to low: ordered, and the value clamped into it.
    EXPECT_EQ(s->QueryResult1, 4);
    // The bounds 9 and 2 become the range 2 to 9, so the default of 40 comes down to 9.
    EXPECT_EQ(s->QueryResult2, 9);
}

// A question the language file explains shows its explanation under its slider, the
// buttons below it; one it does not explain shows none.
TEST_F(QueryFormTest, AnExplainedQuestionSaysWhatItsAnswerDoes) {
    // The translator is global and has to be in place before the form is built, since the
    // explanations are checked right after construction.
    auto english = std::make_unique<TuTranslator>();
    english->LoadFile(std::string(TARVO_TEST_SOURCE_DIR) + "/resources/Languages/language.en.txt");
    SetGlobalTranslator(std::move(english));
    const auto f = std::make_unique<TQueryInputForm>(nullptr, "Step/Lines/Seq Switches", "", "", 0,
                                                     "Number of separated outputs", 0, 128, 0, "", 0, 0, 0);
    // This must stop the test on a mismatch: front() and back() below are undefined on an empty
    // list.
    ASSERT_EQ(f->Explanations.size(), 4u);
    std::string text;
    for (const TuCaption* c : f->Explanations)
        text += c->GetCaption() + " ";
    EXPECT_NE(text.find("val 0"), std::string::npos) << text;
    EXPECT_GE(f->Explanations.front()->GetTop(), f->FaderChoix1->GetTop() + f->FaderChoix1->GetHeight());
    const TuCaption* last = f->Explanations.back();
    EXPECT_EQ(f->btnOk->GetTop(), last->GetTop() + last->GetHeight() + 10);
    EXPECT_TRUE(SliderQuery()->Explanations.empty());
    // The English translator set above is shared by the whole process and would otherwise stay in
    // force for later tests.
    LoadLanguage();
}

TEST_F(QueryFormTest, ButtonsListAndKeysSetTheResult) {
    auto l = ListQuery();
    l->LBChoix1->setItemIndex(2);
    Click(*l, idQueryCancel);
    EXPECT_EQ(l->Form().ModalResult(), QueryCancelled);
    EXPECT_EQ(l->QueryResult1, 2); // the current index, even when cancelled
    Click(*l, idQueryList, 2);
    EXPECT_EQ(l->Form().ModalResult(), QueryConfirmed);
    // Clears the confirmation left by the previous click; without this the next check could not
    // tell whether a selection confirms.
    l->Form().SetModalResult(mrNone);
    Click(*l, idQueryList, 0); // a mere selection confirms nothing
    EXPECT_EQ(l->Form().ModalResult(), mrNone);
    Click(*l, idQueryOk);
    EXPECT_EQ(l->Form().ModalResult(), QueryConfirmed);

    auto s = SliderQuery();
    // Moves the fader off its default of 4, so the 7 read after Return can only come from the
    // fader.
    s->FaderChoix1->SetValue(7, false);
    UiSynth::Key(s->Form(), vkEscape, 0);
    EXPECT_EQ(s->Form().ModalResult(), QueryCancelled);
    UiSynth::Key(s->Form(), vkReturn, 0);
    EXPECT_EQ(s->Form().ModalResult(), QueryConfirmed);
    EXPECT_EQ(s->QueryResult1, 7);
}

TEST_F(QueryFormTest, TheListQueryAndTheCreationQueryShowItModally) {
    InstallQueryInputForms();
    int32_t index = -1;
    // Queued before the call because InputQueryList does not return until the form is answered.
    // The newest form is last in FormsList.
    QueueOnMainThread([] { UiSynth::Key(FormsList().back()->Form(), vkReturn, 0); }, 50);
    bool ok = InternalCommandHost().InputQueryList("caption", "label", {"x", "y"}, index);
    EXPECT_TRUE(ok);
    EXPECT_EQ(index, 0);

    TModuleQuery q;
    q.Caption = "mixer";
    q.Label1 = "inputs";
    q.Min1 = 1;
    q.Max1 = 8;
    q.Default1 = 3;
    q.Label2 = "buses";
    q.Min2 = 0;
    q.Max2 = 4;
    q.Default2 = 2;
    int32_t r1 = 0, r2 = 0;
    QueueOnMainThread([] { UiSynth::Key(FormsList().back()->Form(), vkEscape, 0); }, 50);
    EXPECT_FALSE(ModuleServices().RunCreationQuery(q, r1, r2));
    // Escape makes the call return false, yet both results are filled with the defaults; starting
    // them at 0 makes that visible.
    EXPECT_EQ(r1, 3);
    EXPECT_EQ(r2, 2);
}

// A click on "ok" answers the creation question at once, whatever message
// the question was asked from: nothing posted has to come round first.
TEST_F(QueryFormTest, AClickOnOkAnswersTheCreationQuestion) {
    InstallQueryInputForms();
    TModuleQuery q;
    q.Caption = "steps";
    q.Label1 = "outputs";
    q.Min1 = 0;
    q.Max1 = 8;
    q.Default1 = 2;
    QueueOnMainThread(
        [] {
            auto* f = dynamic_cast<TQueryInputForm*>(FormsList().back());
            // A failed assertion here leaves only the lambda, not the test; the modal call then
            // goes on until the Escape below.
            ASSERT_NE(f, nullptr);
            const TPointF ok{f->btnOk->GetLeft() + f->btnOk->GetWidth() / 2,
                             f->btnOk->GetTop() + f->btnOk->GetHeight() / 2};
            UiSynth::MouseMove(f->Form(), ok);
            UiSynth::MouseDown(f->Form(), TMouseButton::mbLeft, ok);
            UiSynth::MouseUp(f->Form(), TMouseButton::mbLeft, ok);
        },
        50);
    // Hang detector only: a click that did nothing is taken back by Escape.
    QueueOnMainThread(
        [] {
            if (!FormsList().empty()) UiSynth::Key(FormsList().back()->Form(), vkEscape, 0);
        },
        20000);
    // -1 lies outside the range 0 to 8, so a result of 2 proves that the answer was written.
    int32_t r1 = -1, r2 = -1;
    EXPECT_TRUE(ModuleServices().RunCreationQuery(q, r1, r2)) << "the click confirms";
    EXPECT_EQ(r1, 2);
}

} // namespace
} // namespace tarvo
