// Caption and look.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "core/ini/uTranslate.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Checks how a control stores its caption, colours, border and opacity, and where a change to them
// goes. Each test starts with a global translator that knows two keys, so a caption such as
// "#cmd_reset" resolves, and takes it away again afterwards. The tests then set a value through
// the control and look for it in three places: the control's own getters, a parent module that is
// told of caption changes, and the fake visual that exists once the control is shown.
class LookTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        auto t = std::make_unique<TuTranslator>();
        t->AddKey("cmd_reset", "Reset");
        // The characters "/n" in a translation stand for a line break: "#caption_two" is expected
        // to be stored as "first\nsecond".
        t->AddKey("caption_two", "first/nsecond");
        SetGlobalTranslator(std::move(t));
    }
    void TearDown() override {
        SetGlobalTranslator(nullptr);
        ControlTest::TearDown();
    }
};

TEST_F(LookTest, CaptionsAreTrimmedAndTranslationKeysTranslated) {
    TuRecControl c(nullptr);
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{" #cmd_reset ", "Reset"},
                 {"\t plain\n", "plain"},
                 {"#caption_two", "first\nsecond"},
                 {"#no_such_key", "#no_such_key"}};
    for (const auto& tc : cases) {
        c.SetCaption(tc.given);
        EXPECT_EQ(c.GetCaption(), tc.stored) << tc.given;
    }
    // The same caption again changes nothing but still asks for a layout.
    c.NeedCalcSizes = false;
    // Both flags are cleared first, so what is seen below comes from the repeated SetCaption and
    // not from the loop.
    c.NeedUpdate = 0;
    c.SetCaption(c.GetCaption());
    EXPECT_TRUE(c.NeedCalcSizes);
    EXPECT_FALSE(c.NeedUpdate.IsOn());
}

TEST_F(LookTest, ACaptionChangeReachesTheModule) {
    class TuModule : public TuRecControl {
      public:
        using TuRecControl::TuRecControl;
        void ModuleControlCaptionChanged(TuControlBase* C, const std::string& S) override {
            Seen.push_back(S);
            (void)C;
        }
        std::vector<std::string> Seen;
    };
    // Declared before c, so it is destroyed after c, which keeps a plain pointer to it.
    TuModule module(nullptr);
    TuRecControl c(nullptr);
    c.FModuleParent = &module;
    // The module is handed the translated text, "Reset", not the key.
    c.SetCaption("#cmd_reset");
    EXPECT_EQ(module.Seen, std::vector<std::string>{"Reset"});
    // Once c counts as the main settings panel, its caption changes are no longer passed on, so
    // the count stays at 1.
    ControlServices().IsMainSettingsPanel = [&](const TuControlBase* x) { return x == &c; };
    c.SetCaption("other");
    EXPECT_EQ(module.Seen.size(), 1u);
}

TEST_F(LookTest, CaptionOriginalFallsBackToTheCaption) {
    class TuNamed : public TuRecControl {
      public:
        using TuRecControl::TuRecControl;
        std::string GetCaption() const override { return "computed"; }
    };
    // With an empty caption the virtual GetCaption answers. The steps below add the stronger
    // sources one by one: FCaption wins over GetCaption, and FCaptionOriginal wins over both.
    TuNamed c(nullptr, 0, 0, 1, 1, "");
    EXPECT_EQ(c.GetCaptionOriginal(), "computed");
    c.FCaption = "shown";
    EXPECT_EQ(c.GetCaptionOriginal(), "shown");
    c.FCaptionOriginal = "known as";
    EXPECT_EQ(c.GetCaptionOriginal(), "known as");
}

TEST_F(LookTest, LookIsKeptInTheModelAndPassedToTheVisual) {
    UseVisuals();
    TuRecControl c(nullptr);
    c.SetBorderWidth(3);
    c.SetRoundSize(4);
    c.SetBackColor(0xFF112233);
    // The width is stored doubled: 3 becomes 6.
    EXPECT_FLOAT_EQ(c.BorderWidthx2, 6);
    c.SetVisible(true);
    // A visual created later starts from defaults; the setters reach the live one.
    c.SetRoundSize(0);
    EXPECT_FLOAT_EQ(FakeOf(c)->Radius, 0);
    c.SetBorderColor(0xFF445566);
    c.SetOpacity(0.5f);
    EXPECT_EQ(FakeOf(c)->Stroke, 0xFF445566u);
    EXPECT_FLOAT_EQ(FakeOf(c)->Opacity, 0.5f);
    EXPECT_FLOAT_EQ(c.GetOpacity(), 0.5f);
    EXPECT_EQ(c.GetBackColor(), 0xFF112233u);
}

TEST_F(LookTest, QuickColorSetsThePaletteBackAndKeepsTheColourGiven) {
    // The palette is shared by the whole program, so the entry is put back at the end. The EXPECT
    // checks do not leave the test on failure, so the restoring line is still reached.
    const TAlphaColor savedClg2 = Palette(clg2);
    PaletteColors[clg2] = 0xFF202020;
    TuRecControl parent(nullptr);
    auto* c = new TuRecControl(&parent);
    c->SetQuickColor(0xFF336699);
    EXPECT_EQ(c->GetBackColor(), 0xFF202020u);
    EXPECT_EQ(c->globalColor, 0xFF336699u);
    // The highlight is derived from the colour given, although the back colour came from the
    // palette.
    EXPECT_EQ(c->HilitedColor, AdjustColorLightSat(0xFF336699, 1.3f, 1, 0));
    EXPECT_EQ(c->GetQuickColor(), c->GetBackColor());
    parent.SetBackColor(0xFF101010);
    c->SetGlobalColor(0xFF336699, 2);
    // Here the back colour is built from the parent's 0xFF101010 and the level 2, no longer from
    // the palette entry.
    EXPECT_EQ(c->GetBackColor(), AddRecursiveColorIncrement(0xFF101010, 2));
    PaletteColors[clg2] = savedClg2;
}

} // namespace
