// The main window's menu bar shows the entries of the application's menu (a
// "Main Menu" module's): menus, submenus, separators, check entries; the
// window's panels start under it, and with no entries there is no bar.
#include <gtest/gtest.h>

#include "app/mainform/uMainMenuBarView.h"
#include "modules/utility/uMainMenuBar.h"
#include "platform/ui/uUiMenuBar.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo {
namespace {

class MainMenuBarView : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::EnsureApp();
        ApplicationMainMenu().Clear();
    }
    void TearDown() override { ApplicationMainMenu().Clear(); }
};

TEST_F(MainMenuBarView, TheEntriesShowAsMenusAndTheirClicksAreTheEntriesOwn) {
    TForm form;
    form.SetClientSize(600, 400);
    TuMainMenuBarView view(form);
    EXPECT_EQ(view.Bar(), nullptr) << "no entries, no bar";
    EXPECT_EQ(form.Root()->Padding().Top, 0);

    TuMenuItem& bar = ApplicationMainMenu();
    std::vector<std::string> clicked;
    const auto note = [&](TuMenuItem& m) { clicked.push_back(m.Caption); };
    bar.Add("Empty")->OnClick = note;
    TuMenuItem* file = bar.Add("File");
    TuMenuItem* open = file->Add("Open");
    open->ShortCut = scCtrl | 'O';
    open->OnClick = note;
    file->Add("-")->IsSeparator = true;
    TuMenuItem* loop = file->Add("Loop");
    loop->IsCheck = loop->AutoCheck = true;
    loop->OnClick = note;
    file->Add("More")->Add("Deep")->OnClick = note;
    view.Rebuild();

    ASSERT_NE(view.Bar(), nullptr);
    EXPECT_GT(view.Bar()->Height(), 0);
    EXPECT_EQ(form.Root()->Padding().Top, view.Bar()->Height()) << "the panels start under the bar";
    EXPECT_EQ(view.Bar()->ShortCutOf("File", "Open"), "Ctrl+O");
    EXPECT_TRUE(view.Bar()->Click("File", "Open"));
    EXPECT_TRUE(view.Bar()->Click("File", "Loop"));
    EXPECT_TRUE(loop->Checked) << "a check entry turns its mark over";
    EXPECT_TRUE(view.Bar()->Click("More", "Deep")) << "a submenu holds its entries";
    EXPECT_EQ(clicked, (std::vector<std::string>{"Open", "Loop", "Deep"}));

    // Rebuilt without entries: the bar goes and the panels take the room again.
    bar.Clear();
    view.Rebuild();
    EXPECT_EQ(view.Bar(), nullptr);
    EXPECT_EQ(form.Root()->Padding().Top, 0);
}

// The menu tells whoever shows it of a change; the view then shows the new
// entries at the next turn of the main loop.
TEST_F(MainMenuBarView, AChangeOfTheEntriesIsShownFromTheHook) {
    TForm form;
    TuMainMenuBarView view(form);
    ApplicationMainMenu().Add("Show");
    NotifyMainMenuChanged();
    ASSERT_TRUE(uitest::PumpUntil([&] { return view.Bar() != nullptr; }));
    ApplicationMainMenu().Clear();
    NotifyMainMenuChanged();
    ASSERT_TRUE(uitest::PumpUntil([&] { return view.Bar() == nullptr; }));
}

} // namespace
} // namespace tarvo
