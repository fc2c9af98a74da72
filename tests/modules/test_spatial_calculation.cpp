// The distance module and the wave-field-synthesis calculation: hand cases
// (the unit square, one speaker, a vertical line, a hull below 0, a ray
// through a hull corner, calc modes, an object on a speaker, the central
// zone, widths, negative delays, short arrays, "ignore z", partial
// recomputation) and random layouts against the scipy and numpy models of
// tests/dsp/make_spatial_reference.py.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/model/uGlobals.h"
#include "tests/dsp/reference_data.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

using dsp::test::ReadReference;
using dsp::test::TReference;

std::vector<float> Floats(const std::vector<double>& v) {
    return std::vector<float>(v.begin(), v.end());
}

class SpatialCalc : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        SavedMax = TarvoSettings.CptRefreshMax;
        SavedAt = TarvoSettings.CptRefresh;
        // Every block is a refresh block.
        TarvoSettings.CptRefreshMax = 1;
        TarvoSettings.CptRefresh = 0;
    }
    void TearDown() override {
        TarvoSettings.CptRefreshMax = SavedMax;
        TarvoSettings.CptRefresh = SavedAt;
        ModulesTest::TearDown();
    }
    // Feeds the inlet as a wire does, then delivers the callback a posted
    // control would get from the main queue.
    static void Put(TuModule* M, const std::string& Capt, const std::vector<float>& V) {
        TuFader* f = ByCaption(M, Capt);
        FeedTo(f, E(V));
        M->CallBack(M, MsgControl, f->CallBackID, 0);
    }
    static void Item(TuModule* M, const std::string& Capt, int32_t I) {
        auto* l = static_cast<TuListBox*>(ByCaption(M, Capt));
        l->setItemIndex(I);
        M->CallBack(M, MsgControl, l->CallBackID, 0);
    }
    static E Outlet(TuModule* M, const std::string& Capt) { return Read(*ByCaption(M, Capt)->EVT); }
    static void ExpectNear(const E& Got, const std::vector<double>& Want, double Tol,
                           const std::string& What) {
        ASSERT_EQ(Got.Len, int32_t(Want.size())) << What;
        for (size_t i = 0; i < Want.size(); ++i)
            EXPECT_NEAR(Got.V[i], Want[i], Tol * std::max(1.0, std::fabs(Want[i]))) << What << " at " << i;
    }
    int32_t SavedMax = 0, SavedAt = 0;
};

// ---- Distance attenuation ----

class Distance : public SpatialCalc {
  protected:
    TuModule* Make(const std::vector<float>& SX, const std::vector<float>& SY, bool IgnoreZ) {
        TuModule* m = MakeNum(913);
        Put(m, "ignore z", {IgnoreZ ? 1.0f : 0.0f});
        Put(m, "speaker X", SX);
        Put(m, "speaker Y", SY);
        return m;
    }
    static void Sources(TuModule* M, const std::vector<float>& X, const std::vector<float>& Y) {
        Put(M, "source X", X);
        Put(M, "source Y", Y);
        M->Process();
    }
};

TEST_F(Distance, HandLayoutsInTheXYPlane) {
    struct Case {
        const char* What;
        std::vector<float> SX, SY, X, Y;
        std::vector<float> Inside, Dist;
    };
    const Case cases[] = {
        {"unit square, centre and right",
         {0, 1, 1, 0},
         {0, 0, 1, 1},
         {0.5f, 1.5f},
         {0.5f, 0.5f},
         {1, 0},
         {0, 0.5f}},
        {"one speaker: straight distance", {0.2f}, {0.1f}, {0.5f}, {0.5f}, {0}, {0.5f}},
        // The ray starts past the hull's left side, wherever it lies.
        {"hull below 0", {-0.5f, 1, 1, -0.5f}, {0, 0, 1, 1}, {0.5f, -0.2f}, {0.5f, 0.25f}, {1, 1}, {0, 0}},
        // The ray from the centre runs through the left corner: counted once.
        {"ray through a corner", {0, 0.5f, 1, 0.5f}, {0.5f, 0, 0.5f, 1}, {0.5f}, {0.5f}, {1}, {0}},
        // Collinear speakers get a width: the hull is the line, a source beside it is 0.1 away.
        {"vertical line", {0.5f, 0.5f, 0.5f}, {0, 0.5f, 1}, {0.6f, 0.5f}, {0.5f, 1.5f}, {0, 0}, {0.1f, 0.5f}},
    };
    for (const Case& c : cases) {
        TuModule* m = Make(c.SX, c.SY, true);
        Sources(m, c.X, c.Y);
        const E in = Outlet(m, "is inside"), d = Outlet(m, "distance");
        ASSERT_EQ(in.Len, int32_t(c.Inside.size())) << c.What;
        for (size_t i = 0; i < c.Inside.size(); ++i) {
            EXPECT_EQ(in.V[i], c.Inside[i]) << c.What << " " << i;
            EXPECT_NEAR(d.V[i], c.Dist[i], 1e-5) << c.What << " " << i;
        }
    }
}

TEST_F(Distance, NoSpeakerOrNoSourceGivesEmptyOutlets) {
    TuModule* m = Make({}, {}, true);
    Sources(m, {0.5f}, {0.5f});
    EXPECT_EQ(Outlet(m, "is inside").Len, 0);
    EXPECT_EQ(Outlet(m, "distance").Len, 0);
    TuModule* n = Make({0, 1, 1}, {0, 0, 1}, true);
    Sources(n, {}, {});
    EXPECT_EQ(Outlet(n, "distance").Len, 0);
}

TEST_F(Distance, ComputesOnlyAfterAChange) {
    TuModule* m = Make({0, 1, 1, 0}, {0, 0, 1, 1}, true);
    Sources(m, {0.5f}, {0.5f});
    // A value written without its callback is not seen...
    ByCaption(m, "source X")->EVT->Pvalue[0] = 2;
    m->Process();
    EXPECT_EQ(Outlet(m, "is inside").V[0], 1);
    // ...until an inlet reports a change.
    m->CallBack(m, MsgControl, ByCaption(m, "source Y")->CallBackID, 0);
    m->Process();
    EXPECT_EQ(Outlet(m, "is inside").V[0], 0);
    EXPECT_NEAR(Outlet(m, "distance").V[0], 1, 1e-6);
}

TEST_F(Distance, RandomLayoutsMatchScipyHulls) {
    const std::vector<TReference> refs = ReadReference("spatial.txt");
    int32_t cases = 0;
    for (const TReference& r : refs) {
        if (r.Head[0] != "hull") continue;
        ++cases;
        const bool noz = r["noz"][0] != 0;
        TuModule* m = Make(Floats(r["spk_x"]), Floats(r["spk_y"]), noz);
        Put(m, "speaker Z", Floats(r["spk_z"]));
        Put(m, "source Z", Floats(r["src_z"]));
        Sources(m, Floats(r["src_x"]), Floats(r["src_y"]));
        ExpectNear(Outlet(m, "is inside"), r["inside"], 0, r.Describe());
        ExpectNear(Outlet(m, "distance"), r["distance"], 2e-5, r.Describe());
    }
    EXPECT_EQ(cases, 24);
}

// ---- Wave-field-synthesis calculation ----

class WFS : public SpatialCalc {
  protected:
    void SetUp() override {
        SpatialCalc::SetUp();
        M = MakeNum(750);
        ASSERT_NE(M, nullptr);
        Put(M, "ignore z", {1});
    }
    // The object inlets have no callback: the calculation compares.
    void Objects(const std::vector<float>& X, const std::vector<float>& Y) {
        FeedTo(ByCaption(M, "X-object"), E(X));
        FeedTo(ByCaption(M, "Y-object"), E(Y));
    }
    void Speakers(const std::vector<float>& X, const std::vector<float>& Y) {
        Put(M, "X-speakers", X);
        Put(M, "Y-speakers", Y);
    }
    E Run(const std::string& Capt) {
        M->Process();
        return Outlet(M, Capt);
    }
    // Milliseconds per stage unit at the default stage size and sound speed.
    static double V() { return 1.0 * 1000.0 / 343.5; }
    TuModule* M = nullptr;
};

TEST_F(WFS, OffAndCalcModesGiveNullOutlets) {
    Objects({0.3f}, {0.4f});
    Speakers({0, 1}, {0, 0});
    struct Case {
        int32_t Mode;
        bool Delays, Amps;
    };
    for (const Case c : {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}}) {
        Item(M, "calc mode", c.Mode);
        M->Process();
        EXPECT_EQ(Outlet(M, "delays").Len < 0, !c.Delays) << c.Mode;
        EXPECT_EQ(Outlet(M, "min delays").Len < 0, !c.Delays) << c.Mode;
        EXPECT_EQ(Outlet(M, "amplitudes").Len < 0, !c.Amps) << c.Mode;
    }
    Item(M, "calc mode", 0);
    Put(M, "on", {0});
    M->Process();
    for (const char* o : {"delays", "amplitudes", "min delays"})
        EXPECT_EQ(Outlet(M, o).Len, -1) << o;
    // Switched on again, every object comes back.
    Put(M, "on", {1});
    EXPECT_EQ(Run("amplitudes").Len, 2);
}

TEST_F(WFS, AnObjectOnASpeakerAndNegativeDelays) {
    Speakers({0.2f, 0.8f}, {0.5f, 0.5f});
    Objects({0.2f, 0.8f}, {0.5f, 0.5f});
    Put(M, "delay objects", {5, -50});
    const E d = Run("delays"), mins = Outlet(M, "min delays"), a = Outlet(M, "amplitudes");
    // Object 0 sits on speaker 0: distance 1e-5, delay the offset alone.
    EXPECT_NEAR(d.V[0], 5, 1e-4);
    EXPECT_NEAR(d.V[1], V() * 0.6 + 5, 1e-3);
    EXPECT_NEAR(mins.V[0], V() * 0.00001, 1e-6);
    EXPECT_TRUE(std::isfinite(a.V[0]) && std::isfinite(a.V[1]));
    EXPECT_GT(a.V[0], 0.99f);
    // Object 1: -50 on speaker 1, 0.6 units later on speaker 0, both below 0 written as 0.
    EXPECT_EQ(d.V[3], 0);
    EXPECT_EQ(d.V[2], 0);
}

TEST_F(WFS, DelayModesDirectOutputsAndWidths) {
    Speakers({0, 1}, {0.5f, 0.5f});
    Objects({0.25f}, {0.5f});
    struct Case {
        float Mode;
        double D0, D1, Min;
    };
    const Case cases[] = {{0, 0, 0.5 * V(), 0.25 * V()}, {1, 0.25 * V(), 0.75 * V(), 0}, {2, 0, 0, 0}};
    for (const Case& c : cases) {
        Put(M, "delay mode objects", {c.Mode});
        const E d = Run("delays");
        EXPECT_NEAR(d.V[0], c.D0, 1e-3) << c.Mode;
        EXPECT_NEAR(d.V[1], c.D1, 1e-3) << c.Mode;
        EXPECT_NEAR(Outlet(M, "min delays").V[0], c.Min, 1e-3) << c.Mode;
    }
    // Width 2: all gains (almost) equal; width 0: the nearest speaker dominates.
    Put(M, "width objects", {2});
    E a = Run("amplitudes");
    EXPECT_NEAR(a.V[0], a.V[1], 1e-6);
    Put(M, "width objects", {0});
    a = Run("amplitudes");
    EXPECT_GT(a.V[0], 100 * a.V[1]);
    // Divided by the root of the plain sum of the gains (the nearest at 1), not of their squares.
    Put(M, "width objects", {1});
    a = Run("amplitudes");
    EXPECT_NEAR(double(a.V[0]) * (double(a.V[0]) + a.V[1]), 1, 1e-5);
    EXPECT_GT(std::fabs(double(a.V[0]) * a.V[0] + double(a.V[1]) * a.V[1] - 1), 0.1);
    // A direct output: the offset and the gain on the chosen speakers only.
    Put(M, "direct out on objects", {1});
    Put(M, "direct out speakers objects", {0, 1});
    Put(M, "delay objects", {7});
    Put(M, "gain objects", {0.5f});
    a = Run("amplitudes");
    const E d = Outlet(M, "delays");
    EXPECT_EQ(a.V[0], 0);
    EXPECT_EQ(a.V[1], 0.5f);
    EXPECT_EQ(d.V[0], 0);
    EXPECT_EQ(d.V[1], 7);
}

TEST_F(WFS, CentralZoneOnlyWhenSpeakersSurroundTheCentre) {
    Objects({0.5f}, {0.5f});
    Speakers({0.3f}, {0.5f});
    M->Process();
    EXPECT_EQ(Outlet(M, "center zone radius out").V[0], 0);
    // On one side of the centre in X: no zone.
    Speakers({0.1f, 0.2f, 0.3f}, {0.1f, 0.9f, 0.5f});
    M->Process();
    EXPECT_EQ(Outlet(M, "center zone radius out").V[0], 0);
    Speakers({0, 1, 1, 0}, {0, 0, 1, 1});
    M->Process();
    // Products of normalised coordinates reach -1: the zone is 0.15 of radius 1.
    EXPECT_NEAR(Outlet(M, "center zone radius out").V[0], 0.15f, 1e-6);
}

TEST_F(WFS, ShortArraysAndTheObjectLimitShrinkTheOutlets) {
    Speakers({0, 1, 1}, {0, 0, 1});
    Objects({0.1f, 0.2f, 0.3f}, {0.5f, 0.5f});
    EXPECT_EQ(Run("delays").Len, 2 * 3);
    EXPECT_EQ(Outlet(M, "min delays").Len, 2);
    Put(M, "num objects max", {1});
    EXPECT_EQ(Run("amplitudes").Len, 3);
    // Without "ignore z" the Z inlets count too (one element by default).
    Put(M, "num objects max", {144});
    Put(M, "ignore z", {0});
    EXPECT_EQ(Run("amplitudes").Len, 1);
}

TEST_F(WFS, OnlyMovedObjectsAreRecomputed) {
    Speakers({0, 1}, {0.5f, 0.5f});
    Objects({0.25f, 0.75f}, {0.5f, 0.5f});
    const E before = Run("amplitudes");
    // A gain written without its callback reaches only objects computed again.
    ByCaption(M, "gain objects")->EVT->Pvalue[0] = 2;
    // A Z move is no move while Z is ignored.
    FeedTo(ByCaption(M, "Z-object"), E{0.9f, 0.1f});
    EXPECT_TRUE(Equal(Run("amplitudes"), before));
    ByCaption(M, "X-object")->EVT->Pvalue[0] = 0.3f;
    const E after = Run("amplitudes");
    EXPECT_GT(after.V[0] + after.V[1], 1.5f * (before.V[0] + before.V[1]));
    EXPECT_EQ(after.V[2], before.V[2]);
    EXPECT_EQ(after.V[3], before.V[3]);
}

TEST_F(WFS, RandomLayoutsMatchTheNumpyModel) {
    const std::vector<TReference> refs = ReadReference("spatial.txt");
    int32_t cases = 0;
    for (const TReference& r : refs) {
        if (r.Head[0] != "wfs") continue;
        ++cases;
        TuModule* m = MakeNum(750);
        Put(m, "ignore z", {float(r["noz"][0])});
        Put(m, "stage size", {float(r["stage"][0])});
        Put(m, "sound speed", {float(r["speed"][0])});
        Put(m, "center zone radius coeff", {float(r["coeff"][0])});
        for (const char* a : {"x", "y", "z"}) {
            const std::string up(1, char(std::toupper(a[0])));
            FeedTo(ByCaption(m, up + "-object"), E(Floats(r[std::string("obj_") + a])));
            Put(m, up + "-speakers", Floats(r[std::string("spk_") + a]));
        }
        Put(m, "delay mode objects", Floats(r["mode"]));
        Put(m, "width objects", Floats(r["width"]));
        Put(m, "delay objects", Floats(r["offset"]));
        Put(m, "gain objects", Floats(r["gain"]));
        Put(m, "on objects", Floats(r["on"]));
        m->Process();
        ExpectNear(Outlet(m, "delays"), r["delays"], 2e-4, r.Describe() + "delays");
        ExpectNear(Outlet(m, "amplitudes"), r["amplitudes"], 2e-4, r.Describe() + "amplitudes");
        ExpectNear(Outlet(m, "min delays"), r["min_delays"], 2e-4, r.Describe() + "min delays");
        ExpectNear(Outlet(m, "center zone radius out"), r["center"], 1e-5, r.Describe() + "center");
    }
    EXPECT_EQ(cases, 24);
}

} // namespace
} // namespace tarvo::testing
