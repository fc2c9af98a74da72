// The dialog wrappers and the splash form: what the wrappers hand the dialog
// and give back, on the main thread and from a worker; the host table's
// dialog entries; the splash form's placing, closing and progress bar.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "AppTestSupport.h"
#include "app/form/fProgress.h"
#include "app/form/uDialogs.h"
#include "core/base/uBasicUtils.h"
#include "core/files/uPackageFiles.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/usermodules/uMasterInfo.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiShown.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {
namespace {

// Builds a scripted answer in one expression. Parts left out stay empty, so Ans(mrCancel) is a
// bare cancel and Ans(mrOk, {}, {"/w/show"}) is a file choice without a typed value.
TDialogAnswer Ans(TModalResult R, std::string V = {}, std::vector<std::string> F = {}) {
    TDialogAnswer a;
    a.Result = R;
    a.Value = std::move(V);
    a.Files = std::move(F);
    return a;
}

// Answers every dialog with a scripted answer and keeps what it was asked.
class DialogWrappers : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        // The responder captures the fixture by pointer, so TearDown has to remove it before the
        // fixture goes. It records the request before the possible throw, so a dialog that fails
        // still leaves its entries. Answer is read when the dialog runs, which lets a test change
        // it between two calls.
        UiDialogs::SetResponder([this](const TDialogRequest& R) {
            Asked.push_back(R);
            OnMainThread.push_back(IsMainThread());
            ShowingDuring.push_back(TarvoSettings.DialogShowing);
            if (Throw) throw std::runtime_error("dialog failed");
            return Answer;
        });
    }
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        // The flag is a global setting, so a value left raised by a failing test would be seen by
        // the tests that follow.
        TarvoSettings.DialogShowing = false;
    }
    TDialogAnswer Answer;
    // Makes the responder throw in place of returning Answer, to play a dialog that fails while it
    // is open.
    bool Throw = false;
    std::vector<TDialogRequest> Asked;
    // Filled in step with Asked, one entry per dialog. A test that clears Asked alone, as the
    // first one does in its loop, breaks that pairing, and these two then run on over its earlier
    // dialogs.
    std::vector<bool> OnMainThread, ShowingDuring;
};

// Runs the boxes through plain function pointers, the form in which the host table hands them out.
// The same box appears with Yes and with No, which shows that the result follows the pressed
// button and not the default.
TEST_F(DialogWrappers, HostConfirmationBoxesGiveTheButtonsModalResultWithTheirDefault) {
    struct Case {
        int32_t (*Box)(const char*);
        TMsgDlgButtons Buttons;
        TMsgDlgBtn Default;
        TModalResult Pressed;
    } cases[] = {
        {&DialogConfirmationYesNo, mbYesNo, TMsgDlgBtn::mbNo, mrYes},
        {&DialogConfirmationYesNo, mbYesNo, TMsgDlgBtn::mbNo, mrNo},
        {&DialogConfirmationYesNoCancel, mbYesNoCancel, TMsgDlgBtn::mbCancel, mrCancel},
        {&DialogInformationOk, mbOKOnly, TMsgDlgBtn::mbOK, mrOk},
        {&DialogConfirmationOKCancel, mbOKCancel, TMsgDlgBtn::mbCancel, mrCancel},
    };
    for (const Case& c : cases) {
        Asked.clear();
        Answer.Result = c.Pressed;
        // The marker here is a slash followed by n, two plain characters and not an escape. The
        // wrapper has to turn it into a real line feed before the dialog gets the text.
        EXPECT_EQ(c.Box("Delete Add-on/nAre you sure ?"), c.Pressed);
        ASSERT_EQ(Asked.size(), 1u);
        // The expected type holds for the information box too: it differs from the others in its
        // buttons, not in its type.
        EXPECT_EQ(Asked[0].Type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(Asked[0].Buttons, c.Buttons);
        EXPECT_EQ(Asked[0].DefaultButton, int32_t(c.Default));
        EXPECT_EQ(Asked[0].Text, "Delete Add-on\nAre you sure ?");
    }
    EXPECT_FALSE(TarvoSettings.DialogShowing);
    // Asked was cleared for each case but ShowingDuring was not, so this covers the five dialogs
    // of the loop. The flag was up while each one ran and is down again now.
    for (bool showing : ShowingDuring)
        EXPECT_TRUE(showing);
}

TEST_F(DialogWrappers, LineBreakMarkersOfEveryKindBecomeLineFeeds) {
    Answer.Result = mrOk;
    // The first marker is a backslash and n, the second a slash and n with a blank after it. That
    // blank goes away with its marker: "two/n three" becomes "two", a line feed and "three",
    // without a leading space.
    MessageDialog("one\\ntwo/n three", TMsgDlgType::mtWarning, mbOKOnly, false);
    ShowMessageDialog("a/nb", true);
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[0].Text, "one\ntwo\nthree");
    // No default button was passed to MessageDialog, and the request says so with -1 and not with
    // one of the buttons.
    EXPECT_EQ(Asked[0].DefaultButton, -1);
    EXPECT_EQ(Asked[1].Text, "a\nb");
}

TEST_F(DialogWrappers, InputBoxesChangeTheValueOnlyWhenConfirmed) {
    std::string value = "old";
    // The answer carries a typed text although it was cancelled. The wrapper must decide by the
    // result and not by whether a text came back.
    Answer = Ans(mrCancel, "typed");
    EXPECT_FALSE(InputQueryDialog("Name", "name :", value, true));
    EXPECT_EQ(value, "old");
    // A confirmed empty text is a real answer and overwrites the old value. Treating empty as
    // "nothing typed" would make it impossible to clear a name.
    Answer = Ans(mrOk, "");
    EXPECT_TRUE(InputQueryDialog("Name", "name :", value, true));
    EXPECT_EQ(value, "");
    value = "secret";
    Answer = Ans(mrCancel, "x");
    EXPECT_FALSE(InputPasswordDialog("Password", "password :", value, true));
    EXPECT_EQ(value, "secret");
    ASSERT_EQ(Asked.size(), 3u);
    EXPECT_EQ(Asked[0].Value, "old");
    EXPECT_FALSE(Asked[0].Masked);
    // Index 2 is the password box; the two requests before it came from the plain input box.
    EXPECT_TRUE(Asked[2].Masked);
}

TEST_F(DialogWrappers, HostInputBoxGivesTheDefaultWhenCancelledAndKeepsOneBufferPerThread) {
    Answer = Ans(mrCancel, "ignored");
    EXPECT_STREQ(DialogInputBoxAnsi("c", "p", "default"), "default");
    Answer = Ans(mrOk, "first");
    // The pointer is kept, not copied, so the last check of this test can tell whether the
    // worker's call wrote over this thread's buffer.
    const char* first = DialogInputBoxAnsi("c", "p", "d");
    EXPECT_STREQ(first, "first");
    // A worker's answer lives in its own storage and leaves this thread's alone.
    std::string fromWorker;
    std::atomic<bool> answered{false};
    std::thread worker([&] {
        Answer.Value = "worker"; // read by the responder on the main thread
        // The returned text is copied into a std::string while the worker still runs, so the check
        // after the join does not depend on storage that belongs to the worker.
        fromWorker = DialogInputBoxAnsi("c", "p", "d");
        answered = true;
    });
    // The main thread must pump before it joins. The worker waits for an answer that is given on
    // this thread, so joining first would leave both waiting for each other.
    ASSERT_TRUE(test::PumpUntil([&] { return answered.load(); }));
    worker.join();
    EXPECT_EQ(fromWorker, "worker");
    EXPECT_STREQ(first, "first");
}

TEST_F(DialogWrappers, WorkerCallsAreAnsweredOnTheMainThread) {
    Answer.Result = mrYes;
    // Starts at -1, a value the pressed button does not give, so the variable serves as both the
    // result and the sign that the worker has its answer.
    std::atomic<int32_t> result{-1};
    std::thread worker([&] { result = DialogConfirmationYesNo("sure ?"); });
    ASSERT_TRUE(test::PumpUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, mrYes);
    // Exactly one entry means that the call was passed on once and was not also answered on the
    // worker.
    ASSERT_EQ(OnMainThread.size(), 1u);
    EXPECT_TRUE(OnMainThread[0]);
}

TEST_F(DialogWrappers, OpenFileDialogGivesEveryChosenFileAndTheFolderOfTheFirst) {
    // The files are deliberately out of alphabetical order. The name must become b.wav, the first
    // one in the order of the answer, and the list must keep that order.
    Answer = Ans(mrOk, {}, {"/data/show/b.wav", "/data/show/a.wav", "/data/show/c.wav"});
    std::string name = "x.wav", folder = "/start";
    // The old entry shows that the list is replaced: had the files been appended, the list would
    // hold four names and differ from the answer.
    std::vector<std::string> list = {"stale"};
    ASSERT_TRUE(OpenFileDialog(name, folder, "Sound files | *.wav; *.aif", &list, true));
    EXPECT_EQ(name, "/data/show/b.wav");
    EXPECT_EQ(folder, "/data/show");
    EXPECT_EQ(list, Answer.Files);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_TRUE(Asked[0].MultiSelect);
    EXPECT_EQ(Asked[0].Folder, "/start");
    EXPECT_EQ(Asked[0].FileName, "x.wav");

    // A cancel leaves the outputs as the previous call set them, so the name is still b.wav and
    // the list still has its three files.
    Answer = Ans(mrCancel);
    EXPECT_FALSE(OpenFileDialog(name, folder, "", &list, true));
    EXPECT_EQ(name, "/data/show/b.wav");
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(DialogWrappers, SaveFileDialogAppendsTheDefaultExtensionUnlessTheNameEndsWithIt) {
    // The ending is compared with its case: song.WAV does not end with ".wav" and becomes
    // song.WAV.wav. A different extension is kept and added to, so notes.txt becomes
    // notes.txt.wkp, and an empty default extension adds nothing.
    struct Case {
        const char* Typed;
        const char* Ext;
        const char* Saved;
    } cases[] = {
        {"/w/show", "wkp", "/w/show.wkp"},           {"/w/show.wkp", "wkp", "/w/show.wkp"},
        {"/w/song.WAV", "wav", "/w/song.WAV.wav"},   {"/w/show", "", "/w/show"},
        {"/w/notes.txt", "wkp", "/w/notes.txt.wkp"},
    };
    for (const Case& c : cases) {
        Answer = Ans(mrOk, {}, {c.Typed});
        // Fresh strings for each case, so a name or folder from the row before cannot pass for
        // this row's result.
        std::string name, folder;
        ASSERT_TRUE(SaveFileDialog(name, folder, "Workspace files (*.wkp)| *.wkp", c.Ext, true)) << c.Typed;
        EXPECT_EQ(name, c.Saved);
        EXPECT_EQ(folder, "/w");
    }
}

TEST_F(DialogWrappers, FailedDialogsLowerTheFlagAndOnlyFileDialogsSwallowTheFailure) {
    // Stays set to the end of the test, so the dialogs of the main thread and the worker's dialog
    // all fail.
    Throw = true;
    std::string name = "keep", folder = "/f";
    // The file and folder dialogs report a failure like a cancel: they give false and leave the
    // name and folder alone. A caller cannot tell the two apart from the result.
    EXPECT_FALSE(SaveFileDialog(name, folder, "", "wkp", true));
    EXPECT_FALSE(OpenFileDialog(name, folder, "", nullptr, true));
    EXPECT_FALSE(SelectDirectoryDialog("c", "/", folder, true));
    EXPECT_EQ(name, "keep");
    EXPECT_EQ(folder, "/f");
    EXPECT_FALSE(TarvoSettings.DialogShowing);
    // A message box has no such way out and lets the exception through. The flag still has to come
    // down on that path, which the next line checks.
    EXPECT_THROW(MessageDialog("m", TMsgDlgType::mtError, mbOKOnly, true), std::runtime_error);
    EXPECT_FALSE(TarvoSettings.DialogShowing);
    // From a worker the failure reaches the worker.
    bool thrown = false;
    std::atomic<bool> done{false};
    // The exception is caught inside the worker's function, because one that left it would end the
    // whole program through std::terminate.
    std::thread worker([&] {
        try {
            std::string v;
            InputQueryDialog("c", "p", v, true);
        } catch (const std::runtime_error&) {
            // A plain bool is enough here: it is written before done is stored and read after the
            // join, so the two threads do not touch it at the same time.
            thrown = true;
        }
        done = true;
    });
    ASSERT_TRUE(test::PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(TarvoSettings.DialogShowing);
}

TEST_F(DialogWrappers, HostTableServesTheDialogsOnceInstalled) {
    // The functions are handed over first and InitMasterInfo is called after that, so the table
    // picks them up. Members not named in the braces are value-initialised, so just these four
    // dialogs are offered.
    SetSDKDialogCallbacks({.OpenDialog = &OpenDialog,
                           .SaveDialog = &SaveDialog,
                           .DialogConfirmationYesNo = &DialogConfirmationYesNo,
                           .DialogInputBoxAnsi = &DialogInputBoxAnsi});
    InitMasterInfo();
    TSDKMasterInfo* mi = MasterInfo();
    Answer = Ans(mrOk, {}, {"/snd/take.wav"});
    // The host calls take the address of a C string pointer. On OK the pointer itself is exchanged
    // and the result is 1: "take" goes in and "/snd/take.wav" comes out. On cancel the result is 0
    // and the pointer keeps its text, as the "keep" case below shows.
    const char* file = "take";
    EXPECT_EQ(mi->SaveDialog(&file, "", "Sound | *.wav"), 1);
    EXPECT_STREQ(file, "/snd/take.wav"); // no default extension is applied, none was needed
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Folder, TarvoSettings.SoundDir[0]); // no folder given: the first sound folder
    Answer = Ans(mrNo);
    EXPECT_EQ(mi->DialogConfirmationYesNo("sure ?"), mrNo);
    Answer = Ans(mrCancel);
    const char* none = "keep";
    EXPECT_EQ(mi->OpenDialog(&none, "/x", ""), 0);
    EXPECT_STREQ(none, "keep");
    // The table outlives the test, so the four functions are taken out and the table is filled
    // again, in the same order as at the start.
    SetSDKDialogCallbacks({});
    InitMasterInfo();
}

// ---- splash and progress form ----------------------------------------------

class SplashForm : public ::testing::Test {
  protected:
    // The application has to exist before the form is made. The loading flag is lowered so that a
    // test starts in the state of a program still starting up, and its former value is kept for
    // TearDown.
    void SetUp() override {
        test::EnsureHeadlessApplication();
        FWasDone = TarvoSettings.StartupLoadingDone;
        TarvoSettings.StartupLoadingDone = false;
        Splash = std::make_unique<TProgressForm>();
    }
    void TearDown() override {
        // The form goes first, while the flag still has the value the test worked with; the global
        // state is put back after it.
        Splash.reset();
        UiDialogs::SetResponder(nullptr);
        TarvoSettings.StartupLoadingDone = FWasDone;
    }
    std::unique_ptr<TProgressForm> Splash;
    bool FWasDone = false;
};

// The numbers fit a form 651 wide: (1920 - 651) / 2 = 634.5 gives the even 634, while (1921 - 651)
// / 2 is exactly 635. The top is a quarter of the height, so 1080 gives 270.
TEST(SplashPlacing, CentredAtAQuarterOfTheScreenHalvesToEven) {
    EXPECT_EQ(SplashPosition(1920, 1080), (TPointF{634, 270}));
    EXPECT_EQ(SplashPosition(1921, 1080), (TPointF{635, 270}));
    EXPECT_EQ(SplashPosition(1280, 722), (TPointF{314, 180})); // 314.5 -> 314, 180.5 -> 180
}

// The form's fields, one by one: the three texts where they stand and in
// their colours, the bar under them, the timer, the picture's file and the
// hand-over of a text traced on another thread.
TEST_F(SplashForm, EachFieldStandsWhereTheFormShowsItAndTakesWhatItShows) {
    const struct {
        // A reference, so the loop checks the form's own lines and not copies of them.
        const TSplashText& Line;
        TRectF Bounds;
        TAlphaColor Color;
    } lines[] = {
        {Splash->WorkspaceName, {8, 171, 641, 188}, 0xFFC1C1C1},
        {Splash->EngineVersion, {8, 188, 641, 205}, 0xFFCCCCCC},
        {Splash->DisplayedText, {9, 205, 642, 222}, 0xFFC1C1C1},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(l.Line.Bounds, l.Bounds);
        EXPECT_EQ(l.Line.Color, l.Color);
    }
    EXPECT_EQ(Splash->EngineVersion.Text, "engine version 6.0.240701");
    EXPECT_EQ(Splash->ProgressBar.Bounds, (TRectF{9, 226, 642, 228}));
    EXPECT_FALSE(Splash->ProgressBar.Shown());
    ASSERT_TRUE(Splash->Timer);
    EXPECT_EQ(Splash->Timer->Interval(), 100);
    // Written as an equality so that the test holds whether or not a picture file was found: the
    // form has a picture exactly when it has a file name for it.
    EXPECT_EQ(Splash->HasPicture(), !Splash->ImageName.empty());

    Splash->setWorkspace("stage.wkp");
    EXPECT_EQ(Splash->WorkspaceName.Text, "stage.wkp");
    Splash->setText("reading racks", 0);
    EXPECT_EQ(Splash->DisplayedText.Text, "reading racks");
    EXPECT_EQ(Splash->LatestText, "reading racks");
    Splash->setText("", 0);
    EXPECT_EQ(Splash->DisplayedText.Text, "reading racks") << "an empty text keeps the line";
    // Takes a percentage and stores a fraction, so 50 becomes 0.5. Zero means no progress to show
    // and hides the bar, as the second call checks.
    Splash->setProgress(50);
    EXPECT_FLOAT_EQ(Splash->ProgressBar.Value, 0.5f);
    EXPECT_TRUE(Splash->ProgressBar.Shown());
    Splash->setProgress(0);
    EXPECT_FALSE(Splash->ProgressBar.Shown());

    // The two hand-over fields are filled by hand and the receiving method is called directly.
    // This tests the main thread's half of the hand-over without a second thread and its timing.
    Splash->SYNCHROText = "handed over";
    Splash->SYNCHROAutoClose = 0;
    Splash->SynchronizedSetText();
    EXPECT_EQ(Splash->DisplayedText.Text, "handed over");
    EXPECT_FALSE(Splash->TimerEnabled()) << "no automatic closing for AutoClose 0";
    Splash->HideForm();
    EXPECT_FALSE(Splash->Form().Visible());
    EXPECT_FALSE(Splash->Closing) << "the hiding is over";
}

TEST_F(SplashForm, NeverClosesItselfDuringStartUpAndClosesAfterItsIntervalOnceLoaded) {
    Splash->setText("loading modules", 1);
    EXPECT_TRUE(Splash->Form().Visible());
    // Puts the closing time ten seconds into the past and calls the timer's handler directly, so
    // the form is overdue without the test having to wait. What keeps it open is the loading flag
    // alone.
    Splash->NextCloseTime = GetElapsedMs() - 10'000;
    Splash->TimerTimer();
    EXPECT_TRUE(Splash->Form().Visible()) << "start-up still loading";

    TarvoSettings.StartupLoadingDone = true;
    Splash->setText("done", 1);
    EXPECT_TRUE(Splash->TimerEnabled());
    // Once loading is done, a text with automatic closing sets the time about two seconds ahead.
    // The margin of 200 ms allows for the time that passes between the two clock readings.
    EXPECT_NEAR(Splash->NextCloseTime, GetElapsedMs() + 2000, 200);
    Splash->TimerTimer();
    EXPECT_TRUE(Splash->Form().Visible());
    // One millisecond overdue is enough: the same handler that left the form open just before now
    // hides it.
    Splash->NextCloseTime = GetElapsedMs() - 1;
    Splash->TimerTimer();
    EXPECT_FALSE(Splash->Form().Visible());
}

TEST_F(SplashForm, TextWithoutAutoCloseStopsTheTimerAndAnEmptyTextKeepsTheLine) {
    TarvoSettings.StartupLoadingDone = true;
    Splash->setText("first", 1);
    ASSERT_TRUE(Splash->TimerEnabled());
    // Two effects are kept apart here: the empty text leaves the line as it was, but the 0 still
    // counts and stops the timer of the visible form.
    Splash->setText("", 0);
    EXPECT_FALSE(Splash->TimerEnabled());
    EXPECT_TRUE(Splash->Form().Visible());
    EXPECT_EQ(Splash->LatestText, "first");
    // A hidden form is shown again, and then closes by itself once loaded.
    Splash->HideForm();
    Splash->setText("again", 0);
    EXPECT_TRUE(Splash->Form().Visible());
    // The same 0 that stopped the timer of a visible form leaves it running here, because this
    // call had to bring a hidden form back.
    EXPECT_TRUE(Splash->TimerEnabled());
    // The short close of the callback.
    Splash->CallBack(nullptr, 0, IdSplashCloseSoon, 0);
    // The callback sets a much nearer closing time than a text does, about 200 ms instead of 2000.
    EXPECT_NEAR(Splash->NextCloseTime, GetElapsedMs() + 200, 100);
}

TEST_F(SplashForm, TextsFromAWorkerArePostedNotWaitedFor) {
    Splash->setText("main", 1);
    // The worker ends while the main thread pumps nothing.
    std::thread worker([] { ShowSplashText("from worker", 1); });
    // Joining without pumping is the test itself: if the call waited for the main thread, this
    // join would not return.
    worker.join();
    // The worker has ended, but its text is still in the queue. It reaches the form in the pumping
    // below.
    EXPECT_EQ(Splash->LatestText, "main");
    ASSERT_TRUE(test::PumpUntil([&] { return Splash->LatestText == "from worker"; }));
}

// A new text or progress draws only the text's line and the bar again; with
// buffered drawing on or off the window then shows what a splash shown
// straight away with the same lines shows, and not the lines before.
TEST_F(SplashForm, ANewTextOrProgressShowsWhatAWholePaintOfTheSameLinesShows) {
    auto shown = [](TProgressForm& F) {
        // A change within a frame of the last paint is drawn at that frame's
        // end; the picture comes from the form's worker.
        EXPECT_TRUE(test::PumpUntil([&] { return !F.RedrawWaiting() && F.PictureShown(); }));
        // Forces a full paint and lets its messages run before the pixels are read, so the grab
        // does not catch a window with work outstanding.
        F.Form().RepaintNow();
        ProcessMessages();
        auto b = std::make_unique<TUiBitmap>();
        EXPECT_TRUE(GrabShownPixels(F.Form(), *b));
        return b;
    };
    // Counts the differing pixels. Different sizes give -1, which fails both checks below, the one
    // for 0 and the one for more than 0.
    auto differing = [](const TUiBitmap& A, const TUiBitmap& B) {
        if (A.Width() != B.Width() || A.Height() != B.Height()) return -1;
        int n = 0;
        for (int32_t y = 0; y < A.Height(); ++y)
            for (int32_t x = 0; x < A.Width(); ++x)
                n += A.Pixel(x, y) != B.Pixel(x, y);
        return n;
    };
    for (int32_t buffered : {0, 1}) {
        TarvoSettings.GlobalBufferedCanvas = buffered;
        // The form is made anew after the setting was changed, so both it and the comparison form
        // below start out under the same drawing mode.
        Splash = std::make_unique<TProgressForm>();
        Splash->setWorkspace("show.wkp");
        Splash->setText("Listing the audio files", 0);
        const auto before = shown(*Splash);
        Splash->setText("Loading done", 0);
        Splash->setProgress(40);
        const auto after = shown(*Splash);

        // This form has not shown the earlier text. A pixel left over from "Listing the audio
        // files" in the first form would therefore count as a difference.
        TProgressForm straight;
        straight.setWorkspace("show.wkp");
        straight.setText("Loading done", 0);
        straight.setProgress(40);
        const auto whole = shown(straight);
        EXPECT_EQ(differing(*after, *whole), 0) << "buffered " << buffered;
        // Guards the comparison above: if the grabs were blank or the text not drawn, before and
        // whole would be equal and the zero would prove nothing.
        EXPECT_GT(differing(*before, *whole), 0) << "buffered " << buffered;
    }
    // The loop ends with the setting at 1, and it is global.
    TarvoSettings.GlobalBufferedCanvas = 0;
}

// The steps of a start change the text many times a frame: the splash is
// painted at most once a frame, and the latest text is the one shown at last.
TEST_F(SplashForm, ABurstOfTextsIsPaintedOnceAFrameEndingWithTheLatest) {
    Splash->setText("step 0", 0);
    // Waits until the first paint and the picture are done, so the paints counted from here on
    // belong to the burst.
    ASSERT_TRUE(test::PumpUntil([&] { return Splash->Paints() > 0 && Splash->PictureShown(); }));
    const int32_t first = Splash->Paints();
    const double start = GetElapsedMs();
    for (int i = 1; i <= 40; ++i) {
        Splash->setText("step " + std::to_string(i), 0);
        Splash->setProgress(float(i));
        ProcessMessages();
    }
    // The limit comes from the time really taken, so a slow machine does not fail the test. A
    // burst lasting 2.5 frames may paint 2 + 1 = 3 times, the extra one for the frame already
    // begun.
    const double frames = (GetElapsedMs() - start) / TProgressForm::SplashFrameMs;
    EXPECT_LE(Splash->Paints() - first, int32_t(frames) + 1);
    // The last text may still be waiting for its frame when the loop ends, so it is pumped for and
    // not expected at once.
    ASSERT_TRUE(test::PumpUntil([&] { return !Splash->RedrawWaiting() && Splash->PaintedText() == "step 40"; }));
    EXPECT_EQ(Splash->LatestText, "step 40");
}

// The picture is made ready on the form's worker and shows once it is there,
// painted by the form itself: the main thread never waits for it.
TEST_F(SplashForm, ItsPictureShowsOnceItsWorkerHasMadeIt) {
    // The bundle's own picture, found through its package listing.
    const std::string path = TarvoSettings.ApplicationPath;
    // Remembers whether a listing was loaded before the test. Afterwards it is read again from the
    // restored path, or freed if there was none.
    const bool listed = PackageFilesCount() >= 0;
    TarvoSettings.ApplicationPath = TARVO_TEST_BUNDLE;
    ReadAllPackageFilesList(nullptr);
    // The form has to be made while the path still points to the test bundle. The path and the
    // listing are restored before the first assertion, so a failure there cannot leave them
    // changed.
    Splash = std::make_unique<TProgressForm>();
    TarvoSettings.ApplicationPath = path;
    if (listed)
        ReadAllPackageFilesList(nullptr);
    else
        FreePackageFilesList();
    ASSERT_TRUE(Splash->HasPicture());
    // Hidden, the form lets its picture go; shown again, it makes it again
    // with the new lines.
    for (const char* text : {"loading", "loading again"}) {
        SCOPED_TRACE(text);
        Splash->setText(text, 0);
        ASSERT_TRUE(test::PumpUntil([&] { return Splash->PictureShown(); }));
        EXPECT_EQ(Splash->PaintedText(), text);
        TUiBitmap shot;
        ASSERT_TRUE(GrabShownPixels(Splash->Form(), shot));
        // The picture's drawing lies in the upper part, which is otherwise one colour.
        std::set<TAlphaColor> colours;
        // Samples every third pixel in rows 10 to 157, above the first text line at 171, so the
        // letters cannot add colours of their own.
        for (int32_t y = 10; y < 160; y += 3)
            for (int32_t x = 10; x < 640; x += 3)
                colours.insert(shot.Pixel(x, y));
        EXPECT_GT(colours.size(), 8u);
        Splash->HideForm();
        EXPECT_FALSE(Splash->Form().Visible());
    }
}

TEST_F(SplashForm, AnyDialogHidesIt) {
    // This fixture installs no responder of its own, so the test supplies one that confirms at
    // once; TearDown removes it.
    UiDialogs::SetResponder([](const TDialogRequest&) { return Ans(mrOk); });
    Splash->setText("loading", 1);
    ASSERT_TRUE(Splash->Form().Visible());
    ShowMessageDialog("hello", true);
    EXPECT_FALSE(Splash->Form().Visible());
}

TEST_F(SplashForm, ScreenshotShowsTheBarFilledToItsPercentage) {
    Splash->setText("loading", 1);
    Splash->setProgress(50);
    EXPECT_FLOAT_EQ(Splash->Progress(), 0.5f);
    // The lines come from the form's worker.
    ASSERT_TRUE(test::PumpUntil([&] { return Splash->PictureShown(); }));
    TUiBitmap shot(SplashWidth, SplashHeight);
    Splash->Form().PaintTo(shot);
    // The bar is 633 wide from x = 9, so half of it ends near 325. The two probes fall well to
    // either side: 9 + 158 = 167 is filled and 9 + 474 = 483 is not. Row 226 is the bar's first.
    const int32_t y = 226, left = 9 + 633 / 4, right = 9 + 633 * 3 / 4;
    EXPECT_EQ(shot.Pixel(left, y), 0xFFC1C1C1u);
    EXPECT_EQ(shot.Pixel(right, y), 0xFF3A3A3Au);
    Splash->setProgress(0);
    EXPECT_EQ(Splash->Progress(), 0);
    Splash->Form().PaintTo(shot);
    EXPECT_NE(shot.Pixel(left, y), 0xFFC1C1C1u);
    // Some text was drawn in the text line's colour band.
    bool inked = false;
    // Compares with the pixel at x = 640 in the same row, far to the right of a short text, so the
    // check needs no fixed background colour. Both loops stop at the first difference.
    for (int32_t x = 9; x < 200 && !inked; ++x)
        for (int32_t yy = 205; yy < 222 && !inked; ++yy)
            inked = shot.Pixel(x, yy) != shot.Pixel(640, yy);
    EXPECT_TRUE(inked);
}

TEST_F(SplashForm, APressHidesIt) {
    Splash->setText("loading", 1);
    // The press goes straight to the form, and no release follows: the button going down is enough
    // to hide it.
    Splash->Form().DispatchMouseDown(TMouseButton::mbLeft, 0, {100, 50}, false);
    EXPECT_FALSE(Splash->Form().Visible());
}

} // namespace
} // namespace tarvo
