#pragma once
// The main window run headless around its rack container: a fresh start-up
// in a private application folder, a workspace file of three coloured racks,
// and counting the pixels of a colour in a picture of the window.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "DocumentTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uDesignPanel.h"
#include "app/mainform/uDesignViews.h"
#include "app/panels/panIB.h"
#include "app/uProgram.h"
#include "app/uStartupServices.h"
#include "controls/base/uControlMessages.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/startup/uInitTarvo.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo::test {

inline constexpr TAlphaColor RackColors[3] = {0xFFC03030, 0xFF30A030, 0xFF3050D0};

// Whether the program that BuildTestProgram builds has its start page.
inline bool& WithStartPage() {
    static bool with = false;
    return with;
}

// A fresh start-up in the folder, up to the program the fixture builds
// (BuildTestProgram). The window opens on its design view: without AStartPage
// the start page, which a start would show in its place, is left out.
inline void BeginMainFormTest(TAppFolder& AFolder, bool AStartPage = false) {
    EnsureHeadlessApplication();
    ASSERT_TRUE(AFolder.Make());
    SetProgramParameters({"tarvo"});
    TarvoSettings.AudioRunningTime = -1e9;
    InstallStartupServices();
    WithStartPage() = AStartPage;
    ASSERT_TRUE(PreInitialisationTarvoForRoot(AFolder.Root));
}

// The program as main() builds it, with AStandIns in place of the panels
// they name (and without the start page unless BeginMainFormTest kept it).
inline std::unique_ptr<TMainForm> BuildTestProgram(const TProgramStandIns& AStandIns = nullptr) {
    return BuildProgram([&](TMainFormPanelFactories& f) {
        if (!WithStartPage()) f.Panels.erase("StartPanel");
        if (AStandIns) AStandIns(f);
    });
}

// What follows the fixture's main form: the program's state as a start finds it.
inline void EndMainFormTest(TAppFolder& AFolder) {
    FinalisationTarvo();
    CloseLogFile();
    TarvoSettings.Quiting = 0;
    TarvoSettings.StartupLoadingDone = false;
    TarvoSettings.ReadyToPlay = false;
    // A click on the help switch left help mode on: every later click would show help.
    TarvoSettings.HelpModeActivated = 0;
    MainFormPanelFactories() = {};
    UiDialogs::SetResponder(nullptr);
    SetStartupServices({});
    AFolder.Remove();
}

// Message boxes answered Yes or No as AYes stands when they ask; every other
// dialog with OK.
inline void AnswerMessagesWith(const bool& AYes) {
    UiDialogs::SetResponder([&AYes](const TDialogRequest& q) {
        TDialogAnswer a;
        a.Result = q.Kind == TDialogKind::Message ? (AYes ? mrYes : mrNo) : mrOk;
        return a;
    });
}

class RackContainer : public ::testing::Test {
  protected:
    void SetUp() override {
        BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        UiDialogs::SetResponder([](const TDialogRequest& q) {
            TDialogAnswer a;
            a.Result = q.Kind == TDialogKind::Message ? mrYes : mrOk;
            return a;
        });
        form = BuildTestProgram();
        File = folder.Root + "/stage.wkp";
        Serve();
    }
    void TearDown() override {
        form.reset();
        EndMainFormTest(folder);
    }
    static void Serve() { test::ServeMainWindow(); }
    TuDesignPanel* Container() {
        auto* v = dynamic_cast<TuDesignViews*>(form->currentViews());
        return v ? v->Container() : nullptr;
    }
    // The design view shown, with a new empty rack (as the menu's "new
    // rack" makes it) laid out in it; null when either is missing.
    TuRack* ShowEmptyRack() {
        form->ShowDesignPanel();
        Serve();
        TuDesignPanel* c = Container();
        TuRack* r = c ? c->AddEmptyRack() : nullptr;
        if (!r) return nullptr;
        c->doReorganize(true);
        Serve();
        return r;
    }
    // A workspace file of three coloured racks, written and then emptied
    // from the workspace.
    void WriteThreeRacks() {
        TuWorkspace_panel* ws = form->mainWorkspace();
        ws->ClearAll(true, false);
        const char* names[3] = {"drums", "bass", "voices"};
        for (int i = 0; i < 3; ++i) {
            TuRack* r = ws->AddEmptyRack();
            r->SetCaption(names[i]);
            r->Patches[0]->AddModule(38, 0, 0);
        }
        ASSERT_TRUE(ws->SaveName(File, false, false));
        ws->ClearAll(true, false);
        Serve();
    }

    TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    std::string File;
};

// The control joins its workspace's interface builder "always", never placed there yet.
inline void JoinInterfaceBuilder(TuControlBase* C, TuControlBase* AWorkspace) {
    C->FParentWorkspace = AWorkspace;
    C->AlsoVisibleInIB = 1;
    C->EditExtras().MemoIBLeft = C->EditExtras().MemoIBTop = TuIBPanel::NeverPlaced;
    C->CallBack(C, MsgControl, idAlsoVisibleInIBChanged, 0);
}

// Pixels of the rectangle near colour C.
inline int Near(const TUiBitmap& B, const TRectF& R, TAlphaColor C, int Tol = 40) {
    int n = 0;
    for (int y = std::max(0, int(R.Top)); y < std::min(B.Height(), int(R.Bottom)); ++y)
        for (int x = std::max(0, int(R.Left)); x < std::min(B.Width(), int(R.Right)); ++x) {
            const TAlphaColor c = B.Pixel(x, y);
            if (std::abs(int((c >> 16) & 0xFF) - int((C >> 16) & 0xFF)) <= Tol &&
                std::abs(int((c >> 8) & 0xFF) - int((C >> 8) & 0xFF)) <= Tol &&
                std::abs(int(c & 0xFF) - int(C & 0xFF)) <= Tol)
                ++n;
        }
    return n;
}

} // namespace tarvo::test
