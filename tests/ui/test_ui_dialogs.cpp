// Dialogs answered by the responder, modal forms with their own event loop,
// the fatal-message box and the font families behind the core's hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "UiTestSupport.h"
#include "core/base/uFontsList.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiSynth.h"
#include "platform/ui/uUiSystem.h"

namespace tarvo {
namespace {
using namespace uitest;

// Answers every dialog with Answer and keeps what was asked.
class UiDialogsTest : public ::testing::Test {
  protected:
    // The responder reads Answer when a dialog is raised, not when it is installed, so a test sets
    // Answer before each call. It captures this and is valid only as long as the fixture lives.
    void SetUp() override {
        EnsureApp();
        UiDialogs::SetResponder([this](const TDialogRequest& R) {
            Asked.push_back(R);
            return Answer;
        });
    }
    // Left installed, the responder would write into the Asked of a destroyed fixture, and the
    // test that needs a run without a responder would find one.
    void TearDown() override { UiDialogs::SetResponder(nullptr); }
    // Requests in the order they were raised. Nothing clears the list within a test, so back() is
    // the request of the latest call.
    std::vector<TDialogRequest> Asked;
    // In braces the order is result, typed value, chosen files, chosen folder.
    TDialogAnswer Answer;
};

TEST_F(UiDialogsTest, BoxesReturnTheButtonChosen) {
    Answer.Result = mrYes;
    // The return value is a modal result as a number: 6 for mrYes and 2 for mrCancel.
    // ModalResultOf maps a button to that number, so mbNo gives 7 and mbOK gives 1.
    EXPECT_EQ(UiDialogs::MessageDlg("Delete?", TMsgDlgType::mtConfirmation, mbYesNoCancel,
                                    int32_t(TMsgDlgBtn::mbCancel)),
              6);
    // An assertion that stops the test, because Asked[0] on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Kind, TDialogKind::Message);
    EXPECT_EQ(Asked[0].Text, "Delete?");
    EXPECT_EQ(Asked[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Asked[0].Buttons, mbYesNoCancel);
    EXPECT_EQ(Asked[0].DefaultButton, int32_t(TMsgDlgBtn::mbCancel));
    Answer.Result = mrCancel;
    EXPECT_EQ(UiDialogs::MessageDlg("Delete?", TMsgDlgType::mtConfirmation, mbYesNoCancel), 2);
    EXPECT_EQ(ModalResultOf(TMsgDlgBtn::mbNo), 7);
    EXPECT_EQ(ModalResultOf(TMsgDlgBtn::mbOK), 1);
    // Answer still says mrCancel here; a plain message has no result to hand back and offers OK
    // alone.
    UiDialogs::ShowMessage("Saved");
    EXPECT_EQ(Asked.back().Buttons, mbOKOnly);

    // Input boxes: a cancel keeps the value, a confirmed empty edit empties it.
    std::string value = "old";
    // The cancelled answer carries a typed text on purpose: if it leaked through, value would
    // become "typed" instead of staying "old".
    Answer = {mrCancel, "typed", {}, {}};
    EXPECT_FALSE(UiDialogs::InputQuery("Name", "New name", value));
    EXPECT_EQ(value, "old");
    // The value passed in travels with the request as the text to start editing from.
    EXPECT_EQ(Asked.back().Value, "old");
    EXPECT_FALSE(Asked.back().Masked);
    Answer = {mrOk, "", {}, {}};
    // The last argument asks for masked input. Only the returned bool tells a confirmed empty text
    // from a cancel, as the text alone cannot.
    EXPECT_TRUE(UiDialogs::InputQuery("Login", "Password", value, true));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(Asked.back().Masked);
    EXPECT_EQ(Asked.back().Caption, "Login");
    EXPECT_EQ(Asked.back().Text, "Password");
}

TEST_F(UiDialogsTest, FilePanelsAndTheFolderChooser) {
    std::vector<std::string> files;
    // The files are deliberately out of alphabetical order, so a sorted result would fail the
    // comparison.
    Answer = {mrOk, "", {"/m/a.wav", "/m/c.wav", "/m/b.wav"}, ""};
    ASSERT_TRUE(UiDialogs::OpenPanel("", "/m", "a.wav", "Audio | *.wav; *.aif", true, files));
    EXPECT_EQ(files, Answer.Files); // in the panel's order
    EXPECT_EQ(Asked.back().Kind, TDialogKind::OpenFile);
    EXPECT_EQ(Asked.back().Folder, "/m");
    EXPECT_EQ(Asked.back().FileName, "a.wav");
    EXPECT_TRUE(Asked.back().MultiSelect);
    // Without multiple selection only the first of the three answered files comes back. files
    // still held three entries from the call before, so this also shows that the list is replaced,
    // not appended to.
    ASSERT_TRUE(UiDialogs::OpenPanel("", "/m", "", "", false, files));
    EXPECT_EQ(files, std::vector<std::string>{"/m/a.wav"});
    Answer.Result = mrCancel;
    // A cancel must leave the caller's list as it was rather than empty it.
    files = {"kept"};
    EXPECT_FALSE(UiDialogs::OpenPanel("", "/m", "", "", false, files));
    EXPECT_EQ(files, std::vector<std::string>{"kept"});

    // The save panel adds the default extension to a name that has none.
    struct Case {
        std::string Typed, Ext, Result;
    };
    // A dot in a folder name is no extension, so "/w.d/song" becomes "/w.d/song.wav". An extension
    // in capitals counts as present, and an empty default adds nothing.
    for (const Case& k : {Case{"/w/show", "wkp", "/w/show.wkp"}, Case{"/w/show.wkp", "wkp", "/w/show.wkp"},
                          Case{"/w.d/song", "wav", "/w.d/song.wav"},
                          Case{"/w/song.WAV", "wav", "/w/song.WAV"}, Case{"/w/show", "", "/w/show"}}) {
        Answer = {mrOk, "", {k.Typed}, ""};
        // Made anew each round, since name is both the proposal going in and the result coming
        // out.
        std::string name = "proposal";
        ASSERT_TRUE(UiDialogs::SavePanel("Save", "/w", "Workspace files (*.wkp)| *.wkp", k.Ext, name));
        EXPECT_EQ(name, k.Result) << k.Typed;
        EXPECT_EQ(Asked.back().FileName, "proposal");
        EXPECT_EQ(Asked.back().DefaultExt, k.Ext);
    }
    Answer.Result = mrCancel;
    std::string name = "proposal";
    EXPECT_FALSE(UiDialogs::SavePanel("Save", "/w", "", "wkp", name));
    EXPECT_EQ(name, "proposal");

    std::string folder = "before";
    Answer = {mrOk, "", {}, "/media/show"};
    // The second argument is where the chooser starts and the third only receives the choice: the
    // request shows "/media", not "before".
    ASSERT_TRUE(UiDialogs::FolderChooser("Search in", "/media", folder));
    EXPECT_EQ(folder, "/media/show");
    EXPECT_EQ(Asked.back().Kind, TDialogKind::SelectFolder);
    EXPECT_EQ(Asked.back().Folder, "/media");
    Answer.Result = mrCancel;
    EXPECT_FALSE(UiDialogs::FolderChooser("Search in", "/media", folder));
    EXPECT_EQ(folder, "/media/show");
}

TEST_F(UiDialogsTest, LocatePromptAndDocuments) {
    // These five results pass through unchanged. A closed prompt is turned into mrLocateSkip, so
    // the caller gets a locate result in that case too.
    for (TModalResult r : {mrLocateFolder, mrLocateSkip, mrLocateSkipAll, mrLocateRetry, mrLocateFile}) {
        Answer.Result = r;
        EXPECT_EQ(UiDialogs::LocateFilePrompt("Show", "kick.wav", "/old/media"), r);
    }
    EXPECT_EQ(Asked.back().Kind, TDialogKind::LocateFile);
    EXPECT_EQ(Asked.back().Patch, "Show");
    EXPECT_EQ(Asked.back().FileName, "kick.wav");
    EXPECT_EQ(Asked.back().Folder, "/old/media");
    Answer.Result = mrCancel; // closed: skip
    EXPECT_EQ(UiDialogs::LocateFilePrompt("", "kick.wav", ""), mrLocateSkip);

    Answer.Result = mrOk;
    // The result follows the answer: mrOk gives true, mrCancel gives false.
    EXPECT_TRUE(UiDialogs::OpenDocument("https://example.org/help/fader.html"));
    EXPECT_EQ(Asked.back().Kind, TDialogKind::OpenDocument);
    EXPECT_EQ(Asked.back().Text, "https://example.org/help/fader.html");
    Answer.Result = mrCancel;
    EXPECT_FALSE(UiDialogs::OpenDocument("/no/viewer.pdf"));
}

TEST(UiDialogs, FileFilters) {
    struct Case {
        std::string Filter;
        std::vector<std::pair<std::string, std::vector<std::string>>> Fields;
    };
    // Fields alternate between a description and its masks, split at bars, with masks split at
    // semicolons and spaces trimmed. A trailing semicolon makes no empty mask, a lone field serves
    // as both description and mask, and an empty filter yields no fields.
    const Case cases[] = {
        {"Workspace files (*.wkp)| *.wkp", {{"Workspace files (*.wkp)", {"*.wkp"}}}},
        {"MIDI files | *.mid; *.midi", {{"MIDI files", {"*.mid", "*.midi"}}}},
        {"PNG Image | *.png;", {{"PNG Image", {"*.png"}}}},
        {"Text|*.txt|All|*.*", {{"Text", {"*.txt"}}, {"All", {"*.*"}}}},
        {"*.wav", {{"*.wav", {"*.wav"}}}},
        {"", {}},
    };
    for (const auto& k : cases) {
        std::vector<std::pair<std::string, std::vector<std::string>>> got;
        for (auto& f : ParseFileFilter(k.Filter))
            got.push_back({f.Description, f.Masks});
        EXPECT_EQ(got, k.Fields) << k.Filter;
    }
}

TEST(UiDialogs, WithoutAUserNothingWaits) {
    EnsureApp();
    // Offscreen and without a responder no window could be answered.
    ASSERT_TRUE(UiApplication::IsHeadless());
    // Only Yes and No are offered, yet mrCancel comes back, so callers must be ready for it even
    // when the box has no Cancel button.
    EXPECT_EQ(UiDialogs::MessageDlg("Quit?", TMsgDlgType::mtConfirmation, mbYesNo), mrCancel);
    EXPECT_TRUE(TraceRingHolds("Dialog not shown without a display: Quit?"));
    std::string v = "kept";
    EXPECT_FALSE(UiDialogs::InputQuery("Rename", "Name", v));
    EXPECT_EQ(v, "kept");
    EXPECT_EQ(UiDialogs::LocateFilePrompt("", "a.wav", "/x"), mrLocateSkip);
}

TEST(UiDialogs, FatalMessagesAndFontsBehindTheCoreHooks) {
    EnsureApp();
    // Has to run before the hook is read below.
    InstallUiCoreServices();
    std::vector<TDialogRequest> asked;
    UiDialogs::SetResponder([&](const TDialogRequest& R) {
        asked.push_back(R);
        return TDialogAnswer{mrOk, "", {}, ""};
    });
    auto fatal = GetTraceHooks().ShowFatalMessage;
    ASSERT_NE(fatal, nullptr);
    // The text marks its line breaks with a slash and an n. They reach the box as real newlines,
    // with the space before the first one kept.
    fatal("E053 /nThe folder is not writable./nMove the app.");
    // From a worker the box is shown on the main thread, which the worker waits for.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fatal("from a worker");
        done = true;
    });
    // Pumping must come before the join: the worker waits for the main thread to show the box, so
    // joining first would leave each waiting for the other.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    // The responder refers to the local list asked, so it is removed before that list goes away.
    UiDialogs::SetResponder(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Kind, TDialogKind::Message);
    EXPECT_EQ(asked[0].Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(asked[0].Buttons, mbOKOnly);
    EXPECT_EQ(asked[0].Text, "E053 \nThe folder is not writable.\nMove the app.");
    EXPECT_EQ(asked[1].Text, "from a worker");

    std::vector<std::string> fonts;
    FillFontsList(fonts);
    ASSERT_GT(fonts.size(), 1u);
    EXPECT_EQ(fonts[0], "Default");
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "DejaVu Sans"), fonts.end());
}

// --- modal forms ---

TEST(UiModal, AModalFormReturnsItsResult) {
    auto owner = NewForm();
    auto dlg = NewForm(200, 100);
    auto* ok = AddRect(dlg->Root(), 10, 10, 80, 30, claLime);
    ok->OnMouseDown = [&](TControl*, TMouseButton, TShiftState, float, float) { dlg->SetModalResult(11); };
    bool wasModal = false, wasShown = false;
    // A click arrives while the form's own loop runs.
    QueueOnMainThread([&] {
        wasModal = dlg->InModalLoop();
        wasShown = dlg->Visible();
        // The point 20,20 lies inside the button, which spans 10 to 90 across and 10 to 40 down.
        UiSynth::MouseDown(*dlg, TMouseButton::mbLeft, {20, 20});
        UiSynth::MouseUp(*dlg, TMouseButton::mbLeft, {20, 20});
    });
    // ShowModal does not return until the loop ends, so whatever is to end it must be queued
    // beforehand.
    EXPECT_EQ(dlg->ShowModal(), 11);
    EXPECT_TRUE(wasModal);
    EXPECT_TRUE(wasShown);
    EXPECT_FALSE(dlg->Visible());
    EXPECT_FALSE(dlg->InModalLoop());
    EXPECT_EQ(dlg->ModalResult(), 11);

    // Closing ends the loop with mrCancel.
    QueueOnMainThread([&] { dlg->Close(); });
    // The same form is shown a second time, and the 11 of the first run does not carry over.
    EXPECT_EQ(dlg->ShowModal(), mrCancel);

    // OnCloseQuery may refuse a result: the loop goes on until it agrees. The
    // result may come from another thread (through the main thread's queue).
    int asked = 0;
    // The first query sets asked to 1 and refuses, the second sets it to 2 and agrees. So mrOk is
    // turned down and the later mrRetry ends the loop.
    dlg->OnCloseQuery = [&](TForm*, bool& CanClose) { CanClose = ++asked > 1; };
    std::thread([&] {
        QueueOnMainThread([&] { dlg->SetModalResult(mrOk); });
        QueueOnMainThread([&] { dlg->SetModalResult(mrRetry); }, 20);
    }).join();
    EXPECT_EQ(dlg->ShowModal(), mrRetry);
    EXPECT_EQ(asked, 2);
    // The handler refers to asked, which is destroyed before dlg, so it must not stay attached.
    dlg->OnCloseQuery = nullptr;

    // A form that frees itself inside its loop leaves it safely.
    auto* self = new TForm(owner.get());
    // The form is held by a plain pointer because caFree has it deleted on closing; self must not
    // be used after ShowModal.
    self->OnClose = [](TForm*, TCloseAction& A) { A = TCloseAction::caFree; };
    // Counted with self already among the forms, so one less means that it is gone.
    size_t before = TForm::Forms().size();
    QueueOnMainThread([self] { self->Close(); });
    EXPECT_EQ(self->ShowModal(), mrCancel);
    // The form may be freed only after ShowModal has returned, so messages are pumped until the
    // count drops.
    EXPECT_TRUE(PumpUntil([&] { return TForm::Forms().size() == before - 1; }));
}

TEST(UiModal, EachFormHasItsNativeHandle) {
    auto a = NewForm(), b = NewForm();
    // The handle exists before the form is first shown, and showing it does not replace it.
    uintptr_t ha = a->NativeHandle();
    EXPECT_NE(ha, 0u);
    EXPECT_NE(b->NativeHandle(), ha);
    a->Show();
    EXPECT_EQ(a->NativeHandle(), ha);
}

} // namespace
} // namespace tarvo
