// The cluster registry: controls registered under comma lists of names,
// members found by exact name in registry order, cluster modules rebuilt by
// UpdateAllClusters (one that leaves during the pass is skipped), and the
// controls' own cluster line and destruction reaching the registry.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "core/model/uGlobals.h"
#include "engine/structure/uClusterRegistry.h"
#include "tests/engine/ModuleTestSupport.h"

namespace tarvo {
namespace {

class TTestCluster : public TObject, public TClusterModuleIntf {
  public:
    void UpdateFadersList() override {
        ++Rebuilds;
        if (OnRebuild) OnRebuild();
    }
    int Rebuilds = 0;
    std::function<void()> OnRebuild;
};

class ClusterRegistry : public testing::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        TarvoSettings.ClustersList = new TuList<TClusterItem>;
        TarvoSettings.ClustersModulesList = new TModuleRefList;
        SavedFaderServices = StandardControlServices();
    }
    void TearDown() override {
        StandardControlServices() = SavedFaderServices;
        ControlServices().RemoveFromClusters = {};
        delete std::exchange(TarvoSettings.ClustersList, nullptr);
        delete std::exchange(TarvoSettings.ClustersModulesList, nullptr);
        ModuleTest::TearDown();
    }
    TuFader* Fader(const std::string& Capt) { return TuFader::CreateFloatValue(Patch, Capt, 0, 0, "", "%g"); }
    TStandardControlServices SavedFaderServices;
};

TEST_F(ClusterRegistry, NamesAreTrimmedUpperCasedAndReplaced) {
    TuFader* a = Fader("a");
    TuFader* b = Fader("b");
    AddToClustersList(" drums , Bass,, ", a);
    AddToClustersList("bass", b);
    EXPECT_EQ(ClustersOf(a), (std::vector<std::string>{"DRUMS", "BASS"}));
    EXPECT_EQ(ClusterMembers("BASS"), (std::vector<TuControlBase*>{a, b}));
    EXPECT_TRUE(ClusterMembers("bass").empty()); // exact names only
    // Registering again replaces the control's names; its order moves to the end.
    AddToClustersList("bass", a);
    EXPECT_EQ(ClustersOf(a), std::vector<std::string>{"BASS"});
    EXPECT_TRUE(ClusterMembers("DRUMS").empty());
    EXPECT_EQ(ClusterMembers("BASS"), (std::vector<TuControlBase*>{b, a}));
    RemoveFromClustersList(b);
    EXPECT_EQ(ClusterMembers("BASS"), std::vector<TuControlBase*>{a});
    AddToClustersList("", a);
    EXPECT_TRUE(ClustersOf(a).empty());
}

TEST_F(ClusterRegistry, UpdateAllClustersRebuildsEveryRegisteredModule) {
    TTestCluster c1, c2, c3;
    AddClusterModule(&c1);
    AddClusterModule(&c2);
    AddClusterModule(&c2); // once only
    AddClusterModule(&c3);
    // A rebuild that removes a later module: that one is not called any more.
    c1.OnRebuild = [&] { RemoveClusterModule(&c3); };
    UpdateAllClusters();
    EXPECT_EQ(c1.Rebuilds, 1);
    EXPECT_EQ(c2.Rebuilds, 1);
    EXPECT_EQ(c3.Rebuilds, 0);
    RemoveClusterModule(&c1);
    RemoveClusterModule(&c2);
    UpdateAllClusters();
    EXPECT_EQ(c1.Rebuilds + c2.Rebuilds, 2);
}

TEST_F(ClusterRegistry, ControlsJoinThroughTheirClusterLineAndLeaveWhenDestroyed) {
    InstallClusterServices();
    TTestCluster cluster;
    std::vector<size_t> seen;
    cluster.OnRebuild = [&] { seen.push_back(ClusterMembers("LEAD").size()); };
    AddClusterModule(&cluster);
    TuFader* f = Fader("cutoff");
    f->EditRemoteLine().ClusterName = " lead,pad ";
    f->updateCluster();
    EXPECT_EQ(f->RemoteLine().ClusterName, "LEAD,PAD");
    EXPECT_EQ(ClusterMembers("PAD"), std::vector<TuControlBase*>{f});
    delete f;
    EXPECT_TRUE(ClusterMembers("PAD").empty());
    EXPECT_EQ(seen, (std::vector<size_t>{1, 0}));
    RemoveClusterModule(&cluster);
}

} // namespace
} // namespace tarvo
