// The text panel, image panel, ruler and separator modules: their panels,
// the text's lines and outlet, colours and overlay, the picture's file name,
// pool setting and export, the separator's line and colours.
#include <filesystem>
#include <fstream>
#include <thread>

#include "controls/base/uControlServices.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "engine/commands/uInternalVars.h"
#include "modules/widgets/papgDrawRuler.h"
#include "modules/widgets/pgImage.h"
#include "modules/widgets/pgPanelSeparator.h"
#include "modules/widgets/pgPanelText.h"
#include "tests/modules/widgets/WidgetModuleSupport.h"

namespace tarvo::testing {
namespace {

class PanelModules : public WidgetModulesTest {
  protected:
    static std::vector<std::string> Lines(TuPanel* P) {
        return P->FCommentStringList ? *P->FCommentStringList : std::vector<std::string>{};
    }
};

TEST_F(PanelModules, TheTextPanelShowsOneLinePerItemAndGivesThemAsOneString) {
    auto* m = Widget<TpgPanel_Text>(79);
    TuPanelText* p = m->TextPanel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m->Num, 79);
    EXPECT_EQ(m->GetCaption(), "Text");
    EXPECT_EQ(p->Parent(), Panel);
    EXPECT_FLOAT_EQ(p->GetWidth(), 160);
    EXPECT_FLOAT_EQ(p->GetHeight(), 34);
    EXPECT_FALSE(p->GetShowHeader());
    EXPECT_EQ(p->GetCommentText(), "Text");
    EXPECT_EQ(m->stringOut->EVT->GetText(), "Text");
    EXPECT_FALSE(m->SavedInPreset);

    WireText(m, "comma text", "first,\"second, with a comma\",third");
    Drain(qtMain);
    EXPECT_EQ(Lines(p), (std::vector<std::string>{"first", "second, with a comma", "third"}));
    EXPECT_EQ(m->stringOut->EVT->GetText(), "first\nsecond, with a comma\nthird");

    SetStringVar("title", "Act two");
    WireText(m, "comma text", "%title");
    Drain(qtMain);
    EXPECT_EQ(Lines(p), (std::vector<std::string>{"Act two"}));

    WireText(m, "comma text", "");
    Drain(qtMain);
    EXPECT_TRUE(Lines(p).empty());
    EXPECT_EQ(m->stringOut->EVT->GetText(), "");
}

TEST_F(PanelModules, TheTextPanelsColoursOverlayAndSavedText) {
    auto* m = Widget<TpgPanel_Text>(79);
    TuPanelText* p = m->TextPanel();
    TEVT c(nullptr, 1);
    c.SetColorValue(0xFFFFCC00);
    In(m, "font color")->SetEVTValue(&c);
    c.SetColorValue(0xFF204060);
    In(m, "color")->SetEVTValue(&c);
    EXPECT_EQ(p->CommentTextFontColor, 0xFFFFCC00u);
    EXPECT_EQ(p->GetBackColor(), 0xFF204060u); // not darkened: only the quick colour is
    p->SetQuickColor(0xFF204060);
    EXPECT_NE(p->GetBackColor(), 0xFF204060u);

    EXPECT_TRUE(p->TakesMouse());
    Wire(m, "overlay", {1});
    Drain(qtMain);
    EXPECT_TRUE(m->TransparentBackground);
    EXPECT_EQ(m->IsOnTop, 1);
    EXPECT_FALSE(p->TakesMouse());
    Wire(m, "overlay", {0});
    Drain(qtMain);
    EXPECT_FALSE(m->TransparentBackground);
    EXPECT_EQ(m->IsOnTop, 0);
    EXPECT_TRUE(p->TakesMouse());

    // The shown text is saved; "comma text" follows it on loading.
    p->SetCaption("one,two");
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadString("M", "TXT", ""), "one,two");
    auto* n = Widget<TpgPanel_Text>(79);
    n->LoadData(ini, "M");
    EXPECT_EQ(Lines(n->TextPanel()), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(n->commaText->EVT->GetText(), "one,two");
    EXPECT_EQ(n->stringOut->EVT->GetText(), "one\ntwo");
}

class ImagePanelModule : public PanelModules {
  protected:
    void SetUp() override {
        PanelModules::SetUp();
        // The locate dialog stands for the user's answer: it must not come from the data flow.
        ControlServices().LocateFile = [this](std::string&, TuComponent*) { ++Asked; };
    }
    void TearDown() override {
        ControlServices().LocateFile = {};
        PanelModules::TearDown();
    }
    std::string Picture(const std::string& AName) {
        const std::string f = Docs.Root + "/" + AName;
        std::ofstream(f) << "picture";
        return f;
    }
    TTempDocuments Docs{"image-panel"};
    int Asked = 0;
};

TEST_F(ImagePanelModule, TheFileNameBecomesThePanelsPictureAndIsExportedOnce) {
    auto* m = Widget<TpgPanel_Image>(174);
    TuImagePanel* p = m->ImagePanel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m->GetCaption(), "Panel-Image");
    EXPECT_EQ(m->Num, 174);
    EXPECT_FLOAT_EQ(p->GetHeight(), 77);
    EXPECT_TRUE(m->TabFader(m->findFaderIndexByCaption("bitmap in")).VisibleByDefault);
    EXPECT_EQ(p->GetUserBackGroundBitmapName1(), "");

    const std::string pic = Picture("logo.png");
    WireText(m, "file name", pic);
    Drain(qtMain);
    EXPECT_EQ(p->GetUserBackGroundBitmapName1(), pic);
    EXPECT_TRUE(p->DoNotStoreBackGroundBitmapInPool);
    // From a patch thread the picture waits for the main thread.
    std::thread patchThread([&] { Wire(m, "store image in patch", {1}); });
    patchThread.join();
    EXPECT_TRUE(p->DoNotStoreBackGroundBitmapInPool);
    Drain(qtMain);
    EXPECT_FALSE(p->DoNotStoreBackGroundBitmapInPool);

    // A missing file from the data flow is traced, never asked for.
    WireText(m, "file name", Docs.Root + "/gone.png");
    Drain(qtMain);
    EXPECT_EQ(p->GetUserBackGroundBitmapName1(), "");
    EXPECT_EQ(Asked, 0);
    // Loading a document may ask.
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    m->LoadData(ini, "M");
    EXPECT_EQ(Asked, 1);

    WireText(m, "file name", pic);
    Drain(qtMain);
    const std::string out = Docs.Root + "/export";
    m->ExportMedia(out);
    const std::string copy = out + "/Medias/Images/logo.png";
    ASSERT_TRUE(std::filesystem::exists(copy));
    std::ofstream(copy) << "changed";
    m->ExportMedia(out); // the copy is there: nothing is copied again
    std::ifstream in(copy);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "changed");
}

TEST(SeparatorLine, SegmentsByAlignmentAndCaption) {
    struct TCase {
        float Gap;
        int32_t H, V;
        std::vector<TSeparatorSegment> Want;
    };
    // A panel of 160 x 14 with a border of 1 and a caption size factor of 0.75.
    const TCase cases[] = {
        {0, 0, 0, {{1, 159, 7}}},                // no caption: border to border at mid height
        {40, 0, 0, {{1, 60, 7}, {100, 159, 7}}}, // a centred gap of the caption's width + 4
        {40, 1, 0, {{41, 159, 7}}},              // left: starts after the caption
        {40, 2, 0, {{1, 119, 7}}},               // right: ends before it
        {0, 0, 1, {{1, 159, 1 + 0.666666f * 0.75f * 14}}},
        {0, 0, 2, {{1, 159, 14 - 1 - 0.66666f * 0.75f * 14}}},
    };
    for (const TCase& c : cases) {
        const auto got = SeparatorLine(160, 14, 1, c.Gap, c.H, c.V, 0.75f);
        ASSERT_EQ(got.size(), c.Want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].X1, c.Want[i].X1);
            EXPECT_FLOAT_EQ(got[i].X2, c.Want[i].X2);
            EXPECT_FLOAT_EQ(got[i].Y, c.Want[i].Y);
        }
    }
}

TEST_F(PanelModules, SeparatorAndRulerPanels) {
    auto* s = Widget<TuModuleWithCtrl>(705);
    auto* p = dynamic_cast<TuSeparatorPanel*>(s->GetPanCtrl());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s->GetCaption(), "Panel-Separator");
    EXPECT_EQ(p->GetCaption(), "separator");
    EXPECT_FLOAT_EQ(p->GetWidth(), 160);
    EXPECT_FLOAT_EQ(p->GetHeight(), 14);
    EXPECT_TRUE(p->TransparentBackground);
    WireText(s, "caption", "mixer");
    Drain(qtMain);
    EXPECT_EQ(p->GetCaption(), "mixer");
    // Pure red becomes a light cyan.
    p->SetQuickColor(0xFFFF0000);
    float h, sat, l;
    ColorToHSL(p->LineColor, h, sat, l);
    EXPECT_NEAR(h, 0.5f, 0.01f);
    EXPECT_GE(l, 0.7f - 1e-3f);
    EXPECT_EQ(p->GetCaptionFontColor(), p->LineColor);
    p->ComplementaryColor = 0;
    p->SetQuickColor(0xFFFF0000);
    EXPECT_EQ(p->LineColor, 0xFFFF0000u);

    auto* r = Widget<TuModuleWithCtrl>(748);
    auto* ruler = dynamic_cast<TuRulerPanel*>(r->GetPanCtrl());
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(r->GetCaption(), "Ruler");
    EXPECT_TRUE(ruler->isvertical);
    EXPECT_FLOAT_EQ(ruler->GetWidth(), 30);
    EXPECT_FLOAT_EQ(ruler->GetHeight(), 130);
    EXPECT_EQ(ruler->Parent(), Panel);
}

} // namespace
} // namespace tarvo::testing
