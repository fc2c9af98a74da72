// The light rig: fixture parameters and their value tokens, definitions
// (grammar, hostile files), the DMX byte packing, fixtures, groups, and the
// light master of a headless workspace sending to an Art-Net listener on
// loopback.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>

#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/light/uFixtureDefinition.h"
#include "modules/light/uLightMaster.h"
#include "platform/net/uUdpServer.h"
#include "tests/core/TraceCapture.h"
#include "tests/modules/LightTestSupport.h"

namespace tarvo {
namespace {

using testing::TLightPolicyScope;
using testing::TLightSocket;

// The example definition: dimmer 1, pan 2-3, colour 4, shutter 5, r 6.
const std::vector<std::string> ExampleLines = {"// moving head",
                                               "Dimmer",
                                               "d,0,255",
                                               "Pan",
                                               "Pan Fine",
                                               "Colour",
                                               "v,0,9,Open",
                                               "s,10,19,Red",
                                               "; shutter has a limited range",
                                               "Shutter",
                                               "b,0,31",
                                               "R"};
// A definition's lines as the comma text they travel in.
std::string Def(const std::vector<std::string>& ALines) {
    return JoinCommaText(ALines, true);
}
std::string Example() {
    return Def(ExampleLines);
}

struct TWanted {
    std::string caption;
    int32_t channel;
    TFixtureParamType type;
};

std::vector<TWanted> Layout(const TuFixture& F) {
    std::vector<TWanted> r;
    for (const TuFixtureParameter* p : F.Params())
        r.push_back({p->Caption, p->Channel, p->ParamType});
    return r;
}

bool operator==(const TWanted& a, const TWanted& b) {
    return a.caption == b.caption && a.channel == b.channel && a.type == b.type;
}
void PrintTo(const TWanted& w, std::ostream* os) {
    *os << w.caption << "@" << w.channel << "/" << int(w.type);
}

// A light master on a plot of its own with no engine behind it: light is
// "active" because a test engine exists whose sockets stay closed.
class LightRig : public testing::TraceCapture {
  protected:
    TLightPolicyScope Scope;
    std::unique_ptr<TuArtNetDMXManager> E;
    std::unique_ptr<TuMasterLightPanel> M;
    void SetUp() override {
        TraceCapture::SetUp();
        LightPolicy.ArtNetActive = 0;
        LightPolicy.SACNActive = 0;
        LightPolicy.LightDMXActive = -1; // light on, no device
        LightPolicy.LightnbPlots = 20;
        LightPolicy.LightDMXTraceOut = 0;
        KioskPolicy.ModeNoLight = 0;
        E = std::make_unique<TuArtNetDMXManager>();
        M = std::make_unique<TuMasterLightPanel>(0, E.get());
    }
    void TearDown() override {
        M.reset();
        E.reset();
        TraceCapture::TearDown();
    }
    bool Traced(const std::string& AText) {
        for (const auto& l : Errors())
            if (l.find(AText) != std::string::npos) return true;
        for (const auto& l : PanelLines())
            if (l.find(AText) != std::string::npos) return true;
        return false;
    }
    TuPlot& P(int i = 0) { return M->Plot(i); }
    // One block: marks cleared, then the fixtures write and frames queue.
    void Block() {
        M->ProcessInitial();
        M->ProcessFinal();
    }
    uint8_t Slot(int32_t AChannel, int APlot = 0) {
        return P(APlot).ArtNetPacket.Payload[size_t(AChannel - 1)];
    }
};

// ---- definitions --------------------------------------------------------------------------

TEST_F(LightRig, DefinitionsGiveTheirParametersChannelsAndKinds) {
    struct TCase {
        const char* name;
        std::vector<std::string> lines;
        int32_t ramp;
        std::vector<TWanted> wanted;
        int32_t packet;
    } cases[] = {
        {"example",
         ExampleLines,
         1,
         {{"dimmer", 1, spt8bits},
          {"pan 16bits", 2, spt16hilo},
          {"colour", 4, spt8bits},
          {"shutter", 5, spt8bits},
          {"r", 6, spt8bits}},
         6},
        // In the copies "pan fine1" does not contain "pan1": two 8-bit channels.
        {"example, ramp 2",
         ExampleLines,
         2,
         {{"dimmer1", 1, spt8bits},
          {"pan1", 2, spt8bits},
          {"pan fine1", 3, spt8bits},
          {"colour1", 4, spt8bits},
          {"shutter1", 5, spt8bits},
          {"r1", 6, spt8bits},
          {"dimmer2", 7, spt8bits},
          {"pan2", 8, spt8bits},
          {"pan fine2", 9, spt8bits},
          {"colour2", 10, spt8bits},
          {"shutter2", 11, spt8bits},
          {"r2", 12, spt8bits}},
         12},
        // "red, yellow" holds "d,": a value line with bad fields, traced and skipped.
        {"red, yellow (traced)",
         {"Tilt", "TiltF", "\"red, yellow\"", "Zoom", "zoom low"},
         1,
         {{"tilt 16bits", 1, spt16hilo}, {"zoom 16bits", 3, spt16hilo}},
         4},
        {"value line first, blanks and comments",
         {"d,0,255", "   ", "//x", ";y", "  Strobe  "},
         1,
         {{"strobe", 1, spt8bits}},
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TuFixture* f = P().CreateFixtureFromCommaText(JoinCommaText(c.lines, true), c.ramp);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Layout(*f), c.wanted);
        EXPECT_EQ(f->CalcPacketSize(), c.packet);
        P().RemoveFixture(f);
    }
}

TEST_F(LightRig, ValueLinesSetMastersRangesSymbolsAndSubParameters) {
    TuFixture* f = P().CreateFixtureFromCommaText(Example() + ",\"V,0,9\"", 1);
    ASSERT_NE(f, nullptr);
    const auto& ps = f->Params();
    EXPECT_TRUE(ps[0]->Master);
    EXPECT_FLOAT_EQ(ps[0]->maxValue, 1.f);
    EXPECT_FALSE(ps[1]->Master);
    EXPECT_FLOAT_EQ(ps[3]->maxValue, 31.f / 255.f); // shutter b,0,31
    ASSERT_TRUE(ps[2]->SymbolList);
    ASSERT_EQ(ps[2]->SubParameters->size(), 2u);
    EXPECT_EQ((*ps[2]->SymbolList)[1].symbol, "colour - red");
    EXPECT_EQ((*ps[2]->SubParameters)[0].typ, stv);
    EXPECT_EQ((*ps[2]->SubParameters)[1].typ, sts);
    EXPECT_TRUE(f->HasSubParameters);
    // Upper-case "V,0,9" after r (no label): r's range becomes 0..9/255.
    EXPECT_FLOAT_EQ(ps[4]->maxValue, 9.f / 255.f);
    ASSERT_EQ(f->R.size(), 1u);
    EXPECT_EQ(f->R[0]->ShortCaption, "r");
    // A switch sends the middle of its range, a slider its position in it.
    (*ps[2]->SubParameters)[1].valueLongBool = true;
    ps[2]->SetSubParameterValue(1);
    ps[2]->ProcessTokens();
    EXPECT_FLOAT_EQ(ps[2]->Value(), 14.5f / 255.f);
    EXPECT_FALSE((*ps[2]->SubParameters)[0].valueLongBool);
}

TEST_F(LightRig, AnEditedMappingReachesTheBytesAtTheNextBlock) {
    TuFixture* f = P().CreateFixtureFromCommaText(Example(), 1);
    ASSERT_NE(f, nullptr);
    TuFixtureParameter& shutter = *f->Params()[3]; // channel 5, b,0,31
    const struct {
        float rangeMin, rangeMax;
        bool inverse;
        float value;
        int byte;
    } cases[] = {
        {0, 1, false, 1, 31},
        {0, 0.25f, false, 1, 8},
        {0.5f, 1, true, 0.2f, 28},
        {0.6f, 0.2f, false, 1, 19}, // reversed: always the low end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        // As the fixture's settings apply it.
        shutter.rangeMin = c.rangeMin;
        shutter.rangeMax = c.rangeMax;
        shutter.Inverse = c.inverse;
        f->needSendDMX = true;
        shutter.SetValue(c.value);
        Block();
        EXPECT_EQ(Slot(5), c.byte);
        EXPECT_EQ(Slot(5), RoundHalfEven(shutter.MappSingleValueDMX(c.value) * 255.f) & 0xFF);
    }
}

TEST(FixtureValueLine, FieldsKeepTheirLowEightBitsAndBadOnesAreRefused) {
    struct {
        const char* line;
        bool ok;
        int32_t low, high;
        const char* label;
    } cases[] = {
        {"d,0,255", true, 0, 255, ""},
        {"v,256,-1,a,b", true, 0, 255, "a,b"},
        {"s, 10 ,19,red", true, 10, 19, "red"},
        {"d,5", false, 0, 0, ""},
        {"red, yellow (traced)", false, 0, 0, ""},
        {"b,x,3", false, 0, 0, ""},
        {"b,1,99999999999999999999", false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TFixtureValueLine v;
        ASSERT_EQ(ParseFixtureValueLine(c.line, v), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(v.low, c.low);
        EXPECT_EQ(v.high, c.high);
        EXPECT_EQ(v.label, c.label);
    }
}

class FixtureFiles : public LightRig {
  protected:
    std::filesystem::path Dir;
    void SetUp() override {
        LightRig::SetUp();
        Dir = std::filesystem::temp_directory_path() / ("tarvo-fixtures-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(Dir);
        LightRig::TearDown();
    }
    std::string Write(const std::string& AName, const std::string& ABytes) {
        const std::string f = (Dir / AName).string();
        std::ofstream(f, std::ios::binary) << ABytes;
        return f;
    }
};

TEST_F(FixtureFiles, DamagedAndHostileFilesAreRefusedOrReadAsDecided) {
    std::string many;
    for (int i = 0; i < 4097; ++i)
        many += "ch" + std::to_string(i) + "\n";
    struct {
        const char* name;
        std::string bytes;
        bool loads;
        size_t params;
    } cases[] = {
        {"crlf.dmx", "// par\r\nDimmer\r\nd,0,255\r\nRed\r\nGreen\r\nBlue\r\n", true, 4},
        {"truncated.dmx", "Dimmer\nd,0,25", true, 1},
        {"latin1.dmx", "Gr\xFCn\nRouge", true, 2},
        {"binary.dmx", std::string("Dim\0mer\n", 8), false, 0},
        {"huge.dmx", std::string(FixtureDefinitionMaxBytes + 1, 'a'), false, 0},
        {"many.dmx", many, false, 0},
        {"empty.dmx", "", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = P().FixturesList().size();
        TuFixture* f = P().CreateFixtureFromFile(Write(c.name, c.bytes), 10, 20);
        ASSERT_EQ(f != nullptr, c.loads);
        EXPECT_EQ(P().FixturesList().size(), before + (c.loads ? 1 : 0));
        if (f) {
            EXPECT_EQ(f->Params().size(), c.params);
        }
    }
    // Captions: the file name's first four characters and a number.
    TuFixture* latin = M->GetFixtureByCaption("lati1");
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->Model, "latin1");
    EXPECT_EQ(latin->Params()[0]->Caption, "gr\xC3\xBCn");
    EXPECT_TRUE(M->GetFixtureByCaption("crlf1")->HasRGBParams);
    EXPECT_EQ(P().CreateFixtureFromFile((Dir / "missing.dmx").string(), 0, 0), nullptr);
    EXPECT_TRUE(Traced("binary data"));
    EXPECT_TRUE(Traced("over 1 MiB"));
    EXPECT_TRUE(Traced("more than 4096 parameters"));
}

// The fixture library the bundle ships: each file reads without a traced error
// into the channels its kind of fixture has.
TEST_F(FixtureFiles, TheShippedGenericFixturesReadIntoTheirChannels) {
    struct {
        const char* file;
        int32_t channels;
        bool rgb;
        size_t masters;
    } cases[] = {
        {"Dimmer.dmx", 1, false, 1},         {"RGB Par 3ch.dmx", 3, true, 0},
        {"RGB Par 5ch.dmx", 5, true, 1},     {"RGBW Par.dmx", 4, true, 0},
        {"RGBWA UV Par.dmx", 8, true, 1},    {"Strobe.dmx", 2, false, 1},
        {"LED Bar 8 Pixels.dmx", 24, true, 0}, {"Moving Head.dmx", 10, false, 1},
    };
    const std::filesystem::path lib =
        std::filesystem::path(TARVO_TEST_SOURCE_DIR) / "resources/Medias/Fixtures/Generic";
    size_t shipped = 0;
    for (const auto& e : std::filesystem::directory_iterator(lib))
        shipped += e.path().extension() == ".dmx";
    // Each comes with the bundle's picture of its model.
    const std::string savedPath = TarvoSettings.ApplicationPath;
    TarvoSettings.ApplicationPath = TARVO_TEST_BUNDLE;
    EXPECT_EQ(shipped, std::size(cases)) << "a shipped fixture without a case here";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const size_t errors = Errors().size();
        TuFixture* f = P().CreateFixtureFromFile((lib / c.file).string(), 0, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Errors().size(), errors);
        EXPECT_EQ(f->CalcPacketSize(), c.channels);
        EXPECT_EQ(f->HasRGBParams, c.rgb);
        size_t masters = 0;
        for (TuFixtureParameter* p : f->Params())
            masters += p->Master ? 1 : 0;
        EXPECT_EQ(masters, c.masters);
        EXPECT_EQ(f->Picture, std::string(TARVO_TEST_BUNDLE) + "/Contents/Resources/Images/Fixtures/" +
                                  std::filesystem::path(c.file).stem().string() + ".png");
        EXPECT_TRUE(std::filesystem::is_regular_file(f->Picture));
        P().RemoveFixture(f);
    }
    TarvoSettings.ApplicationPath = savedPath;
    // A picture beside the file takes the place of the bundle's.
    const std::filesystem::path own = Dir / "Strobe.dmx";
    std::filesystem::copy_file(lib / "Strobe.dmx", own);
    std::ofstream(Dir / "Strobe.png") << "png";
    TuFixture* f = P().CreateFixtureFromFile(own.string(), 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Picture, (Dir / "Strobe.png").string());
    P().RemoveFixture(f);
}

TEST_F(FixtureFiles, RampCountsBeyondTheLimitsAreRefusedAndTheListKept) {
    TuFixture* f = P().CreateFixtureFromCommaText("a,b,c,d,e,f,g,h", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->doApplyRampCount(513)); // 8 x 513 is over 4096 too
    EXPECT_FALSE(f->doApplyRampCount(0));
    EXPECT_EQ(f->Params().size(), 8u);
    // The kept parameters still write their bytes (AddressSanitizer sees any freed state).
    f->Params()[7]->SetValue(1);
    Block();
    EXPECT_EQ(Slot(8), 255);
    EXPECT_TRUE(f->doApplyRampCount(512));
    EXPECT_EQ(f->Params().size(), 4096u);
    EXPECT_EQ(P().CreateFixtureFromCommaText("a,b,c,d,e,f,g,h,i", 512), nullptr);
}

TEST(FixtureStateArena, RunsFollowOneAnotherAndABlockGoesWithItsLastRun) {
    TFixtureStateArena a;
    EXPECT_FALSE(a.Take(0));
    a.GiveBack({});
    const TFixtureParamState first = a.Take(10);
    const TFixtureParamState second = a.Take(20);
    EXPECT_EQ(second, first + 10);
    const TFixtureParamState big =
        a.Take(TFixtureStateArena::BlockStates); // no room left: a block of its own
    EXPECT_EQ(a.Blocks(), 2u);
    a.GiveBack(first);
    EXPECT_EQ(a.Blocks(), 2u); // the second run still lives there
    a.GiveBack(second);
    EXPECT_EQ(a.Blocks(), 1u);
    a.GiveBack(big);
    EXPECT_EQ(a.Blocks(), 1u); // the newest block stays, filled again from its start
    EXPECT_EQ(a.Take(5), big);
}

TEST_F(LightRig, FixturesShareTheirPlotsStatesAndRebuildsAndRemovalsGiveThemBack) {
    TuFixture* f1 = P().CreateFixtureFromCommaText("a,b", 1);
    TuFixture* f2 = P().CreateFixtureFromCommaText("c,d", 1);
    ASSERT_TRUE(f1 && f2);
    EXPECT_EQ(f2->Params()[0]->State(), f1->Params()[1]->State() + 1);
    // A thousand rebuilds hold no more than two blocks.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(f2->doApplyRampCount(1 + i % 4));
    EXPECT_LE(P().StateArena()->Blocks(), 2u);
    // A token left queued and a level written stay with the freed fixtures:
    // the next one starts with nothing queued and writes its first byte.
    f1->Params()[0]->SetValue(0.8f);
    Block();
    f1->Params()[0]->SetValue(1);
    P().ClearAll();
    TuFixture* f3 = P().CreateFixtureFromCommaText("e,f", 1);
    ASSERT_NE(f3, nullptr);
    EXPECT_EQ(f3->Params()[0]->QueuedTokens(), 0u);
    EXPECT_EQ(f3->Params()[0]->Value(), 0.f);
    f3->Params()[0]->SetValue(0.2f);
    f3->Params()[1]->SetValue(0);
    Block();
    EXPECT_EQ(Slot(1), 51);
    EXPECT_EQ(Slot(2), 0);
}

TEST_F(FixtureFiles, TheDescriptionKeepsTheLinesThatDefineNothing) {
    const std::string f = Write("desc.dmx", "// Spot 575\nDimmer\n; red, green, blue\nd,0,255\n");
    EXPECT_EQ(GetDMXFileDescription(f), " // Spot 575, Dimmer,");
}

// ---- tokens -------------------------------------------------------------------------------

TEST(FixtureParameter, TokensFoldTheHighestWriterOfTheBlock) {
    struct TTok {
        int32_t state;
        float next, target, vca;
    };
    struct {
        const char* name;
        bool master;
        float start;
        std::vector<TTok> tokens;
        float master_factor;
        float value, vcaFinal;
    } cases[] = {
        {"next clamped", false, 0, {{0, 1.7f, 1.7f, 1}}, 1, 1, 1},
        {"master factor", true, 0, {{0, 0.8f, 0.8f, 1}}, 2, 1.6f, 1},
        {"two writers rise to N", false, 0.4f, {{0, 0.2f, 1, 0.5f}, {0, 0.6f, 0.5f, 0.7f}}, 1, 0.6f, 0.7f},
        {"two writers fall to N", false, 0.9f, {{0, 0.2f, 0.3f, 1}, {0, 0.6f, 0.5f, 1}}, 1, 0.6f, 1},
        {"two writers at T stay", false, 0.5f, {{0, 0.2f, 0.5f, 1}, {0, 0.9f, 0.1f, 1}}, 1, 0.5f, 1},
        {"fade-out only lowers", false, 0.3f, {{2, 0.7f, 0, 0.4f}}, 1, 0.3f, 0.4f},
        {"rising step", false, 0.3f, {{1, 0.5f, 0.8f, 1}}, 1, 0.5f, 1},
        {"falling step never rises", false, 0.3f, {{1, 0.5f, 0.2f, 1}}, 1, 0.3f, 1},
        // Other fade states keep the value, however large (256 + 0 and 256 + 2 too).
        {"unknown fade state", false, 0.3f, {{3, 0.5f, 0.5f, 0.6f}}, 1, 0.3f, 0.6f},
        {"unknown fade state 256", false, 0.3f, {{256, 0.5f, 0.5f, 1}}, 1, 0.3f, 1},
        {"unknown fade state 258", false, 0.3f, {{258, 0.1f, 0, 1}}, 1, 0.3f, 1},
        {"negative fade state", false, 0.3f, {{-1, 0.5f, 0.5f, 1}}, 1, 0.3f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TuFixtureParameter p;
        p.Master = c.master;
        p.SetValueDirect(c.start);
        for (const TTok& t : c.tokens)
            p.SetSingleValue(t.state, t.next, t.target, t.vca, c.master_factor);
        EXPECT_TRUE(p.ProcessTokens());
        EXPECT_FLOAT_EQ(p.Value(), c.value);
        EXPECT_FLOAT_EQ(p.VCAFinalvalue, c.vcaFinal);
        EXPECT_FALSE(p.HasTokens());
    }
}

TEST(FixtureParameter, AFullQueueDropsAndCountsAndTheNextFoldStillWorks) {
    TuFixtureParameter p;
    for (size_t i = 0; i < FixtureTokensMax; ++i)
        p.SetValue(0.1f);
    const uint64_t dropped = TuFixtureParameter::DroppedTokens();
    p.SetValue(0.9f);
    EXPECT_EQ(p.QueuedTokens(), FixtureTokensMax);
    EXPECT_EQ(TuFixtureParameter::DroppedTokens(), dropped + 1);
    p.ProcessTokens();
    EXPECT_FLOAT_EQ(p.Value(), 0.1f);
    p.SetValue(0.9f);
    p.ProcessTokens();
    EXPECT_FLOAT_EQ(p.Value(), 0.9f);
    // Maxima: 0 under two tokens, negatives never win.
    EXPECT_EQ(p.MaxTokensNext(), 0.f);
    p.SetSingleValue(0, 0, -0.5f, -1, 1);
    p.SetSingleValue(0, 0, -0.2f, -2, 1);
    EXPECT_EQ(p.MaxTokensTarget(), 0.f);
    EXPECT_EQ(p.MaxTokensVCAParent(), 0.f);
    const float ev[3] = {0.25f, 0.9f, 0.9f};
    p.ProcessTokens();
    p.SetEVTValue(ev, 3);
    EXPECT_EQ(p.QueuedTokens(), 1u);
}

// Four writers on threads of their own, started together, each setting
// 20000 values of at most 0.495 through AParam(w).
std::vector<std::thread> StartWriters(const std::function<TuFixtureParameter&(int)>& AParam) {
    auto go = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([go, AParam, w] {
            while (!*go)
                std::this_thread::yield();
            for (int i = 0; i < 20000; ++i)
                AParam(w).SetValue(float((i * 7 + w) % 100) / 200.f);
        });
    *go = true;
    return writers;
}

TEST(FixtureParameter, WritersOnOtherThreadsNeverLoseTheHighestValueOfABlock) {
    TuFixtureParameter p;
    std::vector<std::thread> writers = StartWriters([&](int) -> TuFixtureParameter& { return p; });
    for (int b = 0; b < 2000; ++b) {
        p.ProcessTokens();
        EXPECT_LE(p.QueuedTokens(), FixtureTokensMax);
    }
    for (auto& t : writers)
        t.join();
    p.ProcessTokens();
    EXPECT_LE(p.Value(), 0.495f + 1e-6f);
    p.SetValue(0.2f);
    p.SetValue(0.9f); // the highest writer of the block wins
    p.SetValue(0.4f);
    p.ProcessTokens();
    EXPECT_FLOAT_EQ(p.Value(), 0.9f);
    EXPECT_FALSE(p.HasTokens());
}

TEST(FixtureParameter, MappingAndDisplayText) {
    TuFixtureParameter p;
    p.Inverse = true;
    EXPECT_FLOAT_EQ(p.MappSingleValueDMX(0.25f), 0.75f);
    p.Inverse = false;
    p.rangeMin = 0.5f;
    p.rangeMax = 0.2f; // reversed: always rangeMin
    EXPECT_FLOAT_EQ(p.MappSingleValueDMX(0.9f), 0.5f);
    p.rangeMin = 0;
    p.rangeMax = 1;
    EXPECT_EQ(p.GetDeferedSymbol(0.5f), " (128)");
    p.SymbolList = std::make_unique<std::vector<TSymbolToken>>();
    p.SymbolList->push_back({0, "gobo - open"});
    p.SymbolList->push_back({0.2f, "gobo - star"});
    EXPECT_EQ(p.GetDeferedSymbol(0.1f), "gobo - open (26)");
    EXPECT_EQ(p.GetDeferedSymbol(0.5f), "gobo - star (128)");
}

// ---- bytes --------------------------------------------------------------------------------

TEST(DMXSlots, WritesMergeWithinABlockAndReplaceInTheNext) {
    struct TW {
        TFixtureParamType type;
        float level;
        int32_t slot;
    };
    struct {
        const char* name;
        std::vector<TW> block1, block2;
        std::vector<std::pair<int32_t, uint8_t>> wanted; // slot, byte after the last block
    } cases[] = {
        {"8 bits full and half", {{spt8bits, 1, 0}, {spt8bits, 0.5f, 1}}, {}, {{0, 255}, {1, 128}}},
        {"highest of a block", {{spt8bits, 0.8f, 4}, {spt8bits, 0.2f, 4}}, {}, {{4, 204}}},
        {"lowest first", {{spt8bits, 0.2f, 4}, {spt8bits, 0.8f, 4}}, {}, {{4, 204}}},
        {"next block replaces", {{spt8bits, 0.8f, 4}}, {{spt8bits, 0.2f, 4}}, {{4, 51}}},
        {"unwritten slot keeps", {{spt8bits, 0.8f, 4}}, {{spt8bits, 0.2f, 5}}, {{4, 204}, {5, 51}}},
        {"16 bits full", {{spt16hilo, 1, 9}}, {}, {{9, 255}, {10, 255}}},
        {"16 bits half rounds to even", {{spt16hilo, 0.5f, 9}}, {}, {{9, 128}, {10, 0}}},
        {"low byte first", {{spt16lohi, 0.5f, 9}}, {}, {{9, 0}, {10, 128}}},
        // Two words on one pair: the larger word, not a position nobody sent.
        {"words 0x01FF, 0x0200",
         {{spt16hilo, 0x01FF / 65535.f, 20}, {spt16hilo, 0x0200 / 65535.f, 20}},
         {},
         {{20, 0x02}, {21, 0x00}}},
        {"words 0x0200, 0x01FF",
         {{spt16hilo, 0x0200 / 65535.f, 20}, {spt16hilo, 0x01FF / 65535.f, 20}},
         {},
         {{20, 0x02}, {21, 0x00}}},
        {"lohi words",
         {{spt16lohi, 0x01FF / 65535.f, 20}, {spt16lohi, 0x0200 / 65535.f, 20}},
         {},
         {{20, 0x00}, {21, 0x02}}},
        {"orders differ: per byte",
         {{spt16hilo, 0x01FF / 65535.f, 20}, {spt16lohi, 0x0200 / 65535.f, 20}},
         {},
         {{20, 0x01}, {21, 0xFF}}},
        {"8 bits on a pair: per byte",
         {{spt16hilo, 0x01FF / 65535.f, 20}, {spt8bits, 2 / 255.f, 20}, {spt16hilo, 0x0200 / 65535.f, 20}},
         {},
         {{20, 0x02}, {21, 0xFF}}},
        {"last slot writes one byte", {{spt16hilo, 1, 511}}, {}, {{511, 255}}},
        {"outside the frame", {{spt8bits, 1, -1}, {spt8bits, 1, 512}}, {}, {{0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDMXByteArray frame{}, marks{};
        for (const TW& w : c.block1)
            WriteDMXSlot(frame, marks, w.type, w.level, w.slot);
        marks.fill(0);
        for (const TW& w : c.block2)
            WriteDMXSlot(frame, marks, w.type, w.level, w.slot);
        for (auto [s, b] : c.wanted)
            EXPECT_EQ(int(frame[size_t(s)]), int(b)) << "slot " << s;
    }
}

TEST(DMXSlots, LevelsRoundHalfToEvenAndOutOfRangeOnesGiveTheLowestWhole) {
    constexpr int32_t low = std::numeric_limits<int32_t>::min();
    const struct {
        float x;
        int32_t whole;
    } cases[] = {
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {-0.5f, 0},
        {-1.5f, -2},
        {127.5f, 128},
        {254.5f, 254},
        {255.49f, 255},
        {4194304.5f, 4194304},
        {4194305.5f, 4194306},
        {8388609.f, 8388609},
        {3e9f, low},
        {-3e9f, low},
        {std::numeric_limits<float>::quiet_NaN(), low},
        {std::numeric_limits<float>::infinity(), low},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.x), c.whole) << c.x;
}

TEST_F(LightRig, TheTraceSaysOnlyRealChanges) {
    LightPolicy.LightDMXTraceOut = -1;
    TDMXByteArray frame{}, marks{};
    WriteDMXSlot(frame, marks, spt8bits, 1, 0);
    WriteDMXSlot(frame, marks, spt8bits, 1, 0);
    WriteDMXSlot(frame, marks, spt16hilo, 0.5f, 4);
    LightPolicy.LightDMXTraceOut = 0;
    std::vector<std::string> dmx;
    for (const std::string& l : PanelLines())
        if (l.rfind("DMX ch:", 0) == 0) dmx.push_back(l);
    EXPECT_EQ(dmx, (std::vector<std::string>{"DMX ch:1 = 255 (100%)", "DMX ch:5,6 = 128 (50%) , 0 (0%)"}));
}

// ---- fixtures -----------------------------------------------------------------------------

TEST_F(LightRig, FixturesWriteMastersScaledAndMergeWithOtherFixtures) {
    TuFixture* a = P().CreateFixtureFromCommaText(Def({"Dimmer", "d,0,255"}), 1);
    TuFixture* b = P().CreateFixtureFromCommaText("Level", 1);
    ASSERT_TRUE(a && b);
    P().MasterDimmer = 0.5f;
    a->Params()[0]->SetValue(0.5f);
    Block();
    EXPECT_EQ(Slot(1), 64); // 0.5 x 0.5 x 255 = 63.75
    // Two fixtures on channel 5: 100 against 60 leaves 100, then 60 alone.
    b->Params()[0]->Channel = 5;
    a->Params()[0]->Channel = 5;
    P().MasterDimmer = 1;
    a->Params()[0]->SetValue(100 / 255.f);
    b->Params()[0]->SetValue(60 / 255.f);
    Block();
    EXPECT_EQ(Slot(5), 100);
    b->Params()[0]->SetValue(60 / 255.f);
    Block();
    EXPECT_EQ(Slot(5), 60);
    // The plot master changing rewrites the masters.
    P().MasterDimmer = 0.2f;
    M->MainMasterChanged();
    Block();
    EXPECT_EQ(Slot(5), 20);
}

// A long fixture of every kind of parameter side by side (masters, inverse,
// ranges, moved halfway, a slot written twice, channels out of order or
// outside the frame, parameters left without a token or given two), fed by
// single writers and by whole-fixture writes: each block's bytes, values and
// VCAs are those of the parameters written one after another, and a level
// that changed is reported; its
// states begin where those of the fixture before it end, at the first of a
// group of eight or inside one.
TEST_F(LightRig, ALongFixtureWritesWhatEachParameterWouldOnItsOwn) {
    constexpr size_t N = 20;
    int plotIndex = 0;
    for (const size_t lead : {0, 3, 4, 6}) {
        SCOPED_TRACE("after a fixture of " + std::to_string(lead));
        TuPlot& plot = P(plotIndex++);
        if (lead > 0) {
            std::vector<std::string> before;
            for (size_t i = 0; i < lead; ++i)
                before.push_back("q" + std::to_string(i));
            ASSERT_NE(plot.CreateFixtureFromCommaText(Def(before), 1), nullptr);
        }
        std::vector<std::string> names;
        for (size_t i = 0; i < N; ++i)
            names.push_back("p" + std::to_string(i));
        TuFixture* f = plot.CreateFixtureFromCommaText(Def(names), 1);
        ASSERT_NE(f, nullptr);
        const std::vector<TuFixtureParameter*>& ps = f->Params();
        ASSERT_EQ(ps.size(), N);
        for (size_t i : {1, 6, 9, 13, 17})
            ps[i]->Master = true;
        for (size_t i : {2, 9, 14})
            ps[i]->Inverse = true;
        ps[3]->rangeMin = 0.2f;
        ps[3]->rangeMax = 0.6f;
        ps[10]->minValue = 0.1f;
        ps[10]->maxValue = 0.5f;
        ps[5]->Channel = 30;
        ps[12]->Channel = ps[11]->Channel;
        ps[18]->Channel = 0;
        ps[19]->Channel = 600;
        f->needSendDMX = true;
        f->VCACoeff = 0.9f;
        plot.MasterDimmer = 0.7f;

        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0, 1);
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(), -0.25f, 1.5f, 0.5f, 127.5f / 255.f, 0, 1};
        const auto Pick = [&] { return rng() % 3 == 0 ? odd[rng() % std::size(odd)] : unit(rng); };
        TDMXByteArray frame = plot.ArtNetPacket.Payload;
        std::vector<float> old(N, -1), value(N, 0);
        for (int block = 0; block < 300; ++block) {
            if (block == 150) {
                // The ranges move to the last four: the first sixteen, with their
                // masters and inverse ones, are written as they come.
                ps[3]->rangeMin = 0;
                ps[3]->rangeMax = 1;
                ps[10]->minValue = 0;
                ps[10]->maxValue = 1;
                ps[16]->rangeMin = 0.3f;
                ps[16]->rangeMax = 0.9f;
                ps[19]->minValue = 0.2f;
                f->needSendDMX = true;
            }
            // The tokens and what each one leaves the parameter with.
            std::vector<bool> queued(N, false);
            std::vector<float> vcaFinal(N, 1);
            if (block % 3 == 2) {
                float in[N];
                const float fade = unit(rng);
                for (float& v : in)
                    v = Pick();
                // Often one parameter has a token already: its group of four or
                // eight is queued one by one, and the higher writer wins.
                const size_t early = rng() % 2 ? rng() % N : N;
                const float w = unit(rng), wvca = 0.5f + unit(rng) / 2;
                if (early < N) ps[early]->SetSingleValue(0, w, w, wvca, 1);
                std::lock_guard<TTokensLock> g(f->TokensLock());
                f->QueueValuesHeld(in, N, fade);
                for (size_t i = 0; i < N; ++i) {
                    const float v = in[i] * (ps[i]->Master ? fade : 1.f);
                    value[i] = std::clamp(std::isnan(v) ? 0.f : v, 0.f, 1.f);
                    vcaFinal[i] = f->VCACoeff;
                    if (i == early) {
                        value[i] = std::max(value[i], w);
                        vcaFinal[i] = std::max(vcaFinal[i], wvca);
                    }
                    queued[i] = true;
                }
            } else {
                for (size_t i = 0; i < N; ++i) {
                    if (block > 0 && rng() % 8 == 0) continue;
                    // Often the VCA of the last block, so some of eight keep theirs.
                    const float v = Pick(), vca = rng() % 2 ? 1.f : 0.5f + unit(rng) / 2;
                    ps[i]->SetSingleValue(0, v, v, vca, 1);
                    value[i] = std::clamp(std::isnan(v) ? 0.f : v, 0.f, 1.f);
                    vcaFinal[i] = vca;
                    if (block > 0 && rng() % 10 == 0) { // a second writer: the higher one wins
                        const float w = unit(rng), wvca = 0.5f + unit(rng) / 2;
                        ps[i]->SetSingleValue(0, w, w, wvca, 1);
                        value[i] = std::max(value[i], w);
                        vcaFinal[i] = std::max(vca, wvca);
                    }
                    queued[i] = true;
                }
            }
            // The same block one parameter after another.
            TDMXByteArray marks{};
            bool changed = false;
            for (size_t i = 0; i < N; ++i) {
                if (!queued[i]) continue;
                float v = value[i];
                if (ps[i]->Master) v = std::min(1.f, v * plot.MasterDimmer * f->VCACoeff * vcaFinal[i]);
                const float level = ps[i]->MappSingleValueDMX(v);
                changed |= level != old[i];
                old[i] = level;
                const int32_t slot = ps[i]->Channel - 1;
                if (slot < 0 || slot >= int32_t(DMXSlots)) continue;
                const auto b = uint8_t(RoundHalfEven(level * 255.f) & 0xFF);
                frame[size_t(slot)] = marks[size_t(slot)] ? std::max(frame[size_t(slot)], b) : b;
                marks[size_t(slot)] = smByte;
            }
            M->ProcessInitial();
            // A changed level is always reported; eight parameters written
            // at once report a change whatever their levels (the hand-over
            // keeps an unchanged frame out).
            const bool reported = f->ProcessFinal();
            if (changed) {
                ASSERT_TRUE(reported) << "block " << block;
            }
            ASSERT_EQ(plot.ArtNetPacket.Payload, frame) << "block " << block;
            for (size_t i = 0; i < N; ++i) {
                ASSERT_FALSE(ps[i]->HasTokens());
                if (queued[i]) {
                    ASSERT_EQ(ps[i]->Value(), value[i]) << "block " << block << " parameter " << i;
                    ASSERT_EQ(ps[i]->VCAFinalvalue, vcaFinal[i]) << "block " << block << " parameter " << i;
                }
            }
        }
    }
}

// A whole-fixture write (eight and four lanes at a time) leaves each
// parameter the very token a single writer of the same value would, bit for
// bit: zeros of both signs, NaN, infinities, out-of-range and tiny values,
// on masters and others.
TEST_F(LightRig, AWholeFixtureWriteQueuesTheTokensOfSingleWritersBitForBit) {
    constexpr size_t N = 16;
    std::vector<std::string> names;
    for (size_t i = 0; i < N; ++i)
        names.push_back("p" + std::to_string(i));
    TuPlot& plot = P(0);
    TuFixture* whole = plot.CreateFixtureFromCommaText(Def(names), 1);
    TuFixture* single = plot.CreateFixtureFromCommaText(Def(names), 1);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(single, nullptr);
    for (TuFixture* f : {whole, single}) {
        f->VCACoeff = 0.8f;
        for (size_t i : {1, 4, 7, 8, 14})
            f->Params()[i]->Master = true;
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float in[N] = {-0.f, 0.f,  -0.f,   nan,   -nan, inf,    -inf, 1.5f,
                         -0.25f, 1.f, 0.5f, 1e-40f, -1e-40f, 0.999f, -0.f, 2.f};
    // The fixture's VCA as well: a zero after a zero of the other sign.
    for (const auto& [fade, vca] : {std::pair{0.6f, 0.8f}, {0.f, 0.f}, {-0.f, -0.f}}) {
        SCOPED_TRACE("fade " + std::to_string(fade) + " VCA " + std::to_string(vca));
        whole->VCACoeff = single->VCACoeff = vca;
        // A fade folded before leaves its fade state and VCA in two lanes of
        // the first eight: the write's tokens replace them.
        for (size_t i : {3, 5})
            whole->Params()[i]->SetSingleValue(1, 0.2f, 0.4f, 0.3f, 1);
        M->ProcessInitial();
        whole->ProcessFinal();
        {
            std::lock_guard<TTokensLock> g(whole->TokensLock());
            whole->QueueValuesHeld(in, N, fade);
        }
        for (size_t i = 0; i < N; ++i) {
            const float v = in[i] * (single->Params()[i]->Master ? fade : 1.f);
            single->Params()[i]->SetSingleValue(0, v, v, single->VCACoeff, 1);
        }
        for (size_t i = 0; i < N; ++i) {
            const TFixtureParamState a = whole->Params()[i]->State(), b = single->Params()[i]->State();
            const auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
            EXPECT_EQ(a.TokenCount(), 1u) << "parameter " << i;
            EXPECT_EQ(b.TokenCount(), 1u) << "parameter " << i;
            EXPECT_EQ(bits(a.Group().Next[a.Lane()]), bits(b.Group().Next[b.Lane()])) << "parameter " << i;
            EXPECT_EQ(bits(a.Block->Target[a.Index]), bits(b.Block->Target[b.Index])) << "parameter " << i;
            EXPECT_EQ(bits(a.Group().VCAParent[a.Lane()]), bits(b.Group().VCAParent[b.Lane()]))
                << "parameter " << i;
            EXPECT_EQ(a.Group().FadeState[a.Lane()], b.Group().FadeState[b.Lane()]) << "parameter " << i;
        }
        M->ProcessInitial();
        whole->ProcessFinal();
        single->ProcessFinal();
    }
}

// A fixture's parameters share one token lock: writers of different
// parameters on other threads meet the block's fold of the whole fixture.
TEST_F(LightRig, WritersOfAFixturesParametersOnOtherThreadsMeetItsBlock) {
    TuFixture* f = P().CreateFixtureFromCommaText("A,B,C,D", 1);
    ASSERT_NE(f, nullptr);
    for (TuFixtureParameter* q : f->Params())
        EXPECT_EQ(&q->TokensLock(), &f->TokensLock());
    std::vector<std::thread> writers =
        StartWriters([f](int w) -> TuFixtureParameter& { return *f->Params()[size_t(w)]; });
    for (int b = 0; b < 2000; ++b)
        Block();
    for (auto& t : writers)
        t.join();
    Block(); // what the writers left
    for (int c = 1; c <= 4; ++c)
        EXPECT_LE(Slot(c), 127) << "at most 0.495";
    for (TuFixtureParameter* q : f->Params())
        q->SetValue(0.2f);
    f->Params()[2]->SetValue(0.8f); // the highest writer of the block wins
    Block();
    EXPECT_EQ(Slot(1), 51);
    EXPECT_EQ(Slot(3), 204);
    for (TuFixtureParameter* q : f->Params())
        EXPECT_FALSE(q->HasTokens());
}

// The block passes over a fixture with nothing queued without taking its
// lock: a token queued from another thread while blocks run, by a single
// parameter or by a whole-fixture write, still reaches a later block. The
// writer waits for each value to be folded before it queues the next, on
// the same fixture every other time, so its tokens meet the block's fold.
TEST_F(LightRig, TokensQueuedWhileBlocksRunAreNeverLost) {
    constexpr int Fixtures = 8, Writes = 4000;
    std::vector<TuFixture*> fs;
    for (int i = 0; i < Fixtures; ++i) {
        fs.push_back(P().CreateFixtureFromCommaText("A,B,C,D", 1));
        ASSERT_NE(fs.back(), nullptr);
    }
    Block();
    std::atomic<bool> done{false};
    int lost = -1; // the first write never folded
    std::array<uint8_t, Fixtures * 4> expected{};
    std::thread writer([&] {
        for (int k = 0; k < Writes && lost < 0; ++k) {
            TuFixture* f = fs[size_t((k / 2) % Fixtures)];
            const auto level = uint8_t(1 + k % 250);
            const float v = float(level) / 255.f;
            TuFixtureParameter* watched = f->Params()[size_t(k % 4)];
            if (k % 3 == 0) {
                const float all[4] = {v, v, v, v};
                std::lock_guard<TTokensLock> g(f->TokensLock());
                f->QueueValuesHeld(all, 4, 1);
                for (TuFixtureParameter* q : f->Params())
                    expected[size_t(q->Channel - 1)] = level;
            } else {
                watched->SetValue(v);
                expected[size_t(watched->Channel - 1)] = level;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (watched->Value() != v)
                if (std::chrono::steady_clock::now() > until) {
                    lost = k;
                    break;
                } else {
                    std::this_thread::yield();
                }
        }
        done = true;
    });
    while (!done)
        Block();
    writer.join();
    ASSERT_EQ(lost, -1) << "write " << lost << " never reached a block";
    Block();
    for (int c = 1; c <= Fixtures * 4; ++c)
        EXPECT_EQ(Slot(c), expected[size_t(c - 1)]) << "channel " << c;
    for (TuFixture* f : fs)
        for (TuFixtureParameter* q : f->Params())
            EXPECT_FALSE(q->HasTokens());
}

// The plot's block folds its queues inside a gate instead of taking their
// locks: a writer still holding a lock when the block starts is waited for
// and its values go out in that block; a writer arriving while the gate is
// closed queues nothing until it opens, then reaches the next block.
TEST_F(LightRig, TheBlockWaitsForWritersInsideAndKeepsLateOnesOut) {
    TuFixture* f = P().CreateFixtureFromCommaText("A,B,C,D", 1);
    ASSERT_NE(f, nullptr);
    Block();
    std::thread block;
    {
        std::lock_guard<TTokensLock> g(f->TokensLock());
        block = std::thread([this] { Block(); });
        // Time for the block to reach the fixture and wait for the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const float v[1] = {0.4f};
        f->QueueValuesHeld(v, 1, 1);
    }
    block.join();
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(Slot(c), 102) << "channel " << c;

    TuFixtureParameter& q = *f->Params()[1];
    std::thread writer;
    {
        const TTokensGate::TFold fold(P().HeadPool()->Gate());
        writer = std::thread([&q] { q.SetValue(0.6f); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(q.State().TokenCount(), 0) << "queued while the gate was closed";
        EXPECT_FALSE(f->TokensLock().MayHoldTokens());
    }
    writer.join();
    EXPECT_TRUE(q.HasTokens());
    Block();
    EXPECT_EQ(Slot(2), 153);
    EXPECT_EQ(Slot(1), 102);
}

TEST_F(LightRig, PacketSizeRenumberingCaptionAndMasterLevels) {
    TuFixture* f = P().CreateFixtureFromCommaText("A,B", 1);
    auto& ps = f->Params();
    ps[0]->ParamType = spt16hilo;
    ps[0]->Channel = 1;
    ps[1]->Channel = 3;
    EXPECT_EQ(f->CalcPacketSize(), 3);
    ps[0]->ParamType = spt8bits;
    ps[1]->ParamType = spt16hilo;
    ps[0]->Channel = 3;
    ps[1]->Channel = 1;
    EXPECT_EQ(f->CalcPacketSize(), 3);
    ps[1]->AdditionalChannels[2] = 20;
    EXPECT_EQ(f->CalcPacketSize(), 21);
    f->CountAdditionalChannels();
    EXPECT_EQ(ps[1]->NumOfAdditionalChannels, 1);
    ps[0]->ParamType = spt16hilo;
    ps[0]->Channel = 7;
    f->IncrementChannelsFromFirst();
    EXPECT_EQ(ps[1]->Channel, 9);

    TuFixture* par =
        P().CreateFixtureFromCommaText(Def({"Dimmer", "d,0,255", "Zoom", "Strobe", "d,0,255"}), 1);
    par->SetCaption("par");
    par->Params()[0]->Channel = 17;
    par->Params()[0]->SetValueDirect(0.5f);
    EXPECT_EQ(par->GetCaption(), "par\nCH17  50%");
    par->Params()[0]->SetValueDirect(0.3f);
    par->Params()[2]->SetValueDirect(0.8f);
    par->VCACoeff = 2;
    EXPECT_FLOAT_EQ(par->GetMasterFromAllValues(), 1.f);

    TuFixture* ramp = P().CreateFixtureFromCommaText(Def({"Dimmer", "d,0,255", "Red", "Green"}), 4);
    ASSERT_EQ(ramp->Params().size(), 12u);
    ramp->Params()[6]->SetValueDirect(0.7f); // first master of the third cell
    EXPECT_FLOAT_EQ(ramp->GetMasterValueForRamp(3), 0.7f);
}

TEST_F(LightRig, TheValueEntryPointsQueueOnTheRightParameters) {
    TuFixture* one = P().CreateFixtureFromCommaText("Focus", 1);
    one->Params()[0]->SetValueDirect(0.5f);
    one->AddValueToMasterParameters(0.25f); // a lone parameter reacts, master or not
    one->Params()[0]->ProcessTokens();
    EXPECT_FLOAT_EQ(one->Params()[0]->Value(), 0.75f);
    EXPECT_FLOAT_EQ(one->GetMasterFromAllValues(), 0.75f);

    TuFixture* f = P().CreateFixtureFromCommaText(Def({"Dim", "d,0,255", "Pan"}), 1);
    f->Params()[0]->SetValueDirect(0.9f);
    f->AddValueToMasterParameters(0.5f); // clamped to 1; pan is no master
    EXPECT_FALSE(f->Params()[1]->HasTokens());
    f->Params()[0]->ProcessTokens();
    EXPECT_FLOAT_EQ(f->Params()[0]->Value(), 1.f);
    // 0xAA00 + i: state 2 heads for 0 and only lowers; an index without a parameter does nothing.
    f->Params()[1]->SetValueDirect(0.6f);
    f->SetFastSettingValue(0xAA01, 2, 0.8f, 0.5f);
    f->SetFastSettingValue(0xAA05, 0, 1, 1);
    f->SetFastSettingValue(0xAF00, 0, 1, 1);
    f->Params()[1]->ProcessTokens();
    EXPECT_FLOAT_EQ(f->Params()[1]->Value(), 0.4f);
    f->ResetAllParams();
    for (TuFixtureParameter* p : f->Params()) {
        p->ProcessTokens();
        EXPECT_EQ(p->Value(), 0.f);
    }
}

TEST_F(LightRig, ARampRebuildKeepsTheFirstChannelAndNoGroupKeepsFreedParameters) {
    P().CreateFixtureFromCommaText("X", 1);
    TuFixture* f = P().CreateFixtureFromCommaText("A,B,C,D", 1);
    f->Params()[0]->Channel = 5;
    TuFixtureGroup* g = P().CreateGroup();
    g->AddFixture(f);
    g->SetCompactMode(false);
    ASSERT_TRUE(f->doApplyRampCount(3));
    ASSERT_EQ(f->Params().size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(f->Params()[i]->Channel, int32_t(5 + i));
    // The group lists the new parameters (AddressSanitizer sees any freed one).
    ASSERT_EQ(g->Params().size(), 12u);
    g->SetGroupParameterValue(11, 0, 1, 1);
    Block();
    EXPECT_EQ(Slot(16), 255);
    // Removing the member empties the group's list before the member goes.
    P().RemoveFixture(f);
    EXPECT_TRUE(g->Params().empty());
    g->SetGroupParameterValue(0, 0, 1, 1);
    Block();
}

TEST_F(LightRig, AMovedFirstChannelRenumbersAndClearsTheOldChannels) {
    TuFixture* f = P().CreateFixtureFromCommaText("A,B,C", 1);
    for (TuFixtureParameter* p : f->Params())
        p->SetValue(1);
    Block();
    ASSERT_EQ(Slot(1), 255);
    f->Params()[0]->Channel = 10;
    f->ChannelsChanged(true);
    EXPECT_EQ(f->Params()[2]->Channel, 12);
    Block();
    EXPECT_EQ(Slot(1), 0);
    EXPECT_EQ(Slot(3), 0);
    EXPECT_EQ(Slot(10), 255);
    EXPECT_EQ(Slot(12), 255);
}

TEST_F(LightRig, SavedFixturesAndGroupsComeBackWithTheirValuesAndMembers) {
    TuFixture* f = P().CreateFixtureFromCommaText(Example(), 1);
    f->SetCaption("spot");
    f->Params()[1]->SetValueDirect(0.25f);
    f->Params()[3]->Channel = 40;
    TuFixtureGroup* g = P().CreateGroup();
    g->AddFixture(f);
    g->SetCompactMode(false);
    TuMemIniFile ini("");
    f->SaveData(ini, "F0");
    g->SaveData(ini, "F1");

    TuPlot& q = P(1);
    TuFixture* f2 = q.CreateFixtureFromCommaText(Example(), 1);
    f2->LoadData(ini, "F0");
    TuFixtureGroup* g2 = q.CreateGroup();
    g2->LoadData(ini, "F1");
    EXPECT_EQ(f2->Caption(), "spot");
    EXPECT_FLOAT_EQ(f2->Params()[1]->Value(), 0.25f);
    EXPECT_EQ(f2->Params()[3]->Channel, 40);
    EXPECT_EQ(f2->Params()[2]->Channel, 4); // no key saved beyond the list: definition's
    ASSERT_EQ(g2->Members().size(), 1u);
    EXPECT_EQ(g2->Members()[0], f2);
    EXPECT_FALSE(g2->CompactMode());
}

// ---- files and history -------------------------------------------------------------------

std::string ReadAll(const std::string& AFile) {
    std::ifstream f(AFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class PlotFiles : public FixtureFiles {
  protected:
    std::string SavedTemp;
    void SetUp() override {
        FixtureFiles::SetUp();
        SavedTemp = TarvoSettings.TempPath;
        TarvoSettings.TempPath = Dir.string();
    }
    void TearDown() override {
        TarvoSettings.TempPath = SavedTemp;
        FixtureFiles::TearDown();
    }
    // A group listed before two fixtures, one a ramp of 2.
    void Fill(TuPlot& AP) {
        TuFixtureGroup* g = AP.CreateGroup();
        g->SetCaption("all");
        TuFixture* a = AP.CreateFixtureFromCommaText(Example(), 2);
        a->SetCaption("spot");
        a->Params()[3]->SetValueDirect(0.5f);
        TuFixture* b = AP.CreateFixtureFromCommaText(Def({"Dim", "d,0,255", "x,y"}), 1);
        b->SetCaption("par");
        g->AddFixture(a);
        g->AddFixture(b);
        auto s = *AP.NetworkSettings();
        s.AlwaysSend = true;
        s.ArtNetIPAddressOverrideCommaText = "3=10.0.0.3";
        AP.SetNetworkSettings(s);
        AP.UniverseNum = 9;
    }
    static std::vector<std::string> Captions(const TuPlot& AP) {
        std::vector<std::string> r;
        for (TuFixture* f : AP.FixturesList())
            r.push_back(f->Caption() + ":" + std::to_string(f->Params().size()));
        return r;
    }
};

TEST_F(PlotFiles, PlotAndPlotSetFilesSaveLoadAndSaveAgainByteForByte) {
    Fill(P(0));
    Fill(P(13));
    const std::string one = (Dir / "a.plot").string(), two = (Dir / "b.plot").string();
    ASSERT_TRUE(P(0).SaveName(one));
    const std::string text = ReadAll(one);
    for (const char* sec : {"[PLOT]", "[PLOTS0]", "[PLOTS1]", "[PLOTSV0]"})
        EXPECT_NE(text.find(sec), std::string::npos) << sec;
    EXPECT_EQ(text.find("[PLOTS2]"), std::string::npos);
    ASSERT_TRUE(P(1).OpenName(one, true));
    // Fixtures first, then the group, which finds its members again.
    EXPECT_EQ(Captions(P(1)), (std::vector<std::string>{"spot:12", "par:2", "all:12"}));
    auto* g = static_cast<TuFixtureGroup*>(P(1).FixturesList()[2]);
    ASSERT_EQ(g->Members().size(), 2u);
    EXPECT_EQ(g->Members()[0], P(1).FixturesList()[0]);
    EXPECT_FLOAT_EQ(P(1).FixturesList()[0]->Params()[3]->Value(), 0.5f);
    EXPECT_TRUE(P(1).NetworkSettings()->AlwaysSend);
    EXPECT_EQ(P(1).NetworkSettings()->GetUniverseIP(3), "10.0.0.3");
    ASSERT_TRUE(P(1).SaveName(two));
    EXPECT_EQ(ReadAll(two), text);

    const std::string set1 = (Dir / "a.plotsset").string(), set2 = (Dir / "b.plotsset").string();
    ASSERT_TRUE(M->SaveName(set1));
    const std::string sets = ReadAll(set1);
    for (const char* sec : {"[PF]", "[PFPLOT0]", "[PFPLOT19]", "[PFPLOT13S1]", "[PFPLOT13SV0]"})
        EXPECT_NE(sets.find(sec), std::string::npos) << sec;
    TuMasterLightPanel other(1, E.get());
    LightPolicy.LightnbPlots = 2; // plots beyond the count load too
    ASSERT_TRUE(other.OpenName(set1));
    EXPECT_EQ(Captions(other.Plot(13)), (std::vector<std::string>{"spot:12", "par:2", "all:12"}));
    ASSERT_TRUE(other.SaveName(set2));
    EXPECT_EQ(ReadAll(set2), sets);
    // A refused confirmation leaves the plots as they were.
    other.ConfirmClear = [] { return false; };
    other.Plot(0).ClearAll();
    EXPECT_FALSE(other.OpenName(set1));
    EXPECT_TRUE(other.Plot(0).IsEmpty());
    EXPECT_FALSE(other.OpenName((Dir / "none.plotsset").string()));
}

TEST_F(PlotFiles, ADamagedPlotFileLoadsWhatItCanAndHugeCountsDoNotHang) {
    const std::string f = Write("d.plot", "[PLOT]\nNBOBJECTS=3\nNBVIRTUALS=2000000000\n[PLOTS0]\n"
                                          "COMMATEXTFILE=A,B\n[PLOTS2]\nCOMMATEXTFILE=C\nRAMPCOUNT=100000\n"
                                          "[PLOTS1]\nCAPTION=nothing\n");
    ASSERT_TRUE(P().OpenName(f, true));
    ASSERT_EQ(P().FixturesList().size(), 4096u + 1u); // PLOTS0 and the empty groups; PLOTS2's ramp refused
    EXPECT_EQ(P().FixturesList()[0]->Params().size(), 2u);
}

TEST_F(PlotFiles, UndoAndRedoWalkTheSnapshots) {
    EXPECT_FALSE(P().Undo());
    EXPECT_FALSE(P().Redo());
    using TEdit = std::function<void(TuPlot&)>;
    const std::vector<std::pair<const char*, TEdit>> edits = {
        {"add", [](TuPlot& p) { p.CreateFixtureFromCommaText("A,B", 1)->SetCaption("one"); }},
        {"add group", [](TuPlot& p) { p.CreateGroup()->AddFixture(p.FixturesList()[0]); }},
        {"ramp", [](TuPlot& p) { p.FixturesList()[0]->doApplyRampCount(3); }},
        {"remove", [](TuPlot& p) { p.RemoveFixture(p.FixturesList()[0]); }},
    };
    std::vector<std::vector<std::string>> states{Captions(P())};
    for (const auto& [name, edit] : edits) {
        P().StoreForUndo();
        edit(P());
        states.push_back(Captions(P()));
    }
    for (size_t k = states.size() - 1; k > 0; --k) {
        ASSERT_TRUE(P().Undo());
        EXPECT_EQ(Captions(P()), states[k - 1]) << "undo to " << k - 1;
    }
    EXPECT_FALSE(P().Undo());
    for (size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(P().Redo());
        EXPECT_EQ(Captions(P()), states[k]) << "redo to " << k;
    }
    EXPECT_FALSE(P().Redo());
    ASSERT_TRUE(P().Undo());
    EXPECT_EQ(Captions(P()), states[states.size() - 2]);
    // A new undo point drops the redo list.
    P().StoreForUndo();
    EXPECT_FALSE(P().Redo());
}

TEST_F(PlotFiles, CopyPasteAndDuplicatesTakeTheNextFreeChannelsWhileTheyFit) {
    EXPECT_EQ(P().Paste(TuFixture::FixtureClipboardFileName(), false, 0, 0, true), nullptr);
    EXPECT_TRUE(Traced("warning_clipboard_empty"));
    TuFixture* f = P().CreateFixtureFromCommaText(Example(), 1);
    f->Params()[0]->SetValueDirect(0.75f);
    f->Copy();
    TuFixture* c = P().Paste(TuFixture::FixtureClipboardFileName(), false, 0, 0, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Layout(*c), Layout(*f));
    EXPECT_FLOAT_EQ(c->Params()[0]->Value(), 0.75f);
    EXPECT_NE(c->FUID, f->FUID);
    EXPECT_EQ(c->Caption(), "FIX1");
    P().RemoveFixture(c);

    EXPECT_EQ(f->duplicate_nth(3), 3);
    ASSERT_EQ(P().FixturesList().size(), 4u);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(P().FixturesList()[size_t(k)]->Params()[0]->Channel, 1 + 6 * k);
        EXPECT_EQ(P().FixturesList()[size_t(k)]->Params()[4]->Channel, 6 + 6 * k);
    }
    // 200 channels from 25: one copy fits (225..424), the next would not.
    std::vector<std::string> wide;
    for (int i = 0; i < 200; ++i)
        wide.push_back("c" + std::to_string(i));
    TuFixture* w = P().CreateFixtureFromCommaText(Def(wide), 1);
    ASSERT_EQ(w->Params()[0]->Channel, 25);
    EXPECT_EQ(w->duplicate_nth(5), 1);
    EXPECT_EQ(P().CalcPacketSize(), 424);
    // One undo step takes back the whole duplication.
    ASSERT_TRUE(P().Undo());
    EXPECT_EQ(P().CalcPacketSize(), 224);
}

// ---- groups -------------------------------------------------------------------------------

TEST_F(LightRig, GroupsListAndDriveTheirMembersCompactOrFull) {
    TuFixture* f1 = P().CreateFixtureFromCommaText(Def({"a", "b", "c", "d", "e", "Dim", "d,0,255"}), 1);
    TuFixture* f2 = P().CreateFixtureFromCommaText(Def({"a", "b", "c", "d", "e", "Dim", "d,0,255"}), 1);
    TuFixture* f3 = P().CreateFixtureFromCommaText("a,b,c,d", 1);
    TuFixtureGroup* g = P().CreateGroup();
    for (TuFixture* f : {f1, f2, f3, f1})
        g->AddFixture(f);
    g->AddFixture(g);
    ASSERT_EQ(g->Members().size(), 3u);
    EXPECT_EQ(g->Params().size(), 6u); // compact: the first member's
    g->SetGroupParameterValue(5, 0, 1, 1);
    EXPECT_TRUE(f1->Params()[5]->HasTokens());
    EXPECT_TRUE(f2->Params()[5]->HasTokens());
    Block();

    const int32_t rebuilds = g->Rebuilds();
    g->SetCompactMode(true);
    EXPECT_EQ(g->Rebuilds(), rebuilds);
    g->SetCompactMode(false);
    EXPECT_EQ(g->Rebuilds(), rebuilds + 1);
    std::vector<const TuFixtureParameter*> order;
    for (int i = 0; i < 6; ++i)
        for (TuFixture* f : {f1, f2, f3})
            if (size_t(i) < f->Params().size()) order.push_back(f->Params()[size_t(i)]);
    ASSERT_EQ(order.size(), 16u);
    EXPECT_TRUE(std::equal(order.begin(), order.end(), g->Params().begin()));
    // Full mode: a master gets the group's master dimmer.
    g->GroupMasterDimmer = 0.5f;
    g->SetGroupParameterValue(14, 0, 1, 1); // p5 (Dim) of f1
    f1->Params()[5]->ProcessTokens();
    EXPECT_FLOAT_EQ(f1->Params()[5]->Value(), 0.5f);
    g->SetCompactMode(true);
    EXPECT_EQ(g->Rebuilds(), rebuilds + 2);

    g->SwapItems(f1, f3);
    EXPECT_EQ(g->Members(), (std::vector<TuFixture*>{f3, f1, f2}));
    g->removeFixture(f1);
    EXPECT_EQ(g->Members(), (std::vector<TuFixture*>{f3, f2}));
    EXPECT_EQ(g->ProcessFinal(), false);
}

// ---- the light master ----------------------------------------------------------------------

TEST_F(LightRig, GoodCaptionsAndLookupsCoverAllTwentyPlots) {
    P(0).CreateFixtureFromCommaText("a", 1)->SetCaption("Par1");
    P(19).CreateFixtureFromCommaText("a", 1)->SetCaption("par2");
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Par 12", "Par3"}, {"", "1"}, {"Spot", "Spot1"}, {"Spot 7", "Spot1"}, {" Wash_-3 ", "Wash1"}};
    for (const auto& c : cases)
        EXPECT_EQ(M->GetGoodCaption(c.in), c.out) << c.in;
    LightPolicy.LightnbPlots = 3;
    TuFixture* far = P(19).FixturesList()[0];
    EXPECT_EQ(M->GetFixtureByID(far->FUID), far);
    EXPECT_EQ(M->GetFixtureByCaption("PAR2"), far);
    EXPECT_EQ(M->GetFixtureByCaption(""), nullptr);
    // Plots beyond the count are neither written nor counted.
    far->Params()[0]->SetValue(1);
    Block();
    EXPECT_EQ(Slot(1, 19), 0);
    P(0).ClearAll();
    EXPECT_TRUE(M->IsEmpty());
}

TEST_F(LightRig, ClearRequestsAndPanic) {
    TuFixture* f = P().CreateFixtureFromCommaText(Def({"Dim", "d,0,255", "Pan"}), 1);
    P(1).ArtNetPacket.Payload[4] = 77; // set by a direct send only
    f->Params()[0]->SetValue(1);
    f->Params()[1]->SetValue(1);
    Block();
    M->doClearChannel(5);
    M->doClearChannel(1);
    M->doClearChannel(0);
    M->doClearChannel(600);
    Block();
    EXPECT_EQ(Slot(5, 1), 0);
    EXPECT_EQ(Slot(1), 255); // the fixture's channel gets its value again
    M->doPanic();
    Block();
    EXPECT_EQ(Slot(1), 0);
    EXPECT_EQ(Slot(2), 255);
    // Light off: nothing runs, the request waits.
    LightPolicy.LightDMXActive = 0;
    P(1).ArtNetPacket.Payload[4] = 77;
    M->doClearChannel(5);
    Block();
    EXPECT_EQ(Slot(5, 1), 77);
    LightPolicy.LightDMXActive = -1;
    Block();
    EXPECT_EQ(Slot(5, 1), 0);
}

// A headless workspace list with its light masters, the engine sending to
// a listener on loopback.
class LightRigNetwork : public ::testing::Test {
  protected:
    TLightPolicyScope Scope;
    TLightSocket ArtIn{"127.0.0.1"};
    std::unique_ptr<TuArtNetDMXManager> E;
    TuWorkspaceList List;
    std::vector<std::unique_ptr<TuMasterLightPanel>> Masters;
    TEngineFormat Saved;
    void SetUp() override {
        Saved = MakeEngineFormat(EngineFormatValues.SampleRate, EngineFormatValues.BLOC);
        testing::ArtNetToListener(ArtIn.port, 2);
        LightPolicy.LightSpeedFPS = 25; // 40 ms
        LightPolicy.LightFPScpt = 0.5;
        E = std::make_unique<TuArtNetDMXManager>();
        E->SetBindAddress("127.0.0.2");
        ASSERT_TRUE(E->ActivateArtNet());
        List.CreateWorkspaces();
        for (TuWorkspace_panel* w : {List.mainWorkspace, List.additionalWorkspace}) {
            Masters.push_back(std::make_unique<TuMasterLightPanel>(w->WorkspaceOrder, E.get()));
            w->DMXPanel = Masters.back().get();
            auto s = *Masters.back()->Plot(0).NetworkSettings();
            s.ArtNetIPAddress = "127.0.0.1";
            Masters.back()->Plot(0).SetNetworkSettings(s);
            Masters.back()->Plot(1).SetNetworkSettings(s);
        }
    }
    void TearDown() override {
        for (TuWorkspace_panel* w : {List.mainWorkspace, List.additionalWorkspace})
            w->DMXPanel = nullptr;
        List.DestroyWorkspaces();
        E->DestroyUDPServers();
        PublishEngineFormat(Saved);
    }
    // One block of 10 ms, then the light thread's flush.
    std::vector<std::vector<uint8_t>> Block(bool AFlush = true) {
        List.ProcessDMXInitial();
        List.ProcessDMXFinal();
        if (!AFlush) return {};
        E->FlushDMXQueue();
        return ArtIn.Receive(8, 100);
    }
    static int Universe(const std::vector<uint8_t>& d) { return d[14] + 256 * d[15]; }
};

TEST_F(LightRigNetwork, OnlyChangedFramesLeaveAndAlwaysSendRepeatsOncePerLightFrame) {
    TuMasterLightPanel& m = *Masters[0];
    TuFixture* f = m.Plot(1).CreateFixtureFromCommaText(Def({"Dim", "d,0,255"}), 1);
    f->Params()[0]->SetValue(1);
    auto got = Block();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Universe(got[0]), 1);
    EXPECT_EQ(got[0][18], 255);
    EXPECT_EQ(got[0][12], 1); // the first frame carries sequence 1
    // Nothing written: nothing sent.
    EXPECT_TRUE(Block().empty());
    // The same value written again: the frame is unchanged, nothing sent.
    f->Params()[0]->SetValue(1);
    EXPECT_TRUE(Block().empty());
    // Always send: once per light frame while nothing is written.
    auto s = *m.Plot(1).NetworkSettings();
    s.AlwaysSend = true;
    m.Plot(1).SetNetworkSettings(s);
    int sent = 0;
    for (int b = 0; b < 20; ++b) // 200 ms: five light frames of 40 ms
        sent += int(Block().size());
    EXPECT_GE(sent, 4);
    EXPECT_LE(sent, 5);
    // ...and every block in which a fixture's output changed.
    for (int b = 0; b < 3; ++b) {
        f->Params()[0]->SetValue(b % 2 ? 1.f : 0.5f);
        EXPECT_EQ(Block().size(), 1u);
    }
}

// Eight parameters side by side are folded and written eight at a time,
// with no last level kept: the same values again leave the frame as it
// was and nothing goes out; a changed one does, and so does one that moved
// back to the last levels the other passes kept.
TEST_F(LightRigNetwork, EightParametersSideBySideSendEveryFrameThatMovedAndNoOther) {
    TuMasterLightPanel& m = *Masters[0];
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i)
        names.push_back("p" + std::to_string(i));
    TuFixture* f = m.Plot(1).CreateFixtureFromCommaText(Def(names), 1);
    ASSERT_NE(f, nullptr);
    const auto write = [&](float ALast) {
        for (size_t i = 0; i < 8; ++i)
            f->Params()[i]->SetValue(i == 7 ? ALast : 0.5f);
    };
    write(1);
    ASSERT_EQ(Block().size(), 1u); // the new fixture's first block, written in full
    for (int b = 0; b < 2; ++b) {
        write(1);
        EXPECT_TRUE(Block().empty()) << "again " << b;
    }
    write(0);
    auto got = Block();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][18], 128);
    EXPECT_EQ(got[0][18 + 7], 0);
    // Back to the first block's levels, the last one given a second token,
    // so that the eight go one or four at a time: the frame moved, it goes.
    write(1);
    f->Params()[7]->SetValue(1);
    got = Block();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][18 + 7], 255);
}

// A channel cleared on a plot no fixture writes still leaves the plot's
// frame, once, and a clear that moves nothing sends nothing.
TEST_F(LightRigNetwork, AClearedChannelLeavesOnAPlotWithoutFixtures) {
    TuMasterLightPanel& m = *Masters[0];
    m.SendByteValue(1, 5, 77);
    auto got = Block();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][18 + 4], 77);
    m.doClearChannel(5);
    got = Block();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Universe(got[0]), 1);
    EXPECT_EQ(got[0][18 + 4], 0);
    EXPECT_TRUE(Block().empty());
    m.doClearChannel(5);
    EXPECT_TRUE(Block().empty());
}

TEST_F(LightRigNetwork, EveryPlotChangedInABlockLeavesWithItsOwnUniverseAndSequence) {
    LightPolicy.LightnbPlots = 3;
    TuMasterLightPanel& m = *Masters[0];
    TuFixture* f[3];
    for (int p = 0; p < 3; ++p)
        f[p] = m.Plot(p).CreateFixtureFromCommaText("Dim", 1);
    m.Plot(2).SetNetworkSettings(*m.Plot(0).NetworkSettings());
    for (int p = 0; p < 3; ++p)
        f[p]->Params()[0]->SetValue(0.2f * float(p + 1));
    auto got = Block();
    ASSERT_EQ(got.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(Universe(got[size_t(p)]), p);
        EXPECT_EQ(got[size_t(p)][18], uint8_t(std::lround(0.2 * (p + 1) * 255))) << p;
        EXPECT_EQ(got[size_t(p)][12], 1) << p;
    }
    // Only the middle one changes: it alone leaves, with the next number.
    f[1]->Params()[0]->SetValue(1);
    got = Block();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Universe(got[0]), 1);
    EXPECT_EQ(got[0][12], 2);
    EXPECT_EQ(m.Plot(0).SequenceNum, 1);
}

TEST_F(LightRigNetwork, TheSecondWorkspacesPlotsHaveTheirOwnSlotsAndSequencesWrap) {
    TuFixture* a = Masters[0]->Plot(0).CreateFixtureFromCommaText("Dim", 1);
    TuFixture* b = Masters[1]->Plot(0).CreateFixtureFromCommaText("Dim", 1);
    Masters[1]->Plot(0).UniverseNum = 7;
    a->Params()[0]->SetValue(0.2f);
    b->Params()[0]->SetValue(0.4f);
    auto got = Block();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Universe(got[0]), 0);
    EXPECT_EQ(got[0][18], 51);
    EXPECT_EQ(Universe(got[1]), 7);
    EXPECT_EQ(got[1][18], 102);
    // The universe's frames 2..255 carry 2..255, the 256th 0, the next 1; blocks whose
    // frame was replaced before a flush take no number.
    for (int k = 2; k <= 257; ++k) {
        a->Params()[0]->SetValue(0.3f);
        Block(false);
        a->Params()[0]->SetValue(k % 2 ? 0.2f : 0.6f);
        Block(false);
        E->FlushDMXQueue();
        const auto r = ArtIn.Receive(1, 200);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0][12], uint8_t(k)) << k;
    }
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

TEST_F(LightRigNetwork, TheWorkspaceFileHoldsItsLightMasterInThePlotSections) {
    Masters[0]
        ->Plot(4)
        .CreateFixtureFromCommaText(Def({"Dim", "d,0,255", "Pan", "Pan fine"}), 1)
        ->SetCaption("wash");
    TuMemIniFile ini("");
    List.mainWorkspace->SaveData(ini, "WK");
    for (const char* sec : {"PLOT", "PLOTPLOT0", "PLOTPLOT19", "PLOTPLOT4S0"})
        EXPECT_TRUE(ini.SectionExists(sec)) << sec;
    List.additionalWorkspace->LoadData(ini, "WK");
    ASSERT_EQ(Masters[1]->Plot(4).FixturesList().size(), 1u);
    EXPECT_EQ(Masters[1]->Plot(4).FixturesList()[0]->Caption(), "wash");
    EXPECT_EQ(Masters[1]->Plot(4).FixturesList()[0]->Params()[1]->ParamType, spt16hilo);
    // The rig counts in the workspace's emptiness (plots in use only) and goes with its clear.
    LightPolicy.LightnbPlots = 5;
    EXPECT_FALSE(List.additionalWorkspace->IsEmpty());
    ASSERT_TRUE(List.additionalWorkspace->ClearAll(true, false));
    EXPECT_TRUE(Masters[1]->Plot(4).IsEmpty());
    EXPECT_TRUE(List.additionalWorkspace->IsEmpty());
}

} // namespace
} // namespace tarvo
