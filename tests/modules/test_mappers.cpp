// Change scale on a table of ranges, the mapper values' exact-match table
// (its grid, saved keys and the default of a missing key), and the mapper
// curve's computed and drawn curves, saved and loaded.
#include <cmath>
#include <thread>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "modules/data/pgDataChangeScale.h"
#include "modules/data/pgDataMapper.h"
#include "modules/data/pgDataMapperCurve.h"
#include "tests/modules/DataTestSupport.h"

namespace tarvo::testing {
namespace {

class Mappers : public DataModulesTest {};

enum { csBypass, csIn, csOut, csMinIn, csMaxIn, csMinOut, csMaxOut, csClip };

TEST_F(Mappers, ChangeScaleTable) {
    struct Row {
        float mii, mai, mio, mao;
        bool clip;
        E in, out;
    };
    const Row rows[] = {
        {0, 1, 0, 127, false, {0.5f}, {63.5f}},
        {0, 1, 0, 127, false, {2}, {254}},
        {0, 1, 0, 127, true, {2}, {127}},
        {0, 1, 1, 0, false, {0.25f}, {0.75f}},           // inverting
        {0, 1, 1, 0, true, {-1, 0.5f, 3}, {1, 0.5f, 0}}, // still clipped to [0, 1]
        {-1, 1, 0, 10, false, {-1, 0, 1}, {0, 5, 10}},
        {0, 1, 0, 1, false, E::Empty(), E::Empty()},
    };
    int i = 0;
    for (const Row& r : rows) {
        auto* m = MakeData(362);
        ASSERT_NE(m, nullptr);
        Feed(m, csMinIn, {r.mii});
        Feed(m, csMaxIn, {r.mai});
        Feed(m, csMinOut, {r.mio});
        Feed(m, csMaxOut, {r.mao});
        UserSets(m, csClip, r.clip ? 1 : 0);
        Feed(m, csIn, r.in);
        EXPECT_TRUE(Equal(Out(m, csOut), r.out)) << i << ": " << Show(Out(m, csOut));
        delete m;
        ++i;
    }
}

TEST_F(Mappers, ChangeScaleEmptyInputRangeKeepsTheLastOutputAndBypassCopies) {
    auto* m = MakeData(362);
    Feed(m, csIn, {0.5f});
    Feed(m, csMaxIn, {0});
    EXPECT_TRUE(Equal(Out(m, csOut), {0.5f}));
    Feed(m, csIn, {0.9f});
    EXPECT_TRUE(Equal(Out(m, csOut), {0.5f}));
    Feed(m, csBypass, {1});
    EXPECT_TRUE(Equal(Out(m, csOut), {0.9f}));
}

enum { mvShow, mvBypass, mvIn, mvOut, mvInValues, mvOutValues, mvDelete };

TEST_F(Mappers, MapperValuesMatchExactlyAndDropOnRequest) {
    auto* m = MakeData(295);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Out(m, mvInValues).Len, 32);
    Feed(m, mvIn, {3, 3.5f, 40});
    EXPECT_TRUE(Equal(Out(m, mvOut), {3, 3.5f, 40}));
    UserSets(m, mvDelete, 1);
    Feed(m, mvIn, {3, 3.5f, 41});
    EXPECT_TRUE(Equal(Out(m, mvOut), {3}));

    // The first matching row wins; the table takes effect at the next input.
    Feed(m, mvInValues, {1, 1});
    Feed(m, mvOutValues, {10, 20});
    Feed(m, mvIn, {1});
    EXPECT_TRUE(Equal(Out(m, mvOut), {10}));
}

TEST_F(Mappers, MapperValuesSavedKeysAndMissingRows) {
    auto* m = dynamic_cast<TpgData_Scaling_Mapper_Values*>(MakeData(295, 4));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->mappingsize, 4);
    Feed(m, mvInValues, {0.5f, 1, 2, 3});
    Feed(m, mvOutValues, {5, 10, 20, 30});
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadFloat("M", "VALIN-0", -1), 0.5);
    EXPECT_EQ(ini.ReadFloat("M", "VALOUT-3", -1), 30);

    auto* n = dynamic_cast<TpgData_Scaling_Mapper_Values*>(MakeData(295, 4));
    n->LoadData(ini, "M");
    Feed(n, mvIn, {0.5f, 2, 7});
    EXPECT_TRUE(Equal(Out(n, mvOut), {5, 20, 7}));

    // A row the file lacks keeps the identity the module was made with.
    TuMemIniFile part("");
    part.WriteFloat("P", "VALIN-0", 9);
    part.WriteFloat("P", "VALOUT-0", 90);
    n->LoadData(part, "P");
    EXPECT_TRUE(Equal(Out(n, mvInValues), {9, 1, 2, 3}));
    EXPECT_TRUE(Equal(Out(n, mvOutValues), {90, 1, 2, 3}));
}

TEST_F(Mappers, MapperValuesGridShowsAndReadsBackTheTable) {
    auto* m = dynamic_cast<TpgData_Scaling_Mapper_Values*>(MakeData(295, 3));
    ASSERT_NE(m, nullptr);
    Feed(m, mvOutValues, {0, 1.5f, 2});
    ASSERT_TRUE(m->HandlersIfAny() && m->HandlersIfAny()->OnEditSettings);
    m->HandlersIfAny()->OnEditSettings(nullptr);
    ASSERT_EQ(m->StringColumn0.size(), 3u);
    EXPECT_EQ(m->StringColumn1[1]->EVT->GetText(), "1.5");
    EXPECT_EQ(m->Grid.Header1->EVT->GetText(), "values");

    m->StringColumn0[2]->SetTextValue("7,25");
    m->StringColumn1[2]->SetTextValue("x");
    Drain(qtMain, 2);
    EXPECT_TRUE(Equal(Out(m, mvInValues), {0, 1, 7.25f}));
    EXPECT_TRUE(Equal(Out(m, mvOutValues), {0, 1.5f, 0}));

    // A wire's new table on another thread reaches the shown grid through the
    // main thread.
    UseVisuals();
    m->EditorPanel->TestAndCreateCtrl();
    m->EditorPanel->SetVisible(true);
    std::thread([&] { Feed(m, mvOutValues, {4, 5, 6}); }).join();
    EXPECT_EQ(m->StringColumn1[1]->EVT->GetText(), "1.5");
    Drain(qtMain, 2);
    EXPECT_EQ(m->StringColumn1[1]->EVT->GetText(), "5");

    struct Row {
        const char* text;
        float v;
    };
    for (const Row& r : {Row{"1,5", 1.5f}, Row{" 2.25 ", 2.25f}, Row{"", 0}, Row{"12abc", 0}, Row{"nan", 0},
                         Row{"-3e2", -300}})
        EXPECT_EQ(GridCellNumber(r.text), r.v) << r.text;
}

enum {
    mcWhere,
    mcBypass,
    mcIn,
    mcOut,
    mcMinIn,
    mcMaxIn,
    mcMinOut,
    mcMaxOut,
    mcCurve,
    mcCoeff,
    mcCaption,
    mcValues
};

class MapperCurve : public Mappers {
  protected:
    void SetUp() override {
        Mappers::SetUp();
        // The panels go to the patch's control panel, where they show.
        UseVisuals();
        ControlPanel = new TuTestPanel(nullptr, 0, 0, 400, 300, "controls");
        ControlPanel->SetVisible(true);
        Patch->ControlPanel = ControlPanel;
    }
    void TearDown() override {
        Patch->ControlPanel = nullptr;
        Mappers::TearDown();
        // After the modules, whose panels it showed.
        delete ControlPanel;
    }
    TuTestPanel* ControlPanel = nullptr;
    TpgData_Scaling_Mapper_Curve* Make(int32_t Curve, float Coeff) {
        auto* m = dynamic_cast<TpgData_Scaling_Mapper_Curve*>(MakeData(150));
        EXPECT_NE(m, nullptr);
        Feed(m, mcCoeff, {Coeff});
        Curve_(m)->setItemIndex(Curve);
        return m;
    }
    static TuListBox* Curve_(TuModule* M) { return dynamic_cast<TuListBox*>(T(M, mcCurve)); }
    static float Map(TuModule* M, float V) {
        Feed(M, mcIn, {V});
        return Out(M, mcOut).V[0];
    }
};

TEST_F(MapperCurve, ComputedCurves) {
    struct Row {
        int32_t curve;
        float coeff, in, out, tol;
    };
    const Row rows[] = {
        {mciLinear, 2, 0.25f, 0.25f, 1e-6f},
        {mciLogExp, 2, 0.25f, 0.5f, 0.01f},     // the square root, between points
        {mciPowerCurve, 50, 0.3f, 0.3f, 1e-5f}, // linear at 50
        {mciPowerCurve, 75, 0.5f, 0.5f, 1e-5f}, // S curves keep the centre
        {mciWaveShaper, 1, 0.5f, 0.5f, 1e-5f},
        {mciLinear, 2, -3, 0, 0}, // clamped to the ends of the curve
        {mciLinear, 2, 9, 1, 0},
    };
    int i = 0;
    for (const Row& r : rows) {
        auto* m = Make(r.curve, r.coeff);
        EXPECT_NEAR(Map(m, r.in), r.out, r.tol) << i;
        EXPECT_EQ(Out(m, mcValues).Len, 128) << i;
        delete m;
        ++i;
    }
    // Above 50 the S curve flattens around the centre.
    auto* s = Make(mciPowerCurve, 75);
    EXPECT_NEAR(Map(s, 0.25f), 0.5f - 0.5f * std::pow(0.5f, std::exp(1.442695f)), 1e-3);
    // The ranges scale both sides.
    Feed(s, mcMinIn, {10});
    Feed(s, mcMaxIn, {20});
    Feed(s, mcMinOut, {100});
    Feed(s, mcMaxOut, {200});
    EXPECT_NEAR(Map(s, 15), 150, 1e-3);
    // An empty input range copies.
    Feed(s, mcMaxIn, {10});
    EXPECT_EQ(Map(s, 42), 42);
}

TEST_F(MapperCurve, DrawnCurveFromValuesSavedAndLoaded) {
    auto* m = Make(mciUserDraw, 2);
    Feed(m, mcValues, {0, 1, 0});
    EXPECT_EQ(m->Panel()->Size(), 3);
    EXPECT_NEAR(Map(m, 0.5f), 1, 1e-6);
    EXPECT_NEAR(Map(m, 0.25f), 0.5f, 1e-6);
    // The cursor moves on the main thread, to the last looked-up place.
    EXPECT_TRUE(m->Panel()->GetVisible());
    EXPECT_GT(Pending(qtMain), 0);
    Drain(qtMain, 2);
    EXPECT_NEAR(m->Panel()->CursorPosition(), 0.25f, 1e-6);

    TuMemIniFile ini("");
    m->SaveData(ini, "MC");
    EXPECT_EQ(m->Panel()->Size(), 3); // saving leaves the curve as it is
    auto* n = Make(mciLinear, 2);
    n->LoadData(ini, "MC");
    Drain(qtMain, 2);
    EXPECT_EQ(Curve_(n)->getItemIndex(), mciUserDraw);
    EXPECT_NEAR(Map(n, 0.5f), 1, 1e-6);
    EXPECT_NEAR(Map(n, 0.25f), 0.5f, 1e-6);
    EXPECT_EQ(Out(n, mcValues).Len, 128);

    // A computed curve ignores "values" and is rebuilt, not loaded.
    auto* c = Make(mciLinear, 2);
    // A new panel takes the first free row of the control panel (a loaded one
    // keeps its saved place).
    EXPECT_EQ(c->Panel()->Owner(), ControlPanel);
    EXPECT_EQ(m->Panel()->GetTop(), 0);
    EXPECT_EQ(c->Panel()->GetTop(), 77);
    Feed(c, mcValues, {1, 0});
    EXPECT_NEAR(Map(c, 0.25f), 0.25f, 1e-6);
}

} // namespace
} // namespace tarvo::testing
