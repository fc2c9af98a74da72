// The OSC translator on a table of addresses through one translator file:
// wildcards at either end, patterns without "*", the case-insensitive rule
// order, the modes, the ranges of the slots (numbered and not) and empty ranges;
// a missing file and a reload while a translation holds the old rules.
#include <filesystem>
#include <fstream>

#include "core/ini/uMemIniFile.h"
#include "modules/midi/uOscTranslator.h"
#include "tests/modules/MidiFileTestSupport.h"

namespace tarvo::testing {
namespace {

const char* TranslatorFile = R"([/track*/volume]
target=/ch*/fader
[/fader*]
target = /mixer/vol*
[/play]
target=/start
[/ab*]
target=/second
[/a*]
target=/first*
mode=IN
[/Zed]
target=/zed2
[/cc*]
target=/midi*
min-source=0
max-source=127
[/slots*]
target=/s*
min-source2=0
max-source2=10
[/out*]
target=/o*
mode=OUT 
[/flat*]
target=/zz*
min-source=5
max-source=5
min-target=2
max-target=3
)";

class OscTranslator : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(Dir / "t.osc-translator") << TranslatorFile;
        T.LoadTranslatorFile(Dir / "t.osc-translator");
        ASSERT_EQ(T.TranslatorRecSize(), 10);
    }
    std::string In(std::string a) {
        TTarvoOscMessage m;
        m.address = std::move(a);
        T.TranslateInMessage(m);
        return m.address;
    }
    std::string Out(std::string a, int32_t* rec = nullptr) {
        const int32_t r = T.TranslateOutMessageAndGetRecIndex(a);
        if (rec) *rec = r;
        return a;
    }
    TMidiTempDir Dir;
    TuOscTranslator T;
};

TEST_F(OscTranslator, RewritesAddressesByTheFirstMatchingRule) {
    struct Case {
        const char* address;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/track12/volume", "/ch12/fader", "/track12/volume"},
        {"/ch12/fader", "/ch12/fader", "/track12/volume"},
        {"/fader/", "/mixer/vol", "/fader/"}, // the middle's trailing "/" goes
        {"/mixer/vol3", "/mixer/vol3", "/fader3"},
        {"/playlist", "/startlist", "/playlist"},
        {"/abc", "/firstbc", "/abc"},        // "/a*" sorts before "/ab*"
        {"/second", "/second", "/ab"},       // "/a*" is incoming only
        {"/outlet", "/outlet", "/oututlet"}, // "OUT " with a blank: outgoing only
        {"/olet", "/olet", "/outlet"},
        {"/nothing", "/nothing", "/nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(In(c.address), c.in);
        EXPECT_EQ(Out(c.address), c.out);
    }
    int32_t rec = 0;
    Out("/nothing", &rec);
    EXPECT_EQ(rec, -1);
    Out("/firstx", &rec);
    EXPECT_EQ(rec, -1); // "/a*" does not take part outgoing
    // Sorted without regard to letter case.
    std::vector<std::string> names;
    for (const TuOscTranslatorRec& r : *T.Rules())
        names.push_back(r.sourcemsg);
    EXPECT_EQ(names, (std::vector<std::string>{"/a*", "/ab*", "/cc*", "/fader*", "/flat*", "/out*", "/play",
                                               "/slots*", "/track*/volume", "/Zed"}));
    // Cut to 255 characters.
    EXPECT_EQ(In("/track" + std::string(300, 'x') + "/volume").size(), 255u);
}

TEST_F(OscTranslator, RescalesNumericArgumentsBySlot) {
    TTarvoOscMessage m;
    m.address = "/cc/7";
    m.tags = "fsif";
    m.args = {{'f', {63.5f}, ""}, {'s', {}, "text"}, {'i', {127}, ""}, {'f', {0}, ""}};
    m.values = {63.5f, 127, 0};
    T.TranslateInMessage(m);
    EXPECT_EQ(m.address, "/midi/7");
    EXPECT_FLOAT_EQ(m.args[0].values[0], 0.5f);
    EXPECT_EQ(m.args[1].text, "text");
    EXPECT_FLOAT_EQ(m.args[2].values[0], 1.0f);
    EXPECT_EQ(m.values, (std::vector<float>{0.5f, 1, 0}));

    std::string a = "/midi/7";
    std::vector<float> v{0.5f, 1};
    T.TranslateOutMessage(a, v);
    EXPECT_EQ(a, "/cc/7");
    EXPECT_EQ(v, (std::vector<float>{63.5f, 127}));

    // Slot 1 keeps 0..1, slots 2 to 8 take 0..10 (slot 9 is slot 1 again).
    int32_t rec = -1;
    Out("/s", &rec);
    ASSERT_GE(rec, 0);
    for (int32_t slot : {0, 1, 7, 8}) {
        float x = 0.5f;
        T.ChangeScaleOut(x, rec, slot);
        EXPECT_FLOAT_EQ(x, slot % 8 == 0 ? 0.5f : 5.0f) << slot;
    }
    // An empty dividing range maps to the minimum.
    TTarvoOscMessage f;
    f.address = "/flat";
    f.args = {{'f', {5}, ""}};
    f.values = {5};
    T.TranslateInMessage(f);
    EXPECT_EQ(f.args[0].values[0], 2.0f);
    float x = 1;
    EXPECT_EQ(Out("/zz", &rec), "/flat");
    T.ChangeScaleOut(x, rec, 0);
    EXPECT_EQ(x, 5.0f);
    T.ChangeScaleOut(x, 99, 0); // unknown rule: nothing
}

TEST_F(OscTranslator, ReloadsPublishANewRuleSetAndAMissingFileLeavesNone) {
    const std::shared_ptr<const TuOscTranslatorRules> held = T.Rules();
    std::ofstream(Dir / "u.osc-translator") << "[/x*]\ntarget=/y*\n";
    T.LoadTranslatorFile(Dir / "u.osc-translator");
    EXPECT_EQ(T.TranslatorRecSize(), 1);
    EXPECT_EQ(held->size(), 10u); // what a running translation took stays whole
    EXPECT_EQ(In("/x1"), "/y1");
    T.LoadTranslatorFile(Dir / "missing.osc-translator");
    EXPECT_EQ(T.TranslatorRecSize(), 0);
    EXPECT_EQ(In("/x1"), "/x1");
    T.LoadTranslatorFile("\"\"");
    EXPECT_EQ(T.TranslatorRecSize(), 0);
}

// The translator files the bundle ships do what their comments say.
TEST(ShippedOscTranslators, TheTouchSurfaceAndTheLightConsoleFilesTranslateAsTheySay) {
    const std::filesystem::path folder = std::filesystem::path(TARVO_TEST_SOURCE_DIR) / "resources/Medias/OSC";
    TuOscTranslator in;
    in.LoadTranslatorFile(folder / "Touch Surface In.osc-translator");
    ASSERT_EQ(in.TranslatorRecSize(), 2);
    TTarvoOscMessage m;
    m.address = "/1/fader3";
    m.tags = "f";
    m.args = {{'f', {127}, ""}};
    m.values = {127};
    in.TranslateInMessage(m);
    EXPECT_EQ(m.address, "/faders/3");
    EXPECT_FLOAT_EQ(m.args[0].values[0], 1.0f);
    TTarvoOscMessage t;
    t.address = "/1/toggle2";
    in.TranslateInMessage(t);
    EXPECT_EQ(t.address, "/switches/2");

    TuOscTranslator out;
    out.LoadTranslatorFile(folder / "Light Console Out.osc-translator");
    ASSERT_EQ(out.TranslatorRecSize(), 1);
    std::string a = "/console/12/level";
    std::vector<float> v{0.5f};
    out.TranslateOutMessage(a, v);
    EXPECT_EQ(a, "/chan/12/level");
    EXPECT_FLOAT_EQ(v[0], 127.5f);
}

} // namespace
} // namespace tarvo::testing
