// Panels in windows of their own: undocking, the window's geometry coupled
// to the panel and kept in the panel's saved data, closing, docking back, and
// the popup at the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "AppTestSupport.h"
#include "app/form/uForm.h"
#include "app/form/uPanelForm.h"
#include "controls/panels/uFloatingForm.h"
#include "controls/panels/uPanel.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlVisuals.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {
namespace {

class PanelFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        InstallControlVisuals();
        SavedW = TarvoSettings.MainScreenWidth;
        SavedH = TarvoSettings.MainScreenHeight;
        TarvoSettings.MainScreenWidth = 1280;
        TarvoSettings.MainScreenHeight = 720;
        Main = new TuForm();
        Main->Form().SetClientSize(600, 400);
        Main->Form().SetPosition(0, 0);
        SetApplicationMainForm(Main);
        Main->SetVisible();
    }
    void TearDown() override {
        SetApplicationMainForm(nullptr);
        delete Main;
        FloatingFormServices() = TFloatingFormServices{};
        ControlServices().KeepControlInParent = nullptr;
        RemoveControlVisuals();
        TarvoSettings.MainScreenWidth = SavedW;
        TarvoSettings.MainScreenHeight = SavedH;
    }
    // A panel of the main window, hidden.
    TuPanel* Panel(const std::string& ACaption, TAlphaColor ABack) {
        auto* p = new TuPanel(Main->backPanel, 10, 10, 200, 120);
        p->SetCaption(ACaption);
        p->SetBackColor(ABack);
        return p;
    }
    static TuPanelForm* WindowOf(const TuPanel* P) { return dynamic_cast<TuPanelForm*>(P->FloatingForm); }
    static TForm* ShownIn(const TuPanel* P) {
        TuControlBaseVisual* v = VisualOf(P);
        return v ? v->Form() : nullptr;
    }

    TuForm* Main = nullptr;
    float SavedW = 0, SavedH = 0;
};

TEST_F(PanelFormTest, AnUndockedPanelLivesInItsOwnWindowUntilItDocksAgain) {
    TuPanel* p = Panel("tools", claRed);
    p->WindowBorderStyle = TFmxFormBorderStyle::Sizeable;
    p->SetVisible(true);
    ASSERT_EQ(ShownIn(p), &Main->Form());

    // Undocking hides the panel; its window is made when it is next shown.
    p->SetFloatingWindow(true);
    EXPECT_FALSE(p->GetVisible());
    EXPECT_EQ(p->FloatingForm, nullptr);
    EXPECT_FALSE(p->GetShowHeader()); // the title bar replaces the header
    EXPECT_FALSE(p->FloatingPanelX);

    p->SetVisible(true);
    TuPanelForm* w = WindowOf(p);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(p->GetVisible());
    EXPECT_TRUE(w->Form().Visible());
    EXPECT_EQ(w->contentPanel, p);
    EXPECT_EQ(w->Form().Caption(), "tools");
    EXPECT_EQ(w->Form().ClientWidth(), 200);
    EXPECT_EQ(w->Form().ClientHeight(), 120);
    ASSERT_EQ(ShownIn(p), &w->Form());
    TUiBitmap shot(200, 120);
    w->Form().PaintTo(shot);
    EXPECT_EQ(shot.Pixel(100, 60), claRed); // the panel fills its window

    // The panel's geometry moves and sizes the window, and the window's size comes back.
    p->SetLeft(30);
    p->SetTop(40);
    p->SetWidth(260);
    EXPECT_EQ(w->Form().Left(), 30);
    EXPECT_EQ(w->Form().Top(), 40);
    EXPECT_EQ(w->Form().ClientWidth(), 260);
    EXPECT_EQ(p->GetLeft(), 0); // its own place inside the window
    w->Form().SetClientSize(300, 150);
    EXPECT_EQ(p->GetWidth(), 300);
    EXPECT_EQ(p->GetHeight(), 150);
    EXPECT_EQ(VisualOf(p)->Width(), 300);
    p->SetCaption("tools 2");
    EXPECT_EQ(w->Form().Caption(), "tools 2");

    // Closing the window hides the panel, keeps the window and tells the owner once.
    int closed = 0;
    p->OnFormClose = [&](TuComponent* S) { closed += S == p ? 1 : 100; };
    w->Form().Close();
    EXPECT_FALSE(p->GetVisible());
    EXPECT_FALSE(w->Form().Visible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(WindowOf(p), w);
    p->SetCanShow(true);
    p->SetVisible(true);
    EXPECT_EQ(WindowOf(p), w);
    EXPECT_TRUE(w->Form().Visible());

    // Docking frees the window; the panel shows in the main window again.
    p->SetFloatingWindow(false);
    EXPECT_EQ(p->FloatingForm, nullptr);
    // Gone from the form list (reading the freed window itself would be a fault).
    EXPECT_EQ(std::count(FormsList().begin(), FormsList().end(), w), 0);
    EXPECT_EQ(p->Parent(), Main->backPanel);
    EXPECT_TRUE(p->GetShowHeader());
    EXPECT_TRUE(p->FloatingPanelX);
    p->SetVisible(true);
    EXPECT_EQ(p->FloatingForm, nullptr);
    EXPECT_EQ(ShownIn(p), &Main->Form());
    p->Free();
}

TEST_F(PanelFormTest, TheWindowsPlaceAndSizeAreSavedWithThePanelAndComeBackBeforeItShows) {
    TuMemIniFile ini("");
    {
        TuPanel* p = Panel("mixer", claBlue);
        p->SetFloatingWindow(true);
        p->SetVisible(true);
        p->SetLeft(50);
        p->SetTop(60);
        p->SetWidth(240);
        p->SetHeight(140);
        p->SaveData(ini, "P");
        p->Free();
    }
    EXPECT_EQ(ini.ReadInteger("PFORM", "LEFT", -1), 50);
    EXPECT_EQ(ini.ReadInteger("PFORM", "TOP", -1), 60);
    EXPECT_EQ(ini.ReadInteger("PFORM", "CLIENTWIDTH", -1), 240);
    EXPECT_EQ(ini.ReadInteger("PFORM", "CLIENTHEIGHT", -1), 140);

    // Loaded while hidden: the window is made then, and shows where it was.
    TuPanel* q = Panel("mixer", claBlue);
    q->SetFloatingWindow(true);
    q->LoadData(ini, "P");
    q->SetVisible(true);
    TuPanelForm* w = WindowOf(q);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Form().Left(), 50);
    EXPECT_EQ(w->Form().Top(), 60);
    EXPECT_EQ(w->Form().ClientWidth(), 240);
    EXPECT_EQ(w->Form().ClientHeight(), 140);

    // A panel that does not keep its window's place neither writes nor reads it.
    TuMemIniFile other("");
    q->DontNeedSaveFormPosition = true;
    q->SaveData(other, "Q");
    EXPECT_EQ(other.ReadInteger("QFORM", "LEFT", -1), -1);
    q->Free();
}

TEST_F(PanelFormTest, APopupAppearsBesideTheMouseTheFirstTimeAndWhereItWasLeftAfter) {
    SetUiCursorPos({300, 200});
    const TPointF inMain = Main->Form().ScreenToClient({300, 200});
    TuPanel* d = Panel("popup", claBlue);
    d->SetVisible(false);
    d->ShowAsPopup();
    EXPECT_TRUE(d->GetVisible());
    EXPECT_EQ(d->GetLeft(), std::nearbyint(inMain.X + 5));
    EXPECT_EQ(d->GetTop(), std::nearbyint(inMain.Y + 5));
    EXPECT_EQ(d->IsOnTop, 1);

    SetUiCursorPos({100, 100});
    d->ShowAsPopup(); // already shown: nothing moves
    EXPECT_EQ(d->GetLeft(), std::nearbyint(inMain.X + 5));
    d->SetVisible(false);
    d->ShowAsPopup(); // later popups come back where it was left
    EXPECT_EQ(d->GetLeft(), std::nearbyint(inMain.X + 5));

    // A popup that would pass its parent's edge is moved back inside it.
    const TuControlBase* back = Main->backPanel;
    ASSERT_GT(back->GetWidth(), 300);
    SetUiCursorPos(Main->Form().ClientToScreen({back->GetWidth() - 20, back->GetHeight() - 20}));
    TuPanel* e = Panel("edge popup", claBlue);
    e->ShowAsPopup();
    EXPECT_EQ(e->GetLeft(), back->GetWidth() - 200 - 2);
    EXPECT_EQ(e->GetTop(), back->GetHeight() - 120 - 2);
    e->Free();

    // A floating panel's window goes to the mouse.
    TuPanel* f = Panel("floating popup", claBlue);
    f->SetFloatingWindow(true);
    SetUiCursorPos({400, 300});
    f->ShowAsPopup();
    TuPanelForm* w = WindowOf(f);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Form().Visible());
    EXPECT_EQ(w->Form().Left(), 405);
    EXPECT_EQ(w->Form().Top(), 305);
    d->Free();
    f->Free();
}

} // namespace
} // namespace tarvo
