// The cluster module on controls of three patches: members found by their
// cluster name, their values shown on its outlets every block, its inlets
// writing them from the main queue, a preset moving them together, and the
// terminals following members that come and go.
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "controls/standard/uFader.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/model/uSharedRecords.h"
#include "core/services/uMessages.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uClusterRegistry.h"
#include "engine/structure/uRack.h"
#include "modules/controls/pgCluster.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class ClusterModuleTest : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        if (HasFatalFailure()) return;
        if (!TarvoSettings.ClustersList) {
            TarvoSettings.ClustersList = OwnList = new TuList<TClusterItem>;
            TarvoSettings.ClustersModulesList = OwnModules = new TModuleRefList;
        }
        // One operator in each of three racks: its "A" joins the cluster "lights".
        for (int32_t i = 0; i < 3; ++i) {
            TuModule* op = Main().AddEmptyRack()->Patches[0]->AddModule(38, 0, 0);
            ASSERT_NE(op, nullptr);
            Members[i] = Terminal(op, "A");
            ASSERT_NE(Members[i], nullptr);
            AddToClustersList(i == 1 ? " Lights, lights " : "lights", Members[i]);
        }
        Cluster = dynamic_cast<TpgCluster*>(Main().AddEmptyRack()->Patches[0]->AddModule(606, 0, 0));
        ASSERT_NE(Cluster, nullptr);
    }
    void TearDown() override {
        Main().ClearRacks();
        if (OwnList) {
            delete std::exchange(TarvoSettings.ClustersList, nullptr);
            delete std::exchange(TarvoSettings.ClustersModulesList, nullptr);
        }
        DocumentTest::TearDown();
    }
    static TuFader* Terminal(TuModule* M, const std::string& ACaption) {
        for (int32_t i = 0; i < M->LengthTabFaders; ++i)
            if (TuFader* f = M->TabFader(i).Control; f && f->GetCaption() == ACaption) return f;
        return nullptr;
    }
    // As a wire brings it, on the patch's thread; the main queue then runs.
    static void FromPatchThread(TuFader* F, float V) {
        std::thread([F, V] {
            TEVT ev(nullptr, 1);
            ev.setLen(1);
            ev.Pvalue[0] = V;
            F->SetEVTValue(&ev);
        }).join();
        MessagesHandler(qtMain)->ProcessPostedMsg();
    }
    void Name(const std::string& AName) {
        Cluster->ClusterName->SetTextValue(AName);
        MessagesHandler(qtMain)->ProcessPostedMsg();
    }
    float Value(int32_t i) const { return Members[i]->EVT->GetValue(); }

    TuList<TClusterItem>* OwnList = nullptr;
    TModuleRefList* OwnModules = nullptr;
    TuFader* Members[3] = {};
    TpgCluster* Cluster = nullptr;
};

TEST_F(ClusterModuleTest, ThreePatchesMoveTogether) {
    const int32_t base = Cluster->LengthTabFaders;
    Name("  lights ");
    EXPECT_EQ(Cluster->ClusterName->EVT->GetText(), "LIGHTS");
    ASSERT_EQ(Cluster->ClustersList.size(), 3u);   // a name listed twice makes one member
    EXPECT_EQ(Cluster->LengthTabFaders, base + 3); // one terminal per member
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Cluster->ClustersList[i].target, Members[i]);
        EXPECT_EQ(Cluster->ClustersList[i].localFader->CallBackID, intptr_t(i));
    }
    // The outlets show the members every block.
    for (int32_t i = 0; i < 3; ++i)
        Members[i]->SetValue(0.1f * float(i + 1), false);
    std::thread([this] { Cluster->Process(); }).join();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(Cluster->ClustersList[i].localFader->EVT->GetValue(), 0.1f * float(i + 1));
    // An inlet writes its member, from the main queue.
    FromPatchThread(Cluster->ClustersList[2].localFader, 0.75f);
    EXPECT_FLOAT_EQ(Value(2), 0.75f);
    EXPECT_FLOAT_EQ(Value(0), 0.1f);

    // A preset recalls the three at once.
    TuMemIniFile ini("");
    Cluster->SavePreset(ini, "P", 0);
    for (int32_t i = 0; i < 3; ++i)
        Members[i]->SetValue(0.9f, false);
    Cluster->LoadPreset(ini, "P", 0, 0, 0);
    EXPECT_FLOAT_EQ(Value(0), 0.1f);
    EXPECT_FLOAT_EQ(Value(1), 0.2f);
    EXPECT_FLOAT_EQ(Value(2), 0.75f);
    EXPECT_TRUE(ini.ValueExists("P" + Members[0]->PresetUIDStr, "V"));
}

TEST_F(ClusterModuleTest, TerminalsFollowTheMembers) {
    const int32_t base = Cluster->LengthTabFaders;
    Name("lights");
    ASSERT_EQ(Cluster->ClustersList.size(), 3u);
    // A member that leaves the cluster loses its terminal; the others renumber.
    RemoveFromClustersList(Members[1]);
    UpdateAllClusters();
    ASSERT_EQ(Cluster->ClustersList.size(), 2u);
    EXPECT_EQ(Cluster->ClustersList[1].target, Members[2]);
    EXPECT_EQ(Cluster->ClustersList[1].localFader->CallBackID, 1);
    FromPatchThread(Cluster->ClustersList[1].localFader, 0.5f);
    EXPECT_FLOAT_EQ(Value(2), 0.5f);
    // Another name, then none: no members.
    Name("drums");
    EXPECT_TRUE(Cluster->ClustersList.empty());
    Name("lights");
    EXPECT_EQ(Cluster->ClustersList.size(), 2u);
    Name("");
    EXPECT_TRUE(Cluster->ClustersList.empty());
    EXPECT_EQ(Cluster->LengthTabFaders, base);
}

} // namespace
} // namespace tarvo::test
