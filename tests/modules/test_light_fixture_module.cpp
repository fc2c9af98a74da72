// Playing the light rig from a patch: the fixture module (binding, terminals,
// colour, all-parameter and cell inlets, unbinding and recreation), the
// direct DMX modules and the channels by name, with the light master of a headless workspace sending
// to an Art-Net listener on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "controls/base/uControlServices.h"
#include "controls/standard/uListbox.h"
#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/light/pgLight.h"
#include "modules/light/pgLightChannels.h"
#include "modules/light/pgLightDirect.h"
#include "modules/light/pgLightFixture.h"
#include "modules/light/uLightMaster.h"
#include "tests/modules/LightRigTestSupport.h"
#include "tests/modules/LightTestSupport.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo {
namespace {

using testing::E;
using testing::TLightPolicyScope;
using testing::TLightSocket;

// Dimmer, red, green, blue.
const std::string DimRGB = JoinCommaText({"Dim", "d,0,255", "R", "G", "B"}, true);

class LightModules : public testing::LightRigTest, public testing::TPatchFixture {
  protected:
    void TearDown() override {
        ClosePatch();
        LightRigTest::TearDown();
    }
    using LightRigTest::M; // the light panel, not the fixture's module by index
    // The patch grid and stop fades of the test patch (0.25 x 0.75).
    static constexpr float Fade = 0.1875f;

    TpgLight_Fixture* Fixture(const std::string& AUID) {
        return static_cast<TpgLight_Fixture*>(CreateFixtureModule(Patch, 0, 0, AUID));
    }
    template <class C> C* Direct(int32_t ANum) {
        for (const TModuleKind& k : LightModuleKinds())
            if (k.Num == ANum) return dynamic_cast<C*>(k.Create(Patch, 0, 0, -1, -1));
        ADD_FAILURE() << "no kind " << ANum;
        return nullptr;
    }
    // A wire on the terminal: the patch says so and the module hears of it.
    void Wire(TuModule* AM, TuFader* AF) {
        for (int32_t i = 0; i < AM->LengthTabFaders; ++i)
            if (AM->TabFader(i).Control == AF) Patch->ConnectedIn.insert(i);
        AM->OnConnectModule();
    }
    // One engine block: the modules, then the fixtures write and the light
    // thread flushes; what the listener received.
    std::vector<std::vector<uint8_t>> Block(std::initializer_list<TuModule*> AModules = {}) {
        List.ProcessDMXInitial();
        for (TuModule* m : AModules)
            m->Process();
        List.ProcessDMXFinal();
        Engine->FlushDMXQueue();
        return ArtIn.Receive(8, 100);
    }
    static std::vector<std::string> Captions(TuModule* AM) {
        std::vector<std::string> r;
        for (int32_t i = 0; i < AM->LengthTabFaders; ++i)
            if (TuFader* f = AM->TabFader(i).Control) r.push_back(f->GetCaption());
        return r;
    }
};

// ---- the fixture module ----------------------------------------------------------------

TEST_F(LightModules, AFixtureModuleBindsByIdOrCaptionAndElseShowsPlaceholders) {
    TuFixture* par = M->Plot(1).CreateFixtureFromCommaText(DimRGB, 1);
    par->SetCaption("Par1");
    struct TCase {
        const char* name;
        std::string uid, caption;
        bool bound;
    } cases[] = {
        {"by id", std::to_string(par->FUID), "", true},
        {"by caption when the id is unknown", "12345", "PAR1", true},
        {"an id that is no integer", "12x", "", false},
        {"nothing known", "", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TpgLight_Fixture* m = Fixture(c.uid);
        if (!c.caption.empty()) {
            m->TargetFixtureCaption = c.caption;
            m->SetTargetFixture();
            m->ReCreateControls();
        }
        EXPECT_EQ(m->Target(), c.bound ? par : nullptr);
        if (c.bound) {
            EXPECT_EQ(m->GetCaption(), "Par1");
            EXPECT_EQ(m->TargetFixtureUID, par->FUID);
        } else {
            EXPECT_EQ(m->GetCaption(), "invalid fixture");
            ASSERT_EQ(m->InvalidParams.size(), 32u);
            EXPECT_EQ(m->TabFader(0).Control, m->InvalidParams[0]); // the wires keep their terminals
            EXPECT_EQ(m->InvalidParams[31]->GetCaption(), "invalid-31");
            m->Process(); // nothing bound: nothing happens
        }
    }
    // A user name follows the fixture's caption.
    TpgLight_Fixture* named = Fixture(std::to_string(par->FUID));
    named->SetModuleUserName("left");
    EXPECT_EQ(named->GetCaption(), "Par1 left");
    // ...but the file keeps the caption the fixture is found by.
    TuMemIniFile ini("");
    named->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadString("M", "TARGETCAPTION", ""), "Par1");
    // Light switched off by the kiosk: said, and nothing bound.
    KioskPolicy.ModeNoLight = -1;
    TpgLight_Fixture* off = Fixture(std::to_string(par->FUID));
    EXPECT_EQ(off->Target(), nullptr);
    EXPECT_TRUE(Traced("error_light_engine_deactivated") || Traced("light"));
}

TEST_F(LightModules, TheTerminalsFollowTheFixture) {
    struct TCase {
        const char* name;
        std::string def;
        int32_t ramp;
        std::vector<std::string> captions;
        int32_t outLen;
    } cases[] = {
        {"one parameter: an inlet named after it", "Dim", 1, {"on/off", "dim", "all parameters out"}, 1},
        {"colour, one cell",
         DimRGB,
         1,
         {"on/off", "color", "all parameters in", "all parameters out", "parameters captions"},
         4},
        {"colour, two cells",
         DimRGB,
         2,
         {"on/off", "color", "dim array", "r array", "g array", "b array", "all parameters in",
          "all parameters out", "parameters captions"},
         8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TuFixture* f = M->Plot(0).CreateFixtureFromCommaText(c.def, c.ramp);
        TpgLight_Fixture* m = Fixture(std::to_string(f->FUID));
        std::vector<std::string> got = Captions(m);
        // The standard on/off may carry its own caption: compare from the second.
        ASSERT_EQ(got.size(), c.captions.size());
        EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()),
                  std::vector<std::string>(c.captions.begin() + 1, c.captions.end()));
        m->Process();
        EXPECT_EQ(m->AllParamsGet->EVT->Flen, c.outLen);
        EXPECT_EQ(m->ExpandState, c.ramp == 1 ? 2 : 0);
        if (m->ParamsCaption) {
            EXPECT_EQ(m->ParamsCaption->EVT->GetText(), f->GetParametersListCommaText());
        }
    }
}

TEST_F(LightModules, TheOutletGivesBackEveryParametersValue) {
    // Counts on both sides of the copy's groups of four.
    for (int n : {1, 3, 4, 5, 8, 9, 16, 17}) {
        SCOPED_TRACE(n);
        std::vector<std::string> lines;
        for (int k = 0; k < n; ++k)
            lines.push_back("p" + std::to_string(k));
        TuFixture* f = M->Plot(0).CreateFixtureFromCommaText(JoinCommaText(lines, true), 1);
        ASSERT_EQ(f->Params().size(), size_t(n));
        for (int k = 0; k < n; ++k)
            f->Params()[size_t(k)]->SetValueDirect(float(k + 1) / 32.f);
        TpgLight_Fixture* m = Fixture(std::to_string(f->FUID));
        m->Process();
        const TEVT& out = *m->AllParamsGet->EVT;
        ASSERT_EQ(out.Flen, n);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(out.Pvalue[k], float(k + 1) / 32.f) << "parameter " << k;
    }
}

TEST_F(LightModules, ValuesThatChangeBackAndForthReachTheOutletAndTheBytesEveryBlock) {
    // Two whole groups of eight parameters: the eight-wide write and fold,
    // which may leave a group's fields as they are when they hold its values.
    std::vector<std::string> lines;
    for (int k = 0; k < 16; ++k)
        lines.push_back("p" + std::to_string(k));
    TuFixture* f = M->Plot(0).CreateFixtureFromCommaText(JoinCommaText(lines, true), 1);
    ASSERT_EQ(f->Params().size(), 16u);
    TpgLight_Fixture* m = Fixture(std::to_string(f->FUID));
    Block();
    // The levels of each block: one lane of each group goes away and back.
    std::vector<int> a(16), b(16);
    for (int k = 0; k < 16; ++k)
        a[size_t(k)] = b[size_t(k)] = 10 + k;
    b[0] = 200;
    b[9] = 77;
    const std::vector<const std::vector<int>*> rows = {&a, &b, &a, &a, &b, &b, &a, &a};
    const auto values = [](const std::vector<int>& ALevels) {
        std::vector<float> v;
        for (int l : ALevels)
            v.push_back(float(l) / 255.f);
        return v;
    };
    Wire(m, m->AllParams);
    std::vector<uint8_t> frame;
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        FeedTo(m->AllParams, E(values(*rows[r])));
        const auto got = Block({m});
        if (!got.empty()) frame = got.back();
        ASSERT_FALSE(frame.empty());
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(Slot(frame, k + 1), (*rows[r])[size_t(k)]) << "channel " << k + 1;
        // The outlet gives the values the block before folded.
        if (r == 0) continue;
        const std::vector<float> before = values(*rows[r - 1]);
        const TEVT& out = *m->AllParamsGet->EVT;
        ASSERT_EQ(out.Flen, 16);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(out.Pvalue[k], before[size_t(k)]) << "parameter " << k;
    }
}

TEST_F(LightModules, APatchsBlockRunsItsFixtureModulesFromItsList) {
    // Two modules side by side in a patch's list, as the engine runs them:
    // sixteen parameters (whole groups of eight) and three (one at a time).
    OpenPatch({RegisterLightModules}, {.ClockMs = 1000.0});
    const auto definition = [](int ACount) {
        std::vector<std::string> lines;
        for (int k = 0; k < ACount; ++k)
            lines.push_back("p" + std::to_string(k));
        return JoinCommaText(lines, true);
    };
    TuFixture* wide = M->Plot(0).CreateFixtureFromCommaText(definition(16), 1);
    TuFixture* narrow = M->Plot(0).CreateFixtureFromCommaText(definition(3), 1);
    ASSERT_EQ(narrow->Params().front()->Channel, 17);
    std::vector<TpgLight_Fixture*> mods;
    for (TuFixture* f : {wide, narrow}) {
        for (size_t k = 0; k < f->Params().size(); ++k)
            f->Params()[k]->SetValueDirect(float(k + 1) / 32.f);
        mods.push_back(static_cast<TpgLight_Fixture*>(
            patch->AddModule(FixtureModuleType, 0, 0, std::to_string(f->FUID))));
        // As a wire into "all parameters in" would have it.
        mods.back()->AllParamsConnected = true;
    }
    // The levels each block feeds, each module's own, as values.
    const auto levels = [](int ABlock, int ACount, int AFirst) {
        std::vector<int> l;
        for (int k = 0; k < ACount; ++k)
            l.push_back((AFirst + 7 * k + 50 * ABlock) % 256);
        return l;
    };
    const auto values = [](const std::vector<int>& ALevels) {
        std::vector<float> v;
        for (int l : ALevels)
            v.push_back(float(l) / 255.f);
        return v;
    };
    std::vector<float> before[2] = {{}, {}};
    for (size_t k = 0; k < 16; ++k)
        before[0].push_back(float(k + 1) / 32.f);
    for (size_t k = 0; k < 3; ++k)
        before[1].push_back(float(k + 1) / 32.f);
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        const std::vector<int> in[2] = {levels(b, 16, 3), levels(b, 3, 200)};
        FeedTo(mods[0]->AllParams, E(values(in[0])));
        FeedTo(mods[1]->AllParams, E(values(in[1])));
        List.ProcessDMXInitial();
        EngineClockMs = EngineClockMs + 1.0;
        patch->Process(false);
        List.ProcessDMXFinal();
        // The outlets give the values the block before folded.
        for (size_t m = 0; m < 2; ++m) {
            const TEVT& out = *mods[m]->AllParamsGet->EVT;
            ASSERT_EQ(out.Flen, int32_t(before[m].size()));
            for (size_t k = 0; k < before[m].size(); ++k)
                EXPECT_EQ(out.Pvalue[k], before[m][k]) << "module " << m << " parameter " << k;
        }
        const auto got = Flush();
        ASSERT_FALSE(got.empty());
        for (int k = 0; k < 19; ++k)
            EXPECT_EQ(Slot(got.back(), k + 1), k < 16 ? in[0][size_t(k)] : in[1][size_t(k - 16)])
                << "channel " << k + 1;
        before[0] = values(in[0]);
        before[1] = values(in[1]);
    }
    ClosePatch();
}

TEST_F(LightModules, ColourAllParametersAndCellArraysReachTheListener) {
    TuFixture* f = M->Plot(0).CreateFixtureFromCommaText(DimRGB, 2); // dim r g b, twice: channels 1..8
    TpgLight_Fixture* m = Fixture(std::to_string(f->FUID));
    Block(); // the new fixture's first frame
    // One colour for every cell; the dimmers stay.
    FeedTo(m->Color, E{0});
    m->Color->EVT->SetRawCell(0, 0xFF336699);
    Wire(m, m->Color);
    auto got = Block({m});
    ASSERT_EQ(got.size(), 1u);
    for (int ch : {2, 6})
        EXPECT_EQ(Slot(got[0], ch), 0x33);
    for (int ch : {3, 7})
        EXPECT_EQ(Slot(got[0], ch), 0x66);
    for (int ch : {4, 8})
        EXPECT_EQ(Slot(got[0], ch), 0x99);
    EXPECT_EQ(Slot(got[0], 1), 0);
    Patch->ConnectedIn.clear();
    m->OnConnectModule();
    // All parameters: the values repeat; the dimmer is scaled by the fade, the others not.
    FeedTo(m->AllParams, E{1, 1, 0, 0.2f});
    Wire(m, m->AllParams);
    got = Block({m});
    ASSERT_EQ(got.size(), 1u);
    for (int ch : {1, 5})
        EXPECT_EQ(Slot(got[0], ch), int(std::lround(Fade * 255)));
    for (int ch : {2, 6})
        EXPECT_EQ(Slot(got[0], ch), 255);
    for (int ch : {3, 7})
        EXPECT_EQ(Slot(got[0], ch), 0);
    for (int ch : {4, 8})
        EXPECT_EQ(Slot(got[0], ch), 51);
    // An empty array applies nothing; switched off, nothing either.
    FeedTo(m->AllParams, E::Empty());
    EXPECT_TRUE(Block({m}).empty());
    Patch->ConnectedIn.clear();
    m->OnConnectModule();
    // A cell array sets one parameter of every cell, each scaled by the fade.
    ASSERT_EQ(m->ParametersArray.size(), 4u);
    FeedTo(m->ParametersArray[1], E{1, 0.5f});
    Wire(m, m->ParametersArray[1]);
    got = Block({m});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Slot(got[0], 2), int(std::lround(Fade * 255)));
    EXPECT_EQ(Slot(got[0], 6), int(std::lround(Fade * 0.5f * 255)));
    m->OnOff->SetValue(0, false);
    FeedTo(m->ParametersArray[1], E{0, 0});
    EXPECT_TRUE(Block({m}).empty());
    // The outlet gives the values back.
    m->Process();
    EXPECT_FLOAT_EQ(m->AllParamsGet->EVT->Pvalue[3], 0.2f);
}

TEST_F(LightModules, ACompactGroupTakesColourAndValuesToEveryMember) {
    TuFixture* a = M->Plot(0).CreateFixtureFromCommaText(DimRGB, 1);
    TuFixture* b = M->Plot(0).CreateFixtureFromCommaText(DimRGB, 1); // channels 5..8
    TuFixtureGroup* g = M->Plot(0).CreateGroup();
    g->SetCaption("G");
    g->AddFixture(a);
    g->AddFixture(b);
    TpgLight_Fixture* m = Fixture(std::to_string(g->FUID));
    ASSERT_EQ(m->Target(), g);
    EXPECT_TRUE(m->IsGroup && m->IsGroupCompact);
    FeedTo(m->AllParams, E{0, 0.4f, 0, 0});
    Wire(m, m->AllParams);
    auto got = Block({m});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Slot(got[0], 2), 102);
    EXPECT_EQ(Slot(got[0], 6), 102);
}

// Dimmers, alone or grouped, are played from a patch through the inlet of their one
// parameter: a compact group's inlet takes one level per member (a chase from one array).
TEST_F(LightModules, DimmersAndGroupsOfDimmersArePlayedThroughTheirParametersInlet) {
    const std::string dimmer = JoinCommaText({"Dimmer", "d,0,255"}, true);
    TuFixture* d[4];
    for (auto& f : d)
        f = M->Plot(0).CreateFixtureFromCommaText(dimmer, 1); // channels 1..4
    TpgLight_Fixture* one = Fixture(std::to_string(d[0]->FUID));
    ASSERT_NE(one->AllParams, nullptr);
    EXPECT_EQ(one->AllParams->GetCaption(), "dimmer");
    Wire(one, one->AllParams);
    FeedTo(one->AllParams, E{0.5f});
    auto got = Block({one});
    ASSERT_EQ(got.size(), 1u);
    // A dimmer is a master parameter: the test patch's fade scales it.
    const auto level = [](float v) { return int(std::lround(Fade * v * 255)); };
    EXPECT_EQ(Slot(got[0], 1), level(0.5f));

    TuFixtureGroup* g = M->Plot(0).CreateGroup();
    for (TuFixture* f : d)
        g->AddFixture(f);
    TpgLight_Fixture* m = Fixture(std::to_string(g->FUID));
    ASSERT_TRUE(m->IsGroupCompact);
    ASSERT_NE(m->AllParams, nullptr);
    EXPECT_EQ(m->AllParams->GetCaption(), "dimmer");
    EXPECT_EQ(m->AllParams->EVT->Flen, 4);
    Wire(m, m->AllParams);
    struct TCase {
        const char* name;
        E in;
        std::vector<float> want;
    } cases[] = {
        {"one level a member", E{1, 0, 0, 0}, {1, 0, 0, 0}},
        {"the chase moves on", E{0, 0, 1, 0}, {0, 0, 1, 0}},
        {"a shorter array leaves the rest", E{0.2f, 0.4f}, {0.2f, 0.4f, 1, 0}},
        {"one value sets them all", E{0.6f}, {0.6f, 0.6f, 0.6f, 0.6f}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        FeedTo(m->AllParams, c.in);
        got = Block({m});
        ASSERT_EQ(got.size(), 1u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Slot(got[0], k + 1), level(c.want[size_t(k)])) << "channel " << k + 1;
    }
}

TEST_F(LightModules, ARemovedFixtureLeavesAnInvalidModuleThatSavesNoDefinition) {
    TuFixture* f = M->Plot(0).CreateFixtureFromCommaText(DimRGB, 1);
    f->SetCaption("Par1");
    TpgLight_Fixture* m = Fixture(std::to_string(f->FUID));
    const int64_t id = f->FUID;
    FeedTo(m->AllParams, E{1});
    Wire(m, m->AllParams);
    M->Plot(0).RemoveFixture(f);
    EXPECT_EQ(m->Target(), nullptr);
    EXPECT_EQ(m->GetCaption(), "invalid fixture");
    EXPECT_EQ(m->InvalidParams.size(), 32u);
    EXPECT_EQ(m->TargetFixtureUID, id);
    EXPECT_TRUE(Block({m}).empty());
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadString("M", "TARGETCAPTION", ""), "invalid fixture");
    EXPECT_EQ(ini.ReadString("M", "COMMATEXTFILE", "none"), "none");
    // The whole rig cleared: every module lets go the same way.
    TuFixture* f2 = M->Plot(1).CreateFixtureFromCommaText("Dim", 1);
    TpgLight_Fixture* m2 = Fixture(std::to_string(f2->FUID));
    M->ClearAll();
    EXPECT_EQ(m2->Target(), nullptr);
    EXPECT_EQ(m2->InvalidParams.size(), 32u);
}

TEST_F(LightModules, AChangedFixtureRebuildsItsModulesTerminals) {
    TuFixture* f = M->Plot(0).CreateFixtureFromCommaText(DimRGB, 1);
    TpgLight_Fixture* m = Fixture(std::to_string(f->FUID));
    EXPECT_TRUE(m->ParametersArray.empty());
    ASSERT_TRUE(f->doApplyRampCount(3));
    EXPECT_EQ(m->Target(), f);
    ASSERT_EQ(m->ParametersArray.size(), 4u);
    EXPECT_EQ(m->ParametersArray[0]->EVT->Flen, 4);
    EXPECT_EQ(m->AllParams->EVT->Flen, 12);
    // The block reads and writes the new terminals, not the freed ones.
    Block();
    FeedTo(m->AllParams, E{0, 1, 0.2f, 0});
    Wire(m, m->AllParams);
    auto got = Block({m});
    ASSERT_EQ(got.size(), 1u);
    for (int ch : {2, 6, 10})
        EXPECT_EQ(Slot(got[0], ch), 255);
    for (int ch : {3, 7, 11})
        EXPECT_EQ(Slot(got[0], ch), 51);
    m->Process(); // the outlet gives the values of the block before
    EXPECT_EQ(m->AllParamsGet->EVT->Flen, 12);
    EXPECT_FLOAT_EQ(m->AllParamsGet->EVT->Pvalue[10], 0.2f);
    // The rebuilt "on" switch is the one the block asks.
    m->OnOff->SetValue(0, false);
    FeedTo(m->AllParams, E{0, 0.6f, 0, 0});
    EXPECT_TRUE(Block({m}).empty());
    m->OnOff->SetValue(1, false);
    got = Block({m});
    ASSERT_EQ(got.size(), 1u);
    for (int ch : {2, 6, 10})
        EXPECT_EQ(Slot(got[0], ch), 153);
}

TEST_F(LightModules, ALoadedModuleRecreatesItsMissingFixtureInPlotOne) {
    TuMemIniFile ini("");
    {
        TuFixture* f = M->Plot(2).CreateFixtureFromCommaText(DimRGB, 2);
        f->SetCaption("Wash");
        TpgLight_Fixture* m = Fixture(std::to_string(f->FUID));
        m->AllParams->EVT->SetArrayValue(1, 0.5f);
        m->SaveData(ini, "M");
        EXPECT_EQ(ini.ReadString("M", "COMMATEXTFILE", ""), DimRGB);
        EXPECT_EQ(ini.ReadInteger("M", "RAMPCOUNT", 0), 2);
        M->ClearAll();
    }
    TpgLight_Fixture* m = Fixture("");
    m->LoadData(ini, "M");
    ASSERT_NE(m->Target(), nullptr);
    TuFixture* f = m->Target();
    EXPECT_EQ(f->Plot(), &M->Plot(0));
    EXPECT_EQ(f->Caption(), "Wash");
    EXPECT_EQ(f->RampCount, 2);
    EXPECT_EQ(m->TargetFixtureUID, f->FUID);
    EXPECT_EQ(m->ParametersArray.size(), 4u);
    // The saved inlet values land on the rebuilt terminals.
    EXPECT_FLOAT_EQ(m->AllParams->EVT->GetArrayValue(1), 0.5f);
}

// ---- the direct modules -----------------------------------------------------------------

TEST(DirectDMXBytes, ValuesBecomeBytesClampedAndRoundedHalfToEven) {
    struct TCase {
        float v;
        bool range255;
        int byte;
    } cases[] = {{0.5f, false, 128}, {-1, false, 0},      {2, false, 255},     {1, false, 255},
                 {300, true, 255},   {127.5f, true, 128}, {126.5f, true, 126}, {NAN, true, 0}};
    for (const TCase& c : cases)
        EXPECT_EQ(DirectDMXByte(c.v, c.range255), c.byte) << c.v;
    for (const auto& [n, written] : {std::pair{600, 512}, std::pair{10, 10}}) {
        TEVT ev(nullptr, n);
        ev.setLen(n);
        for (int i = 0; i < n; ++i)
            ev.Pvalue[i] = 1;
        TDMXByteArray b;
        b.fill(7);
        DirectDMXBytes(ev, false, b);
        EXPECT_EQ(std::count(b.begin(), b.end(), 255), written);
        EXPECT_EQ(std::count(b.begin(), b.end(), 0), 512 - written);
    }
}

TEST_F(LightModules, TheArrayModuleWritesTheChosenPlotsFrameAtOnce) {
    auto* m = Direct<TpgLight_Direct_DMX_Array>(413);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Direct DMX");
    M->Plot(1).UniverseNum = 4;
    FeedTo(m->ArrayIn, E{0.5f, 1, 0});
    auto got = Flush();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Universe(got[0]), 0);
    EXPECT_EQ(Slot(got[0], 1), 128);
    EXPECT_EQ(Slot(got[0], 2), 255);
    EXPECT_EQ(M->Plot(0).ArtNetPacket.Payload[0], 128);
    // A new plot gets the current array at once.
    m->PlotNum->SetValue(2, false);
    got = Flush();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Universe(got[0]), 4);
    EXPECT_EQ(M->Plot(1).ArtNetPacket.Payload[1], 255);
    // Input in 0..255.
    m->inputRange->setItemIndex(1);
    m->CallBack(m->inputRange, 0, idDirectInputRange, 0);
    FeedTo(m->ArrayIn, E{300, 17});
    got = Flush();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Slot(got[0], 1), 255);
    EXPECT_EQ(Slot(got[0], 2), 17);
    // A plot beyond those in use and the kiosk's no-light send nothing.
    m->PlotNum->SetValue(9, false);
    EXPECT_TRUE(Flush().empty());
    m->PlotNum->SetValue(1, false);
    Flush();
    KioskPolicy.ModeNoLight = -1;
    FeedTo(m->ArrayIn, E{1});
    EXPECT_TRUE(Flush().empty());
}

TEST_F(LightModules, ADirectSendToAnotherUniverseNeverReachesThePlotsUniverse) {
    TuFixture* f = M->Plot(0).CreateFixtureFromCommaText("Dim", 1);
    Block();
    auto* m = Direct<TpgLight_Direct_ArtNet_sACN_Array>(552);
    ASSERT_NE(m, nullptr);
    m->UniverseNum->SetValue(7, false); // sends the (empty) array to universe 7
    Flush();
    FeedTo(m->ArrayIn, E{0, 1, 1, 1});
    auto got = Flush();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Universe(got[0]), 7);
    EXPECT_EQ(Slot(got[0], 2), 255);
    EXPECT_EQ(M->Plot(0).ArtNetPacket.Payload[1], 0);
    // The plot's next frame carries the fixture, not the direct bytes.
    f->Params()[0]->SetValue(0.2f);
    got = Block();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Universe(got[0]), 0);
    EXPECT_EQ(Slot(got[0], 1), 51);
    EXPECT_EQ(Slot(got[0], 2), 0);
}

TEST_F(LightModules, TheChannelModuleSendsOnlyOnSend) {
    auto* m = Direct<TpgLight_Direct_DMX_Channel>(772);
    ASSERT_NE(m, nullptr);
    m->channel->SetValue(17, false);
    m->value->SetValue(0.5f, false);
    EXPECT_TRUE(Flush().empty());
    m->Send->SetValue(1, false);
    auto got = Flush();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Slot(got[0], 17), 128);
    m->inputRange->setItemIndex(1);
    m->CallBack(m->inputRange, 0, idDirectInputRange, 0);
    m->value->SetValue(300, false);
    m->CallBack(m->Send, 0, idDirectSend, 0);
    got = Flush();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Slot(got[0], 17), 255);
}

TEST_F(LightModules, TheClearModuleClearsEveryChannelItPassesAndPanicDropsTheMasters) {
    auto* m = Direct<TpgLight_Clear_DMX_Channels>(397);
    ASSERT_NE(m, nullptr);
    TuFixture* f = M->Plot(0).CreateFixtureFromCommaText(JoinCommaText({"Dim", "d,0,255", "A"}, true), 1);
    for (TuFixtureParameter* p : f->Params())
        p->SetValue(1);
    Block();
    TDMXByteArray full;
    full.fill(255);
    M->SendByteArray(1, full);
    Flush();
    for (int ch = 5; ch <= 7; ++ch)
        m->Channel->SetValue(float(ch), false);
    m->Clear->SetValue(1, false);
    Block();
    const auto& frame = M->Plot(1).ArtNetPacket.Payload;
    EXPECT_EQ(frame[3], 255);
    for (int ch = 5; ch <= 7; ++ch)
        EXPECT_EQ(frame[size_t(ch - 1)], 0) << ch;
    EXPECT_EQ(frame[7], 255);
    m->Panic->SetValue(1, false);
    auto got = Block();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Slot(got[0], 1), 0);
    EXPECT_EQ(Slot(got[0], 2), 255);
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

// ---- channels by name ---------------------------------------------------------------------

TEST_F(LightModules, PlotChannelsAreNamedAndKeyedFixturesFirstThenGroups) {
    TuPlot& p = M->Plot(2);
    TuFixture* b = p.CreateFixtureFromCommaText("X", 1);
    b->SetCaption("b");
    TuFixture* par = p.CreateFixtureFromCommaText(JoinCommaText({"Red", "Dim"}, true), 1);
    par->SetCaption("Par1");
    TuFixture* a = p.CreateFixtureFromCommaText("Y", 1);
    a->SetCaption("A");
    TuFixtureGroup* g = p.CreateGroup();
    g->SetCaption("G");
    g->AddFixture(par);
    p.CreateChannelsListSettings();
    std::vector<std::string> captions, keys;
    for (const TSortedChannelsListToken& t : p.SortedChannelsList()) {
        captions.push_back(t.caption);
        keys.push_back(t.uppercaseCaption);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"3-A-y", "3-Par1-red", "3-Par1-dim", "3-b-x",
                                                  "3-GROUP-G-red", "3-GROUP-G-dim"}));
    EXPECT_EQ(keys[2], "PAR1-DIM");
    const TSortedChannelsListToken* dim = p.GetChannelListByName("PAR1-DIM");
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->fixtureID, par->FUID);
    EXPECT_EQ(dim->parameterIndex, 1);
    EXPECT_EQ(dim->channel, par->Params()[1]->Channel);
    EXPECT_EQ(p.GetChannelListByName("par1-dim"), nullptr);
    // A full group names the member too; the list follows without being asked.
    g->SetCompactMode(false);
    const TSortedChannelsListToken* gd = p.GetChannelListByName("GROUP-G-PAR1-DIM");
    ASSERT_NE(gd, nullptr);
    EXPECT_TRUE(gd->isGroup);
    EXPECT_EQ(M->Plot(0).GetChannelListByName("PAR1-DIM"), nullptr); // an empty plot
}

TEST_F(LightModules, ThePlotChannelsListModuleListsWhatThePlotsHold) {
    TuFixture* par = M->Plot(0).CreateFixtureFromCommaText(JoinCommaText({"Red", "Dim"}, true), 1);
    par->SetCaption("Par1");
    TuFixture* wash = M->Plot(2).CreateFixtureFromCommaText("Dim", 1);
    wash->SetCaption("Wash, left");
    TuFixtureGroup* g = M->Plot(2).CreateGroup();
    g->SetCaption("G");
    g->AddFixture(wash);
    auto* m = Direct<TpgLight_Plot_Channels_List>(849);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->fixturesNames->EVT->GetText(), "Par1,\"Wash, left\"");
    EXPECT_EQ(m->groupsNames->EVT->GetText(), "G");
    EXPECT_EQ(m->channelFixturesNames->EVT->GetText(), "1-Par1-red,1-Par1-dim,\"3-Wash, left-dim\"");
    EXPECT_EQ(m->channelGroupsNames->EVT->GetText(), "3-GROUP-G-dim");
    EXPECT_TRUE(testing::Equal(testing::Read(*m->channels->EVT), E{1, 2, 1}));
    // Plot 5 of 3 in use: the last plot in use, said.
    m->PlotNum->setItemIndex(5);
    m->RefreshLists();
    EXPECT_TRUE(Traced("invalid plot number in light-plot-channels-list module"));
    EXPECT_EQ(m->fixturesNames->EVT->GetText(), "\"Wash, left\"");
}

class SendChannelName : public LightModules {
  protected:
    TuFixture* Par = nullptr;
    TpgLight_Send_Channel_Name* S = nullptr;
    void SetUp() override {
        LightModules::SetUp();
        Par = M->Plot(1).CreateFixtureFromCommaText(JoinCommaText({"Dimmer", "Red"}, true), 1);
        Par->SetCaption("Par1");
        TuFixture* f = M->Plot(0).CreateFixtureFromCommaText("Dim", 1);
        f->SetCaption("Solo");
        S = Direct<TpgLight_Send_Channel_Name>(850);
        TarvoSettings.EngineCount = 100;
    }
    void Names(const std::string& AText) {
        S->name->EVT->SetText(AText);
        S->CallBack(S->name, 0, idSendNames, 0);
    }
    // A block of the module at the next engine count.
    void Run() {
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
        Block({S});
    }
};

TEST_F(SendChannelName, NamesResolveOncePerChannelAndUnknownOnesAreSaid) {
    Names("2-par1-dimmer, solo-DIM ,2-Par1-Dimmer,2-nothing,,25-par1-dimmer");
    ASSERT_EQ(S->Resolved().size(), 2u);
    EXPECT_EQ(S->Resolved()[0].fixtureID, Par->FUID);
    EXPECT_EQ(S->Resolved()[0].parameterIndex, 0);
    EXPECT_EQ(S->Resolved()[1].caption, "1-Solo-dim");
    EXPECT_TRUE(Traced("Fixture not found in light-sensd-channel-name : 2-NOTHING"));
    EXPECT_TRUE(Traced("Fixture not found in light-sensd-channel-name : 25-PAR1-DIMMER"));
    // Values go by position in the resolved list.
    FeedTo(S->value, E{1, 0.4f});
    Run();
    EXPECT_FLOAT_EQ(Par->Params()[0]->Value(), 1);
    EXPECT_FLOAT_EQ(M->Plot(0).FixturesList()[0]->Params()[0]->Value(), 0.4f);
}

TEST_F(SendChannelName, FadeCoefficientsMoveFromTheCapturedValueTowardsTheTarget) {
    Names("2-par1-dimmer,2-par1-red");
    Par->Params()[0]->SetValue(0.8f);
    Block();
    struct TCase {
        float coeff;
        float dim, red; // targets
        float nextDim, nextRed;
    } cases[] = {
        {1, 0.2f, 0.6f, 0.2f, 0.6f},    // jump
        {0.5f, 0.2f, 0.6f, 0.5f, 0.3f}, // falling half way, rising half of the target
    };
    for (const TCase& c : cases) {
        FeedTo(S->value, E{c.dim, c.red});
        FeedTo(S->fadeCoeff, E{c.coeff});
        // Not run in the block before: the values of now are captured first.
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 5;
        Par->Params()[0]->SetValue(0.8f);
        Par->Params()[1]->SetValue(0);
        Block();
        Run();
        EXPECT_NEAR(Par->Params()[0]->Value(), c.nextDim, 1e-6) << c.coeff;
        EXPECT_NEAR(Par->Params()[1]->Value(), c.nextRed, 1e-6) << c.coeff;
    }
    // Running on, the captured values stay: the same step again.
    Run();
    EXPECT_NEAR(Par->Params()[0]->Value(), 0.5f, 1e-6);
    // Inside a grid element the grid's coefficient fades from the values the activation captured.
    Par->Params()[0]->SetValue(1);
    Par->Params()[1]->SetValue(0);
    Block();
    S->ActivateGrid();
    FeedTo(S->value, E{0, 1});
    S->ProcessGrid(0.25f, nullptr, nullptr);
    Block();
    EXPECT_NEAR(Par->Params()[0]->Value(), 0.75f, 1e-6);
    EXPECT_NEAR(Par->Params()[1]->Value(), 0.25f, 1e-6);
}

TEST_F(SendChannelName, AFixtureRemovedWhileTheModuleRunsIsSkipped) {
    Names("2-par1-dimmer,2-par1-red,1-solo-dim");
    FeedTo(S->value, E{0.5f});
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        uint64_t n = 1000;
        while (!stop) {
            // What the engine holds around a block.
            TLockedScope lock(Lockers.MainAudioLock);
            TPatchLock patch(*S);
            TarvoSettings.EngineCount = ++n;
            S->Process();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    M->Plot(1).RemoveFixture(Par);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    engine.join();
    // Resolved again when the plot changed: the removed fixture's names are said.
    EXPECT_EQ(S->Resolved().size(), 1u);
    EXPECT_TRUE(Traced("Fixture not found in light-sensd-channel-name : 2-PAR1-RED"));
    Run();
    EXPECT_FLOAT_EQ(M->Plot(0).FixturesList()[0]->Params()[0]->Value(), 0.5f);
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

// ---- pixel-mapper tokens and the address table ------------------------------------------------

class PixelMapperTokens : public LightModules {
  protected:
    void Token(int32_t AUniverse, int32_t AChannel, uint8_t AValue) {
        TLockedScope lock(Lockers.LockDirectDMX);
        M->addPixelMapperToken(0, AUniverse, AChannel, AValue);
        M->addInUniversesList(0, AUniverse);
    }
    // One light frame: the tokens applied, then the flush; the universes of
    // the frames received and the number of ArtSyncs.
    std::pair<std::vector<std::vector<uint8_t>>, int> Pass() {
        List.ProcessPixelMapperTokens();
        std::vector<std::vector<uint8_t>> frames;
        int syncs = 0;
        for (auto& d : Flush(100)) {
            if (ArtNetOpCode(d.data(), d.size()) == ArtOpSync)
                ++syncs;
            else
                frames.push_back(std::move(d));
        }
        return {std::move(frames), syncs};
    }
};

TEST_F(PixelMapperTokens, TokensMergeHighestFirstIntoFramesOfTheirOwnWithOneSyncAPass) {
    for (const auto& [first, second] : {std::pair<uint8_t, uint8_t>{40, 200}, {200, 40}}) {
        Token(2, 10, first);
        Token(2, 10, second);
        Token(2, 11, 9);
        auto [frames, syncs] = Pass();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Universe(frames[0]), 2);
        EXPECT_EQ(Slot(frames[0], 11), 200);
        EXPECT_EQ(Slot(frames[0], 12), 9);
        EXPECT_EQ(syncs, 1);
    }
    // Universe 5 lengthens the frames; 3 and 4 stay unsent. Unnamed slots keep their values.
    Token(5, 0, 7);
    Token(2, 11, 1);
    auto [frames, syncs] = Pass();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Universe(frames[0]), 5);
    EXPECT_EQ(Slot(frames[0], 1), 7);
    EXPECT_EQ(Universe(frames[1]), 2);
    EXPECT_EQ(Slot(frames[1], 11), 200);
    EXPECT_EQ(Slot(frames[1], 12), 1);
    EXPECT_EQ(M->Plot(0).PixelMapperUniversesAssembled(), 6u);
    // The plot's own frame is not where they were assembled.
    EXPECT_EQ(M->Plot(0).ArtNetPacket.Payload[10], 0);
    // No tokens: nothing, not even a sync.
    EXPECT_EQ(Pass().second, 0);
    // Always send: the last pass's universes again.
    auto s = *M->Plot(0).NetworkSettings();
    s.AlwaysSend = true;
    M->Plot(0).SetNetworkSettings(s);
    Token(2, 0, 3);
    Pass();
    std::tie(frames, syncs) = Pass();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Slot(frames[0], 1), 3);
    EXPECT_EQ(syncs, 1);
}

TEST_F(PixelMapperTokens, TokensWaitingWhileLightIsOffAreCappedAndNoLightSendsNothing) {
    for (size_t i = 0; i < PixelMapperTokensMax + 5; ++i)
        Token(int32_t(i / DMXSlots), int32_t(i % DMXSlots), 1);
    EXPECT_EQ(M->Plot(0).DroppedPixelMapperTokens(), 5u);
    // A plot beyond those in use takes none.
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        M->addPixelMapperToken(3, 0, 0, 1);
    }
    KioskPolicy.ModeNoLight = -1;
    auto [frames, syncs] = Pass();
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(syncs, 0);
    KioskPolicy.ModeNoLight = 0;
    // The 64 full universes, and the 65th named for the dropped ones.
    EXPECT_EQ(Pass().first.size(), 65u);
}

TEST(PlotAddresses, TheTableNamesEachUniversesDestination) {
    struct TCase {
        const char* text;
        std::vector<std::string> perUniverse, list;
    } cases[] = {
        {"0=10.0.0.5, 3 = 10.0.0.7,x=10.0.0.9,4=",
         {"10.0.0.5", "", "", "10.0.0.7"},
         {"10.0.0.1", "10.0.0.5", "10.0.0.7"}},
        {"1=10.0.0.2,1=10.0.0.3", {"", "10.0.0.3"}, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
        {"32768=10.0.0.4,-1=10.0.0.4", {}, {"10.0.0.1"}},
    };
    for (const TCase& c : cases) {
        TuArtNetSettings s;
        s.ArtNetIPAddress = "10.0.0.1";
        s.ArtNetIPAddressOverrideCommaText = c.text;
        s.IPAddressesOverrideChanged();
        EXPECT_EQ(s.ArtNetIPAddressPerUniverseArray, c.perUniverse) << c.text;
        EXPECT_EQ(s.ArtNetIPAddressListArray, c.list) << c.text;
    }
    TuArtNetSettings s;
    s.ArtNetIPAddress = "10.0.0.1";
    s.ArtNetIPAddressOverrideCommaText = "3=10.0.0.7";
    s.IPAddressesOverrideChanged();
    EXPECT_EQ(s.GetUniverseIP(3), "10.0.0.7");
    EXPECT_EQ(s.GetUniverseIP(2), "10.0.0.1"); // an empty entry
    EXPECT_EQ(s.GetUniverseIP(9), "10.0.0.1"); // beyond the table
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

TEST_F(LightModules, TheOutputTestStepsFromTheMainTimerAndASecondPressOrEscapeStopsIt) {
    TuArtNetTest& t = M->Plot(0).ArtNetTest();
    std::vector<std::string> lines;
    t.Progress = [&](const std::string& s) { lines.push_back(s); };
    auto lit = [&] {
        std::vector<int> on;
        for (const auto& d : Flush())
            if (ArtNetOpCode(d.data(), d.size()) == ArtOpDmx)
                for (int ch = 1; ch <= 512; ++ch)
                    if (Slot(d, ch)) on.push_back(ch);
        return on;
    };
    ASSERT_TRUE(t.Toggle());
    EXPECT_EQ(lit(), std::vector<int>{1});
    EXPECT_EQ(lines.back(), "Test ArtNet (ESC to cancel):1/512");
    // The next step comes from the main queue's timer (its passes count the delay).
    auto pump = [&] {
        const int32_t was = t.Channel();
        for (int i = 0; i < 1000 && t.Channel() == was; ++i)
            MessagesHandler(qtMain)->ProcessPostedMsg();
    };
    pump();
    EXPECT_EQ(t.Channel(), 3);
    EXPECT_EQ(lit(), std::vector<int>{2});
    // A second press: the frame goes dark and is sent once more; no step follows.
    t.Toggle();
    EXPECT_FALSE(t.Running());
    EXPECT_TRUE(lit().empty());
    pump();
    EXPECT_TRUE(Flush().empty());
    // Escape, seen at the next step: the lit channel goes dark, the flag is taken.
    ASSERT_TRUE(t.Toggle());
    EXPECT_EQ(lit(), std::vector<int>{1});
    TarvoSettings.ESCPressedAsked = true;
    for (int i = 0; i < 1000 && t.Running(); ++i)
        MessagesHandler(qtMain)->ProcessPostedMsg();
    EXPECT_FALSE(t.Running());
    EXPECT_FALSE(TarvoSettings.ESCPressedAsked.IsOn());
    EXPECT_TRUE(lit().empty());
    // Without Art-Net there is no test.
    LightPolicy.ArtNetActive = 0;
    EXPECT_FALSE(t.Toggle());
    EXPECT_TRUE(Traced("error_artnet_not_activated") || Traced("ArtNet"));
}

// ---- the current frame of a universe, direct traces, waking the light output ----------

TEST_F(LightModules, TheCurrentFrameOfAUniverseIsThatOfItsFirstPlotWithFixtures) {
    // Plot 1 and plot 3 on universe 0; only plot 3 holds a fixture.
    M->Plot(2).UniverseNum = 0;
    M->Plot(2).CreateFixtureFromCommaText("Dim", 1);
    M->SendByteValue(0, 5, 11);
    M->SendByteValue(2, 5, 99);
    TDMXByteArray a;
    struct Case {
        int32_t universe, plots;
        uint8_t slot5;
    };
    for (const Case& c : {Case{0, 3, 99}, Case{9, 3, 0}, Case{0, 2, 0}}) {
        LightPolicy.LightnbPlots = c.plots;
        a.fill(7);
        M->FillCurrentByteArray(c.universe, a);
        EXPECT_EQ(a[4], c.slot5) << "universe " << c.universe << ", " << c.plots << " plots";
        EXPECT_EQ(std::count(a.begin(), a.end(), 0), c.slot5 ? 511 : 512);
    }
}

TEST_F(LightModules, DirectSendsTraceThePlotCountedFromOne) {
    const int32_t saved = LightPolicy.LightDMXTraceOut.load();
    LightPolicy.LightDMXTraceOut = -1;
    M->SendByteValue(0, 1, 255);
    M->SendByteArray(1, TDMXByteArray{});
    LightPolicy.LightDMXTraceOut = saved;
    EXPECT_TRUE(Traced("DMX out PLOT=1 CH=1:255"));
    EXPECT_TRUE(Traced("DMX out PLOT=2"));
    EXPECT_FALSE(Traced("PLOT=0"));
}

TEST_F(LightModules, ANewFixtureOrFixtureModuleSwitchesDMXOnWhenNoLightOutputIs) {
    int woken = 0;
    TLightEngineHost h;
    h.ActivateLight = [&] { ++woken; };
    TuArtNetDMXManager quiet(h);
    TuMasterLightPanel master(1, &quiet);
    struct Case {
        bool artnet, nolight, wakes;
    };
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        LightPolicy.ArtNetActive = c.artnet ? -1 : 0;
        LightPolicy.LightDMXActive = 0;
        KioskPolicy.ModeNoLight = c.nolight ? -1 : 0;
        woken = 0;
        master.Plot(0).CreateFixtureFromCommaText("Dim", 1);
        EXPECT_EQ(LightPolicy.LightDMXActive.IsOn(), c.wakes) << c.artnet << c.nolight;
        EXPECT_EQ(woken, c.wakes ? 1 : 0);
        LightPolicy.LightDMXActive = 0;
        master.Plot(0).CreateGroup();
        EXPECT_EQ(LightPolicy.LightDMXActive.IsOn(), c.wakes) << "a group, too";
    }
    // The fixture module wakes the engine of its workspace, bound or not.
    LightPolicy.ArtNetActive = 0;
    LightPolicy.LightDMXActive = 0;
    KioskPolicy.ModeNoLight = 0;
    ASSERT_NE(Fixture("4242"), nullptr);
    EXPECT_TRUE(LightPolicy.LightDMXActive.IsOn());
}

TEST_F(SendChannelName, TheNamesEditorBecomesTheNamesInletAndIsNotSavedItself) {
    S->ClearSettings();
    S->CreateSettings();
    TSettingsType* line = nullptr;
    for (TSettingsType& l : S->Settings)
        if (l.SavedName == "names") line = &l;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->PValString, &S->namesCommaText);
    EXPECT_EQ(line->Height, 160);
    EXPECT_TRUE(line->DontSave);
    EXPECT_EQ(line->CallbackID, idSendNamesEdited);
    // An edit: the inlet takes the text and the names resolve.
    S->namesCommaText = JoinCommaText({"2-par1-red", "1-solo-dim"}, true);
    S->CallBack(S, MsgControl, line->CallbackID, 0);
    EXPECT_EQ(S->name->EVT->GetText(), S->namesCommaText);
    ASSERT_EQ(S->Resolved().size(), 2u);
    EXPECT_EQ(S->Resolved()[0].parameterIndex, 1);
}

} // namespace
} // namespace tarvo
