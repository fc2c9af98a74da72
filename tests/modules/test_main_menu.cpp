// The main menu module: menu texts parsed into the application's menu bar and
// outlets, clicks driving trigger and check outlets, wires setting check
// marks, shortcut texts, and wires kept across a change of the description.
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/utility/pgMainMenu.h"
#include "modules/utility/pgUtility.h"
#include "modules/utility/uMainMenuBar.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class MainMenu : public ModulesTest {
  protected:
    void TearDown() override {
        ApplicationMainMenu().Clear();
        ModulesTest::TearDown();
    }
    TpgMain_Menu* Make(const std::string& Text) {
        auto* m = dynamic_cast<TpgMain_Menu*>(MakeNum(875));
        m->MenuText = Text;
        m->ParseMainMenu();
        return m;
    }
    // The captions of the bar as "A(B,C)" with the check and separator marks.
    static std::string Shape(const TuMenuItem& I) {
        std::string s;
        for (int32_t i = 0; i < I.Count(); ++i) {
            const TuMenuItem& c = I.Item(i);
            if (i) s += ",";
            s += c.Caption + (c.IsCheck ? "[x]" : "");
            if (c.Count()) s += "(" + Shape(c) + ")";
        }
        return s;
    }
    static std::string Outlets(TpgMain_Menu* M) {
        std::string s;
        for (TuSwitch* o : M->outlets)
            s += (s.empty() ? "" : ",") + o->GetCaption();
        return s;
    }
};

TEST_F(MainMenu, TableOfMenuTexts) {
    const struct {
        std::string Text, Shape, Outlets;
    } cases[] = {
        {"", "Empty", "Empty"},
        {"File,\" Open,SHORTCUT=Cmd+O\", -,\" Loop,CHECKBOX\"", "Empty,File(Open,-,Loop[x])",
         "Empty,File,Open,Loop"},
        {"A,\" B\",\"  C\",\" D\",E", "Empty,A(B(C),D),E", "Empty,A,B,C,D,E"},
        {"A,\"   Deep\"", "Empty,A(Deep)", "Empty,A,Deep"}, // no parent two levels up: under A
        {"\"Open,CHECKBOX,SHORTCUT=Cmd+O,IMAGE=open.png\"", "Empty,Open[x]", "Empty,Open"},
        {"\",IMAGE=x.png\",B", "Empty,B", "Empty,B"}, // an empty caption is skipped
    };
    for (const auto& c : cases) {
        TpgMain_Menu* m = Make(c.Text);
        EXPECT_EQ(Shape(ApplicationMainMenu()), c.Shape) << c.Text;
        EXPECT_EQ(Outlets(m), c.Outlets) << c.Text;
        delete m;
        EXPECT_EQ(ApplicationMainMenu().Count(), 0); // its entries go with it
    }
    Make("\"Open,CHECKBOX,SHORTCUT=Cmd+O,IMAGE=open.png\"");
    const TuMenuItem& open = ApplicationMainMenu().Item(1);
    EXPECT_EQ(open.ShortCut, scCtrl | 'O');
    EXPECT_EQ(open.ImageName, "open.png");
}

TEST_F(MainMenu, ShortcutTexts) {
    const struct {
        const char* Text;
        int32_t Code;
    } cases[] = {{"", 0},
                 {"cmd+shift+s", scCtrl | scShift | 'S'},
                 {"Cmd + O", scCtrl | 'O'},
                 {"Ctrl+Alt+Del", scCtrl | scAlt | 46},
                 {"Shift+Left", scShift | 37},
                 {"F5", 116},
                 {"Esc", 27},
                 {"Cmd+Nothing", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(MenuShortCutFromText(c.Text), c.Code) << c.Text;
}

TEST_F(MainMenu, ClicksDriveTheOutletsAndWiresSetTheCheckMarks) {
    TpgMain_Menu* m = Make("Go,\"Loop,CHECKBOX\"");
    TuMenuItem& go = ApplicationMainMenu().Item(1);
    TuMenuItem& loop = ApplicationMainMenu().Item(2);
    go.Click();
    m->Process();
    EXPECT_EQ(m->outlets[1]->EVT->GetValue(), 1); // one block
    m->Process();
    EXPECT_EQ(m->outlets[1]->EVT->GetValue(), 0);
    m->Process();
    EXPECT_EQ(m->outlets[1]->EVT->GetValue(), 0);
    loop.Click();
    EXPECT_TRUE(loop.Checked);
    m->Process();
    EXPECT_EQ(m->outlets[2]->EVT->GetValue(), 1);
    loop.Click();
    EXPECT_FALSE(loop.Checked);
    m->Process();
    EXPECT_EQ(m->outlets[2]->EVT->GetValue(), 0);
    // A wire sets the switch: its report reaches the module with the check id.
    m->outlets[2]->SetValue(1, false);
    m->CallBack(m, MsgControl, m->outlets[2]->CallBackID, 0);
    EXPECT_TRUE(loop.Checked);
    m->outlets[2]->SetValue(0, false);
    m->CallBack(m, MsgControl, m->outlets[2]->CallBackID, 0);
    EXPECT_FALSE(loop.Checked);
}

TEST_F(MainMenu, ASecondModuleTakesTheBarAndTheFirstNoLongerTouchesIt) {
    TpgMain_Menu* a = Make("\"A,CHECKBOX\"");
    TpgMain_Menu* b = Make("B");
    EXPECT_EQ(Shape(ApplicationMainMenu()), "Empty,B");
    a->outlets[1]->SetValue(1, false);
    a->CallBack(a, MsgControl, a->outlets[1]->CallBackID, 0); // its entry is gone: nothing happens
    delete a;
    EXPECT_EQ(Shape(ApplicationMainMenu()), "Empty,B"); // not the owner: the bar stays
    delete b;
    EXPECT_EQ(ApplicationMainMenu().Count(), 0);
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

class MainMenuInPatch : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        OpenPatch({RegisterOperatorModules, RegisterUtilityModules});
    }
    void TearDown() override {
        ClosePatch();
        ApplicationMainMenu().Clear();
        ModulesTest::TearDown();
    }
};

TEST_F(MainMenuInPatch, WiresFollowTheirOutletsCaptionAcrossAChangeOfTheText) {
    auto* menu = dynamic_cast<TpgMain_Menu*>(patch->AddModule(875, 0, 0, "", "", false, -1));
    ASSERT_NE(menu, nullptr);
    TuModule* op = patch->AddModule(38, 0, 0, "", "", false, -1);
    menu->MenuText = "A,B";
    menu->ParseMainMenu();
    ASSERT_EQ(menu->outlets.size(), 3u);
    ASSERT_TRUE(patch->addConnexion(0, 2, TTout, 1, 1, TTIn)); // "B"
    menu->MenuText = "B,C";                                    // "B" moves to outlet 1
    menu->ParseMainMenu();
    EXPECT_TRUE(patch->IsConnectedOutput(menu, 1));
    EXPECT_FALSE(patch->IsConnectedOutput(menu, 2));
    EXPECT_TRUE(patch->IsConnectedInput(op, 1));
    menu->MenuText = "C"; // no "B" any more: the wire goes
    menu->ParseMainMenu();
    EXPECT_FALSE(patch->IsConnectedInput(op, 1));
}

} // namespace
} // namespace tarvo::testing
